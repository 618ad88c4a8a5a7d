/*
 * Drives a ProductUpdater through version checks and whole installs against a local test server,
 * with a recording shell in place of the real script start. A Fixture ties the parts together: its
 * key signs manifests, its server hands out the release, and the updater under test writes into
 * temporary folders whose contents the tests then inspect. Most install tests build a good
 * release, spoil one thing, serve it, call install and compare the error, the paths asked for and
 * what is left on disk. The apply scripts and the environment passed to them are also tested
 * directly, the Unix one by running it with a real shell. Routes, keys and faults have to be in
 * place before install is called, since it does all its work within that call.
 */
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
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>

// An install from the product server: only a release whose manifest is signed with the
// release key, names this product and the offered version, and matches the downloaded
// package is unpacked; all of it happens in a folder of the install's own; nothing in the
// package may land outside it, and the script that outlives the program copies it over
// the program folder.
namespace {

using Reply = UpdateTestServer::Reply;
// The product id in this path has to stay equal to PRODUCT below, or the answer routed here is not
// the one the updater asks for.
const QByteArray LATEST = "/api/products/Kestrom.Varnelle/latest";
const QByteArray PACKAGE = "/downloads/varnelle-1.0.40.zip";
// Derived from PACKAGE, so PACKAGE must stay above it: constants at namespace scope in one source
// file are initialised from top to bottom.
const QByteArray MANIFEST = PACKAGE + ".manifest";
const QByteArray MANIFEST_SIG = PACKAGE + ".manifest.sig";
const QString PRODUCT = QStringLiteral("Kestrom.Varnelle");

// Gives empty bytes both for an empty file and for one that cannot be opened. A comparison with
// non-empty bytes therefore also proves that the file exists.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders and replaces what an existing file held. The bytes are flushed
// when `f` is destroyed, so the file is complete once the call returns. A failed check marks the
// running test as failed but returns from this helper only.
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
    // Start and finish share one list, so a test can compare their order and number in one step.
    // Calls to advance are counted apart, because how many there are depends on how the data
    // arrives.
    void start(const QString& version) override { events << QStringLiteral("start %1").arg(version); }
    void advance(qint64 done, qint64 total) override { last = {done, total}, ++advances; }
    void finish() override { events << QStringLiteral("finish"); }
    QStringList events;
    QPair<qint64, qint64> last;
    int advances = 0;
};

// What the server serves for one release: the package, its manifest and the manifest's
// signature.
struct Release {
    // The signature covers the manifest bytes, and the manifest in turn describes the package. The
    // field order matters too: releases are built with a plain braced list in the order package,
    // manifest, signature.
    QByteArray package;
    QByteArray manifest;
    QByteArray signature;
};

// The order of the members is part of how this works. `env` comes before the two folders whose
// initialisers call it, and `updater` comes last, so it is destroyed first, while the shell it was
// given and the server still exist.
struct Fixture {
    TempEnv env;
    UpdateTestServer server;
    SigningKey key = SigningKey::make();
    RecordingShell shell;
    QString temp_dir = env.path(QStringLiteral("tmp"));
    QString program_dir = env.path(QStringLiteral("program"));
    int ended = 0;
    std::unique_ptr<ProductUpdater> updater;

    // Runs after the member initialisers, so the key pair exists and the server has its address by
    // the time the settings are filled in.
    Fixture() { use_public_key(key.public_key); }

    // Replaces the updater with a new one that accepts only signatures of `public_key`. The place
    // and the end-program callback belong to the old object and are set again here; `key` itself
    // is unchanged, so release() goes on signing with the fixture's own key.
    void use_public_key(const QByteArray& public_key)
    {
        UpdateServerSettings s;
        s.bases = {server.base_url()};
        s.product_id = PRODUCT;
        s.public_key = public_key;
        // 1.0.36 is the running version in these tests: 1.0.40 counts as newer, 1.0.20 and 1.0.9
        // as older.
        updater = std::make_unique<ProductUpdater>(s, QStringLiteral("1.0.36"), shell);
        // The third value is the name of the program to restart; empty means a development run,
        // where the script restarts nothing. The last one is the process id the script waits for,
        // and it shows up in the script text as `kill -0 4242`.
        updater->place() = InstallPlace{temp_dir, program_dir, QString(), 4242};
        // Counts the request to end instead of quitting, so a successful install returns to the
        // test, which can then check that it was asked for exactly once.
        updater->set_end_program([this] { ++ended; });
    }

    // `package` as a release of `version` of `product`, signed with the release key.
    Release release(const QByteArray& package, const QString& version = QStringLiteral("1.0.40"),
                    const QString& product = PRODUCT) const
    {
        // The manifest is computed from `package` as it is now. A test that changes the package
        // afterwards gets a mismatch with the manifest, and one that changes the manifest has to
        // sign it again unless the bad signature is the point.
        const QByteArray manifest = release_manifest(product, version, package);
        return {package, manifest, key.sign(manifest)};
    }

    // Registers all three paths at once. A later route() for one of them replaces its answer,
    // which is how tests put an error or other bytes in place of a single file.
    void serve(const Release& r)
    {
        server.route(PACKAGE, Reply::ok(r.package));
        server.route(MANIFEST, Reply::ok(r.manifest));
        server.route(MANIFEST_SIG, Reply::ok(r.signature));
    }
    void serve(const QByteArray& package) { serve(release(package)); }

