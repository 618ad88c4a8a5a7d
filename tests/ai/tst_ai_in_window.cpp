// The AI features from their sidebar buttons in the real main window: the key in a real
// keyring (private D-Bus session, scripts/test.sh), the service on 127.0.0.1 over HTTPS,
// and the results in the database workbook on disk.
#include "actions/sidebar.h"
#include "ai/analysis_dialog.h"
#include "ai/api_key_dialog.h"
#include "ai/extract_result_dialog.h"
#include "app/tervalis_app.h"
#include "grid/candidate_grid.h"
#include "platform/keychain_secret_store.h"
#include "support/gemini_test_server.h"
#include "support/scripted_prompts.h"
#include "support/sidebar_clicks.h"
#include "support/temp_env.h"
#include "table/database_store.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using Reply = GeminiTestServer::Reply;

namespace {

const QString KEY = QStringLiteral("AIzaSyTESTKEY-0123456789abcdef");


// Goes from the newest entry back, so a dialog opened twice gives the later one. qobject_cast
// yields null for a null pointer as well as for another type, so such entries are passed over.
// Returns null when nothing matches.
template <class Dialog>
Dialog* last_dialog(const TervalisApp& app)
{
    for (qsizetype i = app.open_dialogs().size() - 1; i >= 0; --i)
        if (auto* d = qobject_cast<Dialog*>(app.open_dialogs()[i].data()))
            return d;
    return nullptr;
}

// Sets up one running application with its own folder, server and keyring entry, so a test begins
// with a known two-row database and a stored key. The constructor body needs the members complete,
// because it imports the database through the app.
struct Window {
    Window()
    {
        QVERIFY(write_with_openpyxl(base, QStringLiteral("ws = wb.active\nws.title = 'DATA'\n"
                                                         "ws.append(['Họ và tên', 'Kinh nghiệm', 'Phân loại'])\n"
                                                         "ws.append(['Người cũ', '5 năm ngân hàng', ''])\n"
                                                         "ws.append(['Người mới', '', ''])\n")));
        // The answer is queued before the import starts, because the import asks for the file
        // while it runs.
        prompts.answer_open_file(base);
        app.action_import_database();
        QVERIFY(store.write_secret(QStringLiteral("gemini_api_key"), KEY));
    }
    // The keyring lives outside the temporary folder, so its entry has to be removed explicitly.
    // The store still exists here: members are destroyed after this body.
    ~Window() { store.delete_secret(QStringLiteral("gemini_api_key")); }

    // Reads the workbook through a fresh store into a new table, so the tests compare what reached
    // the disk and not what the app holds in memory.
    CandidateTable saved() const
    {
        CandidateTable t;
        DatabaseStore(app.db_path()).init_database(t);
        return t;
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse: base needs env, and system needs the address and certificate file of server.
    TempEnv env;
    QString base = env.path(QStringLiteral("Downloads/base.xlsx"));
    GeminiTestServer server;
    SystemConfigOverride system{server.base_url(), server.ca_file()};
    // The process id keeps test processes running at the same time from sharing an entry.
    KeychainSecretStore store{QStringLiteral("varnelle-window-test-%1").arg(QCoreApplication::applicationPid())};
    ScriptedPrompts prompts;
    // Stays last because it is given pointers to prompts and store, which must be built before it
    // and outlive it.
    TervalisApp app{AppServices{.prompts = &prompts, .secret_store = &store}};
};

} // namespace

class TestAiInWindow : public QObject {
    Q_OBJECT

private slots:
    void a_pdf_cv_becomes_the_top_row_on_disk()
    {
        Window w;
        QCOMPARE(w.app.df_main().row_count(), 2);
        const QString pdf = w.env.path(QStringLiteral("Downloads/cv.pdf"));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A bare header is enough: the values checked below come from the queued reply, not from
        // the file's content.
        f.write("%PDF-1.4 test");
        f.close();
        // The reply must be waiting before the click, as the click leads to the request.
        w.server.queue(Reply::answer(QStringLiteral("{\"Họ và tên\": \"Trần Thị Hà\", \"Kinh nghiệm\": \"2 năm\"}")));
        w.prompts.answer_open_file(pdf);
        click_sidebar(w.app, QStringLiteral("📥  IMPORT"), QStringLiteral("📄 Import CV file PDF bằng AI"));
        // The answer arrives over the network through the event loop, so the test keeps events
        // running until the result dialog exists.
        QTRY_VERIFY(last_dialog<import4::ExtractResultDialog>(w.app));
        import4::ExtractResultDialog* result = last_dialog<import4::ExtractResultDialog>(w.app);
        QTest::mouseClick(result->apply_button(), Qt::LeftButton);
        QCOMPARE(w.prompts.last().title, QStringLiteral("Thành công"));

        // In the grid the name is in column 1, though it is the first column of the workbook.
        QCOMPARE(w.app.table()->item(0, 1)->text(), QStringLiteral("Trần Thị Hà"));
        const CandidateTable saved = w.saved();
        // Two imported rows plus the new one. The new row takes index 0 and moves the former first
        // row to 1, which the last cell check confirms.
        QCOMPARE(saved.row_count(), 3);
        QCOMPARE(saved.cell(0, QStringLiteral("Họ và tên")), QStringLiteral("Trần Thị Hà"));
        QCOMPARE(saved.cell(0, QStringLiteral("Kinh nghiệm")), QStringLiteral("2 năm"));
        QCOMPARE(saved.cell(1, QStringLiteral("Họ và tên")), QStringLiteral("Người cũ"));
        QVERIFY(w.prompts.verify());
    }

