/*
 * Checks how the team sync settings are read, stored and judged by the functions of sync_config.h.
 * Some tests put raw JSON in place with write_raw or save a SyncConfig, then compare what
 * load_sync_config gives back; others hand values straight to is_configured, folder_name_problem,
 * validate_sync_fields and member_folder. A test that touches the disk creates its TempEnv before
 * it asks for a path or writes anything. The _data slots hold tables, and the slot of the same
 * name runs once for each row.
 */
#include "core/settings_file.h"
#include "settings/settings_registry.h"
#include "support/capturing_console.h"
#include "support/temp_env.h"
#include "sync/sync_config.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using dongbo::NameProblem;
using dongbo::SyncConfig;

namespace {

// Asked for anew on each call rather than kept in a constant, so no path worked out before a
// test's TempEnv exists is reused.
QString config_path() { return settings_path(QStringLiteral("sync_config.json")); }

// A failed QVERIFY in a helper marks the test as failed but by default returns from the helper
// alone, so the calling test still runs on. The file is closed when f goes out of scope, which
// puts the bytes on disk before the test loads them.
void write_raw(const QByteArray& bytes)
{
    // QFile does not create missing folders, so without this the open would fail in a fresh
    // environment.
    QDir().mkpath(QFileInfo(config_path()).absolutePath());
    QFile f(config_path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A missing file and an empty one both give an empty array; a comparison with expected text fails
// in either case.
QByteArray read_raw()
{
    QFile f(config_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSyncConfig : public QObject {
    Q_OBJECT
private slots:
    void missing_file_gives_defaults_quietly()
    {
        TempEnv env;
        CapturingConsole console;
        const SyncConfig cfg = dongbo::load_sync_config();
        // This comparison alone would pass whatever the defaults are, so the checks after it pin
        // the role and the push flag to their values.
        QCOMPARE(cfg, SyncConfig{});
        QCOMPARE(cfg.role, QStringLiteral("Nhân viên"));
        QVERIFY(cfg.auto_push);
        QVERIFY(!dongbo::is_configured(cfg));
        QVERIFY(console.lines().isEmpty());
    }

    // A folder name may end in a space: the share path is used as typed, the names trimmed.
    void share_path_is_kept_as_typed_names_are_trimmed()
    {
        TempEnv env;
        // In this raw literal the backslashes are JSON escapes: \\\\server\\TuyenDung reads as
        // \\server\TuyenDung. The expected value below looks alike because C++ escapes happen to
        // double them too. The \t and \n around the team are also decoded by JSON, so real white
        // space gets trimmed.
        write_raw(R"({"share_root": "  \\\\server\\TuyenDung ", "team": "\tTeam1\n", "user_code": " userA"})");
        const SyncConfig cfg = dongbo::load_sync_config();
        QCOMPARE(cfg.share_root, QStringLiteral("  \\\\server\\TuyenDung "));
        QCOMPARE(cfg.team, QStringLiteral("Team1"));
        QCOMPARE(cfg.user_code, QStringLiteral("userA"));
        // The JSON has no role and no auto_push, so both must keep their defaults while the other
        // fields are taken from the file.
        QCOMPARE(cfg.role, QStringLiteral("Nhân viên"));
        QVERIFY(cfg.auto_push);
    }

    // The values are pasted into the JSON as they stand, so text rows carry their own quotes. A
    // null is not the same as a missing key: null reads as false, while a missing auto_push stays
    // true.
    void auto_push_is_read_as_a_truth_value_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("empty text") << QByteArray("\"\"") << false;
        QTest::newRow("text") << QByteArray("\"yes\"") << true;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("empty list") << QByteArray("[]") << false;
    }
    void auto_push_is_read_as_a_truth_value()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        TempEnv env;
        write_raw("{\"auto_push\": " + value + "}");
        QCOMPARE(dongbo::load_sync_config().auto_push, expected);
    }

    void unreadable_file_gives_defaults_and_a_console_line_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Cut off after the key, so parsing itself fails; the next row parses well but has a list
        // where the object should be. Both must end in the same defaults and the same kind of
        // message.
        QTest::newRow("broken JSON") << QByteArray("{\"team\": ");
        QTest::newRow("not an object") << QByteArray("[\"Team1\"]");
    }
    void unreadable_file_gives_defaults_and_a_console_line()
    {
        QFETCH(QByteArray, bytes);
        TempEnv env;
        CapturingConsole console;
        write_raw(bytes);
        QCOMPARE(dongbo::load_sync_config(), SyncConfig{});
        // Exactly one line for one failed load. Only its beginning is compared, which leaves the
        // reason after the colon free.
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().first().startsWith(QStringLiteral("Lỗi đọc cấu hình đồng bộ: ")));
    }

    void saved_file_keeps_key_order_and_unescaped_text()
    {
        TempEnv env;
        SyncConfig cfg;
        cfg.share_root = QStringLiteral("Z:\\TuyểnDụng");
        cfg.team = QStringLiteral("Nhóm 1");
        cfg.user_code = QStringLiteral("userA");
        cfg.role = QStringLiteral("Quản lý phòng");
        cfg.auto_push = false;
        QVERIFY(dongbo::save_sync_config(cfg));
        // The whole text is compared, so a two-space indent, no newline at the end and Vietnamese
        // letters written as themselves are all part of the format. A writer that sorted its keys
        // would put auto_push first and fail. The path Z:\TuyểnDụng has one backslash in memory,
        // two in the file and four in this literal.
        QCOMPARE(QString::fromUtf8(read_raw()), QStringLiteral("{\n"
                                                               "  \"share_root\": \"Z:\\\\TuyểnDụng\",\n"
                                                               "  \"team\": \"Nhóm 1\",\n"
                                                               "  \"user_code\": \"userA\",\n"
                                                               "  \"role\": \"Quản lý phòng\",\n"
                                                               "  \"auto_push\": false\n"
                                                               "}"));
        QCOMPARE(dongbo::load_sync_config(), cfg);
    }

    // The folder x inside the blocking folder keeps it from being empty, so a plain removal of an
    // empty directory cannot clear the way for the file either.
    void failed_save_says_so()
    {
        TempEnv env;
        // A folder where the file should be: no write can replace it.
        QVERIFY(QDir().mkpath(config_path() + QStringLiteral("/x")));
        CapturingConsole console;
        SyncConfig cfg;
        cfg.team = QStringLiteral("Team2");
        QVERIFY(!dongbo::save_sync_config(cfg));
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().first().startsWith(QStringLiteral("Lỗi lưu cấu hình đồng bộ: ")));
    }

