/*
 * Runs the startup popup, the update question and the main window against prompts scripted in
 * advance, then checks the boxes shown, the widgets and the workbook on disk. Window tests build a
 * TempEnv first, because the window settles its database path while it is being constructed, and
 * they queue each answer before the action that asks for it. OfferingUpdater stands in for the
 * updater where an update has to be offered and then fail. write_database puts a workbook in place
 * where a test needs an existing file.
 */
#include "app/entry.h"
#include "app/startup_popup.h"
#include "app/tervalis_app.h"
#include "core/console.h"
#include "support/recording_shell.h"
#include "support/update_test_server.h"
#include "update/product_updater.h"
#include "support/scripted_prompts.h"
#include "support/temp_env.h"
#include "grid/candidate_grid.h"
#include "table/database_store.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// Offers `record` and fails every install; records whether the window still held
// unsaved changes when the install began.
class OfferingUpdater : public Updater {
public:
    // Left empty, it means that no update is on offer. get_latest passes it on with status Ok
    // either way, so "nothing newer" stays distinct from a failed check.
    std::optional<UpdateRecord> record;
    // Counted at the start of prepare, before it fails, so a failed install still shows as one
    // attempt.
    int applied = 0;
    // May stay null, as in the popup test, which has no main window; prepare then skips the
    // modified check.
    HostWindow* host = nullptr;
    bool host_modified_at_install = false;
    Latest get_latest() override
    {
        Latest latest;
        latest.status = Latest::Status::Ok;
        latest.newer = record;
        return latest;
    }
    bool prepare(const UpdateRecord&, DownloadProgress&, const std::function<bool()>&, QString*,
                 QString* error) override
    {
        ++applied;
        if (host)
            host_modified_at_install = host->is_modified();
        *error = QStringLiteral("mạng lỗi");
        // The text put in error comes back as the body of the failure box, and two tests compare
        // it word for word.
        return false;
    }
    bool hand_over(const QString&, QString*) override { return false; }
};

