#include "platform/mail_settings.h"

#include "core/console.h"
#include "core/settings_file.h"
#include "core/settings_folder.h"

#include <QDir>
#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {
const QString KEYCHAIN_SERVICE = QStringLiteral("varnelle");

int default_port(const QString& security)
{
    return security == QLatin1String(MAIL_SECURITY_TLS) ? DEFAULT_TLS_PORT : DEFAULT_STARTTLS_PORT;
}

// QtKeychain reports through a signal; the mail layer needs the answer before it goes on.
void run_job(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}
} // namespace

QString mail_server_settings_path()
{
    return QDir(settings_folder::config_dir()).filePath(QString::fromLatin1(MAIL_SERVER_FILE));
}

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
    QKeychain::ReadPasswordJob job(KEYCHAIN_SERVICE);
    job.setKey(mail_password_key(server));
    run_job(job);
    if (job.error() == QKeychain::NoError)
        return job.textData();
    if (job.error() != QKeychain::EntryNotFound && error)
        *error = job.errorString();
    return std::nullopt;
}

MailResult store_mail_password(const MailServerSettings& server, const QString& password)
{
    if (password.isEmpty()) {
        QKeychain::DeletePasswordJob job(KEYCHAIN_SERVICE);
        job.setKey(mail_password_key(server));
        run_job(job);
        if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)
            return MailResult::success();
        return MailResult::failure(job.errorString());
    }
    QKeychain::WritePasswordJob job(KEYCHAIN_SERVICE);
    job.setKey(mail_password_key(server));
    job.setTextData(password);
    run_job(job);
    if (job.error() == QKeychain::NoError)
        return MailResult::success();
    return MailResult::failure(job.errorString());
}
