#include "support/package_files.h"
#include "support/recording_shell.h"
#include "support/temp_env.h"
#include "support/update_signing.h"
#include "support/update_test_server.h"
#include "update/product_updater.h"
#include "update/update_package.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

// An install from the product server: only a package signed with the release key is
// unpacked, nothing in it may land outside the extraction folder, and the script that
// outlives the program copies it over the program folder.
namespace {

using Reply = UpdateTestServer::Reply;
const QByteArray LATEST = "/api/products/Kestrom.Varnelle/latest";
const QByteArray PACKAGE = "/downloads/varnelle-1.0.40.zip";

QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What the download window was told.
class RecordingProgress : public DownloadProgress {
public:
    void start(const QString& version) override { events << QStringLiteral("start %1").arg(version); }
    void advance(qint64 done, qint64 total) override { last = {done, total}, ++advances; }
    void finish() override { events << QStringLiteral("finish"); }
    QStringList events;
    QPair<qint64, qint64> last;
    int advances = 0;
};

struct Fixture {
    TempEnv env;
    UpdateTestServer server;
    SigningKey key = SigningKey::make();
    RecordingShell shell;
    QString program_dir = env.path(QStringLiteral("program"));
    QString extract_dir = env.path(QStringLiteral("tmp/Varnelle_update_extract"));
    QString script_path = env.path(QStringLiteral("tmp/Varnelle_apply_update.sh"));
    int ended = 0;
    std::unique_ptr<ProductUpdater> updater;

    Fixture()
    {
        UpdateServerSettings s;
        s.bases = {server.base_url()};
        s.product_id = QStringLiteral("Kestrom.Varnelle");
        s.public_key = key.public_key;
        updater = std::make_unique<ProductUpdater>(s, QStringLiteral("1.0.36"), shell);
        updater->place() = InstallPlace{env.path(QStringLiteral("tmp")), program_dir, QString(), 4242};
        updater->set_end_program([this] { ++ended; });
    }

    // Serves `package` at PACKAGE with `signature` (the release key's when not given).
    void serve(const QByteArray& package, std::optional<QByteArray> signature = std::nullopt)
    {
        server.route(PACKAGE, Reply::ok(package));
        server.route(PACKAGE + ".sig", Reply::ok(signature.value_or(key.sign(package))));
    }

    static QByteArray zip_of(const std::vector<PackageMember>& members)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.zip"));
        if (!write_package(path, members))
            qFatal("cannot write the test package");
        return file_bytes(path);
    }

    UpdateRecord record() const { return {QStringLiteral("1.0.40"), QString(), QString::fromLatin1(PACKAGE)}; }

    bool install(QString* error, RecordingProgress* progress = nullptr)
    {
        RecordingProgress own;
        return updater->install(record(), progress ? *progress : own, error);
    }

    void verify_nothing_installed()
    {
        QVERIFY(!QFileInfo::exists(script_path));
        QVERIFY(shell.started_scripts.isEmpty());
        QCOMPARE(ended, 0);
    }
};

const std::vector<PackageMember> GOOD_PACKAGE{
    {"varnelle", "new program", false, 0100755},
    {"_internal/resources/system.json", "{}"},
    {"_internal/resources/default_config/", ""},
};

} // namespace

