#pragma once
#include "platform/mail_outbox_folder.h"
#include "platform/mail_settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// SMTP through libcurl: STARTTLS (required, never plain) or TLS from the start, server
// certificates always checked, a login when a user is set.
struct SmtpLogin {
    MailServerSettings server;
    QString password;
};

struct SmtpOutcome {
    bool ok = false;
    // The server answered the mail with a permanent refusal (5xx): sending it again will
    // not help. Otherwise a failure is worth another try later.
    bool refused = false;
    QString error;
};

// Connects, upgrades to TLS and logs in, then leaves.
SmtpOutcome smtp_check(const SmtpLogin& login);
// Sends one stored mail whose files are in `files_dir`, dated `date`.
SmtpOutcome smtp_send(const SmtpLogin& login, const StoredMail& mail, const QString& files_dir, const QDateTime& date);

// Why a mail to these To and CC texts cannot go: an entry that is no address, or no
// recipient at all; empty when it can. Checked when a mail is handed over, so a cell that
// holds no address fails at once, as a mail application refuses it.
QString recipients_problem(const QString& to, const QString& cc);

// --- the message's parts, kept apart for the tests of the message itself
// The addresses of a To or CC text: split at ';' and ',', blanks trimmed, empties dropped.
QStringList split_addresses(const QString& text);
// The bare address of "a@b" or "Name <a@b>"; empty when it is no usable address.
QString envelope_address(const QString& entry);
// A header value in printable ASCII, as encoded words (RFC 2047) when it needs them.
// Line breaks become blanks, so a cell cannot add header lines.
QByteArray encode_header_text(const QString& text);
// The Content-Disposition of an attachment named `name` (RFC 2231 for non-ASCII names).
QByteArray attachment_disposition(const QString& name);