    // Builds the archive in a temporary folder that is deleted on return, so only the bytes
    // survive. A package that cannot be written stops the whole run, as the tests would mean
    // nothing without it.
    static QByteArray zip_of(const std::vector<PackageMember>& members)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.zip"));
        if (!write_package(path, members))
            qFatal("cannot write the test package");
        return file_bytes(path);
    }

    // Static because it serves as a default argument of install(), where no object may be used.
    // The notes stay empty, and the address is a path on the server, not a full address.
    static UpdateRecord record(const QString& version = QStringLiteral("1.0.40"))
    {
        return {version, QString(), QString::fromLatin1(PACKAGE)};
    }

    // Without a `progress` the calls go to a local recorder that is thrown away. `offered` stands
    // for what the server's record said and may differ on purpose from the version in the served
    // manifest.
    bool install(QString* error, RecordingProgress* progress = nullptr, const UpdateRecord& offered = record())
    {
        RecordingProgress own;
        return updater->install(offered, progress ? *progress : own, error);
    }

    // The install folders in the temporary folder.
    QStringList private_folders() const
    {
        // The dash in the pattern keeps fixed names such as Varnelle_update.zip and
        // Varnelle_update_extract out of the list. Hidden and system entries are included so that
        // a leftover of another kind is noticed too, and a temporary folder that does not exist
        // gives an empty list.
        return QDir(temp_dir).entryList({QStringLiteral("Varnelle_update-*")}, QDir::AllEntries | QDir::System |
                                                                                  QDir::Hidden);
    }
    // The install folder handed to the script.
    QString work_dir() const
    {
        // Taken from the path of the first script given to the shell, so it is empty until an
        // install gets that far. extract_dir() builds on it and is useful only after a successful
        // install.
        return shell.started_scripts.isEmpty() ? QString() : QFileInfo(shell.started_scripts[0]).absolutePath();
    }
    QString extract_dir() const { return work_dir() + QStringLiteral("/Varnelle_update_extract"); }

    // For failures that come before the script is handed over. A script that was handed over but
    // could not start is recorded by the shell as well, so that case needs its own checks.
    void verify_nothing_installed()
    {
        QVERIFY(shell.started_scripts.isEmpty());
        QCOMPARE(ended, 0);
        QCOMPARE(private_folders(), QStringList()); // removed after the failure
    }
};

// Covers the three kinds of plain entry: a program with mode 0100755 (a regular file, rwxr-xr-x)
// whose execute bit must survive, a nested file whose folders have no entries of their own, and an
// empty folder, marked by the slash at the end of its name.
const std::vector<PackageMember> GOOD_PACKAGE{
    {"varnelle", "new program", false, 0100755},
    {"_internal/resources/system.json", "{}"},
    {"_internal/resources/default_config/", ""},
};

// The shared opening of the refusals made after the downloads themselves worked. The expected
// texts are this plus a reason, so it has to match the updater's wording exactly, line break
// included.
const QString REFUSED = QStringLiteral("Gói cập nhật không qua được kiểm tra chữ ký, đã từ chối cài đặt:\n");

// On Unix, Qt reports the owner's bits and, separately, the bits that apply to the current user. A
// folder of mode 0700 owned by the account running the test has both sets, and comparing for
// equality rules out group and other bits.
constexpr QFileDevice::Permissions OWNER_ONLY =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ExeUser;

} // namespace

