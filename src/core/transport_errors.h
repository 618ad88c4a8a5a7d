#pragma once
#include <QNetworkReply>
#include <QString>

#include <curl/curl.h>

// The common ways a connection to a server fails, told to the user in Vietnamese first,
// then in the library's own words (which name the detail a technician looks for).
namespace transport_errors {

enum class Failure {
    Other, // not a transport failure this program explains: the library's words alone
    HostNotFound,
    CannotConnect,
    TimedOut,
    TlsHandshake,
    CertificateNotTrusted,
    LoginRefused,
    ConnectionReset,
};

Failure from_curl(CURLcode code);
Failure from_network(QNetworkReply::NetworkError error);

// "<Vietnamese sentence> (<library words>)"; the words alone for Failure::Other.
QString told(Failure failure, const QString& library_words);

// The reply's failure, told as above.
QString told(const QNetworkReply& reply);

} // namespace transport_errors