    void configured_needs_root_team_and_user_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("team");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("configured");
        // Built from the root of the system the test runs on, for example /share on Unix, so that
        // it counts as a full path there. The test does not create it, yet expects true.
        const QString share = QDir::rootPath() + QStringLiteral("share");
        QTest::newRow("all") << share << "Team1" << "userA" << true;
        QTest::newRow("no root") << "" << "Team1" << "userA" << false;
        QTest::newRow("blank root") << "   " << "Team1" << "userA" << false;
        // Set against the blank root above: spaces alone count as no path, but a space after a
        // real path is part of it and does not make the settings incomplete.
        QTest::newRow("root ending in a space") << share + QStringLiteral(" ") << "Team1" << "userA" << true;
        QTest::newRow("relative root") << "share" << "Team1" << "userA" << false;
        QTest::newRow("no team") << share << "" << "userA" << false;
        QTest::newRow("no user") << share << "Team1" << "" << false;
    }
    void configured_needs_root_team_and_user()
    {
        QFETCH(QString, root);
        QFETCH(QString, team);
        QFETCH(QString, user);
        QFETCH(bool, configured);
        SyncConfig cfg;
        cfg.share_root = root;
        cfg.team = team;
        cfg.user_code = user;
        QCOMPARE(dongbo::is_configured(cfg), configured);
    }

    // The enum is carried as an int, so neither the table nor QCOMPARE needs to know the type or
    // how to print it.
    void folder_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("problem");
        QTest::newRow("plain") << "userA" << int(NameProblem::None);
        QTest::newRow("inner dot") << "a.b" << int(NameProblem::None);
        QTest::newRow("leading dot") << ".team" << int(NameProblem::None);
        QTest::newRow("empty") << "" << int(NameProblem::Empty);
        QTest::newRow("dot") << "." << int(NameProblem::OnlyDots);
        QTest::newRow("dot dot") << ".." << int(NameProblem::OnlyDots);
        QTest::newRow("three dots") << "..." << int(NameProblem::OnlyDots);
        // Gives one row for each of the nine characters, placed between two letters: the colon
        // becomes a:b. The character sits in the middle so that no rule about the ends of a name
        // can decide the result.
        const QString forbidden = QStringLiteral("\\/:*?\"<>|");
        for (const QChar c : forbidden)
            QTest::newRow(qPrintable(QStringLiteral("char %1").arg(c))) << QStringLiteral("a%1b").arg(c)
                                                                          << int(NameProblem::ForbiddenCharacter);
        // The x means the name is not made of dots alone, so the slash is what gets reported.
        QTest::newRow("slash and dots") << "../x" << int(NameProblem::ForbiddenCharacter);
    }
    void folder_names()
    {
        QFETCH(QString, name);
        QFETCH(int, problem);
        QCOMPARE(int(dongbo::folder_name_problem(name)), problem);
    }

    void fields_are_checked_in_order_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("team");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The two titles separate a field left blank from one filled with something unusable. The
        // chars and dots texts are shared endings, put after the label of the field at fault.
        const QString missing = QStringLiteral("Thiếu thông tin");
        const QString invalid = QStringLiteral("Không hợp lệ");
        const QString chars = QStringLiteral(" sẽ dùng làm TÊN THƯ MỤC nên không được chứa ký tự \\ / : * ? \" < > |");
        const QString dots = QStringLiteral(" sẽ dùng làm TÊN THƯ MỤC nên không được là \".\", \"..\" hay chỉ gồm dấu chấm.");
        // A full path on this system: the share folder is used as given.
        const QString root = QDir::toNativeSeparators(QDir::rootPath() + QStringLiteral("srv/share"));
        QTest::newRow("fine") << root << "Team1" << "userA" << QString() << QString();
        // All three fields are bad here, and only the root may be reported; the row "team before
        // user" does the same for the two names.
        QTest::newRow("no root, before all") << "  " << "" << "a/b" << missing
                                             << QStringLiteral("Chưa nhập đường dẫn ổ share gốc.");
        QTest::newRow("relative root") << "TuyenDung" << "Team1" << "userA" << invalid
                                       << QStringLiteral("Đường dẫn ổ share gốc phải là đường dẫn đầy đủ (VD: "
                                                         "\\\\server\\share hoặc Z:\\TuyenDung).");
        QTest::newRow("team before user") << root << " " << "" << missing << QStringLiteral("Chưa nhập Tên team.");
        QTest::newRow("no user") << root << "Team1" << "" << missing << QStringLiteral("Chưa nhập Mã user.");
        QTest::newRow("team colon") << root << "a:b" << "userA" << invalid << QStringLiteral("Tên team") + chars;
        QTest::newRow("user pipe") << root << "Team1" << "u|1" << invalid << QStringLiteral("Mã user") + chars;
        // With its spaces the name is more than dots. The dots message is expected, so names are
        // trimmed before they are checked.
        QTest::newRow("team dot dot") << root << " .. " << "userA" << invalid << QStringLiteral("Tên team") + dots;
        QTest::newRow("user dot") << root << "Team1" << "." << invalid << QStringLiteral("Mã user") + dots;
    }
    void fields_are_checked_in_order()
    {
        QFETCH(QString, root);
        QFETCH(QString, team);
        QFETCH(QString, user);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const auto warning = dongbo::validate_sync_fields(root, team, user);
        // An empty title in a row stands for "no warning". A mismatch returns here, before the
        // optional is read.
        QCOMPARE(warning.has_value(), !title.isEmpty());
        if (warning) {
            QCOMPARE(warning->title, title);
            QCOMPARE(warning->text, text);
        }
    }

    void member_folder_refuses_names_that_leave_the_team_folder()
    {
        TempEnv env;
        SyncConfig cfg;
        cfg.share_root = env.path(QStringLiteral("share"));
        QVERIFY(QDir().mkpath(cfg.share_root));
        cfg.team = QStringLiteral("Team1");
        cfg.user_code = QStringLiteral("userA");
        // Only the share root was created by the test; a path is expected although it made no
        // folder for the team or the user.
        QCOMPARE(dongbo::member_folder(cfg).path, cfg.share_root + QStringLiteral("/Team1/userA"));
        QVERIFY(dongbo::member_folder(cfg).error.isEmpty());
        // The backslash must be refused on every system, also where it is an ordinary character in
        // file names. Each name is tried first as user, then as team on a fresh copy of cfg, so
        // just one field is wrong at a time.
        for (const QString& bad : {QStringLiteral(".."), QStringLiteral("../other"), QStringLiteral("a\\b")}) {
            SyncConfig edited = cfg;
            edited.user_code = bad;
            QVERIFY(dongbo::member_folder(edited).path.isEmpty());
            QVERIFY(dongbo::member_folder(edited).error.contains(bad));
            edited = cfg;
            edited.team = bad;
            QVERIFY(dongbo::member_folder(edited).path.isEmpty());
        }
    }

    // A drive not connected, or the path typed with a space too many: the share cannot
    // be reached.
    void member_folder_needs_the_share_root_data()
    {
        QTest::addColumn<QString>("typed"); // after the existing share folder
        QTest::newRow("not connected") << "/not-mounted";
        QTest::newRow("trailing space") << " ";
        // This path exists but is a file, and it must give the same error as a missing folder.
        QTest::newRow("a file") << "/file";
    }
    void member_folder_needs_the_share_root()
    {
        QFETCH(QString, typed);
        TempEnv env;
        const QString share = env.path(QStringLiteral("share"));
        QVERIFY(QDir().mkpath(share));
        QFile file(share + QStringLiteral("/file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        SyncConfig cfg;
        cfg.share_root = share + typed;
        cfg.team = QStringLiteral("Team1");
        cfg.user_code = QStringLiteral("userA");
        const dongbo::MemberFolder member = dongbo::member_folder(cfg);
        QVERIFY(member.path.isEmpty());
        // The message repeats the root as typed, including a space at its end, with only the
        // separators changed to those of the system.
        QCOMPARE(member.error, QStringLiteral("Không truy cập được ổ share %1: thư mục không tồn tại hoặc chưa kết nối")
                                   .arg(QDir::toNativeSeparators(cfg.share_root)));
    }
};

// No widget is made here, so a QCoreApplication is enough. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSyncConfig)
#include "tst_sync_config.moc"