// Qt Test calls each private slot as a test, except those ending in `_data`, which supply the rows
// for the slot of the same name. That slot then runs once per row, building its objects anew, so
// rows do not share state.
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
        // Version parts compare as numbers: 9 is less than 36, so nothing is offered. Compared as
        // text, "1.0.9" would sort after "1.0.36" and be offered as an update.
        QTest::newRow("older") << Reply::ok(R"({"version": "1.0.9"})") << int(Updater::Latest::Status::Ok) << "";
        // A record with an empty or absent version still counts as a good answer with status Ok;
        // there is simply nothing to offer.
        QTest::newRow("empty version") << Reply::ok(R"({"version": ""})") << int(Updater::Latest::Status::Ok) << "";
        QTest::newRow("no version") << Reply::ok(R"({"notes": "x"})") << int(Updater::Latest::Status::Ok) << "";
        // Valid JSON of the wrong shape has a status of its own, while text that does not parse is
        // treated like a server error, as Unreachable.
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
        // get_latest says why there is nothing to offer; check_update gives a record or nothing,
        // so a failed request and an up-to-date program look the same through it. Both have to
        // agree on the version.
        const Updater::Latest latest = f.updater->get_latest();
        QCOMPARE(int(latest.status), status);
        QCOMPARE(latest.newer ? latest.newer->version : QString(), version);
        const std::optional<UpdateRecord> offered = f.updater->check_update();
        QCOMPARE(offered ? offered->version : QString(), version);
        // Only the "newer" row gets here, so the expected notes and address are those of that row.
        if (offered) {
            QCOMPARE(offered->notes, QStringLiteral("Sửa lỗi"));
            QCOMPARE(offered->download_url, QStringLiteral("/d.zip"));
        }
    }

    void signed_release_is_unpacked_and_handed_to_the_script()
    {
        Fixture f;
        f.serve(Fixture::zip_of(GOOD_PACKAGE));
        // Set in this process because the script's environment is taken from it. Both are removed
        // right after the install, before the first check, since a failing check returns at once
        // and would leave them set for later tests.
        qputenv("_MEIPASS2", "/tmp/_MEI12345");
        qputenv("_pyi_splash_ipc", "1");
        RecordingProgress progress;
        QString error;
        const bool ok = f.install(&error, &progress);
        qunsetenv("_MEIPASS2");
        qunsetenv("_pyi_splash_ipc");
        QVERIFY2(ok, qPrintable(error));

        // Exactly one start and one finish: the window is opened once for the package and not for
        // the manifest or signature.
        QCOMPARE(progress.events, QStringList({QStringLiteral("start 1.0.40"), QStringLiteral("finish")}));
        QVERIFY(progress.advances >= 1);
        // The manifest and its signature are checked before the package is asked for.
        QCOMPARE(f.server.requested_paths(), QList<QByteArray>({MANIFEST, MANIFEST_SIG, PACKAGE}));

        // Everything lives in one new folder of the install's own, left for the script.
        QCOMPARE(f.private_folders().size(), 1);
        // Indexing is fine here because the size check above returns from the test unless there is
        // exactly one folder.
        const QString work = f.temp_dir + QLatin1Char('/') + f.private_folders()[0];
        QCOMPARE(f.work_dir(), work);
        QCOMPARE(f.shell.started_scripts, QStringList{work + QStringLiteral("/Varnelle_apply_update.sh")});
        QCOMPARE(QFileInfo(work).permissions(), OWNER_ONLY);
        // The archive is built a second time for the comparison, which relies on write_package
        // giving the same bytes for the same members.
        QCOMPARE(file_bytes(work + QStringLiteral("/Varnelle_update.zip")), Fixture::zip_of(GOOD_PACKAGE));
        QCOMPARE(file_bytes(f.extract_dir() + QStringLiteral("/varnelle")), QByteArray("new program"));
        QVERIFY(QFileInfo(f.extract_dir() + QStringLiteral("/varnelle")).isExecutable());
        QCOMPARE(file_bytes(f.extract_dir() + QStringLiteral("/_internal/resources/system.json")), QByteArray("{}"));
        QVERIFY(QFileInfo(f.extract_dir() + QStringLiteral("/_internal/resources/default_config")).isDir());

        QVERIFY(!f.shell.script_environment.contains(QStringLiteral("_MEIPASS2")));
        QVERIFY(!f.shell.script_environment.contains(QStringLiteral("_pyi_splash_ipc")));
        // Dropping the bundle variables must not empty the environment as a whole. This check
        // needs HOME to be set while the test runs.
        QVERIFY(f.shell.script_environment.contains(QStringLiteral("HOME")));
        QCOMPARE(f.ended, 1);

        // A development run: the fourth line is empty, nothing is restarted.
        const QStringList lines = QString::fromUtf8(file_bytes(f.shell.started_scripts[0])).split(QLatin1Char('\n'));
        // The `/.` after the source makes cp copy the folder's contents, names with a leading dot
        // included, and not the folder itself. The removal comes after the copy because it deletes
        // the copy's source. The last empty element is what split() leaves after the final line
        // break.
        QCOMPARE(lines, QStringList({
                            QStringLiteral("#!/bin/sh"),
                            QStringLiteral("while kill -0 4242 2>/dev/null; do sleep 0.2; done"),
                            QStringLiteral("cp -R -f '%1/.' '%2/'").arg(f.extract_dir(), f.program_dir),
                            QString(),
                            QStringLiteral("rm -rf '%1'").arg(work),
                            QString(),
                        }));
    }

    void earlier_files_at_the_old_fixed_names_change_nothing()
    {
        // Another account may have made these in a shared temporary folder first: a link
        // where the package went, an extraction folder with a program of its own, a script.
        Fixture f;
        // Lies outside the temporary folder and is reached only through the link made below, so
        // changed bytes here would mean that the package was written through that link.
        const QString victim = f.env.path(QStringLiteral("victim.txt"));
        write_file(victim, "victim");
        // The link needs an existing folder, and the install has not run yet to create one.
        QDir().mkpath(f.temp_dir);
        QVERIFY(QFile::link(victim, f.temp_dir + QStringLiteral("/Varnelle_update.zip")));
        write_file(f.temp_dir + QStringLiteral("/Varnelle_update_extract/varnelle"), "planted program");
        write_file(f.temp_dir + QStringLiteral("/Varnelle_apply_update.sh"), "planted script");
        f.serve(Fixture::zip_of(GOOD_PACKAGE));
        QString error;
        QVERIFY2(f.install(&error), qPrintable(error));

        QCOMPARE(file_bytes(victim), QByteArray("victim"));
        QCOMPARE(file_bytes(f.temp_dir + QStringLiteral("/Varnelle_update_extract/varnelle")),
                 QByteArray("planted program"));
        QCOMPARE(file_bytes(f.temp_dir + QStringLiteral("/Varnelle_apply_update.sh")), QByteArray("planted script"));
        // The planted files being unchanged is not enough: the install must also have worked
        // elsewhere, and the script must name that new folder, or it would copy the planted
        // program.
        QVERIFY(f.work_dir().startsWith(f.temp_dir + QStringLiteral("/Varnelle_update-")));
        QCOMPARE(file_bytes(f.extract_dir() + QStringLiteral("/varnelle")), QByteArray("new program"));
        QVERIFY(file_bytes(f.shell.started_scripts[0]).contains(f.extract_dir().toUtf8()));
    }

    void private_folder_is_owner_only_and_gone_after_a_failure()
    {
        Fixture f;
        const QByteArray package = Fixture::zip_of(GOOD_PACKAGE);
        Release r = f.release(package);
        // Flips the lowest bit of the middle byte, turning 0x50 into 0x51 for example. The size
        // stays the same and the manifest still describes the original, so the failure comes from
        // the hash, after the download, when the folder already exists.
        r.package[r.package.size() / 2] = char(r.package[r.package.size() / 2] ^ 0x01);
        f.serve(r);
        // Whatever the account's file mode mask allows others, the folder is its own.
        const mode_t mask = ::umask(0);
        QStringList seen;
        QFileDevice::Permissions permissions;
        // The folder is gone once install returns, so it has to be looked at while the install is
        // waiting for the package. Requests for the manifest and signature are passed over.
        f.server.on_request = [&](const UpdateTestServer::Request& request) {
            if (request.target != PACKAGE)
                return;
            seen = f.private_folders();
            if (seen.size() == 1)
                permissions = QFileInfo(f.temp_dir + QLatin1Char('/') + seen[0]).permissions();
        };
        QString error;
        // The result is kept and the mask put back before the first check. A failing check returns
        // from the test, and a mask of 0 would otherwise stay in force for the tests after it.
        const bool ok = f.install(&error);
        ::umask(mask);
        QVERIFY(!ok);
        // Proves that the callback ran and found one folder, without which `seen[0]` below would
        // be out of range and the permissions never filled in.
        QCOMPARE(seen.size(), 1);
        QVERIFY(QFileInfo(f.temp_dir + QLatin1Char('/') + seen[0]).fileName().startsWith(QStringLiteral("Varnelle_update-")));
        QCOMPARE(permissions, OWNER_ONLY);
        f.verify_nothing_installed();
    }

    void release_not_for_this_offer_is_refused_before_the_download_data()
    {
        // `fault` selects a branch in the test body. `message` is only the expected beginning of
        // the error: rows that end in a line break leave the reason for the failed request open.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("older signed release under a newer record")
            << "replay"
            << REFUSED + QStringLiteral("bản kê khai ghi phiên bản 1.0.20, khác với phiên bản máy chủ báo (1.0.99)");
        // Here record and manifest agree on 1.0.20, so the comparison with the running 1.0.36 is
        // what must refuse it. In the row above the two disagree, and that is reported instead.
        QTest::newRow("older signed release offered as itself")
            << "older" << REFUSED + QStringLiteral("phiên bản 1.0.20 không mới hơn bản đang dùng (1.0.36)");
        QTest::newRow("manifest of another product")
            << "other product"
            << REFUSED + QStringLiteral("bản kê khai dành cho sản phẩm khác (Kestrom.Other), không phải Kestrom.Varnelle");
        QTest::newRow("manifest signed with another key")
            << "other key" << REFUSED + QStringLiteral("chữ ký của bản kê khai không hợp lệ");
        QTest::newRow("manifest changed after signing")
            << "tampered" << REFUSED + QStringLiteral("chữ ký của bản kê khai không hợp lệ");
        // A signature of the wrong length is reported as malformed, apart from one of the right
        // length that does not verify.
        QTest::newRow("signature cut short")
            << "short" << REFUSED + QStringLiteral("chữ ký của bản kê khai không đúng dạng");
        QTest::newRow("signed manifest without a hash")
            << "no hash" << REFUSED + QStringLiteral("bản kê khai thiếu trường \"sha256\" hoặc trường này sai dạng");
        QTest::newRow("no manifest on the server")
            << "no manifest" << QStringLiteral("Không tải được bản kê khai của bản cập nhật:\n");
        QTest::newRow("manifest over its size limit")
            << "huge manifest"
            << QStringLiteral("Không tải được bản kê khai của bản cập nhật:\nmáy chủ trả về quá nhiều dữ liệu (hơn 16 KB)");
        QTest::newRow("no signature on the server")
            << "no signature" << QStringLiteral("Không tải được chữ ký của bản cập nhật:\n");
        QTest::newRow("no public key in the settings")
            << "no key"
            << QStringLiteral("Chưa có khoá công khai hợp lệ (update_public_key trong system.json) để kiểm tra chữ ký "
                              "bản cập nhật, nên chưa tải về.");
    }
    void release_not_for_this_offer_is_refused_before_the_download()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        Fixture f;
        const QByteArray package = Fixture::zip_of(GOOD_PACKAGE);
        UpdateRecord offered = Fixture::record();
        Release r = f.release(package);
        // Each branch breaks one thing and keeps the rest consistent, by signing again or
        // adjusting the offer, so that the expected check is the one that answers and not an
        // earlier one.
        if (fault == QLatin1String("replay")) {
            // The genuine 1.0.20 release, with its own signed manifest, behind a record of 1.0.99.
            r = f.release(Fixture::zip_of({{"varnelle", "old program", false, 0100755}}), QStringLiteral("1.0.20"));
            offered = Fixture::record(QStringLiteral("1.0.99"));
        } else if (fault == QLatin1String("older")) {
            r = f.release(package, QStringLiteral("1.0.20"));
            offered = Fixture::record(QStringLiteral("1.0.20"));
        } else if (fault == QLatin1String("other product")) {
            r = f.release(package, QStringLiteral("1.0.40"), QStringLiteral("Kestrom.Other"));
        } else if (fault == QLatin1String("other key")) {
            // A proper signature over the right bytes, but from a key pair made on the spot, which
            // does not belong to the public key in the settings.
            r.signature = SigningKey::make().sign(r.manifest);
        } else if (fault == QLatin1String("tampered")) {
            // The offer is changed along with the manifest. Otherwise the versions would differ as
            // well, and the test would not show that the signature alone stops it.
            r.manifest.replace("1.0.40", "1.0.41");
            offered = Fixture::record(QStringLiteral("1.0.41"));
        } else if (fault == QLatin1String("short")) {
            r.signature.chop(1);
        } else if (fault == QLatin1String("no hash")) {
            // Signed after the change, so the signature holds and the missing field has to be
            // found by reading the manifest.
            r.manifest = R"({"product": "Kestrom.Varnelle", "version": "1.0.40", "size": 10})";
            r.signature = f.key.sign(r.manifest);
        } else if (fault == QLatin1String("huge manifest")) {
            // Inserted after the first byte, the opening brace, so the text remains a JSON object.
            // The filler alone is 16384 bytes, so with the original fields the manifest is over 16
            // KB, and the new signature leaves its size as the only reason to refuse.
            r.manifest.insert(1, "\"notes\": \"" + QByteArray(16 * 1024, 'x') + "\", ");
            r.signature = f.key.sign(r.manifest);
        } else if (fault == QLatin1String("no key")) {
            f.use_public_key({});
        }
        // Comes after the changes to `r`, whose bytes are what gets served, and before the two 404
        // routes, which have to replace what is registered here.
        f.serve(r);
        if (fault == QLatin1String("no manifest"))
            f.server.route(MANIFEST, Reply::error(404));
        if (fault == QLatin1String("no signature"))
            f.server.route(MANIFEST_SIG, Reply::error(404));

        QString error;
        QVERIFY(!f.install(&error, nullptr, offered));
        QVERIFY2(error.startsWith(message), qPrintable(error));
        // The point of the test: each of these faults is found from the settings, the manifest or
        // the signature, without the package being requested.
        QVERIFY(!f.server.requested_paths().contains(PACKAGE));
        if (fault == QLatin1String("no key"))
            QVERIFY(f.server.requests().isEmpty()); // nothing asked for at all
        f.verify_nothing_installed();
    }

    void package_unlike_its_manifest_is_refused_before_unpacking_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("content_length");
        QTest::addColumn<QString>("message");
        // The placeholder is filled in by the test body, because the package size is known only
        // once the archive has been built.
        const QString size_of = QStringLiteral("Không tải được bản cập nhật:\nmáy chủ gửi nhiều hơn %1 byte");
        QTest::newRow("other bytes of the same size")
            << "changed" << true << REFUSED + QStringLiteral("mã SHA-256 của gói tải về khác với bản kê khai");
        QTest::newRow("cut short") << "short" << true
                                   << REFUSED + QStringLiteral("gói tải về có %1 byte, bản kê khai ghi %2 byte");
        // With a Content-Length the excess shows before the body is read; without one it shows
        // only by counting bytes as they arrive. Both ways must give the same message.
        QTest::newRow("longer, said in advance") << "long" << true << size_of;
        QTest::newRow("longer, found while reading") << "long" << false << size_of;
    }
    void package_unlike_its_manifest_is_refused_before_unpacking()
    {
        QFETCH(QString, fault);
        QFETCH(bool, content_length);
        QFETCH(QString, message);
        Fixture f;
        const QByteArray package = Fixture::zip_of(GOOD_PACKAGE);
        // Manifest and signature stay genuine and describe `package`. Only the package path is
        // given other bytes further down.
        f.serve(package);
        // Served in place of the package; not even a ZIP archive, so an unpacking that
        // came first would fail differently.
        QByteArray served;
        if (fault == QLatin1String("changed")) {
            served = QByteArray(package.size(), 'x');
        } else if (fault == QLatin1String("short")) {
            // These bytes differ from the package in hash as well as in size, yet the expected
            // message names the size, so the size has to be judged first.
            served = QByteArray(package.size() - 1, 'x');
            message = message.arg(served.size()).arg(package.size());
        } else {
            // Exceeds the size in the manifest by 204801 bytes. The message gives the permitted
            // size, not the size served.
            served = QByteArray(package.size() + 1 + 200 * 1024, 'x');
            message = message.arg(package.size());
        }
        f.server.route(PACKAGE, Reply::ok(served, content_length));
        QString error;
        QVERIFY(!f.install(&error));
        // The whole text is compared here, not just its beginning, so the numbers in it are
        // checked too.
        QCOMPARE(error, message);
        f.verify_nothing_installed();
    }

    void unsafe_entry_refuses_the_whole_package_data()
    {
        // An empty `link_target` makes a regular file called `name`; otherwise `name` becomes a
        // symbolic link to that target.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("link_target");
        QTest::newRow("parent step") << "../evil.txt" << "";
        // Starts inside but ends outside: `sub` goes one level down, the first `..` returns to the
        // top and the second leaves it. Looking only at the start of the name would miss this.
        QTest::newRow("parent step inside") << "sub/../../evil.txt" << "";
        // Backslashes have to count as separators, even though on Unix they are ordinary
        // characters in a file name.
        QTest::newRow("parent step with backslashes") << "sub\\..\\..\\evil.txt" << "";
        QTest::newRow("absolute") << "/tmp/evil.txt" << "";
        QTest::newRow("drive") << "C:/evil.txt" << "";
        QTest::newRow("link to an absolute path") << "lib" << "/etc";
        QTest::newRow("link upwards") << "lib" << "../../outside";
        // 5000 characters is more than the 4096 bytes Linux allows for a path, so the target has
        // to be refused and not cut to fit.
        QTest::newRow("link longer than any path") << "lib" << QString(5000, QLatin1Char('a'));
    }
    void unsafe_entry_refuses_the_whole_package()
    {
        QFETCH(QString, name);
        QFETCH(QString, link_target);
        Fixture f;
        // The bad entry is added after the good ones. An unpacking that judged entries one at a
        // time would already have written the program before reaching it, which the last check
        // would reveal.
        std::vector<PackageMember> members = GOOD_PACKAGE;
        if (link_target.isEmpty())
            members.push_back({name.toStdString(), "evil"});
        else
            members.push_back({name.toStdString(), link_target.toStdString(), false, 0120777});
        const QByteArray package = Fixture::zip_of(members);
        f.serve(package);
        QString error;
        QVERIFY(!f.install(&error));
        QVERIFY2(error.startsWith(QStringLiteral("Không giải nén được bản cập nhật:\n")), qPrintable(error));
        // The error has to name the entry at fault, exactly as it is spelled in the package.
        QVERIFY(error.contains(name));
        QVERIFY(!QFileInfo::exists(f.env.path(QStringLiteral("evil.txt"))));
        QVERIFY(!QFileInfo::exists(f.env.path(QStringLiteral("tmp/evil.txt"))));
        f.verify_nothing_installed();

        // Judged before anything is written: not even the safe entries are there.
        const QString zip = f.env.path(QStringLiteral("p.zip"));
        // The install has removed its folder by now, so the same package is unpacked directly into
        // a folder that nothing cleans up, where files written too early would still be found.
        write_file(zip, package);
        const QString target = f.env.path(QStringLiteral("unpacked"));
        QVERIFY(!extract_package(zip, target, &error));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/varnelle")));
    }

    void link_that_stays_inside_is_kept()
    {
        Fixture f;
        std::vector<PackageMember> members = GOOD_PACKAGE;
        members.push_back({"lib/real.so", "code"});
        // Mode 0120777 marks a symbolic link, and the entry's content is its target. The target is
        // relative to the link's own folder, here the top, so it stays inside the package.
        members.push_back({"current.so", "lib/real.so", false, 0120777});
        f.serve(Fixture::zip_of(members));
        QString error;
        QVERIFY2(f.install(&error), qPrintable(error));
        const QFileInfo link(f.extract_dir() + QStringLiteral("/current.so"));
        QVERIFY(link.isSymLink());
        // Read through the link, so this also proves that the target was unpacked and that the
        // link leads to it.
        QCOMPARE(file_bytes(link.filePath()), QByteArray("code"));
    }

    void download_address_must_be_a_path_on_the_server()
    {
        Fixture f;
        QString error;
        RecordingProgress progress;
        // In a web address, what stands before an `@` is login data and the host follows it.
        // Joined to the server's base address, this value would turn that address into login data
        // and send the request to another host.
        const UpdateRecord record{QStringLiteral("1.0.40"), QString(), QStringLiteral("@evil.example/p.zip")};
        QVERIFY(!f.updater->install(record, progress, &error));
        QCOMPARE(error, QStringLiteral("Máy chủ không cho biết đường dẫn tải bản cập nhật hợp lệ."));
        QVERIFY(f.server.requests().isEmpty());
        // The address is judged before the window opens, so there is no start and no finish to
        // pair with it.
        QVERIFY(progress.events.isEmpty());
        f.verify_nothing_installed();
    }

    void failed_download_closes_the_window_and_installs_nothing()
    {
        Fixture f;
        f.serve(Fixture::zip_of(GOOD_PACKAGE));
        // Replaces the package route only. The manifest and signature still pass, so the failure
        // falls in the part where the window is open, and it has to be closed again.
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
        // The shell records the script even when told to report failure; value(0) gives an empty
        // string instead of going out of range if nothing was recorded.
        const QString script = f.shell.started_scripts.value(0);
        QVERIFY(script.startsWith(f.temp_dir + QStringLiteral("/Varnelle_update-")));
        QCOMPARE(error, QStringLiteral("Không chạy được script cập nhật %1.").arg(script));
        // With no script running to finish the update, the program must keep running and the
        // folder has to go, as nothing else would remove it.
        QCOMPARE(f.ended, 0);
        QCOMPARE(f.private_folders(), QStringList());
    }

    void shell_script_waits_copies_over_the_program_and_removes_the_install_folder()
    {
        TempEnv env;
        // The single quote would end a quoted string in the script unless it is escaped, and the
        // blank would split the path. The program folder below adds `$HOME`, which must not be
        // expanded.
        const QString work = env.path(QStringLiteral("tmp/it's Varnelle_update-x"));
        const QString extract = work + QStringLiteral("/Varnelle_update_extract");
        const QString program = env.path(QStringLiteral("program $HOME"));
        write_file(extract + QStringLiteral("/varnelle"), "new");
        write_file(extract + QStringLiteral("/_internal/resources/system.json"), "{\"v\": 2}");
        // A copy using the pattern `*` would leave this file out, as the shell does not match
        // names with a leading dot.
        write_file(extract + QStringLiteral("/.hidden"), "h");
        write_file(work + QStringLiteral("/Varnelle_update.zip"), "package");
        write_file(program + QStringLiteral("/varnelle"), "old");
        // Not in the package, so it shows that the copy adds and replaces files but does not clear
        // the program folder first.
        write_file(program + QStringLiteral("/database-notes.txt"), "kept");
        // A process that has already ended: the script does not wait for it.
        QProcess ended;
        // The shell prints its own process id. waitForFinished also collects the ended process, so
        // `kill -0` no longer finds it and the script's waiting loop ends at once.
        ended.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
        QVERIFY(ended.waitForFinished());
        const qint64 pid = ended.readAllStandardOutput().trimmed().toLongLong();
        QVERIFY(pid > 0);

        const QString script = work + QStringLiteral("/Varnelle_apply_update.sh");
        write_file(script, unix_apply_script(work, program, QString(), pid).toUtf8());
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {script});
        // Gives up after Qt's default of 30 seconds, so a script stuck in its waiting loop fails
        // the test and does not hang it.
        QVERIFY(sh.waitForFinished());
        QCOMPARE(sh.exitCode(), 0);
        QCOMPARE(file_bytes(program + QStringLiteral("/varnelle")), QByteArray("new"));
        QCOMPARE(file_bytes(program + QStringLiteral("/_internal/resources/system.json")), QByteArray("{\"v\": 2}"));
        QCOMPARE(file_bytes(program + QStringLiteral("/.hidden")), QByteArray("h"));
        QCOMPARE(file_bytes(program + QStringLiteral("/database-notes.txt")), QByteArray("kept"));
        QVERIFY(!QFileInfo::exists(work)); // package, unpacked files and the script itself
        // Only the install's own folder may be removed, not the temporary folder around it.
        QVERIFY(QFileInfo(env.path(QStringLiteral("tmp"))).isDir());
    }

    void installed_run_restarts_the_program()
    {
        const QString script =
            unix_apply_script(QStringLiteral("/tmp/x"), QStringLiteral("/opt/varnelle"), QStringLiteral("varnelle"), 7);
        // Index 3 is the fourth line, which is empty in a development run. The `&` puts the
        // program in the background, so the script goes on to its cleanup without waiting for the
        // program to end.
        QCOMPARE(script.split(QLatin1Char('\n')).value(3), QStringLiteral("'/opt/varnelle/varnelle' >/dev/null 2>&1 &"));
    }

    void windows_script_is_ascii_and_reads_its_folders_from_the_environment()
    {
        // cmd reads a batch file in the console code page, which may lack the letters of a
        // folder's name or give them another meaning: the script itself names no folder.
        const QByteArray script = windows_apply_script();
        // The cast matters where char is signed: a byte such as 0xC3 would be negative there and
        // pass the comparison.
        for (const char c : script)
            QVERIFY2(uchar(c) < 0x80, script.constData());
        QVERIFY(script.endsWith("\r\n"));
        // Without the final line break removed, split() would add an empty last line. Each line
        // but the last still ends in its `\r`.
        const QList<QByteArray> lines = script.chopped(2).split('\n');
        for (const QByteArray& line : lines)
            QVERIFY2(!line.chopped(1).contains('\r'), line.constData());
        // Shows that no line ends in a bare `\n`. Three lines ending in `\r\n` give a count of 3
        // and 3 parts; with one bare `\n` among them there would still be 3 parts but a count of
        // only 2.
        QCOMPARE(script.count("\r\n"), lines.size());
        QVERIFY(!script.contains(":\\") && !script.contains("Varnelle_update"));

        // Every variable it reads is one the environment gives it, and a folder is only
        // ever expanded inside quotes, where '&', '(', ')', '^' and ';' are plain characters;
        // delayed expansion ('!') stays off, as a '!' in a name would start a variable.
        const QProcessEnvironment environment =
            windows_apply_environment({}, QStringLiteral("C:/T/w"), QStringLiteral("C:/P"), QStringLiteral("V.exe"), 9);
        QStringList read;
        // Captures the character before the first percent sign and the name between the two, so
        // the loop can tell whether an opening quote comes right before the variable.
        static const QRegularExpression variable(QStringLiteral("(.)%([A-Z_]+)%"));
        for (auto it = variable.globalMatch(QString::fromLatin1(script)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            read << m.captured(2);
            // The process id is a plain number, so it is the one variable allowed outside quotes.
            if (m.captured(2) != QLatin1String("VARNELLE_PID"))
                QVERIFY2(m.captured(1) == QLatin1String("\""), qPrintable(m.captured(0)));
        }
        read.removeDuplicates();
        read.sort();
        QStringList given = environment.keys();
        given.sort();
        // Equality works both ways: a variable that is read but not given fails, and so does one
        // that is given but not read. The environment was built from an empty one and with a
        // program name, so it holds just the script's own variables.
        QCOMPARE(read, given);
        QVERIFY(!script.contains('!') && !script.toLower().contains("delayedexpansion"));
        // The program is started only in an installed run, the folder removed last.
        QVERIFY(lines.value(lines.size() - 2).startsWith("if defined VARNELLE_PROGRAM start \"\" "));
        QVERIFY(lines.last().startsWith("rmdir /s /q "));
    }

    void windows_script_environment_data()
    {
        QTest::addColumn<QString>("work_dir");
        QTest::addColumn<QString>("exe_dir");
        QTest::addColumn<QString>("exe_name");
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("program_dir");
        QTest::addColumn<QString>("program");
        QTest::newRow("installed")
            << "C:/Temp/Varnelle_update-AbC123" << "C:/Program Files/Varnelle" << "Varnelle.exe"
            << R"(C:\Temp\Varnelle_update-AbC123)" << R"(C:\Program Files\Varnelle)"
            << R"(C:\Program Files\Varnelle\Varnelle.exe)";
        // With no program name the last column is empty, which stands for a variable that is
        // absent, not one set to an empty value.
        QTest::newRow("development run")
            << "C:/Temp/Varnelle_update-AbC123" << "C:/src/build" << ""
            << R"(C:\Temp\Varnelle_update-AbC123)" << R"(C:\src\build)" << "";
        // Letters outside every code page of the system, and the characters cmd gives a
        // meaning, stay as they are: the environment reaches cmd in UTF-16.
        QTest::newRow("letters and cmd's characters")
            << "C:/Users/Thư Văn Đức/AppData/Local/Temp/Varnelle_update-x" << "C:/Apps/Café Zoë & (東京) 100% ^!;,="
            << "Varnelle.exe" << R"(C:\Users\Thư Văn Đức\AppData\Local\Temp\Varnelle_update-x)"
            << R"(C:\Apps\Café Zoë & (東京) 100% ^!;,=)" << R"(C:\Apps\Café Zoë & (東京) 100% ^!;,=\Varnelle.exe)";
    }
    void windows_script_environment()
    {
        QFETCH(QString, work_dir);
        QFETCH(QString, exe_dir);
        QFETCH(QString, exe_name);
        QFETCH(QString, work);
        QFETCH(QString, program_dir);
        QFETCH(QString, program);
        QProcessEnvironment inherited;
        inherited.insert(QStringLiteral("PATH"), QStringLiteral(R"(C:\Windows)"));
        // What a program restarted by an earlier update inherited.
        inherited.insert(QStringLiteral("VARNELLE_PROGRAM"), QStringLiteral(R"(C:\Old\Varnelle.exe)"));
        const QProcessEnvironment env = windows_apply_environment(inherited, work_dir, exe_dir, exe_name, 4242);
        QCOMPARE(env.value(QStringLiteral("PATH")), QStringLiteral(R"(C:\Windows)"));
        QCOMPARE(env.value(QStringLiteral("VARNELLE_PID")), QStringLiteral("4242"));
        QCOMPARE(env.value(QStringLiteral("VARNELLE_UPDATE_DIR")), work);
        QCOMPARE(env.value(QStringLiteral("VARNELLE_UPDATE_FILES")), work + QStringLiteral(R"(\Varnelle_update_extract)"));
        QCOMPARE(env.value(QStringLiteral("VARNELLE_PROGRAM_DIR")), program_dir);
        // value() gives an empty string for an absent variable too, so presence is checked
        // separately. In the development row this shows that the inherited VARNELLE_PROGRAM was
        // removed; if left in, the script would start the old program.
        QCOMPARE(env.contains(QStringLiteral("VARNELLE_PROGRAM")), !program.isEmpty());
        QCOMPARE(env.value(QStringLiteral("VARNELLE_PROGRAM")), program);
    }

    void release_made_by_the_signing_script_installs()
    {
        Fixture f;
        // Located relative to this source file, so the test does not depend on the folder it is
        // started from as long as the compiler was given an absolute path.
        const QString script =
            QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../../scripts/update-signing.sh"));
        const QString key = f.env.path(QStringLiteral("release-key.pem"));
        const QString package = f.env.path(QStringLiteral("Varnelle-1.0.40.zip"));
        write_file(package, Fixture::zip_of(GOOD_PACKAGE));
        // Returns the trimmed output, or empty bytes if the script ended with an error. The two
        // refusals at the end rely on that, and their warnings in the log are expected.
        auto run = [&](const QStringList& args) {
            QProcess p;
            p.start(QStringLiteral("bash"), QStringList{script} + args);
            if (!p.waitForFinished() || p.exitCode() != 0)
                qWarning() << p.readAllStandardError();
            return p.exitCode() == 0 ? p.readAllStandardOutput().trimmed() : QByteArray();
        };
        // The script prints the public key as Base64. Its decoded size is checked first, because a
        // failed run gives empty bytes, and two empty results would also compare as equal.
        const QByteArray public_key = QByteArray::fromBase64(run({QStringLiteral("keygen"), key}));
        QCOMPARE(public_key.size(), 32);
        QCOMPARE(QByteArray::fromBase64(run({QStringLiteral("pubkey"), key})), public_key);
        const QString manifest = package + QStringLiteral(".manifest");
        // Prints the paths of the two files it wrote beside the package, one per line. They are
        // read back from there below.
        QCOMPARE(QString::fromUtf8(run({QStringLiteral("manifest"), key, PRODUCT, QStringLiteral("1.0.40"), package})),
                 manifest + QStringLiteral("\n") + manifest + QStringLiteral(".sig"));

        // Needed because the fixture's updater trusts its own key so far. The release is put
        // together by hand, as release() would sign with that key and not with the script's.
        f.use_public_key(public_key);
        f.serve(Release{file_bytes(package), file_bytes(manifest), file_bytes(manifest + QStringLiteral(".sig"))});
        QString error;
        QVERIFY2(f.install(&error), qPrintable(error));
        QCOMPARE(file_bytes(f.extract_dir() + QStringLiteral("/varnelle")), QByteArray("new program"));

        // A name the manifest could not hold as it is is refused; an existing key is never overwritten.
        QVERIFY(run({QStringLiteral("manifest"), key, QStringLiteral("Kestrom\"x"), QStringLiteral("1.0.40"), package})
                    .isEmpty());
        QVERIFY(run({QStringLiteral("keygen"), key}).isEmpty());
    }

    void bundle_variables_are_left_out_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");
        // The rows set out the rule: the prefixes _MEI and _PYI count in upper or lower case, but
        // only at the start of a name and with the underscore.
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
        // Present in each row to show that an unrelated variable passes through, whatever happens
        // to the one under test.
        env.insert(QStringLiteral("HOME"), QStringLiteral("/home/u"));
        const QProcessEnvironment clean = without_bundle_variables(env);
        QCOMPARE(clean.contains(name), kept);
        QVERIFY(clean.contains(QStringLiteral("HOME")));
    }
};

// Creates a QCoreApplication, so the tests run without a display. The .moc file has to be included
// after the class, because a class with Q_OBJECT in a source file gets its generated code that
// way.
QTEST_GUILESS_MAIN(TestProductUpdater)
#include "tst_product_updater.moc"