class TestProductUpdater : public QObject {
    Q_OBJECT
private slots:
    void check_update_reads_the_record_data()
    {
        QTest::addColumn<Reply>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("version");
        QTest::newRow("newer") << Reply::ok(R"({"version": "1.0.40", "notes": "Sửa lỗi", "download_url": "/d.zip"})")
                               << int(Updater::Latest::Status::Ok) << "1.0.40";
        QTest::newRow("same version") << Reply::ok(R"({"version": "1.0.36"})") << int(Updater::Latest::Status::Ok)
                                      << "";
        QTest::newRow("older") << Reply::ok(R"({"version": "1.0.9"})") << int(Updater::Latest::Status::Ok) << "";
        QTest::newRow("empty version") << Reply::ok(R"({"version": ""})") << int(Updater::Latest::Status::Ok) << "";
        QTest::newRow("no version") << Reply::ok(R"({"notes": "x"})") << int(Updater::Latest::Status::Ok) << "";
        QTest::newRow("not an object") << Reply::ok(R"(["1.0.40"])") << int(Updater::Latest::Status::NotAnObject)
                                       << "";
        QTest::newRow("not JSON") << Reply::ok("1.0.40 <") << int(Updater::Latest::Status::Unreachable) << "";
        QTest::newRow("server error") << Reply::error(500) << int(Updater::Latest::Status::Unreachable) << "";
    }
    void check_update_reads_the_record()
    {
        QFETCH(Reply, answer);
        QFETCH(int, status);
        QFETCH(QString, version);
        Fixture f;
        f.server.route(LATEST, answer);
        const Updater::Latest latest = f.updater->get_latest();
        QCOMPARE(int(latest.status), status);
        QCOMPARE(latest.newer ? latest.newer->version : QString(), version);
        const std::optional<UpdateRecord> offered = f.updater->check_update();
        QCOMPARE(offered ? offered->version : QString(), version);
        if (offered) {
            QCOMPARE(offered->notes, QStringLiteral("Sửa lỗi"));
            QCOMPARE(offered->download_url, QStringLiteral("/d.zip"));
        }
    }

    void signed_package_is_unpacked_and_handed_to_the_script()
    {
        Fixture f;
        f.serve(Fixture::zip_of(GOOD_PACKAGE));
        // Left over from an earlier install: cleared first.
        write_file(f.extract_dir + QStringLiteral("/stale.txt"), "old");
        qputenv("_MEIPASS2", "/tmp/_MEI12345");
        qputenv("_pyi_splash_ipc", "1");
        RecordingProgress progress;
        QString error;
        const bool ok = f.install(&error, &progress);
        qunsetenv("_MEIPASS2");
        qunsetenv("_pyi_splash_ipc");
        QVERIFY2(ok, qPrintable(error));

        QCOMPARE(progress.events, QStringList({QStringLiteral("start 1.0.40"), QStringLiteral("finish")}));
        QVERIFY(progress.advances >= 1);
        QCOMPARE(file_bytes(f.env.path(QStringLiteral("tmp/Varnelle_update.zip"))), Fixture::zip_of(GOOD_PACKAGE));
        QCOMPARE(file_bytes(f.extract_dir + QStringLiteral("/varnelle")), QByteArray("new program"));
        QVERIFY(QFileInfo(f.extract_dir + QStringLiteral("/varnelle")).isExecutable());
        QCOMPARE(file_bytes(f.extract_dir + QStringLiteral("/_internal/resources/system.json")), QByteArray("{}"));
        QVERIFY(QFileInfo(f.extract_dir + QStringLiteral("/_internal/resources/default_config")).isDir());
        QVERIFY(!QFileInfo::exists(f.extract_dir + QStringLiteral("/stale.txt")));

        QCOMPARE(f.shell.started_scripts, QStringList{f.script_path});
        QVERIFY(!f.shell.script_environment.contains(QStringLiteral("_MEIPASS2")));
        QVERIFY(!f.shell.script_environment.contains(QStringLiteral("_pyi_splash_ipc")));
        QVERIFY(f.shell.script_environment.contains(QStringLiteral("HOME")));
        QCOMPARE(f.ended, 1);
        QCOMPARE(f.server.requested_paths(), QList<QByteArray>({PACKAGE, PACKAGE + ".sig"}));

        // A development run: the fourth line is empty, nothing is restarted.
        const QStringList lines = QString::fromUtf8(file_bytes(f.script_path)).split(QLatin1Char('\n'));
        QCOMPARE(lines, QStringList({
                            QStringLiteral("#!/bin/sh"),
                            QStringLiteral("while kill -0 4242 2>/dev/null; do sleep 0.2; done"),
                            QStringLiteral("cp -R -f '%1/.' '%2/'").arg(f.extract_dir, f.program_dir),
                            QString(),
                            QStringLiteral("rm -f \"$0\""),
                            QString(),
                        }));
    }

