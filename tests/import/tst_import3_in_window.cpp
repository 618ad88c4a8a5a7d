// The interview-results import in the real main window: its two sidebar buttons, the
// database written to disk, and its daily check among the deferred starts.
#include "actions/sidebar.h"
#include "app/tervalis_app.h"
#include "import/import3.h"
#include "import/import3_config.h"
#include "import/import3_dialog.h"
#include "support/scripted_prompts.h"
#include "support/sidebar_clicks.h"
#include "support/temp_env.h"
#include "table/database_store.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>


// Drives the import through a whole TervalisApp, with scripted answers in place of the file
// prompts. The first test builds two workbooks, saves a column mapping, loads the base table,
// clicks the sidebar button and compares the table in memory with one loaded again from disk. The
// second runs the deferred starts and inspects the timer they leave in the feature state. Each
// test builds its own TempEnv, prompts and app.
class TestImport3InWindow : public QObject {
    Q_OBJECT

private slots:
    void results_from_the_sidebar()
    {
        TempEnv env;
        const QString base = env.path(QStringLiteral("Downloads/base.xlsx"));
        QVERIFY(write_with_openpyxl(base, QStringLiteral(R"(
ws = wb.active
ws.title = 'DATA'
ws.append(['Mã ứng viên', 'Họ và tên', 'Kết quả phỏng vấn'])
ws.append(['UV001', 'An', ''])
ws.append(['UV002', 'Bình', 'Chờ'])
)")));
        const QString results = env.path(QStringLiteral("Downloads/ket_qua.xlsx"));
        // 'uv002 ' differs from UV002 in case and a trailing space yet must match; UV009 is in no
        // base row. Hence the summary's 2 rows read, 1 candidate matched and 1 cell updated.
        QVERIFY(write_with_openpyxl(results, QStringLiteral(R"(
ws = wb.active
for r in [['STT', 'Mã', 'Kết quả'], [1, 'uv002 ', 'Đạt'], [2, 'UV009', 'Trượt']]:
    ws.append(r)
)")));
        import3::Import3Config cfg;
        cfg.references = {{QStringLiteral("Mã ứng viên"), QStringLiteral("B")}};
        cfg.data_maps = {{QStringLiteral("Kết quả phỏng vấn"), QStringLiteral("C")}};
        QVERIFY(import3::save_import3_config(cfg));

        ScriptedPrompts prompts;
        // The app holds a pointer to prompts, so prompts is declared first and destroyed after it.
        TervalisApp app(AppServices{&prompts});
        prompts.answer_open_file(base);
        app.action_import_database();
        QCOMPARE(app.df_main().row_count(), 2);

        prompts.answer_open_files({results});
        click_sidebar(app, QStringLiteral("📥  IMPORT"), QStringLiteral("📝 Import Kết quả phỏng vấn"));
        // The files are read on a thread of its own; the summary comes at the end.
        QTRY_COMPARE(prompts.last().title, QStringLiteral("Import xong"));
        QVERIFY(prompts.verify());
        QCOMPARE(prompts.last().text,
                 QStringLiteral("Đã đọc 1 file nguồn (2 dòng), khớp 1 ứng viên, cập nhật 1 ô kết quả vào database."));
        // The database store puts the newest row on top.
        const int row_b = app.df_main().cell(0, QStringLiteral("Mã ứng viên")) == QLatin1String("UV002") ? 0 : 1;
        QCOMPARE(app.df_main().cell(row_b, QStringLiteral("Kết quả phỏng vấn")), QStringLiteral("Đạt"));
        // The import saves its own result, so no unsaved change may remain.
        QVERIFY(!app.is_modified());
        CandidateTable saved;
        // A second store reads the file afresh, which proves the new value reached the disk and
        // not just the table in memory.
        DatabaseStore(app.db_path()).init_database(saved);
        QCOMPARE(saved.row_count(), 2);
        QCOMPARE(saved.cell(row_b, QStringLiteral("Kết quả phỏng vấn")), QStringLiteral("Đạt"));

        click_sidebar(app, QStringLiteral("⚙️  CẤU HÌNH"), QStringLiteral("📝  Cấu hình Import Kết quả phỏng vấn"));
        QCOMPARE(app.open_dialogs().size(), 1);
        auto* dialog = qobject_cast<cauhinh13::ImportKetQuaConfigDialog*>(app.open_dialogs()[0].data());
        QVERIFY(dialog);
        // The one row is the reference saved in cfg above.
        QCOMPARE(dialog->references()->rows().size(), std::size_t(1));
        dialog->close();
    }

    void the_daily_check_starts_with_the_window()
    {
        TempEnv env;
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        app.run_deferred_starts();
        QTimer* timer = app.feature_state().get<import3::Import3State>().timer;
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 20000);
        // As a child of the app, the timer is deleted with it.
        QCOMPARE(timer->parent(), &app);
    }
};

QTEST_MAIN(TestImport3InWindow)
#include "tst_import3_in_window.moc"
