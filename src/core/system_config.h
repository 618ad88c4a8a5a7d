#pragma once
#include <QString>

// Addresses of the outside services the program talks to (AI service, key page,
// fortune page, update server, product identifier, update public key), read from the
// shipped file "system.json" in the resource folder. VARNELLE_SYSTEM_CONFIG names
// another file, so tests can point the program at servers on 127.0.0.1.
namespace system_config {
QString path();
// The value of `key`, or `fallback` when the file or the key is missing.
QString value(const char* key, const QString& fallback = {});
} // namespace system_config
