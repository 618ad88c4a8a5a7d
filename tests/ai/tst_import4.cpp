/*
 * Tests the path that takes a CV file to a new row of the main table. The whole-flow tests build a
 * Scene, script the prompt answers and queue the server replies first, then call import4::run and
 * poll with the QTRY macros, because replies arrive through the event loop. The other tests put an
 * ExtractResultDialog straight on a FakeHost and check its layout and what Apply does to the
 * table, the saves and the prompts. What happened is read back from the host: recorded prompts,
 * progress calls, saves, open dialogs and the retry timer held in its feature state.
 */
#include "actions/long_run.h"
#include "ai/ai_state.h"
#include "ai/api_key_dialog.h"
#include "ai/extract_result_dialog.h"
#include "ai/import4.h"
#include "support/fake_host.h"
#include "support/gemini_test_server.h"
#include "support/temp_env.h"
#include "support/timers.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

// Runs in the private D-Bus session with an unlocked gnome-keyring (scripts/test.sh).
using Reply = GeminiTestServer::Reply;
using import4::ExtractResultDialog;

namespace {

// The keychain entry under which Scene stores KEY. Tests that need a missing key delete this same
// entry.
const QString NAME = QStringLiteral("gemini_api_key");
// Must stay a text that appears in no expected message, since failures_are_shown checks that error
// texts do not contain it.
const QString KEY = QStringLiteral("AIzaSyTESTKEY-0123456789abcdef");
// Handed to the configuration override in Scene. The expected messages spell the same address out
// literally, so a change here has to be made there too.
const QString KEY_PAGE = QStringLiteral("https://keys.example.test/apikey");
// The order matters: dialog values are matched to these names by position, the expected prompt
// lists them in this order, and the editing test relies on index 4 being the last one.
const QStringList COLUMNS{QStringLiteral("Họ tên"), QStringLiteral("Tuổi"), QStringLiteral("Email"),
                          QStringLiteral("Điện thoại"), QStringLiteral("Ghi chú")};
// The "37s" in this body is what leads to the 37 seconds in the question and the 37000 ms timer
// interval expected below.
const QByteArray RETRY_37_BODY = "{\"error\": {\"code\": 429, \"details\": [{\"retryDelay\": \"37s\"}]}}";

// The AI service on 127.0.0.1, a table with columns and a stored key.
struct Scene {
    // Starts with five columns and one row that fills the first two. The old row lets tests tell
    // an insertion at the top from an overwrite.
    Scene()
    {
        host.main_table.insert_rows_at_top(COLUMNS, {{QStringLiteral("Người cũ"), QStringLiteral("40")}});
        // Taking the current revision as the saved one makes the setup row count as already saved.
        host.saved_revision = host.main_table.revision();
        // qFail records the failure but does not leave the constructor, so the test body still
        // runs after it.
        if (!host.keychain.write_secret(NAME, KEY))
            QTest::qFail("cannot store the key", __FILE__, __LINE__);
    }
    // The keychain outlives the scene, so the entry is removed here to keep it from reaching the
    // next test. The members still exist while this body runs, so the host can be used.
    ~Scene() { host.keychain.delete_secret(NAME); }

