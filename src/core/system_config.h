#pragma once
#include <QSslConfiguration>
#include <QString>

// Addresses of the outside services the program talks to (AI service, key page,
// fortune page, update server, product identifier, update public key), read from the
// shipped file "system.json" in the resource folder. VARNELLE_SYSTEM_CONFIG names
// another file, so tests can point the program at servers on 127.0.0.1.
namespace system_config {
QString path();
// The value of `key`, or `fallback` when the file or the key is missing.
QString value(const char* key, const QString& fallback = {});

// Scheme and host of the AI service's REST interface, without a trailing '/'.
QString ai_service_base();
// The web page where the user makes an AI key.
QString ai_key_page();
// A file of PEM certificates trusted as issuers besides the system's own ("extra_ca_file",
// relative to the folder of the system file); empty when none is set.
QString extra_ca_file();
// TLS settings for the program's HTTPS requests: the system's trusted issuers plus those
// of extra_ca_file(). Certificates are always verified.
QSslConfiguration tls_configuration();
} // namespace system_config
