/*
 * Copies settings files to a dated folder and back, and checks the bytes, file times, messages and
 * reloads that result. Most tests run the dialog against a FakeHost, which counts reloads and
 * records database switches, or call the backup and restore functions directly. One test uses the
 * real app window, because it has to show that a pending edit reaches the right workbook when a
 * restored location moves the database. Setup comes before the action throughout: source files are
 * written, the clock is fixed where a folder name depends on it, and file choices are queued
 * before the restore asks for them.
 */
#include "app/tervalis_app.h"
#include "core/settings_file.h"
#include "core/settings_folder.h"
#include "duplicates/duplicate_columns.h"
#include "maintenance/reset2.h"
#include "maintenance/settings_backup.h"
#include "platform/mail_settings.h"
#include "settings/settings_registry.h"
#include "support/capturing_console.h"
#include "support/fake_host.h"
#include "support/manual_clock.h"
#include "support/temp_env.h"
#include "table/database_store.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

// Settings copied to the Downloads folder and put back: every registry file and nothing
// else, never the AI key, and a restore that takes effect at once without losing edits.
namespace {

const QString NAME = QStringLiteral("Họ tên");

// Creates missing parent folders and replaces an existing file's contents. The file closes when
// the function returns, so the bytes are on disk for the code under test.
void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty bytes, the same as an empty file. Tests that need to
// tell the two apart use QFileInfo::exists.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Goes through std::filesystem so that two times are compared at its full precision, with no
// rounding on the way.
std::filesystem::file_time_type mtime(const QString& path)
{
    return std::filesystem::last_write_time(std::filesystem::path(QFile::encodeName(path).toStdString()));
}

// Moves the file's time back by 24 * 40 = 960 hours, or 40 days. A copy that took the current time
// would then differ clearly from its source, while for a file written moments ago the difference
// could go unnoticed.
void set_old_mtime(const QString& path)
{
    const auto p = std::filesystem::path(QFile::encodeName(path).toStdString());
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) - std::chrono::hours(24 * 40));
}

// Joins the names in registry order, as the warning text does, so a file added to the registry
// needs no change in the test that compares them.
QString registry_names()
{
    QStringList names;
    for (const KnownConfigFile& f : KNOWN_CONFIG_FILES)
        names << QLatin1String(f.name);
    return names.join(QStringLiteral(", "));
}

// Writes one column with one row for each name, in the order given. The parent folder is made
// before the store writes.
void write_database(const QString& path, const QStringList& names)
{
    CandidateTable t;
    std::vector<QStringList> rows;
    for (const QString& n : names)
        rows.push_back({n});
    t.insert_rows_at_top({NAME}, rows);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(DatabaseStore(path).write_database_to_disk(t, ordered_json::object()));
}

// Loads the workbook into a fresh table through a new store, so the result shows what was saved
// and not what an open window still holds.
QStringList names_on_disk(const QString& path)
{
    CandidateTable t;
    DatabaseStore(path).init_database(t);
    QStringList names;
    for (int i = 0; i < t.row_count(); ++i)
        names << t.cell_at(i, 0);
    return names;
}

} // namespace

