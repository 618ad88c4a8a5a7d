/*
 * Plays the AI service over HTTPS on the local machine, answering from a handler or from a queue
 * of prepared replies. Bytes gather in one buffer per socket; read_from() cuts complete requests
 * out of it, and answer() records each and writes the reply. Unexpected requests and unused
 * replies are held back until verify(), which the destructor also calls. SystemConfigOverride
 * points the program at such a server through a temporary configuration file named in an
 * environment variable.
 */
#include "support/gemini_test_server.h"

#include "support/test_certificates.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>

namespace {

void fail_test(const QString& message)
{
    const QByteArray text = message.toUtf8();
    // qFail() needs a running test function to blame; outside one the process is ended instead, so
    // the problem cannot pass unnoticed.
    if (QTest::currentTestFunction())
        QTest::qFail(text.constData(), __FILE__, __LINE__);
    else
        qFatal("%s", text.constData());
}

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

QString GeminiTestServer::Request::model() const
{
    // The query is cut off before matching: /v1beta/models/m1:generateContent?x=1 gives "m1". Any
    // other path shape gives an empty string.
    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    const QByteArray prefix = "/v1beta/models/";
    const QByteArray suffix = ":generateContent";
    if (!path.startsWith(prefix) || !path.endsWith(suffix))
        return {};
    return QString::fromUtf8(path.mid(prefix.size(), path.size() - prefix.size() - suffix.size()));
}

nlohmann::ordered_json GeminiTestServer::Request::json() const
{
    // With exceptions turned off, a malformed body yields a discarded value instead of throwing.
    // In prompt(), at() on that value throws, and the catch turns it into an empty string.
    return nlohmann::ordered_json::parse(body.toStdString(), nullptr, false);
}

QString GeminiTestServer::Request::prompt() const
{
    const nlohmann::ordered_json j = json();
    try {
        return QString::fromStdString(j.at("contents").at(0).at("parts").at(0).at("text").get<std::string>());
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

GeminiTestServer::Reply GeminiTestServer::Reply::answer(const QString& text)
{
    // The text is split over two parts so that a client reading just the first one is found out:
    // "hello" goes out as "he" and "llo".
    const qsizetype half = text.size() / 2;
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    parts.push_back({{"text", text.left(half).toStdString()}});
    parts.push_back({{"text", text.mid(half).toStdString()}});
    nlohmann::ordered_json body = {
        {"candidates", nlohmann::ordered_json::array({{{"content", {{"parts", parts}, {"role", "model"}}},
                                                       {"finishReason", "STOP"}}})},
        {"modelVersion", "test"}};
    Reply r;
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

GeminiTestServer::Reply GeminiTestServer::Reply::error(int status, const QByteArray& body)
{
    Reply r;
    r.status = status;
    r.body = body;
    return r;
}

GeminiTestServer::Reply GeminiTestServer::Reply::redirect(int status, const QString& to)
{
    Reply r;
    r.status = status;
    r.location = to.toUtf8();
    return r;
}

GeminiTestServer::Reply GeminiTestServer::Reply::hang()
{
    Reply r;
    r.action = Action::Hang;
    return r;
}

GeminiTestServer::GeminiTestServer(bool trusted, QObject* parent) : QObject(parent)
{
    const TestCertificates& certs = trusted ? test_certificates() : untrusted_certificates();
    // Returns before listening, so after a certificate failure the server has no port and
    // ca_file() stays empty.
    if (!certs.ok) {
        fail_test(QStringLiteral("test certificates: %1").arg(certs.error));
        return;
    }
    ca_file_ = certs.ca_file;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certs.server_certificate);
    config.setPrivateKey(certs.server_key);
    // Clients are not asked for a certificate of their own; checking the server's certificate
    // remains the client's job.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(config);
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, &GeminiTestServer::accept_connections);
    // Port 0 lets the system pick a free one, so servers in parallel tests do not collide;
    // base_url() reports the port chosen.
    if (!server_.listen(QHostAddress::LocalHost, 0))
        fail_test(QStringLiteral("test server cannot listen: %1").arg(server_.errorString()));
}

GeminiTestServer::~GeminiTestServer()
{
    verify();
    // keys() returns a copy, which matters because abort() can fire the disconnected handler, and
    // that removes the entry from buffers_ during the loop.
    for (QSslSocket* s : buffers_.keys())
        s->abort();
}

QString GeminiTestServer::base_url() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort());
}