// Row i holds "Ứng viên i" and "09i", so the second row is "Ứng viên 1" and "091". A failing
// QVERIFY here marks the test as failed but returns only from this helper, so the caller still
// runs on.
void write_database(const QString& path, int rows)
{
    CandidateTable t;
    std::vector<QStringList> data;
    for (int i = 0; i < rows; ++i)
        data.push_back({QStringLiteral("Ứng viên %1").arg(i), QStringLiteral("09%1").arg(i)});
    t.insert_rows_at_top({QStringLiteral("Họ tên"), QStringLiteral("SĐT")}, data);
    QDir().mkpath(QFileInfo(path).absolutePath());
    DatabaseStore store(path);
    QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot named after another with _data
// added supplies the rows for it.
class TestTervalisApp : public QObject {
    Q_OBJECT

private slots:
    // accept counts only when offered is true; in the first row it is filler. The last two rows
    // send both empty and filled notes through the question.
    void update_prompt_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("accept");
        QTest::newRow("no update") << false << QString() << false;
        QTest::newRow("declined, no notes") << true << QString() << false;
        QTest::newRow("accepted, install fails") << true << QStringLiteral("Sửa lỗi") << true;
    }
    // The popup stands at 60 with its own text before the question and must be unchanged
    // afterwards, whatever the answer and even when the install fails.
    void update_prompt()
    {
        QFETCH(bool, offered);
        QFETCH(QString, notes);
        QFETCH(bool, accept);
        StartupPopup popup;
        popup.show();
        popup.set_progress(60, QStringLiteral("Đang kiểm tra cập nhật..."));
        OfferingUpdater updater;
        if (offered)
            updater.record = UpdateRecord{QStringLiteral("1.0.40"), notes, QString()};
        ScriptedPrompts prompts;
        if (offered)
            prompts.answer_question(accept);
        run_update_prompt(popup, updater, prompts);
        QVERIFY(prompts.verify());
        QVERIFY(popup.isVisible());
        QCOMPARE(popup.value(), 60);
        QCOMPARE(popup.label_text(), QStringLiteral("Đang kiểm tra cập nhật..."));
        // Without an offer there must be no box at all, and going on would index an empty list of
        // records.
        if (!offered) {
            QVERIFY(prompts.records().isEmpty());
            return;
        }
        QCOMPARE(prompts.records()[0].title, QStringLiteral("Có bản cập nhật mới"));
        // The notes follow a blank line. In the declined row they are empty, so the expected text
        // ends with the two line breaks.
        QCOMPARE(prompts.records()[0].text, QStringLiteral("Có bản mới v1.0.40 — tải và cài ngay?\n\n") + notes);
        // Declining must leave prepare uncalled; accepting calls it exactly once, so a failed
        // install is not retried.
        QCOMPARE(updater.applied, accept ? 1 : 0);
        if (accept) {
            QCOMPARE(prompts.last().kind, QStringLiteral("critical"));
            QCOMPARE(prompts.last().title, QStringLiteral("Cập nhật thất bại"));
            QCOMPARE(prompts.last().text, QStringLiteral("mạng lỗi"));
        }
    }

    void popup_ignores_its_close_button()
    {
        StartupPopup popup;
        popup.show();
        // The popup stays up through an ordinary close(), so the program takes it down with
        // close_startup_popup instead.
        popup.close();
        QVERIFY(popup.isVisible());
        QCOMPARE(popup.size(), QSize(360, 110));
        QCOMPARE(popup.windowTitle(), QStringLiteral("Đang khởi động..."));
        close_startup_popup(popup);
        QVERIFY(!popup.isVisible());
    }

    void first_start_creates_empty_database_and_offers_import()
    {
        TempEnv env;
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        QCOMPARE(app.windowTitle(), QStringLiteral("Hệ thống Tervalis"));
        QVERIFY(QFile::exists(app.db_path()));
        QCOMPARE(app.db_path(), DatabaseStore::default_db_path());
        // The window is never shown here, so isVisible() would be false for every child;
        // isHidden() tells whether the button itself was hidden.
        QVERIFY(!app.import_database_button()->isHidden());
        // An empty table still counts as one page, not as page 0 of 0.
        QCOMPARE(app.grid()->row_count_label()->text(), QStringLiteral("Trang 1/1  •  Tổng 0 dòng"));
        // The shipped defaults were installed before anything was read.
        QVERIFY(QFile::exists(env.appdata() + QStringLiteral("/PelmoraApp/database/button_order.json")));
    }

    void initial_import_loads_sheet_data()
    {
        TempEnv env;
        const QString source = env.path(QStringLiteral("Downloads/nguon.xlsx"));
        QVERIFY(write_with_openpyxl(source, QStringLiteral(R"(
ws = wb.active
ws.title = 'DATA'
ws.append(['Họ tên', 'SĐT'])
ws.append(['Đầu tiên', '01'])
ws.append([None, None])
ws.append(['Thứ hai', '02'])
)")));
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        prompts.answer_open_file(source);
        app.action_import_database();
        QVERIFY(prompts.verify());
        QCOMPARE(prompts.last().title, QStringLiteral("Thành công"));
        // Three rows follow the header in the source, but the one made of None cells is dropped,
        // so the message counts 2.
        QVERIFY(prompts.last().text.startsWith(QStringLiteral("Đã nạp 2 dòng làm database ban đầu.\n")));
        QCOMPARE(prompts.records()[0].title, QStringLiteral("Chọn file Excel nguồn để nạp làm Database"));
        QCOMPARE(prompts.records()[0].text, env.downloads());
        QVERIFY(app.import_database_button()->isHidden());
        QCOMPARE(app.df_main().cell_at(0, 0), QStringLiteral("Đầu tiên"));
        // The grid has an extra column in front, so table column 0 appears in grid column 1.
        QCOMPARE(app.table()->item(0, 1)->text(), QStringLiteral("Đầu tiên"));
        // The workbook holds the rows oldest first, so reading it back gives the same table.
        CandidateTable reread;
        DatabaseStore(app.db_path()).init_database(reread);
        QCOMPARE(reread.cell_at(0, 0), QStringLiteral("Đầu tiên"));
        QCOMPARE(reread.cell_at(1, 0), QStringLiteral("Thứ hai"));
    }

    void initial_import_failures_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no DATA sheet") << QStringLiteral("wb.active.append(['x'])") << QStringLiteral("Lỗi")
                                       << QStringLiteral("Không import được database:\n");
        // A header with no rows under it counts as empty and gets a notice, while a workbook
        // without the DATA sheet gets an error.
        QTest::newRow("empty DATA") << QStringLiteral("ws = wb.active\nws.title = 'DATA'\nws.append(['Tên'])")
                                    << QStringLiteral("Thông báo") << QStringLiteral("Sheet 'DATA' trống!");
    }
    void initial_import_failures()
    {
        QFETCH(QString, script);
        QFETCH(QString, title);
        QFETCH(QString, text);
        TempEnv env;
        const QString source = env.path(QStringLiteral("Downloads/x.xlsx"));
        QVERIFY(write_with_openpyxl(source, script));
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        prompts.answer_open_file(source);
        app.action_import_database();
        QCOMPARE(prompts.last().title, title);
        QVERIFY2(prompts.last().text.startsWith(text), qPrintable(prompts.last().text));
        QVERIFY(app.df_main().is_empty());
        // A failed import leaves the button in place, so the user can try another file.
        QVERIFY(!app.import_database_button()->isHidden());
    }

    void closing_soon_after_an_edit_writes_it()
    {
        TempEnv env;
        write_database(env.appdata() + QStringLiteral("/PelmoraApp/database/database.xlsx"), 3);
        ScriptedPrompts prompts;
        // Allocated on the heap so that the window can be destroyed before the file is read back;
        // db_path is fetched before the delete for the same reason.
        auto* app = new TervalisApp(AppServices{&prompts});
        app->df_main().set_cell_at(0, 0, QStringLiteral("Đã sửa"));
        app->schedule_save(700);
        QVERIFY(app->save_pending());
        // The delayed save is still waiting at this point, so closing has to write the edit
        // itself.
        QVERIFY(app->close());
        const QString path = app->db_path();
        delete app;
        CandidateTable reread;
        DatabaseStore(path).init_database(reread);
        QCOMPARE(reread.cell_at(0, 0), QStringLiteral("Đã sửa"));
        QVERIFY(prompts.records().isEmpty());
    }

    void relocation_failure_shows_its_box()
    {
        TempEnv env;
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        const QString taken = env.path(QStringLiteral("other/database.xlsx"));
        write_database(taken, 1);
        const QString before = app.db_path();
        // Passing true asks for the database to be moved, which a file already at the target
        // blocks. The toolbar test passes false to open an existing file instead.
        QVERIFY(!app.set_db_path(taken, true));
        QCOMPARE(app.db_path(), before);
        QCOMPARE(prompts.last().title, QStringLiteral("Lỗi đổi vị trí database"));
        QCOMPARE(prompts.last().text, QStringLiteral("Không thể chuyển đường dẫn database:\nĐã có file tại '%1', vui "
                                                     "lòng chọn vị trí khác.")
                                          .arg(taken));
    }

    void nonmodal_dialogs_are_kept_until_finished()
    {
        TempEnv env;
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        auto* dialog = new QDialog(&app);
        dialog->resize(300, 200);
        app.show_nonmodal_dialog(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QCOMPARE(app.open_dialogs().size(), 1);
        dialog->reject();
        // Checked straight after reject() with no event loop in between, so the dialog must leave
        // the list while it is finishing.
        QCOMPARE(app.open_dialogs().size(), 0);
    }

    void system_buttons_say_when_not_configured_or_unreachable()
    {
        TempEnv env;
        ScriptedPrompts prompts;
        RecordingShell shell;
        UpdateServerSettings settings;
        // The only base in the list cannot be reached, so the real ProductUpdater has to fail and
        // the check must end in the "cannot connect" text.
        settings.bases = {unreachable_base()};
        ProductUpdater updater(settings, QString::fromLatin1(CURRENT_VERSION), shell);
        AppServices services;
        services.prompts = &prompts;
        services.updater = &updater;
        TervalisApp app(services);
        app.action_sync_now();
        QCOMPARE(prompts.last().title, QStringLiteral("Chưa cấu hình đồng bộ"));
        app.action_check_update();
        QCOMPARE(prompts.last().title, QStringLiteral("Check Update"));
        QCOMPARE(prompts.last().text, QStringLiteral("Không kết nối được máy chủ Corvant — thử lại sau."));
    }

    void toolbar_update_writes_pending_edits_before_installing()
    {
        TempEnv env;
        ScriptedPrompts prompts;
        OfferingUpdater updater;
        updater.record = UpdateRecord{QStringLiteral("1.0.40"), QString(), QStringLiteral("/p.zip")};
        AppServices services;
        services.prompts = &prompts;
        services.updater = &updater;
        const QString path = env.path(QStringLiteral("db/database.xlsx"));
        write_database(path, 2);
        TervalisApp app(services);
        QVERIFY(app.set_db_path(path, false));
        // Set only now because the updater is created before the window, whose services need its
        // address.
        updater.host = &app;
        app.df_main().set_cell_at(0, 0, QStringLiteral("Sửa trước khi cập nhật"));
        app.schedule_save(700);

        prompts.answer_question(true);
        app.action_check_update();
        // The failure box may appear after action_check_update has returned, so this keeps the
        // event loop running until it does.
        QTRY_COMPARE(prompts.last().title, QStringLiteral("Cập nhật thất bại"));
        QCOMPARE(updater.applied, 1);
        // The flag also starts out false, so it is the count of one above that proves it was
        // sampled during the install.
        QVERIFY(!updater.host_modified_at_install);
        QCOMPARE(prompts.last().title, QStringLiteral("Cập nhật thất bại"));
        QCOMPARE(prompts.last().text, QStringLiteral("mạng lỗi"));
        CandidateTable on_disk;
        // Read from the file, since the window's own table would hold the edit even if nothing had
        // been written.
        DatabaseStore(path).init_database(on_disk);
        QCOMPARE(on_disk.cell_at(0, 0), QStringLiteral("Sửa trước khi cập nhật"));
    }
};

QTEST_MAIN(TestTervalisApp)
#include "tst_tervalis_app.moc"