    // Writes a file into the temporary downloads folder and returns its path. The content does not
    // depend on the name, so a ".pdf" holds the same default bytes. The length 15 is 4 escaped
    // bytes plus 11 characters of text, without the closing zero.
    QString cv_file(const QString& name, const QByteArray& bytes = QByteArray("\xff\xd8\xff\xe0 jpeg bytes", 15))
    {
        // The file is closed when f goes out of scope, so the bytes are flushed before a caller
        // can pass the path on.
        const QString path = env.downloads() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // Searches all descendants of the main window and skips hidden boxes, because a closed box can
    // still exist as a child. Returns null when none is visible, which the tests use as the sign
    // that the run's box is gone.
    RunProgressDialog* busy_dialog() const
    {
        for (RunProgressDialog* d : host.window.findChildren<RunProgressDialog*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }

    // The list holds QPointers, which turn null once their dialog is destroyed. qobject_cast gives
    // null for those and for dialogs of another type, so both are passed over.
    ExtractResultDialog* result_dialog() const
    {
        for (const QPointer<QDialog>& d : host.dialogs)
            if (auto* result = qobject_cast<ExtractResultDialog*>(d.data()))
                return result;
        return nullptr;
    }

    // Asks the shared run registry instead of the widgets, so a test can tell that the run itself
    // has ended and not just that its box was hidden.
    bool extracting() { return host.feature_state().get<LongRuns>().running_of_kind(QStringLiteral("ai-extract")); }

    // Members are built in this order and destroyed in reverse. The server has to come before the
    // override, which reads its URL and CA file, and the host goes first at teardown while the
    // server and the settings still exist.
    TempEnv env;
    GeminiTestServer server;
    SystemConfigOverride system{server.base_url(), server.ca_file(), KEY_PAGE};
    FakeHost host;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The class has no fields: each test builds its own host, so no test
// depends on the order.
class TestImport4 : public QObject {
    Q_OBJECT

private slots:
    // Enters through run_import with a bare FakeHost, whose table has no columns, and expects a
    // warning as the last prompt.
    void a_table_without_columns_is_refused()
    {
        TempEnv env;
        FakeHost host;
        import4::run_import(host);
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Chưa có cấu trúc cột"));
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Database chưa có cột nào. Hãy Import danh sách hoặc thêm cột trước, để AI biết cần "
                                "bóc tách những trường thông tin gì."));
    }

    void without_a_key_the_user_is_offered_the_key_dialog()
    {
        Scene s;
        // Scene has just stored a key, so it has to go again. The check matters because a key left
        // behind would take the run past the question this test is about.
        QVERIFY(s.host.keychain.delete_secret(NAME));
        s.host.scripted_prompts.answer_question(false);
        import4::run(s.host);
        // Two prompts exactly: the question, then the notice that follows the answer No. A file
        // dialog in between would make it three.
        QCOMPARE(s.host.scripted_prompts.records().size(), 2);
        QCOMPARE(s.host.scripted_prompts.records()[0].title, QStringLiteral("Chưa cấu hình API key AI"));
        QCOMPARE(s.host.scripted_prompts.records()[0].text,
                 QStringLiteral("Tính năng này cần API key của Google Gemini (miễn phí).\nBạn chưa cấu hình key - mở "
                                "cửa sổ '🔑 API Key AI' để lấy & lưu key ngay bây giờ?"));
        QCOMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Thiếu API key"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Chưa có API key nên không thể dùng AI. Lấy key miễn phí tại "
                                "https://keys.example.test/apikey rồi thử lại."));
        QVERIFY(s.server.requests().isEmpty());
    }

