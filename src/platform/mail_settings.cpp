/*
 * Keeps the mail server settings in a JSON file and the account's password in the platform's
 * secret store, the two joined by a key built from login user and host. Loading starts from the
 * defaults and checks what it reads, while saving writes the values as given, so a bad port or
 * security word is corrected on the next load. The password functions work on the account in the
 * settings passed to them, which need not be saved yet.
 */
#include "platform/mail_settings.h"

#include "core/console.h"
#include "core/settings_file.h"
#include "platform/secret_store.h"
#include "settings/settings_registry.h"

namespace {
int default_port(const QString& security)
{
    return security == QLatin1String(MAIL_SECURITY_TLS) ? DEFAULT_TLS_PORT : DEFAULT_STARTTLS_PORT;
}
} // namespace

QString mail_server_settings_path() { return settings_path(QString::fromLatin1(MAIL_SERVER_FILE)); }

MailServerSettings load_mail_server_settings()
{
    MailServerSettings s;
    const settings_file::ReadResult read = settings_file::read(mail_server_settings_path());
    if (!read.exists)
        return s;
    if (!read.ok || !read.value.is_object()) {
        console_line(QStringLiteral("Lỗi đọc cấu hình máy chủ gửi thư: ") +
                     (read.ok ? QStringLiteral("không phải một đối tượng JSON") : read.error));
        return s;
    }
    const ordered_json& v = read.value;
    s.host = json_text(v, "host").trimmed();
    const QString security = json_text(v, "security").trimmed().toLower();
    s.security = security == QLatin1String(MAIL_SECURITY_TLS) ? security : QString::fromLatin1(MAIL_SECURITY_STARTTLS);
    bool ok = false;
    const int port = json_text(v, "port").trimmed().toInt(&ok);
    // The fallback depends on s.security, so that is settled first: port "70000" or "abc" with
    // security "tls" gives DEFAULT_TLS_PORT.
    s.port = ok && port >= 1 && port <= 65535 ? port : default_port(s.security);
    s.user = json_text(v, "user").trimmed();
    s.sender = json_text(v, "sender").trimmed();
    s.ca_file = json_text(v, "ca_file").trimmed();
    return s;
}

bool save_mail_server_settings(const MailServerSettings& s, QString* error)
{
    ordered_json v = ordered_json::object();
    v["host"] = to_std(s.host);
    v["port"] = s.port;
    v["security"] = to_std(s.security);
    v["user"] = to_std(s.user);
    v["sender"] = to_std(s.sender);
    v["ca_file"] = to_std(s.ca_file);
    QString why;
    if (settings_file::write(mail_server_settings_path(), v, &why))
        return true;
    console_line(QStringLiteral("Lỗi lưu cấu hình máy chủ gửi thư: ") + why);
    if (error)
        *error = why;
    return false;
}

QString mail_password_key(const MailServerSettings& server)
{
    return QStringLiteral("smtp:%1@%2").arg(server.user, server.host.toLower());
}

std::optional<QString> read_mail_password(const MailServerSettings& server, QString* error)
{
    const SecretStore::ReadResult read = platform_secret_store().read_secret(mail_password_key(server));
    if (read.status == SecretStore::Status::Found)
        return read.secret;
    // A missing entry leaves *error untouched; callers tell "none stored" from "store failed" by
    // that.
    if (read.status == SecretStore::Status::Failed && error)
        *error = read.error;
    return std::nullopt;
}

MailResult store_mail_password(const MailServerSettings& server, const QString& password)
{
    QString why;
    const bool done = password.isEmpty() ? platform_secret_store().delete_secret(mail_password_key(server), &why)
                                         : platform_secret_store().write_secret(mail_password_key(server), password, &why);
    return done ? MailResult::success() : MailResult::failure(why);
}
