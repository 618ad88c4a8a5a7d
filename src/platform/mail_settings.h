#pragma once
#include "platform/mail_client.h"

#include <QString>

#include <optional>

// The mail server settings are kept in "mail_server.json" in the config folder of the
// settings folder. The password is never in that file: it lives in the desktop's secret
// store (the keyring on Linux, the credential store on Windows).
inline constexpr const char* MAIL_SERVER_FILE = "mail_server.json";

QString mail_server_settings_path();
// Missing or unreadable file: the defaults (unreadable: a console line too). Unknown
// security becomes STARTTLS; a port outside 1..65535 the security's usual port.
MailServerSettings load_mail_server_settings();
// On a write error: a console line and false; the old file stays.
bool save_mail_server_settings(const MailServerSettings& settings, QString* error = nullptr);

// --- the password, in the secret store
// Kept per account (login user and server host), so a password saved for one server is
// never offered to another one the settings are changed to.
// The secret store's key of the account of `server`.
QString mail_password_key(const MailServerSettings& server);
// The stored password of the account of `server`; nullopt when none is stored, or the
// store cannot be read (then `error` says why).
std::optional<QString> read_mail_password(const MailServerSettings& server, QString* error = nullptr);
// An empty password removes the stored one.
MailResult store_mail_password(const MailServerSettings& server, const QString& password);
