/*
 * Runs settings files through real reads and writes, then checks where they live and how the
 * default ones are installed. The failure tests share one pattern: write a good file, make the
 * next write fail in a particular way, then check the error text and that the old value can still
 * be read. Some also list the folder afterwards, because a failed write must not leave a partial
 * file behind. Tests that touch settings build a TempEnv first, since settings paths are resolved
 * under its appdata folder.
 */
#include "core/settings_file.h"
#include "core/settings_folder.h"
#include "core/write_all.h"
#include "settings/default_configs.h"
#include "settings/settings_registry.h"
#include "support/append_only_folder.h"
#include "support/file_size_limit.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>
#include <cstring>

// No member keeps state between tests; each slot sets up its own files, so any one of them can be
// run alone.
class TestSettingsFile : public QObject {
    Q_OBJECT

    static QByteArray read_all(const QString& path)
    {
        // A file that cannot be opened gives the same empty result as an empty file, so compare
        // against text that is not empty.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void write_keeps_order_and_non_ascii()
    {
        TempEnv env;
        // "zeta" goes in before "alpha" on purpose: a writer that sorted its keys would swap them
        // and fail the comparison below.
        ordered_json j;
        j["zeta"] = "Nguyễn Thị Hà";
        j["alpha"] = ordered_json::array({1, 2});
        // Nothing in this test makes the folders x and y, so the write has to succeed without the
        // caller preparing them.
        const QString path = env.path(QStringLiteral("x/y/s.json"));
        QVERIFY(settings_file::write(path, j));
        const QByteArray text = read_all(path);
        QCOMPARE(text, QByteArray("{\n  \"zeta\": \"Nguyễn Thị Hà\",\n  \"alpha\": [\n    1,\n    2\n  ]\n}"));
        const settings_file::ReadResult r = settings_file::read(path);
        QVERIFY(r.ok);
        QCOMPARE(r.value.begin().key(), std::string("zeta"));
    }

    void unreadable_and_missing_files()
    {
        TempEnv env;
        // A missing file is told apart by exists being false, while the broken file further down
        // has exists true and ok false with an error.
        QVERIFY(!settings_file::read(env.path(QStringLiteral("none.json"))).exists);
        QFile f(env.path(QStringLiteral("bad.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
        f.close();
        const settings_file::ReadResult r = settings_file::read(f.fileName());
        QVERIFY(r.exists && !r.ok && !r.error.isEmpty());
    }

    void a_link_is_neither_read_nor_written_through()
    {
        TempEnv env;
        const QString other = env.path(QStringLiteral("elsewhere/notes.json"));
        QVERIFY(settings_file::write(other, ordered_json{{"owner", "someone else"}}));
        const QByteArray before = read_all(other);
        const QString link = env.path(QStringLiteral("config/sync_config.json"));
        QVERIFY(QDir().mkpath(env.path(QStringLiteral("config"))));
        // QFile::link takes the target first and the name of the new link second.
        QVERIFY(QFile::link(other, link));

        // The target holds valid JSON, so the refusal comes from the link itself and not from the
        // content.
        const settings_file::ReadResult r = settings_file::read(link);
        QVERIFY(r.exists && !r.ok);
        QCOMPARE(r.error, QStringLiteral("file là một liên kết (symlink), không dùng"));
        QString error;
        QVERIFY(!settings_file::write(link, ordered_json{{"share_path", "/tmp"}}, &error));
        QCOMPARE(error, QStringLiteral("file là một liên kết (symlink), không dùng"));
        // Both checks are needed: writing through the link would change the target, while renaming
        // a new file over it would leave the target intact but replace the link.
        QCOMPARE(read_all(other), before);
        QVERIFY(QFileInfo(link).isSymLink());
        // A link to nothing is refused too, rather than creating its target.
        const QString dangling = env.path(QStringLiteral("config/email_config.json"));
        // The folder "elsewhere" exists since the first write of this test, so a write that
        // followed the link would be able to create new.json there.
        QVERIFY(QFile::link(env.path(QStringLiteral("elsewhere/new.json")), dangling));
        QVERIFY(!settings_file::write(dangling, ordered_json{{"a", 1}}));
        QVERIFY(!QFileInfo::exists(env.path(QStringLiteral("elsewhere/new.json"))));
    }

    void failed_write_reports_and_keeps_old_file()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("s.json"));
        QVERIFY(settings_file::write(path, ordered_json{{"a", 1}}));
        // A folder where the file's parent should be: nothing can be written there.
        const QString blocked = env.path(QStringLiteral("file-not-folder"));
        // A plain file takes the name the folder would need, so blocked/s.json has no folder to
        // sit in.
        QFile f(blocked);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QString error;
        QVERIFY(!settings_file::write(blocked + QStringLiteral("/s.json"), ordered_json{{"a", 2}}, &error));
        QVERIFY(!error.isEmpty());
        // The target itself is a folder: the rename into place fails, nothing is lost.
        QVERIFY(QDir().mkpath(env.path(QStringLiteral("taken.json"))));
        QVERIFY(!settings_file::write(env.path(QStringLiteral("taken.json")), ordered_json{{"a", 3}}, &error));
        QCOMPARE(settings_file::read(path).value["a"].get<int>(), 1);
        // QDir::Files leaves out the folder taken.json itself, so zero matches means no temporary
        // file named after the target was left beside it.
        QCOMPARE(QDir(env.root()).entryList({QStringLiteral("taken.json*")}, QDir::Files).size(), 0);
    }

    // Everything written, and only the rename over the old file refused: not saved.
    void failed_replace_reports_and_keeps_old_file()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("settings"));
        const QString path = folder + QStringLiteral("/s.json");
        QVERIFY(settings_file::write(path, ordered_json{{"a", 1}}));
        QString error;
        {
            // On Linux an append-only folder takes new files but refuses to rename over or remove
            // existing ones, so a temporary file can be written in full and the last step alone
            // fails. The block ends the attribute object's life before the old file is read back.
            AppendOnlyFolder no_replace(folder);
            // Setting this attribute needs support from the file system and the right privileges;
            // without them the test is skipped rather than failed.
            if (!no_replace.active())
                QSKIP("the file system does not take the append-only attribute here");
            QVERIFY(!settings_file::write(path, ordered_json{{"a", 2}}, &error));
        }
        QVERIFY(!error.isEmpty());
        QCOMPARE(settings_file::read(path).value["a"].get<int>(), 1);
    }

