/*
 * Serves canned HTTP replies from socket signals, so nothing is answered until the event loop
 * turns. Bytes gather per socket in buffers_ until they form a request, which is recorded, shown
 * to on_request and answered from routes_. Targets without a route collect in problems_, which
 * verify() or the destructor turns into a test failure.
 */
#include "support/update_test_server.h"

#include <QTcpSocket>
#include <QtTest>

UpdateTestServer::UpdateTestServer(QObject* parent) : QObject(parent)
{
    // Port 0 lets the system pick a free port, which base_url() reads back.
    if (!server_.listen(QHostAddress::LocalHost, 0))
        qFatal("update test server: cannot listen on 127.0.0.1");
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read_from(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

UpdateTestServer::~UpdateTestServer()
{
    if (!problems_.isEmpty())
        QTest::qFail(qPrintable(problems_.join(QLatin1Char('\n'))), __FILE__, __LINE__);
}

QString UpdateTestServer::base_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

QList<QByteArray> UpdateTestServer::requested_paths() const
{
    QList<QByteArray> paths;
    for (const Request& r : requests_)
        paths << r.target;
    return paths;
}

bool UpdateTestServer::verify()
{
    const bool clean = problems_.isEmpty();
    if (!clean)
        QTest::qFail(qPrintable(problems_.join(QLatin1Char('\n'))), __FILE__, __LINE__);
    // Cleared so that the destructor doesn't report the same problems again.
    problems_.clear();
    return clean;
}

void UpdateTestServer::read_from(QTcpSocket* socket)
{
    // A request may arrive over several readyRead signals, so each socket keeps its own buffer
    // between calls.
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const std::optional<Request> request = take_http_request(buffer);
    if (!request)
        return;
    // Recorded before the callback runs, so on_request finds it in requests(). It can also still
    // route() this very path, as answer() looks it up afterwards.
    requests_ << *request;
    if (on_request)
        on_request(*request);
    answer(socket, *request);
}

void UpdateTestServer::answer(QTcpSocket* socket, const Request& request)
{
    Reply reply = Reply::error(404);
    if (routes_.contains(request.target))
        reply = routes_.value(request.target);
    else
        problems_ << QStringLiteral("unexpected request: %1").arg(QString::fromUtf8(request.target));
    if (reply.action == Reply::Action::Hang)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
    head += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    if (reply.content_length)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "\r\n";
    if (reply.action == Reply::Action::Stall) {
        // Content-Length above counts the whole body: stall_after() with 100 bytes and `sent` 40
        // announces 100, writes 40 and leaves the client waiting for 60.
        socket->write(head + reply.body.left(reply.sent_before_stall));
        return;
    }
    socket->write(head + reply.body);
    // Closes only after the pending bytes are written; without a Content-Length this close marks
    // the body's end.
    socket->disconnectFromHost();
}

QString unreachable_base()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which serverPort() gives 0.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    return base;
}
