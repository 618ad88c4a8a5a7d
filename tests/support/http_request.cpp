#include "support/http_request.h"

#include <QList>

std::optional<HttpRequest> take_http_request(QByteArray& buffer)
{
    const qsizetype head_end = buffer.indexOf("\r\n\r\n");
    if (head_end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(head_end).split('\n');
    HttpRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (buffer.size() < head_end + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(head_end + 4, length);
    buffer.remove(0, head_end + 4 + length);
    return request;
}