    void a_key_saved_in_the_modal_dialog_is_used_at_once()
    {
        Scene s;
        QVERIFY(s.host.keychain.delete_secret(NAME));
        const QString fresh = QStringLiteral("AIzaSyFRESH-abcdefghijklmnop");
        // Both answers are set before the run starts, because run does not return until the key
        // dialog has been dealt with.
        s.host.scripted_prompts.answer_question(true);
        s.host.scripted_prompts.answer_open_file(s.cv_file(QStringLiteral("cv.pdf")));
        s.server.queue(Reply::answer(QStringLiteral("{\"Họ tên\": \"An\"}")));
        // The key dialog is answered once it shows (the key store turns the event loop before).
        bool saw_modal = false;
        // The modal dialog spins its own event loop inside run, so code after that call cannot
        // reach it. A timer still fires in that loop and does the user's part.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<cauhinh4::ApiKeyDialog*>(QApplication::activeModalWidget());
            // Ticks that come before the dialog is up, or while another modal widget is active, do
            // nothing and leave the timer running.
            if (!dialog)
                return;
            // Stopped before the click, so that no later tick can type and press Save a second
            // time.
            watch.stop();
            saw_modal = true;
            dialog->key_edit()->setText(fresh);
            QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        });
        watch.start(10);
        import4::run(s.host);
        QVERIFY(saw_modal);
        QTRY_VERIFY(s.result_dialog());
        // The header must carry the key typed a moment ago and not the one Scene had stored, which
        // shows that the new key is read without a restart.
        QCOMPARE(s.server.requests().first().headers.value("x-goog-api-key"), fresh.toUtf8());
    }

    // The second column is the extension as the message prints it: with its dot and in lower case,
    // so "CV.DOCX" is shown as ".docx", and empty for a name without a dot.
    void unsupported_files_are_refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("docx") << QStringLiteral("cv.docx") << QStringLiteral(".docx");
        QTest::newRow("upper case") << QStringLiteral("CV.DOCX") << QStringLiteral(".docx");
        QTest::newRow("no extension") << QStringLiteral("cv") << QString();
    }
    void unsupported_files_are_refused()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        Scene s;
        s.host.scripted_prompts.answer_open_file(s.cv_file(name));
        import4::run(s.host);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Không hỗ trợ"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Định dạng '%1' chưa được hỗ trợ.\nChỉ nhận PDF, PNG, JPG - với các định dạng khác "
                                "(Word, Excel...), hãy mở file và Save As / In (Print) sang PDF rồi thử lại.")
                     .arg(shown));
        QVERIFY(s.server.requests().isEmpty());
        // No progress call means that the refusal comes before the extraction reports its first
        // step.
        QVERIFY(s.host.progress_calls.isEmpty());
    }

    void cancelling_the_file_dialog_stops_quietly()
    {
        Scene s;
        // An empty path stands for a cancelled file dialog, as it does with QFileDialog.
        s.host.scripted_prompts.answer_open_file(QString());
        import4::run(s.host);
        const ScriptedPrompts::Record asked = s.host.scripted_prompts.last();
        QCOMPARE(asked.kind, QStringLiteral("open_file"));
        QCOMPARE(asked.title, QStringLiteral("Chọn file CV nguồn (PDF / Ảnh)"));
        QVERIFY(!s.busy_dialog());
        QVERIFY(s.host.progress_calls.isEmpty());
    }

    void a_cv_is_read_into_the_result_dialog()
    {
        Scene s;
        const QByteArray bytes("\xff\xd8\xff\xe0 jpeg bytes", 15);
        s.host.scripted_prompts.answer_open_file(s.cv_file(QStringLiteral("CV.JPG"), bytes));
        // One reply covers several value rules. The code fence is stripped, the number 25 becomes
        // "25", and null and the number 0 both become empty. Keys must match a column exactly: "ho
        // tên", "Ghi chú " with its trailing space and "Thêm" are ignored, so the last column
        // stays empty.
        s.server.queue(Reply::answer(QStringLiteral(
            "```json\n{\"Họ tên\": \"Nguyễn Văn An\", \"Tuổi\": 25, \"Email\": null, \"Điện thoại\": 0, "
            "\"ho tên\": \"x\", \"Ghi chú \": \"lệch tên\", \"Thêm\": \"y\"}\n```")));
        import4::run(s.host);

        // Needs no waiting: run returns with the request still under way, and the reply cannot be
        // handled before the event loop turns again.
        RunProgressDialog* busy = s.busy_dialog();
        QVERIFY(busy);
        QCOMPARE(busy->windowTitle(), QStringLiteral("Đang bóc tách bằng AI"));
        QVERIFY(!busy->isModal()); // the user goes on working meanwhile
        QCOMPARE(busy->findChild<QPushButton*>()->text(), QStringLiteral("Dừng"));
        QCOMPARE(s.host.progress_calls[0].value, 30.0);
        QCOMPARE(s.host.progress_calls[0].text, QStringLiteral("Đang gửi CV cho AI"));

        QTRY_VERIFY(s.result_dialog());
        QVERIFY(s.host.scripted_prompts.records().size() == 1); // the file dialog, nothing after
        // The result dialog can be up a moment before the progress box has gone, so this is polled
        // instead of checked once.
        QTRY_VERIFY(!s.busy_dialog());
        ExtractResultDialog* dialog = s.result_dialog();
        QVERIFY(dialog->isVisible() && !dialog->isModal());
        QCOMPARE(dialog->columns(), COLUMNS);
        QCOMPARE(dialog->values(), (QStringList{QStringLiteral("Nguyễn Văn An"), QStringLiteral("25"), QString(),
                                                QString(), QString()}));

        const GeminiTestServer::Request& r = s.server.requests().first();
        // Two parts are sent, the instructions and then the file. at() throws on a missing key or
        // index, so a request of another shape ends the test here.
        const nlohmann::ordered_json parts = r.json().at("contents").at(0).at("parts");
        QCOMPARE(parts.size(), std::size_t(2));
        // The column names go in as a JSON array in table order. The whole text is compared, so
        // any change to the prompt's wording has to be repeated here.
        QCOMPARE(r.prompt(),
                 QStringLiteral("Bạn là công cụ bóc tách thông tin CV ứng viên (tiếng Việt hoặc tiếng Anh).\n"
                                "Dưới đây là danh sách các trường cần trích xuất (tên cột trong database):\n"
                                "[\"Họ tên\", \"Tuổi\", \"Email\", \"Điện thoại\", \"Ghi chú\"]\n\n"
                                "Hãy đọc nội dung CV đính kèm và trả về DUY NHẤT một JSON object:\n"
                                "- Key: đúng nguyên văn từng tên cột ở trên (không thêm, không bớt, không đổi tên).\n"
                                "- Value: nội dung trích được cho cột đó (kiểu chuỗi). Không tìm thấy thì để \"\".\n"
                                "- Ngày tháng định dạng dd/mm/yyyy nếu xác định được.\n"
                                "- KHÔNG giải thích, KHÔNG markdown, KHÔNG ```json - chỉ trả về JSON thuần."));
        QCOMPARE(QString::fromStdString(parts.at(1).at("inline_data").at("mime_type").get<std::string>()),
                 QStringLiteral("image/jpeg"));
        // Standard Base64 without line breaks, compared with the bytes written to disk, so the
        // file must be sent unchanged.
        QCOMPARE(QByteArray::fromStdString(parts.at(1).at("inline_data").at("data").get<std::string>()),
                 bytes.toBase64());
    }

    // Long values wrap in a value column that takes the dialog's width; the names show
    // whole; nothing needs a sideways scroll.
    void the_result_table_fits_the_dialog()
    {
        TempEnv env;
        FakeHost host;
        const QString long_value = QStringLiteral("Chuyên viên phân tích tín dụng tại ngân hàng thương mại cổ phần, phụ "
                                                  "trách khách hàng doanh nghiệp vừa và nhỏ khu vực phía Bắc từ 2019");
        const QStringList columns{QStringLiteral("Họ tên"), QStringLiteral("Quá trình công tác gần nhất"),
                                  QStringLiteral("Tuổi")};
        // Declared after the host, so it is destroyed before its parent window and is not deleted
        // a second time by it. The other dialogs on the stack rely on the same order.
        ExtractResultDialog dialog(host, columns, {QStringLiteral("An"), long_value, QStringLiteral("25")}, &host.window);
        dialog.show();
        // Widths and row heights are settled by the layout once the window shows, so measuring
        // earlier could read default sizes.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTableWidget* t = dialog.table();
        QCOMPARE(t->horizontalScrollBar()->maximum(), 0);
        // columns[1] is the longest name, so a name column wide enough for it holds the other two
        // as well.
        QVERIFY(t->columnWidth(0) >= t->fontMetrics().horizontalAdvance(columns[1]));
        const int value_width = t->columnWidth(1);
        // The two columns together must fill the viewport, with one pixel allowed for rounding.
        QVERIFY(t->columnWidth(0) + value_width >= t->viewport()->width() - 1);
        // Measures the wrapped text 12 pixels narrower than the column, so a column of 400 is
        // measured at 388. The row must be at least that high and at most one text line higher,
        // which catches both cut text and needless space.
        const QRect wrapped = t->fontMetrics().boundingRect(QRect(0, 0, value_width - 12, 10000), Qt::TextWordWrap, long_value);
        QVERIFY2(t->rowHeight(1) >= wrapped.height() && t->rowHeight(1) <= wrapped.height() + t->fontMetrics().height(),
                 qPrintable(QStringLiteral("%1 < %2").arg(t->rowHeight(1)).arg(wrapped.height())));
    }

    void the_result_dialog_shows_an_editable_value_column()
    {
        TempEnv env;
        FakeHost host;
        // Two values for five columns: the table still gets a row for each column, and the rest
        // are blank.
        ExtractResultDialog dialog(host, COLUMNS, {QStringLiteral("An"), QStringLiteral("25")}, &host.window);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Kết quả bóc tách CV - kiểm tra & chỉnh sửa trước khi Apply"));
        QCOMPARE(dialog.size(), QSize(640, 620));
        QTableWidget* t = dialog.table();
        QCOMPARE(t->rowCount(), 5);
        QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("Cột trong app"));
        QCOMPARE(t->horizontalHeaderItem(1)->text(), QStringLiteral("Nội dung bóc tách (sửa được)"));
        QVERIFY(t->rowHeight(0) >= 30);
        QVERIFY(!(t->item(0, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(t->item(0, 1)->flags() & Qt::ItemIsEditable);
        QCOMPARE(t->item(0, 1)->toolTip(), QStringLiteral("An"));
        // With this trigger an editor opens as soon as a cell becomes current. The next test
        // depends on it when it gets an editor from setCurrentCell alone.
        QVERIFY(t->editTriggers() & QAbstractItemView::CurrentChanged);
        QCOMPARE(dialog.apply_button()->text(), QStringLiteral("✅ Apply - Điền vào dòng 1"));
        QCOMPARE(dialog.cancel_button()->text(), QStringLiteral("Hủy"));
    }

    void apply_adds_the_edited_row_at_the_top_and_saves()
    {
        TempEnv env;
        FakeHost host;
        host.main_table.insert_rows_at_top(COLUMNS, {{QStringLiteral("Người cũ"), QStringLiteral("40")}});
        // Made with new and given the window as parent, so the window deletes it at the latest. It
        // is handed to the host as a non-modal dialog, as in the real flow.
        auto* dialog = new ExtractResultDialog(host, COLUMNS, {QStringLiteral("An"), QStringLiteral("25")}, &host.window);
        host.show_nonmodal_dialog(dialog);
        // Editing starts on one click and what is typed counts even before the editor closes.
        QTableWidget* t = dialog->table();
        // Row 4 is the last column and column 1 holds the values. Making the cell current opens
        // the line edit that is looked up next.
        t->setCurrentCell(4, 1);
        auto* editor = t->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("  sửa tay  "));
        QTest::mouseClick(dialog->apply_button(), Qt::LeftButton);

        QCOMPARE(host.main_table.row_count(), 2);
        // The spaces around the typed text are kept. Cells without a value become empty strings.
        QCOMPARE(host.main_table.row_texts(0),
                 (QStringList{QStringLiteral("An"), QStringLiteral("25"), QString(), QString(),
                              QStringLiteral("  sửa tay  ")}));
        QCOMPARE(host.main_table.row_texts(1).first(), QStringLiteral("Người cũ"));
        // Exactly one save, made after the row was added.
        QCOMPARE(host.saves, QList<bool>{true});
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Thành công"));
        QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Đã điền thông tin CV vào dòng 1 của app."));
        QVERIFY(!dialog->isVisible());
    }

    void apply_with_every_cell_blank_adds_nothing()
    {
        TempEnv env;
        FakeHost host;
        host.main_table.insert_rows_at_top(COLUMNS, {{QStringLiteral("Người cũ")}});
        ExtractResultDialog dialog(host, COLUMNS, {QStringLiteral("An")}, &host.window);
        dialog.show();
        // Replaces the one filled value with spaces. A cell of spaces counts as blank when
        // deciding whether there is anything to add, although spaces around real text are stored
        // as typed.
        dialog.table()->item(0, 1)->setText(QStringLiteral("   "));
        QVERIFY(!dialog.apply_to_app());
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Trống"));
        QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Không có nội dung nào để Apply."));
        QCOMPARE(host.main_table.row_count(), 1);
        QVERIFY(host.saves.isEmpty());
        // The dialog stays open, so the user can still fill something in.
        QVERIFY(dialog.isVisible());
    }

    void apply_whose_save_fails_says_so()
    {
        TempEnv env;
        FakeHost host;
        host.fail_saves = true;
        host.main_table.insert_rows_at_top(COLUMNS, {{QStringLiteral("Người cũ")}});
        ExtractResultDialog dialog(host, COLUMNS, {QStringLiteral("An")}, &host.window);
        dialog.show();
        // False here does not mean that the table is unchanged: the row has been added and the
        // save after it failed.
        QVERIFY(!dialog.apply_to_app());
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Lỗi lưu database"));
        QVERIFY(host.scripted_prompts.records_of(QStringLiteral("information")).isEmpty());
        // The row is kept (unsaved) and the dialog closed, so it cannot be added twice.
        QCOMPARE(host.main_table.row_count(), 2);
        QVERIFY(!dialog.isVisible());
    }

    void apply_after_a_column_went_keeps_the_others()
    {
        TempEnv env;
        FakeHost host;
        host.main_table.insert_rows_at_top(COLUMNS, {{QStringLiteral("Người cũ")}});
        ExtractResultDialog dialog(host, COLUMNS, {QStringLiteral("An"), QStringLiteral("25"), QStringLiteral("a@b.c")},
                                   &host.window);
        // The column goes while the dialog is already open with the old list of names.
        QVERIFY(host.main_table.delete_column(QStringLiteral("Tuổi")));
        QVERIFY(dialog.apply_to_app());
        QCOMPARE(host.main_table.columns().size(), 4);
        // Email was at index 2 and is now at index 1. Finding the value there shows that values
        // are placed by column name and not by position; the value for the deleted column is
        // dropped.
        QCOMPARE(host.main_table.cell(host.main_table.row_index_at(0), QStringLiteral("Email")), QStringLiteral("a@b.c"));
    }

    // Each row gives the server replies, whether the chosen file is absent, and the message
    // expected after the fixed first line.
    void failures_are_shown_data()
    {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<bool>("missing_file");
        QTest::addColumn<QString>("message");
        // One refused reply is enough for the message about the key; no list of models is expected
        // here.
        QTest::newRow("refused key") << QList<Reply>{Reply::error(400, "{\"error\": {\"message\": \"API key not valid\"}}")}
                                     << false
                                     << QStringLiteral("API key không hợp lệ hoặc bị từ chối.\nMở nút '🔑 API Key AI' "
                                                       "trong box CẤU HÌNH để kiểm tra/tạo lại key\n(lấy key tại "
                                                       "https://keys.example.test/apikey).");
        QList<Reply> all;
        // One reply for each of the five models, in the order they are tried. Index 2 gets the
        // 404, which is why the third model in the expected list is the one reported as not
        // existing.
        for (int i = 0; i < 5; ++i)
            all << Reply::error(i == 2 ? 404 : 500);
        QTest::newRow("all models fail")
            << all << false
            << QStringLiteral("Đã thử tất cả các model AI nhưng không model nào dùng được:\n"
                              "- gemini-2.5-flash: HTTP 500\n- gemini-2.0-flash: HTTP 500\n"
                              "- gemini-flash-latest: không tồn tại (404)\n- gemini-2.5-flash-lite: HTTP 500\n"
                              "- gemini-2.0-flash-lite: HTTP 500\n\n"
                              "Gợi ý: tạo API key MỚI tại https://keys.example.test/apikey (chọn 'Create API key in "
                              "new project') rồi lưu lại qua nút '🔑 API Key AI'.");
        // The message is left empty because the test checks just the beginning of this text, up to
        // the file name.
        QTest::newRow("unreadable file") << QList<Reply>() << true << QString();
    }
    void failures_are_shown()
    {
        QFETCH(QList<Reply>, replies);
        QFETCH(bool, missing_file);
        QFETCH(QString, message);
        Scene s;
        for (const Reply& r : replies)
            s.server.queue(r);
        // gone.pdf is never written, but its extension is a supported one, so the run gets past
        // the format check and fails on reading.
        const QString path = missing_file ? s.env.downloads() + QStringLiteral("/gone.pdf") : s.cv_file("cv.png");
        s.host.scripted_prompts.answer_open_file(path);
        import4::run(s.host);
        QTRY_COMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("critical"));
        QVERIFY(!s.busy_dialog());
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Lỗi bóc tách AI"));
        const QString text = s.host.scripted_prompts.last().text;
        if (missing_file)
            QVERIFY2(text.startsWith(QStringLiteral("Không thể bóc tách CV:\nKhông đọc được file 'gone.pdf': ")),
                     qPrintable(text));
        else
            QCOMPARE(text, QStringLiteral("Không thể bóc tách CV:\n") + message);
        QVERIFY(!text.contains(KEY));
        QVERIFY(!s.result_dialog());
    }

    void out_of_quota_asks_and_retries_after_the_wait()
    {
        Scene s;
        s.host.scripted_prompts.answer_open_file(s.cv_file(QStringLiteral("cv.pdf")));
        s.host.scripted_prompts.answer_question(true);
        // One reply per model, with mixed failures. A quota error among them is enough to offer a
        // retry instead of the list of failures, and the wait is the 37 seconds the first reply
        // names, though other 429 replies name none.
        QList<Reply> quota{Reply::error(429, RETRY_37_BODY), Reply::error(404), Reply::error(429, "{}"),
                           Reply::error(429, "{\"quotaValue\": \"0\"}"), Reply::error(500)};
        for (const Reply& r : quota)
            s.server.queue(r);
        import4::run(s.host);
        QTRY_COMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đang chờ AI"));
        QTRY_VERIFY(!s.host.scripted_prompts.records_of(QStringLiteral("question")).isEmpty());

        const QList<ScriptedPrompts::Record> asked = s.host.scripted_prompts.records_of(QStringLiteral("question"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, QStringLiteral("AI đang hết hạn mức miễn phí"));
        QCOMPARE(asked[0].text, QStringLiteral("Bạn đã dùng hết hạn mức miễn phí tạm thời của AI.\nAI sẽ sẵn sàng lại "
                                               "sau khoảng 37 giây.\n\nBấm Yes để tự thử lại sau khi chờ, No để hủy."));
        QCOMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Sẽ tự động thử lại sau 37 giây. Bạn có thể tiếp tục dùng app."));
        // The wait shows in a box of its own, which "Dừng" would end.
        QVERIFY(s.busy_dialog());
        QTRY_VERIFY(s.busy_dialog()->step_text().contains(QStringLiteral("37 giây")));

        // The pending retry lives in the host's state, so the test can reach it. Its interval is
        // 37 seconds times 1000.
        QTimer* retry = s.host.state.get<ai::AiState>().import4_retry_timer;
        QVERIFY(retry && retry->isActive() && retry->isSingleShot());
        QCOMPARE(retry->interval(), 37000);
        QCOMPARE(s.server.requests().size(), 5);

        // A second extraction is refused while the retry is pending.
        import4::run(s.host);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đang chạy"));

        s.server.queue(Reply::answer(QStringLiteral("{\"Họ tên\": \"An\"}")));
        // Fires the timer by hand. The polling that follows gives up long before 37 seconds, so
        // the result must come from this call.
        QVERIFY(fire_timer(*retry));
        QTRY_VERIFY(s.result_dialog());
        // Five requests in the first round plus one: the first model tried in the retry answers,
        // so no other is asked.
        QCOMPARE(s.server.requests().size(), 6);
        QCOMPARE(s.result_dialog()->values().first(), QStringLiteral("An"));
    }

    // A service that never answers: the user stops the extraction, which gives the
    // request up at once (the time-out is minutes away), and no result window follows.
    void stopping_gives_the_request_up_and_shows_nothing_data()
    {
        QTest::addColumn<int>("how"); // 0: "Dừng", 1: Escape, 2: the close button
        QTest::newRow("the stop button") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("closing the box") << 2;
    }
    void stopping_gives_the_request_up_and_shows_nothing()
    {
        QFETCH(int, how);
        Scene s;
        s.server.queue(Reply::hang());
        s.host.scripted_prompts.answer_open_file(s.cv_file(QStringLiteral("cv.pdf")));
        import4::run(s.host);
        // Waits until the server has the request, so that the stop below hits one that is really
        // in flight.
        QTRY_COMPARE(s.server.requests().size(), 1);

        // The window answers while the request is in flight.
        bool handled = false;
        // A zero timer fires on the next turn of the event loop, so it can only be handled if the
        // request does not block the interface.
        QTimer::singleShot(0, &s.host.window, [&] { handled = true; });
        QTRY_VERIFY(handled);

        // A second press is refused in a sentence, before any file is asked for.
        import4::run(s.host);
        QCOMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đang chạy"));
        QCOMPARE(s.host.scripted_prompts.records_of(QStringLiteral("open_file")).size(), 1);

        RunProgressDialog* busy = s.busy_dialog();
        QVERIFY(busy);
        // The three ways out must end the same way, so the checks below are shared.
        if (how == 0)
            QTest::mouseClick(busy->findChild<QPushButton*>(), Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(busy, Qt::Key_Escape);
        else
            busy->close();
        QTRY_VERIFY(!s.extracting());
        QTRY_VERIFY(!s.busy_dialog());
        QCOMPARE(s.host.progress_calls.last().text, QStringLiteral("Đã dừng"));
        // Delivers events still queued, so that a result dialog opened late would be caught by the
        // next check.
        QCoreApplication::processEvents();
        QVERIFY(!s.result_dialog());
        QCOMPARE(s.host.scripted_prompts.records().size(), 2); // the file dialog and the refusal
        QCOMPARE(s.server.requests().size(), 1);               // no other model was tried
    }

    void stopping_the_wait_cancels_the_retry()
    {
        Scene s;
        s.host.scripted_prompts.answer_open_file(s.cv_file(QStringLiteral("cv.pdf")));
        s.host.scripted_prompts.answer_question(true);
        // The same reply five times, one for each model, so the first round ends with the offer to
        // retry.
        s.server.queue(Reply::error(429, RETRY_37_BODY), 5);
        import4::run(s.host);
        QTRY_COMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đang chờ AI"));
        // A QPointer turns null when the timer is deleted. The wait below relies on that; a plain
        // pointer would be left dangling.
        const QPointer<QTimer> retry = s.host.state.get<ai::AiState>().import4_retry_timer;
        QVERIFY(retry && retry->isActive());

        QTest::mouseClick(s.busy_dialog()->findChild<QPushButton*>(), Qt::LeftButton);
        QTRY_VERIFY(!s.extracting());
        QTRY_VERIFY(!retry);
        QCOMPARE(s.server.requests().size(), 5);
        // A new extraction may start at once.
        s.host.scripted_prompts.answer_open_file(QString());
        import4::run(s.host);
        // Reaching the file dialog shows that the stopped run no longer blocks a new one, which
        // would otherwise be refused with a notice.
        QCOMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("open_file"));
    }

    void declining_the_retry_ends_the_feature()
    {
        Scene s;
        s.host.scripted_prompts.answer_open_file(s.cv_file(QStringLiteral("cv.pdf")));
        s.host.scripted_prompts.answer_question(false);
        // None of these replies names a delay, so the question falls back to about 60 seconds.
        s.server.queue(Reply::error(429, "{}"), 5);
        import4::run(s.host);
        QTRY_COMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("question"));
        QCOMPARE(s.host.scripted_prompts.last().text.contains(QStringLiteral("sau khoảng 60 giây")), true);
        // After No, no timer is left behind that could start the request again later.
        QVERIFY(!s.host.state.get<ai::AiState>().import4_retry_timer);
        QVERIFY(!s.busy_dialog());
    }
};

// Supplies main with an application object and runs the slots above. The moc include after it is
// needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestImport4)
#include "tst_import4.moc"
