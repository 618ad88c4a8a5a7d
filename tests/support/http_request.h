#pragma once
#include <QByteArray>
#include <QMap>

#include <optional>

// One request as the test servers read it off the wire.
struct HttpRequest {
    QByteArray method;
    QByteArray target;                    // path and query as sent
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// Takes the first whole request (its head and, by Content-Length, its body) off the
// front of `buffer`; nullopt while it has not all arrived. Requests may follow each
// other on one kept-alive connection, so call it until it gives nullopt.
std::optional<HttpRequest> take_http_request(QByteArray& buffer);
