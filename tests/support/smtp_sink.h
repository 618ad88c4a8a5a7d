#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

class SinkServer;
class SinkConnection;

// An SMTP server for tests on 127.0.0.1: greeting, EHLO, STARTTLS (or TLS from the first
// byte), AUTH PLAIN and LOGIN, MAIL, RCPT, DATA, QUIT, with a real TLS handshake on a
// certificate for 127.0.0.1 that only `ca_file()` trusts. It runs on a thread of its
// own, since the mail layer talks to it synchronously. Every accepted mail is kept.
class SmtpSink {
public:
    enum class Security { StartTls, Tls };
    struct Options {
        Security security = Security::StartTls;
        QString user = QStringLiteral("tuyendung@congty.test");
        QString password = QStringLiteral("mật-khẩu-thử");
        // Recipients answered with 550.
        QStringList refused_recipients;
        // False: a server without STARTTLS, which takes the login and the mail in the clear.
        bool offer_starttls = true;
    };
    struct Message {
        QString mail_from;
        QStringList recipients;
        QByteArray data; // as received, dot-stuffing undone
        bool over_tls = false;
        QString login;
    };

    explicit SmtpSink(Options options);
    SmtpSink() : SmtpSink(Options{}) {}
    ~SmtpSink();

    quint16 port() const { return port_; }
    QList<Message> messages() const;
    // Logins that failed, and connections taken.
    int failed_logins() const;
    int connections() const;
    // The command verbs received, in order ("EHLO", "AUTH", "MAIL", ...).
    QStringList commands() const;
    // Writes the certificate the sink presents, for the client to trust; gives its path.
    static QString write_ca_file(const QString& folder);

private:
    friend class SinkServer;
    friend class SinkConnection;
class SinkConnection;
    Options options_;
    QThread thread_;
    SinkServer* server_ = nullptr;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QList<Message> messages_;
    int failed_logins_ = 0;
    int connections_ = 0;
    QStringList commands_;
};

// A mail as Python's own e-mail package reads it (/usr/bin/python3, email.policy.default):
// from, to, cc, subject, date, message_id, body, body_charset, and attachments as a list
// of {name, content_type, size, sha256}. An empty object when python failed.
QJsonObject parse_mail_with_python(const QByteArray& raw);
