/*
 * Drives the data reset and the settings backup dialog through a real app window, with scripted
 * answers in place of message boxes. A test takes its paths from TempEnv, hands the prompts to the
 * window by pointer, points the window at a database path and queues an answer before starting the
 * reset. The result is then read from the recorded prompts, from the window's own data and from
 * the files on disk. The prompts are declared before the window, so they are destroyed after it
 * and the pointer stays valid.
 */
#include "app/tervalis_app.h"
#include "journal/import_journal.h"
#include "maintenance/reset1.h"
#include "maintenance/reset2.h"
#include "settings/settings_registry.h"
#include "support/scripted_prompts.h"
#include "support/temp_env.h"
#include "table/database_store.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

// Reset DATA deletes the database workbook and nothing else, and never a settings file
// that the database path was pointed at by mistake.
namespace {

// Compared in full with the prompt, so a change of wording there must be made here too. The
// literals join into one string whose single line break follows the question.
const QString WARNING_TEXT = QStringLiteral(
    "Bạn có chắc chắn muốn XÓA TOÀN BỘ DỮ LIỆU trong Database?\nFile database sẽ bị XÓA KHỎI Ổ ĐĨA. Thao tác "
    "này không thể hoàn tác!");

// Makes a workbook with one column and the two rows An and Bình, which is where the row count of 2
// in the tests comes from. A failed QVERIFY here marks the running test as failed but returns only
// from this helper.
void write_database(const QString& path)
{
    CandidateTable t;
    t.insert_rows_at_top({QStringLiteral("Họ tên")}, {{QStringLiteral("An")}, {QStringLiteral("Bình")}});
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(DatabaseStore(path).write_database_to_disk(t, ordered_json::object()));
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending.
class TestReset : public QObject {
    Q_OBJECT
private slots:
    void reset_deletes_the_workbook_and_empties_the_window_data()
    {
        QTest::addColumn<bool>("file_on_disk");
        QTest::addColumn<bool>("edit_pending");
        QTest::newRow("with the file") << true << false;
        QTest::newRow("file already gone") << false << false;
        QTest::newRow("an edit waiting for its delayed save") << true << true;
    }
    // Loads one of two workbooks, brings it into the state the data row asks for, resets, and then
    // closes the window to see whether anything is written back.
    void reset_deletes_the_workbook_and_empties_the_window()
    {
        QFETCH(bool, file_on_disk);
        QFETCH(bool, edit_pending);
        TempEnv env;
        const QString path = env.path(QStringLiteral("db/database.xlsx"));
        write_database(path);
        write_database(env.path(QStringLiteral("db/other.xlsx")));
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        // Loading first matters: with two rows confirmed here, the zero counts after the reset can
        // only come from the reset.
        QVERIFY(app.set_db_path(path, false));
        QCOMPARE(app.df_main().row_count(), 2);
        // The window is never shown, so isVisible() would be false either way. isVisibleTo() tells
        // whether the button would appear if the window did.
        QVERIFY(!app.import_database_button()->isVisibleTo(&app));
        // Read after set_db_path, so these are the bytes that the reset must leave unchanged. They
        // are compared again at the end.
        const QByteArray location = [] {
            QFile f(DatabaseStore::location_file());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // A batch in the journal for each workbook.
        for (const QString& workbook : {path, env.path(QStringLiteral("db/other.xlsx"))}) {
            ImportBatch batch;
            batch.id = workbook;
            batch.time = QDateTime::currentDateTime();
            batch.kind = BatchKind::ListImport;
            batch.database = workbook;
            batch.added_rows = {1};
            QVERIFY(append_to_journal(batch));
        }
        // Removed after loading, so the window still holds two rows with no file behind them. The
        // reset must end with the same success message.
        if (!file_on_disk)
            QVERIFY(QFile::remove(path));
        if (edit_pending) {
            // set_cell takes a row index, not a position, so row_index_at(0) translates the top
            // position first.
            QVERIFY(app.df_main().set_cell(app.df_main().row_index_at(0), QStringLiteral("Họ tên"), QStringLiteral("Ân")));
            // The long delay keeps the edit unsaved until the reset starts.
            app.schedule_save(60'000);
            QVERIFY(app.is_modified());
        }

        prompts.answer_question(true);
        reset1::run_reset(app);

        // The first record is the question and the last is the closing message, so both ends of
        // the dialogue are checked.
        QCOMPARE(prompts.records()[0].title, QStringLiteral("Cảnh báo nguy hiểm"));
        QCOMPARE(prompts.records()[0].text, WARNING_TEXT);
        QCOMPARE(prompts.records()[0].safe, Prompts::SafeAnswer::No);
        QCOMPARE(prompts.last().title, QStringLiteral("Thành công"));
        QCOMPARE(prompts.last().text, QStringLiteral("Đã xóa toàn bộ database. Bấm nút '📥 Import Database' trên thanh "
                                                     "công cụ để nạp lại từ đầu."));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(app.df_main().column_count(), 0);
        QCOMPARE(app.df_main().row_count(), 0);
        QCOMPARE(app.table()->rowCount(), 0);
        QVERIFY(app.import_database_button()->isVisibleTo(&app));
        // The deleted workbook is not written back: neither by the edit's delayed save nor
        // when the window closes.
        QVERIFY(!app.is_modified());
        // close() returns false when a window refuses to close, so this also shows that no unsaved
        // state holds it open.
        QVERIFY(app.close());
        QVERIFY(!QFileInfo::exists(path));
        // The journal forgets the deleted workbook's batches. Everything else stays: the
        // other workbook, its batch, and the location setting.
        QCOMPARE(int(load_journal().size()), 1);
        // Two batches went in, one for each workbook, and the one left must be the other
        // workbook's.
        QCOMPARE(load_journal().front().database, env.path(QStringLiteral("db/other.xlsx")));
        QVERIFY(QFileInfo::exists(env.path(QStringLiteral("db/other.xlsx"))));
        QFile f(DatabaseStore::location_file());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), location);
    }

    void declined_reset_changes_nothing()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("db/database.xlsx"));
        write_database(path);
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        QVERIFY(app.set_db_path(path, false));
        prompts.answer_question(false);
        reset1::run_reset(app);
        // A single record means the question was asked and no success or error message came after
        // the No.
        QCOMPARE(prompts.records().size(), 1);
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(app.df_main().row_count(), 2);
    }