    void ticked_rows_are_analysed_and_saved()
    {
        Window w;
        QCheckBox* tick = CandidateGrid::row_checkbox(w.app.table(), 0);
        QVERIFY(tick);
        tick->setChecked(true);
        // The reply maps a row number, written as text, to its category; 0 is the ticked row.
        w.server.queue(Reply::answer(QStringLiteral("{\"0\": \"Trên 1 năm\"}")));
        click_sidebar(w.app, QStringLiteral("⚙️  CẤU HÌNH"), QStringLiteral("🧠  Cấu hình AI Phân tích"));
        auto* dialog = last_dialog<cauhinh6::AnalysisDialog>(w.app);
        QVERIFY(dialog);
        cauhinh6::AnalysisTabPage* page = dialog->page(0);
        // The page reads the experience column, writes the category column, and takes one allowed
        // category from each line of the editor.
        page->source_box()->setCurrentText(QStringLiteral("Kinh nghiệm"));
        page->target_box()->setCurrentText(QStringLiteral("Phân loại"));
        page->editor()->setPlainText(QStringLiteral("Dưới 1 năm\nTrên 1 năm"));
        QTest::mouseClick(dialog->run_button(), Qt::LeftButton);
        QTRY_COMPARE(w.prompts.last().title, QStringLiteral("Phân tích xong"));
        QCOMPARE(w.saved().cell(0, QStringLiteral("Phân loại")), QStringLiteral("Trên 1 năm"));
        // The second row was not ticked, so its cell stays blank, and a single request was enough
        // for the run.
        QCOMPARE(w.saved().cell(1, QStringLiteral("Phân loại")), QString());
        QCOMPARE(w.server.requests().size(), 1);
    }

    void the_key_dialog_opens_from_its_button_and_saves_into_the_keyring()
    {
        Window w;
        click_sidebar(w.app, QStringLiteral("⚙️  CẤU HÌNH"), QStringLiteral("🔑  API Key AI"));
        auto* dialog = last_dialog<cauhinh4::ApiKeyDialog>(w.app);
        // The dialog is not modal, so the main window stays usable while it is open.
        QVERIFY(dialog && dialog->isVisible() && !dialog->isModal());
        dialog->key_edit()->setText(QStringLiteral("AIzaSyNEW-key-0123456789"));
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        QCOMPARE(w.prompts.last().title, QStringLiteral("Đã lưu"));
        // The constructor had stored KEY under the same name, so this also shows that saving
        // replaces an existing key.
        QCOMPARE(w.store.read_secret(QStringLiteral("gemini_api_key")).secret, QStringLiteral("AIzaSyNEW-key-0123456789"));
    }
};

QTEST_MAIN(TestAiInWindow)
#include "tst_ai_in_window.moc"