QString GeminiTestServer::ca_file() const { return ca_file_; }

void GeminiTestServer::queue(const Reply& reply, int times)
{
    for (int i = 0; i < times; ++i)
        replies_.append(reply);
}

QStringList GeminiTestServer::requested_models() const
{
    QStringList out;
    for (const Request& r : requests_)
        out << r.model();
    return out;
}

bool GeminiTestServer::verify()
{
    QStringList problems = problems_;
    // Both lists are emptied before reporting, so the destructor's call does not repeat failures
    // that a test's own verify() has already raised.
    problems_.clear();
    if (!replies_.isEmpty())
        problems << QStringLiteral("%1 queued replies never asked for").arg(replies_.size());
    replies_.clear();
    if (problems.isEmpty())
        return true;
    fail_test(QStringLiteral("test server: %1").arg(problems.join(QStringLiteral("; "))));
    return false;
}

void GeminiTestServer::accept_connections()
{
    while (QTcpSocket* next = server_.nextPendingConnection()) {
        auto* socket = qobject_cast<QSslSocket*>(next);
        socket->setParent(this);
        buffers_.insert(socket, {});
        connect(socket, &QIODevice::readyRead, this, [this, socket] { read_from(socket); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
        // Data that arrived before readyRead was connected may bring no further signal, so it is
        // read at once.
        if (socket->bytesAvailable() > 0)
            read_from(socket);
    }
}

void GeminiTestServer::read_from(QSslSocket* socket)
{
    if (!buffers_.contains(socket))
        return;
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    // Requests may follow each other on one kept-alive connection.
    for (;;) {
        std::optional<HttpRequest> next = take_http_request(buffer);
        if (!next)
            return;
        const Request request{std::move(*next)};
        answer(socket, request);
        // `buffer` refers to an entry of buffers_. Once the socket's entry is removed that
        // reference dangles, so the loop must end here.
        if (!buffers_.contains(socket))
            return;
    }
}

void GeminiTestServer::answer(QSslSocket* socket, const Request& request)
{
    // Stored before the callbacks run, so they already find this request in the record, including
    // one that will be left hanging.
    requests_.append(request);
    if (on_request)
        on_request(request);
    emit request_received();
    Reply reply;
    // A handler takes precedence and leaves the queue untouched, so replies queued beside it are
    // reported by verify() as never asked for.
    if (handler) {
        reply = handler(request);
    } else if (!replies_.isEmpty()) {
        reply = replies_.takeFirst();
    } else {
        // The client gets a 500 at once, while the test failure waits for verify().
        problems_ << QStringLiteral("unexpected request %1").arg(QString::fromUtf8(request.target));
        reply = Reply::error(500, "{\"error\": \"no reply queued\"}");
    }
    if (!buffers_.contains(socket))
        return; // the client went away meanwhile
    if (reply.action == Reply::Action::Hang)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    out += "Content-Type: application/json; charset=UTF-8\r\n";
    if (!reply.location.isEmpty())
        out += "Location: " + reply.location + "\r\n";
    // The connection stays open after the reply, so the client needs this length to know where the
    // body ends.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body;
    socket->write(out);
}

SystemConfigOverride::SystemConfigOverride(const QString& base_url, const QString& ca_file, const QString& key_page)
    : key_page_(key_page), previous_(qgetenv("VARNELLE_SYSTEM_CONFIG")),
      had_previous_(qEnvironmentVariableIsSet("VARNELLE_SYSTEM_CONFIG"))
{
    nlohmann::ordered_json j = {{"ai_service_base", base_url.toStdString()},
                                {"ai_key_page", key_page.toStdString()},
                                {"extra_ca_file", ca_file.toStdString()}};
    const QString path = dir_.filePath(QStringLiteral("system.json"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::fromStdString(j.dump(2))) < 0)
        fail_test(QStringLiteral("cannot write %1").arg(path));
    // Closing flushes the file before the variable makes its path known to readers.
    f.close();
    qputenv("VARNELLE_SYSTEM_CONFIG", path.toUtf8());
}

SystemConfigOverride::~SystemConfigOverride()
{
    // qgetenv() gives an empty value for unset and empty variables alike, so the separate flag
    // decides whether to restore or remove it.
    if (had_previous_)
        qputenv("VARNELLE_SYSTEM_CONFIG", previous_);
    else
        qunsetenv("VARNELLE_SYSTEM_CONFIG");
}
