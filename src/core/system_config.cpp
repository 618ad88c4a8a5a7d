/*
 * Looks up texts in a JSON file and derives the service address, the key page and the TLS settings
 * from them. Each lookup goes through value(), which reads the file anew, so an edit counts from
 * the next call on.
 */
#include "core/system_config.h"

#include "core/settings_file.h"
#include "core/settings_folder.h"

#include <QDir>
#include <QFileInfo>

namespace system_config {

QString path()
{
    const QString forced = qEnvironmentVariable("VARNELLE_SYSTEM_CONFIG");
    return forced.isEmpty() ? QDir(resources_dir()).filePath(QStringLiteral("system.json")) : forced;
}

QString value(const char* key, const QString& fallback)
{
    const settings_file::ReadResult r = settings_file::read(path());
    if (!r.ok)
        return fallback;
    const QString v = json_text(r.value, key);
    // A key that is present but holds an empty text gives the fallback too.
    return v.isEmpty() ? fallback : v;
}

QString ai_service_base()
{
    QString base = value("ai_service_base", QStringLiteral("https://generativelanguage.googleapis.com")).trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString ai_key_page() { return value("ai_key_page", QStringLiteral("https://aistudio.google.com/app/apikey")); }

QString extra_ca_file()
{
    const QString file = value("extra_ca_file").trimmed();
    if (file.isEmpty())
        return {};
    // An absolute path passes through unchanged; "ca.pem" is looked for beside the system file,
    // not in the working directory.
    return QFileInfo(path()).dir().absoluteFilePath(file);
}

QSslConfiguration tls_configuration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Set explicitly because the default configuration is shared by the process and other code can
    // change it.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString extra = extra_ca_file();
    if (!extra.isEmpty())
        config.addCaCertificates(extra, QSsl::Pem);
    return config;
}

} // namespace system_config
