/*
 * Runs openssl to make a CA and a server certificate signed by it, then loads the results into
 * Qt's types. Each accessor calls make() once under its own name, so the two sets lie in sibling
 * folders of one temporary root and have separate CAs. A failed step comes back as ok false with
 * error filled in, so check ok before using the rest.
 */
#include "support/test_certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Taken before any test points TMPDIR at a folder of its own that goes when it ends: the
// certificates live as long as the process.
const QString PROCESS_TEMP = QDir::tempPath();

// File names in args are relative to dir. `error` must not be null; it gets openssl's stderr plus
// errorString(), which explains the case where the program never started and stderr is empty.
bool run_openssl(const QString& dir, const QStringList& args, QString* error)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("openssl %1: %2%3")
                     .arg(args.join(QLatin1Char(' ')), QString::fromUtf8(p.readAllStandardError()), p.errorString());
        return false;
    }
    return true;
}

// An unreadable file gives an empty array, which loads as a null certificate or key and so ends in
// ok false.
QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TestCertificates make(const QString& name)
{
    // Lives as long as the test process: the CA file is read by clients until the end.
    static QTemporaryDir root(PROCESS_TEMP + QStringLiteral("/varnelle-test-certs-XXXXXX"));
    TestCertificates c;
    const QString dir = root.filePath(name);
    if (!QDir().mkpath(dir)) {
        c.error = QStringLiteral("cannot make %1").arg(dir);
        return c;
    }
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") < 0) {
        c.error = QStringLiteral("cannot write server.ext");
        return c;
    }
    // Closing flushes the text to disk before openssl, a separate process, reads it.
    ext.close();
    // -nodes leaves the keys unencrypted, so openssl asks for no passphrase and QSslKey loads them
    // without one.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The order matters: the third command signs server.csr with the ca.pem and ca.key that the
    // first one wrote. The || chain stops at the first failure, keeping that step's message in
    // c.error.
    if (!run_openssl(dir,
                     QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                         QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "3650", "-subj",
                                     "/CN=Varnelle test CA " + name, "-addext",
                                     "basicConstraints=critical,CA:TRUE", "-addext",
                                     "keyUsage=critical,keyCertSign,cRLSign"},
                     &c.error) ||
        !run_openssl(dir,
                     QStringList{QStringLiteral("req")} + ec +
                         QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                     &c.error) ||
        !run_openssl(dir,
                     {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                      "-out", "server.pem", "-days", "3650", "-extfile", "server.ext"},
                     &c.error))
        return c;
    c.ca_file = dir + QStringLiteral("/ca.pem");
    c.server_certificate = QSslCertificate(read_all(dir + QStringLiteral("/server.pem")), QSsl::Pem);
    c.server_key = QSslKey(read_all(dir + QStringLiteral("/server.key")), QSsl::Ec, QSsl::Pem);
    c.ok = !c.server_certificate.isNull() && !c.server_key.isNull();
    if (!c.ok)
        c.error = QStringLiteral("the certificates made by openssl do not load");
    return c;
}

} // namespace

const TestCertificates& test_certificates()
{
    // Built on the first call and then kept, a failed result included: later calls don't try
    // again.
    static const TestCertificates c = make(QStringLiteral("trusted"));
    return c;
}

const TestCertificates& untrusted_certificates()
{
    static const TestCertificates c = make(QStringLiteral("untrusted"));
    return c;
}
