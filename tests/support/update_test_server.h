#pragma once
#include "support/http_request.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A plain HTTP server on 127.0.0.1 playing the product server, for tests. Each path the
// test routes is answered the same way every time it is asked for. Strict: a request
// for a path nobody routed fails the test (on verify() or when the server goes) and
// gets a 404.
class UpdateTestServer : public QObject {
    Q_OBJECT
public:
    using Request = HttpRequest;

    struct Reply {
        enum class Action { Respond, Hang, Stall };
        Action action = Action::Respond;
        int status = 200;
        QByteArray body;
        bool content_length = true; // false: the body ends when the connection closes
        qint64 sent_before_stall = 0;

        static Reply ok(const QByteArray& body, bool content_length = true)
        {
            return {Action::Respond, 200, body, content_length};
        }
        static Reply error(int status) { return {Action::Respond, status, "{}", true}; }
        // Never answers: the connection stays open until the client gives up.
        static Reply hang() { return {Action::Hang, 0, {}, true}; }
        // Announces the whole body, sends its first `sent` bytes and then nothing more,
        // the connection staying open.
        static Reply stall_after(const QByteArray& body, qint64 sent)
        {
            return {Action::Stall, 200, body, true, sent};
        }
    };

    explicit UpdateTestServer(QObject* parent = nullptr);
    ~UpdateTestServer() override;

    QString base_url() const;
    void route(const QByteArray& path, const Reply& reply) { routes_[path] = reply; }
    // Called as each request arrives, before it is answered.
    std::function<void(const Request&)> on_request;

    const QList<Request>& requests() const { return requests_; }
    QList<QByteArray> requested_paths() const;
    bool verify();

private:
    void read_from(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);

    QTcpServer server_;
    QMap<QByteArray, Reply> routes_;
    QList<Request> requests_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    QStringList problems_;
};

// An address on 127.0.0.1 where nothing listens: connections are refused at once.
QString unreachable_base();