    void package_without_a_valid_signature_is_refused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        const QString refused = QStringLiteral("Gói cập nhật không qua được kiểm tra chữ ký, đã từ chối cài đặt:\n");
        QTest::newRow("package changed after signing")
            << "tampered" << refused + QStringLiteral("chữ ký của gói cập nhật không hợp lệ, gói đã bị từ chối");
        QTest::newRow("signed with another key")
            << "other key" << refused + QStringLiteral("chữ ký của gói cập nhật không hợp lệ, gói đã bị từ chối");
        QTest::newRow("signature cut short")
            << "short" << refused + QStringLiteral("chữ ký của gói cập nhật không đúng dạng");
        QTest::newRow("no public key in the settings")
            << "no key"
            << QStringLiteral("Chưa có khoá công khai hợp lệ (update_public_key trong system.json) để kiểm tra chữ ký "
                              "bản cập nhật, nên chưa tải về.");
        QTest::newRow("no signature on the server")
            << "missing" << QStringLiteral("Không tải được chữ ký của bản cập nhật:\n");
    }
    void package_without_a_valid_signature_is_refused()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        Fixture f;
        const QByteArray package = Fixture::zip_of(GOOD_PACKAGE);
        if (fault == QLatin1String("tampered")) {
            QByteArray changed = package;
            changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x01);
            f.serve(changed, f.key.sign(package));
        } else if (fault == QLatin1String("other key")) {
            f.serve(package, SigningKey::make().sign(package));
        } else if (fault == QLatin1String("short")) {
            f.serve(package, f.key.sign(package).left(63));
        } else if (fault == QLatin1String("no key")) {
            f.serve(package);
            UpdateServerSettings s = f.updater->client().settings();
            s.public_key.clear();
            f.updater = std::make_unique<ProductUpdater>(s, QStringLiteral("1.0.36"), f.shell);
            f.updater->place() = InstallPlace{f.env.path(QStringLiteral("tmp")), f.program_dir, QString(), 1};
            f.updater->set_end_program([&f] { ++f.ended; });
        } else {
            f.server.route(PACKAGE, Reply::ok(package));
            f.server.route(PACKAGE + ".sig", Reply::error(404));
        }
        QString error;
        QVERIFY(!f.install(&error));
        QVERIFY2(error.startsWith(message), qPrintable(error));
        QVERIFY(!QFileInfo::exists(f.extract_dir));
        f.verify_nothing_installed();
        if (fault == QLatin1String("no key"))
            QVERIFY(f.server.requests().isEmpty()); // not even downloaded
    }

    void unsafe_entry_refuses_the_whole_package_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("link_target");
        QTest::newRow("parent step") << "../evil.txt" << "";
        QTest::newRow("parent step inside") << "sub/../../evil.txt" << "";
        QTest::newRow("parent step with backslashes") << "sub\\..\\..\\evil.txt" << "";
        QTest::newRow("absolute") << "/tmp/evil.txt" << "";
        QTest::newRow("drive") << "C:/evil.txt" << "";
        QTest::newRow("link to an absolute path") << "lib" << "/etc";
        QTest::newRow("link upwards") << "lib" << "../../outside";
        QTest::newRow("link longer than any path") << "lib" << QString(5000, QLatin1Char('a'));
    }
    void unsafe_entry_refuses_the_whole_package()
    {
        QFETCH(QString, name);
        QFETCH(QString, link_target);
        Fixture f;
        std::vector<PackageMember> members = GOOD_PACKAGE;
        if (link_target.isEmpty())
            members.push_back({name.toStdString(), "evil"});
        else
            members.push_back({name.toStdString(), link_target.toStdString(), false, 0120777});
        f.serve(Fixture::zip_of(members));
        QString error;
        QVERIFY(!f.install(&error));
        QVERIFY2(error.startsWith(QStringLiteral("Không giải nén được bản cập nhật:\n")), qPrintable(error));
        QVERIFY(error.contains(name));
        // Judged before anything is written: not even the safe entries are there.
        QVERIFY(!QFileInfo::exists(f.extract_dir + QStringLiteral("/varnelle")));
        QVERIFY(!QFileInfo::exists(f.env.path(QStringLiteral("evil.txt"))));
        QVERIFY(!QFileInfo::exists(f.env.path(QStringLiteral("tmp/evil.txt"))));
        f.verify_nothing_installed();
    }

    void link_that_stays_inside_is_kept()
    {
        Fixture f;
        std::vector<PackageMember> members = GOOD_PACKAGE;
        members.push_back({"lib/real.so", "code"});
        members.push_back({"current.so", "lib/real.so", false, 0120777});
        f.serve(Fixture::zip_of(members));
        QString error;
        QVERIFY2(f.install(&error), qPrintable(error));
        const QFileInfo link(f.extract_dir + QStringLiteral("/current.so"));
        QVERIFY(link.isSymLink());
        QCOMPARE(file_bytes(link.filePath()), QByteArray("code"));
    }

    void download_address_must_be_a_path_on_the_server()
    {
        Fixture f;
        QString error;
        RecordingProgress progress;
        const UpdateRecord record{QStringLiteral("1.0.40"), QString(), QStringLiteral("@evil.example/p.zip")};
        QVERIFY(!f.updater->install(record, progress, &error));
        QCOMPARE(error, QStringLiteral("Máy chủ không cho biết đường dẫn tải bản cập nhật hợp lệ."));
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(progress.events.isEmpty());
        f.verify_nothing_installed();
    }

    void failed_download_closes_the_window_and_installs_nothing()
    {
        Fixture f;
        f.server.route(PACKAGE, Reply::error(404));
        RecordingProgress progress;
        QString error;
        QVERIFY(!f.install(&error, &progress));
        QCOMPARE(progress.events, QStringList({QStringLiteral("start 1.0.40"), QStringLiteral("finish")}));
        QVERIFY2(error.startsWith(QStringLiteral("Không tải được bản cập nhật:\n")), qPrintable(error));
        QVERIFY(error.endsWith(QStringLiteral("HTTP 404")));
        f.verify_nothing_installed();
    }

    void script_that_cannot_start_is_reported()
    {
        Fixture f;
        f.serve(Fixture::zip_of(GOOD_PACKAGE));
        f.shell.start_result = false;
        QString error;
        QVERIFY(!f.install(&error));
        QCOMPARE(error, QStringLiteral("Không chạy được script cập nhật %1.").arg(f.script_path));
        QCOMPARE(f.ended, 0);
    }

    void shell_script_waits_copies_over_the_program_and_deletes_itself()
    {
        TempEnv env;
        const QString extract = env.path(QStringLiteral("it's new"));
        const QString program = env.path(QStringLiteral("program $HOME"));
        write_file(extract + QStringLiteral("/varnelle"), "new");
        write_file(extract + QStringLiteral("/_internal/resources/system.json"), "{\"v\": 2}");
        write_file(extract + QStringLiteral("/.hidden"), "h");
        write_file(program + QStringLiteral("/varnelle"), "old");
        write_file(program + QStringLiteral("/database-notes.txt"), "kept");
        // A process that has already ended: the script does not wait for it.
        QProcess ended;
        ended.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
        QVERIFY(ended.waitForFinished());
        const qint64 pid = ended.readAllStandardOutput().trimmed().toLongLong();
        QVERIFY(pid > 0);

        const QString script = env.path(QStringLiteral("tmp/Varnelle_apply_update.sh"));
        write_file(script, unix_apply_script(extract, program, QString(), pid).toUtf8());
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {script});
        QVERIFY(sh.waitForFinished());
        QCOMPARE(sh.exitCode(), 0);
        QCOMPARE(file_bytes(program + QStringLiteral("/varnelle")), QByteArray("new"));
        QCOMPARE(file_bytes(program + QStringLiteral("/_internal/resources/system.json")), QByteArray("{\"v\": 2}"));
        QCOMPARE(file_bytes(program + QStringLiteral("/.hidden")), QByteArray("h"));
        QCOMPARE(file_bytes(program + QStringLiteral("/database-notes.txt")), QByteArray("kept"));
        QVERIFY(!QFileInfo::exists(script));
    }

    void installed_run_restarts_the_program()
    {
        const QString script =
            unix_apply_script(QStringLiteral("/tmp/x"), QStringLiteral("/opt/varnelle"), QStringLiteral("varnelle"), 7);
        QCOMPARE(script.split(QLatin1Char('\n')).value(3), QStringLiteral("'/opt/varnelle/varnelle' >/dev/null 2>&1 &"));
    }

    void windows_script_text_data()
    {
        QTest::addColumn<QString>("exe_name");
        QTest::addColumn<QString>("exe_dir");
        QTest::addColumn<QString>("line3");
        QTest::addColumn<QString>("line4");
        QTest::newRow("installed") << "Varnelle.exe" << "C:/Program Files/Varnelle"
                                   << R"(xcopy "C:\Temp\Varnelle_update_extract\*" "C:\Program Files\Varnelle\" /E /Y /I > NUL)"
                                   << R"(start "" "C:\Program Files\Varnelle\Varnelle.exe")";
        QTest::newRow("development run") << "" << "C:/src/build"
                                         << R"(xcopy "C:\Temp\Varnelle_update_extract\*" "C:\src\build\" /E /Y /I > NUL)"
                                         << "";
        QTest::newRow("percent in a folder name")
            << "Varnelle.exe" << "C:/Users/100%x/Varnelle"
            << R"(xcopy "C:\Temp\Varnelle_update_extract\*" "C:\Users\100%%x\Varnelle\" /E /Y /I > NUL)"
            << R"(start "" "C:\Users\100%%x\Varnelle\Varnelle.exe")";
    }
    void windows_script_text()
    {
        QFETCH(QString, exe_name);
        QFETCH(QString, exe_dir);
        QFETCH(QString, line3);
        QFETCH(QString, line4);
        const QString text = windows_apply_script(QStringLiteral("C:/Temp/Varnelle_update_extract"), exe_dir, exe_name);
        QCOMPARE(text, QStringLiteral("@echo off\r\nping -n 3 127.0.0.1 > NUL\r\n") + line3 + QStringLiteral("\r\n") +
                           line4 + QStringLiteral("\r\ndel \"%~f0\"\r\n"));
    }

    void release_signing_script_signs_what_the_program_accepts()
    {
        TempEnv env;
        const QString script =
            QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../../scripts/update-signing.sh"));
        const QString key = env.path(QStringLiteral("release-key.pem"));
        const QString package = env.path(QStringLiteral("Varnelle-1.0.40.zip"));
        write_file(package, Fixture::zip_of(GOOD_PACKAGE));
        auto run = [&](const QStringList& args) {
            QProcess p;
            p.start(QStringLiteral("bash"), QStringList{script} + args);
            if (!p.waitForFinished() || p.exitCode() != 0)
                qWarning() << p.readAllStandardError();
            return p.exitCode() == 0 ? p.readAllStandardOutput().trimmed() : QByteArray();
        };
        const QByteArray public_key = QByteArray::fromBase64(run({QStringLiteral("keygen"), key}));
        QCOMPARE(public_key.size(), 32);
        QCOMPARE(QByteArray::fromBase64(run({QStringLiteral("pubkey"), key})), public_key);
        QVERIFY(!run({QStringLiteral("sign"), key, package}).isEmpty());
        const QByteArray signature = file_bytes(package + QStringLiteral(".sig"));
        QString error;
        QVERIFY2(verify_package_signature(package, signature, public_key, &error), qPrintable(error));
        write_file(package, Fixture::zip_of({{"other", "x"}}));
        QVERIFY(!verify_package_signature(package, signature, public_key, &error));
        // An existing key is never overwritten.
        QVERIFY(run({QStringLiteral("keygen"), key}).isEmpty());
    }

    void bundle_variables_are_left_out_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");
        QTest::newRow("_MEIPASS2") << "_MEIPASS2" << false;
        QTest::newRow("lower case _mei") << "_mei_x" << false;
        QTest::newRow("_PYI_APPLICATION_HOME_DIR") << "_PYI_APPLICATION_HOME_DIR" << false;
        QTest::newRow("MEI without underscore") << "MEIPASS" << true;
        QTest::newRow("inside a name") << "X_MEI" << true;
        QTest::newRow("PATH") << "PATH" << true;
    }
    void bundle_variables_are_left_out()
    {
        QFETCH(QString, name);
        QFETCH(bool, kept);
        QProcessEnvironment env;
        env.insert(name, QStringLiteral("v"));
        env.insert(QStringLiteral("HOME"), QStringLiteral("/home/u"));
        const QProcessEnvironment clean = without_bundle_variables(env);
        QCOMPARE(clean.contains(name), kept);
        QVERIFY(clean.contains(QStringLiteral("HOME")));
    }
};

QTEST_GUILESS_MAIN(TestProductUpdater)
#include "tst_product_updater.moc"
