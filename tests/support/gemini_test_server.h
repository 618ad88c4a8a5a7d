#pragma once
#include "support/http_request.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>

class QSslSocket;

// An HTTPS server on 127.0.0.1 speaking the AI service's generateContent shape, for
// tests. It answers each request with the next reply the test queued, or with
// `handler` when one is set. Strict: a request with no reply to give, or a queued reply
// left unused, fails the test (on verify() or when the server goes).
//
// The server answers from the thread it lives in, so a test whose client runs on that
// same thread or on a worker keeps the event loop turning while it waits.
class GeminiTestServer : public QObject {
    Q_OBJECT
public:
    struct Request : HttpRequest {
        // The model named in the path ("" when the path is not a generateContent one).
        QString model() const;
        nlohmann::ordered_json json() const;
        // The text of the request's first text part.
        QString prompt() const;
    };

    struct Reply {
        enum class Action { Respond, Hang };
        Action action = Action::Respond;
        int status = 200;
        QByteArray body;
        QByteArray location; // sent as a Location header when not empty

        // A success answer whose candidate text is `text` (split over two parts, as the
        // service may do).
        static Reply answer(const QString& text);
        static Reply error(int status, const QByteArray& body = "{}");
        // Never answers: the connection stays open until the client gives up.
        static Reply hang();
        // Sends the client on to `to` (302, 307, ...).
        static Reply redirect(int status, const QString& to);
    };

    // `trusted`: a certificate from the tests' CA; otherwise one no client trusts.
    explicit GeminiTestServer(bool trusted = true, QObject* parent = nullptr);
    ~GeminiTestServer() override;

    bool is_listening() const { return server_.isListening(); }
    QString base_url() const;
    QString ca_file() const;

    void queue(const Reply& reply, int times = 1);
    std::function<Reply(const Request&)> handler;
    // Called as each request arrives, before it is answered.
    std::function<void(const Request&)> on_request;

    const QList<Request>& requests() const { return requests_; }
    QStringList requested_models() const;
    int pending_replies() const { return int(replies_.size()); }
    bool verify();

signals:
    void request_received();

private:
    void accept_connections();
    void read_from(QSslSocket* socket);
    void answer(QSslSocket* socket, const Request& request);

    QSslServer server_;
    QString ca_file_;
    QList<Reply> replies_;
    QList<Request> requests_;
    QMap<QSslSocket*, QByteArray> buffers_;
    QStringList problems_;
};

// Points the program's system settings at `base_url` (and the CA that signs the test
// server) for its lifetime: writes a system file in a temporary folder and sets
// VARNELLE_SYSTEM_CONFIG.
class SystemConfigOverride {
public:
    SystemConfigOverride(const QString& base_url, const QString& ca_file,
                         const QString& key_page = QStringLiteral("https://keys.example.test/apikey"));
    ~SystemConfigOverride();
    QString key_page() const { return key_page_; }

private:
    QTemporaryDir dir_;
    QString key_page_;
    QByteArray previous_;
    bool had_previous_;
};

Q_DECLARE_METATYPE(GeminiTestServer::Reply)
