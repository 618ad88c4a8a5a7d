#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// What a mail call gives back: done, or why not (in the program's words).
struct MailResult {
    bool ok = true;
    QString error;

    static MailResult success() { return {}; }
    static MailResult failure(const QString& why) { return {false, why}; }
    explicit operator bool() const { return ok; }
};

// One mail being written, with the calls e-mail sending makes in this order: To, CC,
// subject, body, attachments, the deferred delivery time and a save when there is one,
// and the send last. No sender, BCC or signature is set: the mail layer's defaults apply.
class MailItem {
public:
    virtual ~MailItem() = default;
    // Addresses as typed in a cell; several may be separated by semicolons.
    virtual void set_to(const QString& to) = 0;
    virtual void set_cc(const QString& cc) = 0;
    virtual void set_subject(const QString& subject) = 0;
    // Plain text.
    virtual void set_body(const QString& body) = 0;
    // The file is taken into the mail now; later changes to it do not reach the mail.
    virtual MailResult add_attachment(const QString& path) = 0;
    // The mail waits in the outbox until this local time.
    virtual void set_deferred_delivery_time(const QDateTime& when) = 0;
    // Stores the mail with its deferred time.
    virtual MailResult save() = 0;
    // Hands the mail over: it leaves at once, or when its deferred time comes.
    virtual MailResult send() = 0;
};

// A mail waiting in the outbox, or kept there because the server refused it.
struct OutboxEntry {
    QString id;
    bool refused = false;
    QDateTime due;        // when it leaves (pending mails)
    QDateTime refused_at; // when the server refused it
    QString error;        // the server's answer for a refused mail, the last failure otherwise
    QString to;
    QString cc;
    QString subject;
    QStringList attachment_names;
};

// The outbox of the mail layer, where it keeps mails itself.
class MailOutbox {
public:
    virtual ~MailOutbox() = default;
    // Pending mails by due time, then refused ones by refusal time.
    virtual std::vector<OutboxEntry> entries() const = 0;
    // Deletes a pending or refused mail; a mail that is leaving right now cannot be.
    virtual MailResult remove(const QString& id) = 0;
};

// The mail server the program sends through. The password is never kept with these
// settings: it lives in the desktop's secret store.
inline constexpr const char* MAIL_SECURITY_STARTTLS = "starttls"; // plain connection upgraded, required
inline constexpr const char* MAIL_SECURITY_TLS = "tls";           // TLS from the first byte
inline constexpr int DEFAULT_STARTTLS_PORT = 587;
inline constexpr int DEFAULT_TLS_PORT = 465;

struct MailServerSettings {
    QString host;
    int port = DEFAULT_STARTTLS_PORT;
    QString security = QString::fromLatin1(MAIL_SECURITY_STARTTLS);
    QString user;   // empty: the server takes mail without a login
    QString sender; // the From address
    // An extra certificate authority to trust beside the system's (a company's own CA).
    QString ca_file;

    bool operator==(const MailServerSettings&) const = default;
    // Host and sender are what a mail needs at the least.
    bool is_configured() const { return !host.isEmpty() && !sender.isEmpty(); }
};

// Setting up the mail server, where the mail layer talks to one itself.
class MailServerSetup {
public:
    virtual ~MailServerSetup() = default;
    virtual MailServerSettings settings() const = 0;
    virtual bool has_password() const = 0;
    // Saves the settings and, when given, the password. A changed account (user or host)
    // or an empty user forgets the password of the account used before.
    virtual MailResult save(const MailServerSettings& settings, const std::optional<QString>& password) = 0;
    // Connects and logs in with these settings; without a password, the stored one.
    virtual MailResult test(const MailServerSettings& settings, const std::optional<QString>& password) = 0;
};

// A message box: title and text.
struct MailNotice {
    QString title;
    QString text;
};

// How a mail layer tells the user where the mails handed to it went and why it cannot
// take mails now. Each backend speaks of its own places (Outlook's Outbox, or the
// program's own outbox and mail server), never of another's.
class MailWording {
public:
    virtual ~MailWording() = default;
    // The closing message of a send button: `sent` mails handed over, each held for
    // `delay_minutes` when above 0 (else sent at once), and `failed` that were not.
    virtual QString handed_over(int sent, int failed, int delay_minutes) const = 0;
    // The same as a console line of the automation (after its own mark).
    virtual QString handed_over_line(int sent, int failed, int delay_minutes) const = 0;
    // open() failed for `why`: the send button's message box, and the automation's line.
    virtual MailNotice unavailable(const QString& why) const = 0;
    virtual QString unavailable_line(const QString& why) const = 0;
};

// The program's mail application: where a send button's mails go.
class MailClient {
public:
    virtual ~MailClient() = default;
    // Makes sure mails can be handed over now; on failure, why the mail server (or
    // application) cannot be used.
    virtual MailResult open() = 0;
    // A new, empty mail.
    virtual std::unique_ptr<MailItem> create_item() = 0;
    // The outbox the program keeps itself; nullptr when the mail application keeps its own.
    virtual MailOutbox* outbox() { return nullptr; }
    // The server settings of the mail layer; nullptr when the mail application has its own.
    virtual MailServerSetup* server_setup() { return nullptr; }
    // Starts sending the mails that come due while the program runs (and those that came
    // due while it was closed). Called once, after the main window is up.
    virtual void start_outbox_delivery() {}
    // This mail layer's words for the user.
    virtual const MailWording& wording() const = 0;
};

// The portable mail layer: SMTP with an outbox folder in the settings folder. (On
// Windows the composition root uses Outlook instead.)
std::unique_ptr<MailClient> make_platform_mail_client();
