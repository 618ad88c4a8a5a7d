#pragma once
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// Certificates for HTTPS servers that tests start on 127.0.0.1, made with Debian's
// openssl once per test process: a CA of the tests' own and a server certificate for
// 127.0.0.1 that it signed. A client trusts them only when told to (extra_ca_file).
struct TestCertificates {
    bool ok = false;
    QString error;
    QString ca_file; // PEM of the issuing CA
    QSslCertificate server_certificate;
    QSslKey server_key;
};

// Signed by the tests' CA.
const TestCertificates& test_certificates();
// Signed by another CA that no client trusts (for rejected connections).
const TestCertificates& untrusted_certificates();