    void reset_on_a_settings_file_is_refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("through_a_link");
        QTest::newRow("sync_config.json") << "sync_config.json" << false;
        QTest::newRow("offer_config.json") << "offer_config.json" << false;
        QTest::newRow("db_location.json") << "db_location.json" << false;
        QTest::newRow("a link to column_formats.json") << "column_formats.json" << true;
    }
    // Points the database path at an existing settings file, directly or through a link, and
    // expects the reset to refuse although Yes is queued.
    void reset_on_a_settings_file_is_refused()
    {
        QFETCH(QString, name);
        QFETCH(bool, through_a_link);
        TempEnv env;
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        const QString settings_file = settings_path(name);
        QDir().mkpath(QFileInfo(settings_file).absolutePath());
        QFile f(settings_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"keep\": 1}");
        f.close();
        QString db = settings_file;
        // The link is named database.xlsx, so its name gives nothing away. It matches the settings
        // file only once the link is followed.
        if (through_a_link) {
            db = env.path(QStringLiteral("database.xlsx"));
            QVERIFY(QFile::link(settings_file, db));
        }
        // Counted before the path changes, so the comparison at the end covers both the switch and
        // the refused reset.
        const int rows = app.df_main().row_count();
        // As a mistaken location setting would leave it.
        app.switch_db_path(db);
        app.set_progress(40);

        prompts.answer_question(true);
        reset1::run_reset(app);
        QCOMPARE(prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(prompts.last().title, QStringLiteral("Từ chối reset"));
        QVERIFY(prompts.last().text.startsWith(
            QStringLiteral("Đường dẫn database hiện tại đang trùng với 1 file CẤU HÌNH HỆ THỐNG")));
        QVERIFY(QFileInfo::exists(settings_file));
        // For a link, exists() is true only if its target exists too, so this check covers both.
        QVERIFY(QFileInfo::exists(db));
        QCOMPARE(app.df_main().row_count(), rows);
    }

    void file_that_cannot_be_deleted_is_reported()
    {
        TempEnv env;
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        // A folder with content where the workbook should be: removing it as a file fails.
        const QString path = env.path(QStringLiteral("db/database.xlsx"));
        QDir().mkpath(path + QStringLiteral("/inside"));
        app.switch_db_path(path);
        prompts.answer_question(true);
        reset1::run_reset(app);
        QCOMPARE(prompts.last().title, QStringLiteral("Lỗi"));
        // Only the start is compared because the reason for the failure follows it.
        QVERIFY(prompts.last().text.startsWith(QStringLiteral("Không thể reset data:\n")));
        QVERIFY(QFileInfo(path).isDir());
    }

    void backup_dialog_layout()
    {
        TempEnv env;
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        reset2::run(app);
        QCOMPARE(app.open_dialogs().size(), 1);
        // qobject_cast gives null for a dialog of another type, which the next check catches
        // before the pointer is used.
        auto* dialog = qobject_cast<SettingsBackupDialog*>(app.open_dialogs()[0].data());
        QVERIFY(dialog);
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Backup / Import Cấu hình"));
        QCOMPARE(dialog->backup_button()->text(), QStringLiteral("💾  Backup Cấu hình  →  Downloads"));
        QCOMPARE(dialog->restore_button()->text(), QStringLiteral("📥  Import Cấu hình  →  đưa về đường dẫn gốc của app"));
        QVERIFY(dialog->width() >= 420 && dialog->height() >= 250);
        // With this variable set to a folder, a picture of the dialog is saved there. Without it
        // the step is skipped, and the test result is the same either way.
        const QString shots = qEnvironmentVariable("VARNELLE_SHOTS");
        if (!shots.isEmpty())
            dialog->grab().save(QDir(shots).filePath(QStringLiteral("backup_dialog.png")));
        // The open list must be empty straight after this click, with no event loop run in
        // between. The dialog pointer is not used again.
        dialog->close_button()->click();
        QCOMPARE(app.open_dialogs().size(), 0);
    }
};

// Creates the QApplication that widgets need. The moc include below is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestReset)
#include "tst_reset.moc"