class TestSettingsBackup : public QObject {
    Q_OBJECT
private slots:
    // Backs up four settings files beside one unrelated file, then checks the copies, the removed
    // key and the file times, and finally repeats the backup.
    void backup_copies_every_settings_file_without_the_ai_key()
    {
        TempEnv env;
        // Fixes the folder name: 1 May 2024 at 14:30:05 becomes the ending 20240501_143005. The
        // dialog is not handed this clock, yet its folder name must follow it.
        ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(14, 30, 5)));
        write_file(settings_path(QStringLiteral("ai_extract_config.json")),
                   "{\"model\": \"x\", \"gemini_api_key\": \"AIzaSyTHE-SECRET-KEY-123\", \"columns\": [\"A\"]}");
        write_file(settings_path(QStringLiteral("column_formats.json")), "{\"Họ tên\": {\"bold\": true}}");
        write_file(settings_path(QStringLiteral("sync_config.json")), "{\"share\": \"\\\\srv\\\\x\"}");
        write_file(settings_path(QStringLiteral("offer_config.json")), "{\"buttons\": []}");
        // Not a settings file: never copied.
        write_file(settings_folder::config_dir() + QStringLiteral("/notes.json"), "{}");
        // These three files are aged, and the same three have their times compared after the
        // backup. offer_config.json keeps its fresh time and is left out of that comparison.
        for (const char* name : {"ai_extract_config.json", "column_formats.json", "sync_config.json"})
            set_old_mtime(settings_path(QLatin1String(name)));

        FakeHost host;
        SettingsBackupDialog dialog(host, &host.window);
        dialog.backup_button()->click();

        const QString folder = env.downloads() + QStringLiteral("/Pelmora_CauHinh_20240501_143005");
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Backup thành công"));
        // Five files were written to the settings folder and four are counted, since notes.json is
        // not in the registry.
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Đã backup 4 file cấu hình vào thư mục Downloads:\n") + QDir::toNativeSeparators(folder));
        // The exact list is compared, so an extra file in the backup fails the test just as a
        // missing one does.
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 QStringList({QStringLiteral("ai_extract_config.json"), QStringLiteral("column_formats.json"),
                              QStringLiteral("offer_config.json"), QStringLiteral("sync_config.json")}));

        const QByteArray ai = file_bytes(folder + QStringLiteral("/ai_extract_config.json"));
        // The entry's name and its value are searched for separately in the raw bytes, so a key
        // kept under another name would still be found.
        QVERIFY(!ai.contains("gemini_api_key"));
        QVERIFY(!ai.contains("SECRET"));
        // Parsing shows that the copy is still valid JSON once the entry is gone, and the next
        // checks show that the other entries came through.
        const ordered_json copy = ordered_json::parse(ai.toStdString());
        QCOMPARE(copy.at("model").get<std::string>(), "x");
        QCOMPARE(copy.at("columns").size(), std::size_t(1));
        // The source keeps its entry: the backup only leaves it out of the copy.
        QVERIFY(file_bytes(settings_path(QStringLiteral("ai_extract_config.json"))).contains("gemini_api_key"));

        // A file without a key must be copied byte for byte.
        QCOMPARE(file_bytes(folder + QStringLiteral("/column_formats.json")),
                 file_bytes(settings_path(QStringLiteral("column_formats.json"))));
        // The AI settings are in this loop on purpose: their copy differs from the source in
        // content, yet it must carry the source's time.
        for (const char* name : {"ai_extract_config.json", "column_formats.json", "sync_config.json"})
            QVERIFY2(mtime(folder + QLatin1Char('/') + QLatin1String(name)) ==
                         mtime(settings_path(QLatin1String(name))),
                     name);

        // A second backup in the same second replaces the copies in the same folder.
        write_file(settings_path(QStringLiteral("sync_config.json")), "{\"share\": \"\\\\srv\\\\y\"}");
        // The clock has not moved, so the folder name is the same as before and the changed
        // sync_config.json must overwrite the earlier copy.
        dialog.backup_button()->click();
        QCOMPARE(file_bytes(folder + QStringLiteral("/sync_config.json")), QByteArray("{\"share\": \"\\\\srv\\\\y\"}"));
        // Counts the folders in Downloads, which shows that no second one was made under a varied
        // name.
        QCOMPARE(QDir(env.downloads()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    // The mail server and the duplicate finder's columns go through a backup and come back
    // where their features read them.
    void feature_settings_survive_backup_and_restore()
    {
        TempEnv env;
        ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(14, 30, 5)));
        MailServerSettings mail;
        mail.host = QStringLiteral("smtp.congty.vn");
        mail.user = QStringLiteral("tuyendung");
        mail.sender = QStringLiteral("tuyendung@congty.vn");
        QVERIFY(save_mail_server_settings(mail));
        duplicates::DuplicateColumnNames columns;
        // Only the phone column is changed here. The comparison at the end covers the whole
        // struct, so the other columns must come back as they were too.
        columns.phone = QStringLiteral("Liên lạc");
        QVERIFY(duplicates::save_duplicate_columns(columns));

        // Calls the backup without the dialog, passing the target folder and the time, and reads
        // the outcome from the returned struct.
        const BackupResult backup = backup_settings(env.downloads(), clock.now());
        QCOMPARE(backup.status, BackupResult::Status::Done);
        QCOMPARE(QDir(backup.folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{"duplicate_columns.json", "mail_server.json"}));

        // Removing the whole settings folder means the loads below can succeed only from restored
        // files. The restore also has to create the folder again.
        QVERIFY(QDir(settings_folder::root()).removeRecursively());
        const RestoreResult restored = restore_settings({backup.folder + QStringLiteral("/mail_server.json"),
                                                         backup.folder + QStringLiteral("/duplicate_columns.json")});
        // The restored names keep the order in which the files were passed, mail first, unlike the
        // sorted directory listing above.
        QCOMPARE(restored.restored, (QStringList{"mail_server.json", "duplicate_columns.json"}));
        QVERIFY(restored.skipped.isEmpty());
        QCOMPARE(load_mail_server_settings().host, mail.host);
        QCOMPARE(load_mail_server_settings().sender, mail.sender);
        QCOMPARE(duplicates::load_duplicate_columns(), columns);
    }

    // The scene column selects the setup, and the other three describe the one message expected.
    // The text column is compared as a beginning, because a path can follow it.
    void backup_of_nothing_and_backup_failures_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no settings yet") << "none" << "information" << "Backup Cấu hình"
                                         << "Chưa có file cấu hình nào để backup (app chưa lưu cấu hình lần nào).";
        QTest::newRow("backup folder cannot be made") << "blocked" << "critical" << "Lỗi backup"
                                                      << "Không thể copy file cấu hình:\nkhông tạo được thư mục ";
        QTest::newRow("AI settings unreadable") << "bad ai" << "critical" << "Lỗi backup"
                                                << "Không thể copy file cấu hình:\nai_extract_config.json: không đọc "
                                                   "được nội dung";
    }
    void backup_of_nothing_and_backup_failures()
    {
        QFETCH(QString, scene);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        TempEnv env;
        ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(14, 30, 5)));
        // The failing scenes also get one good settings file, so the backup has something to copy
        // and cannot stop with the message for an empty set.
        if (scene != QLatin1String("none"))
            write_file(settings_path(QStringLiteral("column_formats.json")), "{}");
        // A plain file already has the exact name the backup folder would get at the fixed time,
        // so the folder cannot be created.
        if (scene == QLatin1String("blocked"))
            write_file(env.downloads() + QStringLiteral("/Pelmora_CauHinh_20240501_143005"), "a file in the way");
        // The JSON breaks off inside the key's value, so it cannot be parsed and the key cannot be
        // taken out. The file must then be refused, not copied as it is.
        if (scene == QLatin1String("bad ai"))
            write_file(settings_path(QStringLiteral("ai_extract_config.json")), "{\"gemini_api_key\": \"AIza-SECRET");
        FakeHost host;
        SettingsBackupDialog dialog(host, &host.window);
        dialog.backup();
        QCOMPARE(host.scripted_prompts.records().size(), 1);
        QCOMPARE(host.scripted_prompts.last().kind, kind);
        QCOMPARE(host.scripted_prompts.last().title, title);
        QVERIFY2(host.scripted_prompts.last().text.startsWith(text), qPrintable(host.scripted_prompts.last().text));
        if (scene == QLatin1String("bad ai")) {
            // Files before it in the registry were copied; the key never was.
            const QString folder = env.downloads() + QStringLiteral("/Pelmora_CauHinh_20240501_143005");
            // A failed backup does not undo its earlier copies: column_formats.json stays although
            // the AI settings stopped the run.
            QVERIFY(QFileInfo::exists(folder + QStringLiteral("/column_formats.json")));
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/ai_extract_config.json")));
        }
    }

    // Picks two registry files and two others in mixed order, then checks the message, the
    // restored files and the reloads on the host.
    void restore_puts_back_registry_files_only_and_applies_them()
    {
        TempEnv env;
        CapturingConsole console;
        const QString picked = env.downloads() + QStringLiteral("/Pelmora_CauHinh_20240501_143005");
        write_file(picked + QStringLiteral("/column_formats.json"), "{\"Họ tên\": {\"bold\": true}}");
        write_file(picked + QStringLiteral("/column_visibility.json"), "[\"SĐT\"]");
        // Differs from a registry name in letter case alone, which shows that names are matched
        // exactly.
        write_file(picked + QStringLiteral("/Sync_Config.json"), "{\"share\": \"wrong case\"}");
        write_file(picked + QStringLiteral("/ghi_chu.json"), "{}");
        // A target that already exists must be overwritten by the restored file.
        write_file(settings_path(QStringLiteral("column_formats.json")), "{}");
        set_old_mtime(picked + QStringLiteral("/column_formats.json"));

        FakeHost host;
        // The host already uses the stored location, so applying the settings finds no move to
        // make and the list of switches stays empty.
        host.database_path = DatabaseStore::get_db_path();
        SettingsBackupDialog dialog(host, &host.window);
        host.scripted_prompts.answer_open_files({picked + QStringLiteral("/column_formats.json"),
                                                 picked + QStringLiteral("/Sync_Config.json"),
                                                 picked + QStringLiteral("/ghi_chu.json"),
                                                 picked + QStringLiteral("/column_visibility.json")});
        dialog.restore_button()->click();

        // The file dialog is recorded like the other prompts, so it comes first and the result
        // message last.
        const ScriptedPrompts::Record open = host.scripted_prompts.records()[0];
        QCOMPARE(open.title, QStringLiteral("Chọn file cấu hình để import (chọn được nhiều file)"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Import Cấu hình thành công"));
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Đã import 2 file cấu hình về đường dẫn gốc:\n- column_formats.json\n- "
                                "column_visibility.json\n\nBị bỏ qua (không phải file cấu hình của app):\n- "
                                "Sync_Config.json\n- ghi_chu.json\n\nCấu hình đã được áp dụng ngay, không cần khởi "
                                "động lại."));
        // The earlier contents were an empty object, so these bytes can come only from the picked
        // file.
        QCOMPARE(file_bytes(settings_path(QStringLiteral("column_formats.json"))),
                 QByteArray("{\"Họ tên\": {\"bold\": true}}"));
        // The picked file was aged by 40 days, so equal times mean the restore carried the time
        // over.
        QVERIFY(mtime(settings_path(QStringLiteral("column_formats.json"))) ==
                mtime(picked + QStringLiteral("/column_formats.json")));
        QCOMPARE(file_bytes(settings_path(QStringLiteral("column_visibility.json"))), QByteArray("[\"SĐT\"]"));
        QVERIFY(!QFileInfo::exists(settings_path(QStringLiteral("sync_config.json"))));

        // Applied at once: visibility, formats, droplists, then the page (same database).
        QCOMPARE(host.hidden_columns_reloads, 1);
        // The reloads run once for the whole restore and not once per file: two files were put
        // back and each count is 1.
        QCOMPARE(host.column_format_reloads, 1);
        QCOMPARE(host.droplist_reloads, 1);
        QCOMPARE(host.display_count, 1);
        QVERIFY(host.db_switches.isEmpty());
        // With no switch refused, nothing is written to the console.
        QVERIFY(console.lines().isEmpty());
    }

    void restore_of_unknown_files_lists_the_valid_names()
    {
        TempEnv env;
        write_file(env.downloads() + QStringLiteral("/Sync_Config.json"), "{}");
        FakeHost host;
        SettingsBackupDialog dialog(host, &host.window);
        host.scripted_prompts.answer_open_files({env.downloads() + QStringLiteral("/Sync_Config.json")});
        dialog.restore();
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Không import được"));
        // The expected list is built from the registry itself, so the message has to name every
        // valid file in registry order.
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Không có file nào được nhận diện là file cấu hình của app.\nTên file hợp lệ: ") +
                     registry_names());
        // Two names are checked directly, because the comparison above would also hold for an
        // empty registry.
        QVERIFY(registry_names().contains(QStringLiteral("offer_config.json")));
        QVERIFY(registry_names().contains(QStringLiteral("sync_config.json")));
        // No file was restored, so the page must not be drawn again.
        QCOMPARE(host.display_count, 0);

        // Cancelling the file dialog does nothing at all.
        host.scripted_prompts.answer_open_files({});
        dialog.restore();
        // The three records are the first file dialog, its warning and the cancelled file dialog.
        // A message after the cancel would make four.
        QCOMPARE(host.scripted_prompts.records().size(), 3);
    }

    // The file that fails is passed first, so finding the second one restored shows that one
    // failure does not end the run.
    void failed_copy_is_listed_with_its_reason()
    {
        TempEnv env;
        const QString picked = env.downloads() + QStringLiteral("/x");
        write_file(picked + QStringLiteral("/email_config.json"), "{}");
        write_file(picked + QStringLiteral("/reminder_config.json"), "{}");
        // A folder stands where the e-mail settings belong: that copy fails.
        QDir().mkpath(settings_path(QStringLiteral("email_config.json")) + QStringLiteral("/in-the-way"));
        const RestoreResult r = restore_settings(
            {picked + QStringLiteral("/email_config.json"), picked + QStringLiteral("/reminder_config.json")});
        QCOMPARE(r.restored, QStringList{QStringLiteral("reminder_config.json")});
        QCOMPARE(r.skipped.size(), 1);
        // Only the beginning is compared, since the reason for the failed copy follows it. The
        // full entry is printed if the check fails.
        QVERIFY2(r.skipped[0].startsWith(QStringLiteral("email_config.json (lỗi copy: ")), qPrintable(r.skipped[0]));
    }

    // Restores a location file that names another workbook while the window has an unsaved edit,
    // then reads both workbooks back from disk.
    void restored_location_switches_the_database_at_once()
    {
        TempEnv env;
        const QString first = env.path(QStringLiteral("a/database.xlsx"));
        const QString second = env.path(QStringLiteral("b/database.xlsx"));
        write_database(first, {QStringLiteral("An"), QStringLiteral("Bình")});
        write_database(second, {QStringLiteral("Chi")});
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        QVERIFY(app.set_db_path(first, false));
        // An edit still waiting for its save belongs to the first workbook.
        app.df_main().set_cell_at(0, 0, QStringLiteral("An (sửa)"));
        // Nothing in the test waits for this delay, so the edit is still pending when the restore
        // starts and has to be saved as part of the switch.
        app.schedule_save(700);

        const QString backup = env.downloads() + QStringLiteral("/db_location.json");
        ordered_json location = ordered_json::object();
        // Names the second workbook as the database, so restoring this one file is enough to move
        // the window there.
        location["custom_db_path"] = second.toStdString();
        QVERIFY(settings_file::write(backup, location));
        prompts.answer_open_files({backup});
        SettingsBackupDialog dialog(app, &app);
        dialog.restore();

        QCOMPARE(prompts.last().title, QStringLiteral("Import Cấu hình thành công"));
        // Both sides are made absolute, so a different spelling of the same path does not matter.
        QCOMPARE(QFileInfo(app.db_path()).absoluteFilePath(), QFileInfo(second).absoluteFilePath());
        QCOMPARE(app.df_main().row_count(), 1);
        QCOMPARE(app.df_main().cell_at(0, 0), QStringLiteral("Chi"));
        QVERIFY(!app.is_modified());
        // A save left waiting after the switch would no longer belong to the loaded table, so none
        // may remain.
        QVERIFY(!app.save_pending());
        // The edit must be in the first workbook and the second must hold Chi alone. Saving after
        // the switch instead of before it would put the rows in the wrong file.
        QCOMPARE(names_on_disk(first), QStringList({QStringLiteral("An (sửa)"), QStringLiteral("Bình")}));
        QCOMPARE(names_on_disk(second), QStringList{QStringLiteral("Chi")});
    }

    // The host turns the switch down, and applying the settings must go on with the database it
    // already had.
    void switch_refused_keeps_the_table_and_still_renders()
    {
        TempEnv env;
        CapturingConsole console;
        const QString other = env.path(QStringLiteral("b/database.xlsx"));
        write_database(other, {QStringLiteral("Chi")});
        ordered_json location = ordered_json::object();
        location["custom_db_path"] = other.toStdString();
        // The location goes straight into the settings folder, as if just restored, so the apply
        // step can be run alone.
        QVERIFY(settings_file::write(settings_path(QStringLiteral("db_location.json")), location));
        FakeHost host;
        host.database_path = env.path(QStringLiteral("a/database.xlsx"));
        host.switch_db_path_result = false; // the user went back to his unsaved changes
        apply_restored_settings(host);
        // Exactly one attempt is recorded, with an absolute path, so a refusal is not followed by
        // a second try.
        QCOMPARE(host.db_switches, QStringList{QFileInfo(other).absoluteFilePath()});
        QCOMPARE(host.database_path, env.path(QStringLiteral("a/database.xlsx")));
        // The refusal is reported as a single console line that names the skipped step.
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines()[0].startsWith(QStringLiteral("Bỏ qua nạp lại vị trí database: ")));
        // The page is drawn even after the refusal, so the other settings still show on the table
        // that was kept.
        QCOMPARE(host.display_count, 1);
    }
};

// The dialogs are widgets, so the tests need the QApplication that this macro creates.
QTEST_MAIN(TestSettingsBackup)
#include "tst_settings_backup.moc"
