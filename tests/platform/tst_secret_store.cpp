/*
 * Writes, reads, replaces and deletes secrets in the real keyring, and checks that a failed write
 * leaves no readable copy on disk. The program plays two parts: started normally it runs the
 * tests, started with CHILD_ARG it makes one write and reports the outcome by its output and exit
 * code. The last test starts the program again in that second part, since a session bus address
 * and home folder can be swapped cleanly only for a new process.
 */
#include "platform/keychain_secret_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

// Runs in the private D-Bus session with an unlocked gnome-keyring (scripts/test.sh).
namespace {

// The process id keeps two test runs at the same time out of each other's entries, while all
// stores within one run still share the same service.
QString test_service() { return QStringLiteral("varnelle-store-test-%1").arg(QCoreApplication::applicationPid()); }

constexpr const char* CHILD_ARG = "--write-without-session-bus";

// Child mode: one write with the given HOME and no reachable session bus; prints the
// outcome and exits 0 on success, 1 on failure.
int child_write()
{
    KeychainSecretStore store(QStringLiteral("varnelle-store-test-child"));
    QString error;
    const bool ok = store.write_secret(QStringLiteral("probe"), QStringLiteral("SECRET-VALUE-123"), &error);
    // The parent reads this line: the error text shows that the write was refused and the child
    // did not simply crash.
    std::printf("%s\n", qPrintable(ok ? QStringLiteral("written") : error));
    return ok ? 0 : 1;
}

} // namespace

class TestSecretStore : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so each starts without either entry. It relies on deleting an absent
    // entry being a success, as on the very first run.
    void init()
    {
        KeychainSecretStore store(test_service());
        QVERIFY(store.delete_secret(QStringLiteral("gemini_api_key")));
        QVERIFY(store.delete_secret(QStringLiteral("other")));
    }

    void written_secret_is_read_back_and_replaced()
    {
        KeychainSecretStore store(test_service());
        QString error;
        // The last letter is outside ASCII, so a store that loses the encoding on the way is
        // noticed.
        QVERIFY2(store.write_secret(QStringLiteral("gemini_api_key"), QStringLiteral("AIzaSy-first-ữ"), &error),
                 qPrintable(error));
        SecretStore::ReadResult r = store.read_secret(QStringLiteral("gemini_api_key"));
        QCOMPARE(r.status, SecretStore::Status::Found);
        QCOMPARE(r.secret, QStringLiteral("AIzaSy-first-ữ"));

        QVERIFY(store.write_secret(QStringLiteral("gemini_api_key"), QStringLiteral("second")));
        QCOMPARE(store.read_secret(QStringLiteral("gemini_api_key")).secret, QStringLiteral("second"));
        // Another store instance (the next run of the program) sees the same entry.
        QCOMPARE(KeychainSecretStore(test_service()).read_secret(QStringLiteral("gemini_api_key")).secret,
                 QStringLiteral("second"));
    }

    void entries_are_separate_by_name_and_service()
    {
        KeychainSecretStore store(test_service());
        QVERIFY(store.write_secret(QStringLiteral("gemini_api_key"), QStringLiteral("k1")));
        QCOMPARE(store.read_secret(QStringLiteral("other")).status, SecretStore::Status::Missing);
        // Nothing is ever written under this second service name, so only a mix-up of services
        // could find an entry.
        KeychainSecretStore elsewhere(test_service() + QStringLiteral("-b"));
        QCOMPARE(elsewhere.read_secret(QStringLiteral("gemini_api_key")).status, SecretStore::Status::Missing);
    }

    void deleted_entry_is_missing_and_deleting_again_succeeds()
    {
        KeychainSecretStore store(test_service());
        QVERIFY(store.write_secret(QStringLiteral("gemini_api_key"), QStringLiteral("k1")));
        QVERIFY(store.delete_secret(QStringLiteral("gemini_api_key")));
        const SecretStore::ReadResult r = store.read_secret(QStringLiteral("gemini_api_key"));
        QCOMPARE(r.status, SecretStore::Status::Missing);
        // A caller that looks only at the secret must not get the old value back.
        QVERIFY(r.secret.isEmpty());
        QVERIFY(store.delete_secret(QStringLiteral("gemini_api_key")));
    }

    void without_a_session_bus_the_write_fails_and_leaves_no_plain_copy()
    {
        QTemporaryDir home;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The socket path lies in a fresh, empty folder, so connecting to the bus has to fail.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.filePath("no-bus"));
        // Home and the settings folders move together; a file written as a fallback then lands
        // where the search below finds it, and not in the real home.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(".config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(".local/share"));
        env.insert(QStringLiteral("APPDATA"), home.filePath("appdata"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(CHILD_ARG)});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        QCOMPARE(child.exitCode(), 1);
        QVERIFY2(!out.isEmpty() && out != QLatin1String("written"), qPrintable(out));

        // Nothing anywhere under the child's home holds the secret in the clear.
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains("SECRET-VALUE-123"), qPrintable(f.fileName()));
        }
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Must come before qExec(), which would reject the argument as an unknown option.
    if (argc > 1 && qstrcmp(argv[1], CHILD_ARG) == 0)
        return child_write();
    TestSecretStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secret_store.moc"