    void full_disk_keeps_the_old_file_and_says_why()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("s.json"));
        QVERIFY(settings_file::write(path, ordered_json{{"a", 1}}));
        // 64 KiB of text against the 16 KiB limit below, so the write has to break off partway.
        const ordered_json big{{"a", std::string(64 * 1024, 'x')}};
        QString error;
        {
            // A limit on file size plays the part of the full disk, which is why the expected
            // error is EFBIG and not ENOSPC.
            FileSizeLimit full(16 * 1024);
            QVERIFY(full.active());
            QVERIFY(!settings_file::write(path, big, &error));
        }
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(settings_file::read(path).value["a"].get<int>(), 1);
        // s.json must be the one file left; a half-written temporary file would show up in this
        // list.
        QCOMPARE(QDir(env.root()).entryList(QDir::Files), QStringList{QStringLiteral("s.json")});
        // With the limit gone the same write goes through, which shows that the limit caused the
        // failure and that the failure did not block later writes.
        QVERIFY(settings_file::write(path, big, &error));
        QCOMPARE(settings_file::read(path).value, big);
    }

    void full_disk_is_named_in_the_users_words()
    {
        // /dev/full answers every write as a full disk does (ENOSPC).
        QFile full(QStringLiteral("/dev/full"));
        // Unbuffered sends the bytes to the device at once; otherwise they could wait in QFile's
        // buffer and the error would come at a later flush.
        QVERIFY(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QString error;
        QVERIFY(!write_all(full, "{\"a\": 1}", &error));
        // ENOSPC gets a Vietnamese sentence with the system's text in brackets, unlike EFBIG
        // above, where the system's text stands alone.
        QCOMPARE(error, QStringLiteral("ổ đĩa đã đầy (%1)").arg(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    }

    void settings_folder_follows_appdata()
    {
        TempEnv env;
        QCOMPARE(settings_folder::root(), QDir(env.appdata()).filePath(QStringLiteral("PelmoraApp")));
        // The file name alone decides the folder: this one belongs in database, the next one in
        // config.
        QCOMPARE(settings_path(QStringLiteral("button_order.json")),
                 env.appdata() + QStringLiteral("/PelmoraApp/database/button_order.json"));
        QCOMPARE(settings_path(QStringLiteral("email_config.json")),
                 env.appdata() + QStringLiteral("/PelmoraApp/config/email_config.json"));
        // A name that is not known gives an empty path, so callers have to check for that before
        // they open it.
        QVERIFY(settings_path(QStringLiteral("unknown.json")).isEmpty());
    }

    void defaults_install_once_and_never_overwrite()
    {
        TempEnv env;
        const QString shipped = default_config_source_dir();
        QVERIFY2(QDir(shipped).exists(), qPrintable(shipped));
        install_default_configs(shipped);
        // Names the shipped folder lacks are skipped, so the test follows whatever is shipped and
        // needs no list of its own.
        for (const QString& name : DEFAULT_CONFIG_FILES) {
            if (QFile::exists(QDir(shipped).filePath(name)))
                QVERIFY2(QFile::exists(settings_path(name)), qPrintable(name));
        }
        QVERIFY(!QFile::exists(settings_path(QStringLiteral("ai_extract_config.json"))));

        // The user's own file survives; a deleted one comes back.
        const QString order = settings_path(QStringLiteral("button_order.json"));
        const QString visibility = settings_path(QStringLiteral("column_visibility.json"));
        QFile f(order);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // This text stands for a user's edit; if the second install replaced the file, the
        // comparison below would see other bytes.
        f.write("{\"mine\": []}");
        f.close();
        QFile::remove(visibility);
        install_default_configs(shipped);
        QCOMPARE(read_all(order), QByteArray("{\"mine\": []}"));
        // Comparing two exists checks covers both cases: the deleted file comes back if it is
        // shipped, and stays away if it is not.
        QCOMPARE(QFile::exists(visibility), QFile::exists(QDir(shipped).filePath(QStringLiteral("column_visibility.json"))));
    }

    void missing_shipped_folder_installs_nothing()
    {
        TempEnv env;
        install_default_configs(env.path(QStringLiteral("no-such-folder")));
        // Either outcome is accepted, a root that was not created or one that was created and left
        // empty.
        QVERIFY(!QDir(settings_folder::root()).exists() || QDir(settings_folder::root()).isEmpty());
    }
};

// The guiless main starts a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
