#pragma once
#include "platform/mail_client.h"
#include "platform/mail_outbox_folder.h"
#include "platform/mail_settings.h"
#include "platform/smtp_transport.h"

#include <QFutureWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <optional>

// What one round of the outbox gave: mails that left, and one console line per event.
struct DeliveryReport {
    int sent = 0;
    int refused = 0;
    int postponed = 0;
    QStringList lines;
};

// How long a mail waits after a failed attempt before the next one.
inline constexpr int OUTBOX_RETRY_MINUTES = 5;
// How often the outbox looks for mails that came due.
inline constexpr int OUTBOX_CHECK_INTERVAL_MS = 20000;

// Sends the waiting mails of `folder` that are due at `now` (and whose retry time has
// come), one after the other. A mail that left is removed; one the server refused is
// kept as refused; any other failure keeps it waiting for another try. Runs on any
// thread: it only touches the folder and the network.
DeliveryReport deliver_due_mails(OutboxFolder& folder, const std::optional<SmtpLogin>& login,
                                 const QString& login_error, const QDateTime& now);

// The SMTP layer's words: a mail is sent at once, or waits in the program's own
// "📮 Outbox" until its time; the mail server is what may be missing.
const MailWording& smtp_mail_wording();

// The portable mail layer: SMTP through libcurl with an outbox folder
// ("mail_outbox" in the settings folder) that keeps deferred mails until they are due,
// across restarts. Sending at once happens on the calling thread; mails that come due
// later leave from a worker thread, so the window stays usable.
class SmtpMailClient : public QObject, public MailClient, public MailOutbox, public MailServerSetup {
    Q_OBJECT
public:
    explicit SmtpMailClient(QObject* parent = nullptr);
    ~SmtpMailClient() override;

    MailResult open() override;
    std::unique_ptr<MailItem> create_item() override;
    MailOutbox* outbox() override { return this; }
    MailServerSetup* server_setup() override { return this; }
    void start_outbox_delivery() override;
    const MailWording& wording() const override { return smtp_mail_wording(); }

    std::vector<OutboxEntry> entries() const override;
    MailResult remove(const QString& id) override;

    MailServerSettings settings() const override { return load_mail_server_settings(); }
    bool has_password() const override;
    MailResult save(const MailServerSettings& settings, const std::optional<QString>& password) override;
    MailResult test(const MailServerSettings& settings, const std::optional<QString>& password) override;

    // The outbox folder of the current settings folder.
    static QString outbox_root();
    OutboxFolder folder() const { return OutboxFolder(outbox_root()); }
    // The server settings and password as they are now; nullopt with the reason when
    // mails cannot go (no server configured, no password in the secret store).
    std::optional<SmtpLogin> current_login(QString* error) const;

    // One round of the outbox now, on this thread.
    DeliveryReport deliver_due_now();
    // One round on a worker thread unless one is still running or nothing is due; its
    // console lines follow when it ends (delivery_finished). True when a round started.
    bool deliver_due_in_background();
    bool delivery_running() const { return watcher_.isRunning(); }
    QTimer& delivery_timer() { return timer_; }

signals:
    void delivery_finished(const DeliveryReport& report);

private:
    friend class SmtpMailItem;
    // The login of the last open(), so a list of mails reads the secret store once.
    std::optional<SmtpLogin> session_;
    QTimer timer_;
    QFutureWatcher<DeliveryReport> watcher_;
    bool starting_round_ = false;
};
