/*
 * Sends mails over SMTP, with an outbox folder that holds a mail before it goes out. A
 * SmtpMailItem collects one mail in memory; save() stores it as waiting, while send() claims or
 * stores it, sends it on the calling thread and then removes it or keeps it as refused. Deferred
 * mails leave through deliver_due_mails, run by a timer on a worker thread or directly by
 * deliver_due_now. Claiming a mail in the folder is what keeps two senders from taking the same
 * one. open() checks the server and caches the login for send(), whereas delivery rounds read the
 * login afresh.
 */
#include "platform/smtp_mail_client.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/settings_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

#include <curl/curl.h>

#include <algorithm>

namespace {
const QString OUTBOX_LINE = QStringLiteral("[Outbox] ");

// For a mail whose folder stayed in the outbox after it left or was given up.
QString not_finished_line(const StoredMail& m, const QString& why)
{
    return OUTBOX_LINE + QStringLiteral("Email tới %1: %2.").arg(m.to, why);
}

// An invalid time counts as already come, and a refused mail is not due whatever its times say. A
// mail due at 10:00 that failed then carries retry_at 10:05: false at 10:04, true from 10:05 on.
bool is_due(const StoredMail& m, const QDateTime& now)
{
    return !m.refused && (!m.due.isValid() || m.due <= now) && (!m.retry_at.isValid() || m.retry_at <= now);
}

class SmtpWording : public MailWording {
public:
    QString handed_over(int sent, int failed, int delay_minutes) const override
    {
        // Zero or less means the mails were sent at once, so the text reports them as sent and not
        // as waiting.
        if (delay_minutes <= 0)
            return QStringLiteral("Đã gửi %1 email. Lỗi: %2.").arg(sent).arg(failed);
        // The placeholders take sent, delay, failed in that order, which differs from the order of
        // the parameters.
        return QStringLiteral("Đã đưa %1 email vào 📮 Outbox — chương trình sẽ tự gửi sau %2 phút nếu không xóa trong "
                              "📮 Outbox (⚙️ CẤU HÌNH → 📧 Cấu hình Email). Email đến giờ lúc chương trình đang tắt sẽ "
                              "được gửi khi mở lại. Lỗi: %3.")
            .arg(sent)
            .arg(delay_minutes)
            .arg(failed);
    }
    QString handed_over_line(int sent, int failed, int delay_minutes) const override
    {
        if (delay_minutes <= 0)
            return QStringLiteral("Đã gửi %1 email (lỗi: %2).").arg(sent).arg(failed);
        return QStringLiteral("Đã đưa %1 email vào 📮 Outbox, tự gửi sau %2 phút (lỗi: %3).")
            .arg(sent)
            .arg(delay_minutes)
            .arg(failed);
    }
    MailNotice unavailable(const QString& why) const override
    {
        return {QStringLiteral("Lỗi máy chủ gửi thư"),
                QStringLiteral("Máy chủ gửi thư chưa được cấu hình hoặc không kết nối được!\n%1\n\n"
                               "Vào ⚙️ CẤU HÌNH → 📧 Cấu hình Email → ✉️ Máy chủ gửi thư để kiểm tra.")
                    .arg(why)};
    }
    QString unavailable_line(const QString& why) const override
    {
        return QStringLiteral("Bỏ qua gửi: máy chủ gửi thư chưa được cấu hình hoặc không kết nối được (%1).").arg(why);
    }
};
} // namespace

const MailWording& smtp_mail_wording()
{
    // One shared instance that lives until the program ends, so the returned reference can be
    // kept.
    static const SmtpWording wording;
    return wording;
}

// A mail being written: kept in memory until it is saved or sent.
class SmtpMailItem : public MailItem {
public:
    explicit SmtpMailItem(SmtpMailClient& client) : client_(client) {}

    void set_to(const QString& to) override { mail_.to = to; }
    void set_cc(const QString& cc) override { mail_.cc = cc; }
    void set_subject(const QString& subject) override { mail_.subject = subject; }
    void set_body(const QString& body) override { mail_.body = body; }
    // Only checks the file and notes its path. The copy is made when the mail is stored, so the
    // file has to stay in place until save() or send().
    MailResult add_attachment(const QString& path) override
    {
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable())
            return MailResult::failure(QStringLiteral("không đọc được file đính kèm %1").arg(path));
        files_ << path;
        return MailResult::success();
    }
    void set_deferred_delivery_time(const QDateTime& when) override { mail_.due = when; }

    MailResult save() override
    {
        // folder.add() fills in the id, so an id means the mail is already stored; saving again
        // succeeds without making a second copy.
        if (!mail_.id.isEmpty())
            return MailResult::success();
        // Checked before storing, so the caller hears of a bad address now; a delivery round would
        // only find it when the mail is due.
        if (const QString problem = recipients_problem(mail_.to, mail_.cc); !problem.isEmpty())
            return MailResult::failure(problem);
        mail_.created = app_clock().now();
        OutboxFolder folder = client_.folder();
        return folder.add(mail_, files_, false);
    }

    // Sends now, or stores the mail when its due time is still ahead. By the time SMTP starts, the
    // mail sits in the folder as being sent, because smtp_send reads the attachments from that
    // folder. Every path after that point ends in finish() or release(), so no mail stays behind
    // in the taken state while the program runs.
    MailResult send() override
    {
        if (mail_.due.isValid() && mail_.due > app_clock().now())
            return save(); // waits in the outbox; the delivery sends it when due
        OutboxFolder folder = client_.folder();
        // A mail saved earlier may have been deleted in the outbox window or taken by a delivery
        // round; sending it without the claim could deliver it twice.
        if (!mail_.id.isEmpty() && !folder.claim(mail_.id))
            return MailResult::failure(QStringLiteral("Email không còn trong Outbox."));
        if (mail_.id.isEmpty()) {
            if (const QString problem = recipients_problem(mail_.to, mail_.cc); !problem.isEmpty())
                return MailResult::failure(problem);
            mail_.created = app_clock().now();
            // Stored as already taken (true), so a delivery round cannot pick it up between
            // storing and sending.
            if (MailResult stored = folder.add(mail_, files_, true); !stored)
                return stored;
        }
        QString login_error;
        // The login cached by open() serves a whole list of mails; without one, settings and
        // secret store are read for this mail.
        const std::optional<SmtpLogin> login = client_.session_ ? client_.session_ : client_.current_login(&login_error);
        if (!login) {
            finish(folder);
            return MailResult::failure(login_error);
        }
        const SmtpOutcome outcome = smtp_send(*login, mail_, folder.sending_dir(mail_.id), app_clock().now());
        if (outcome.ok) {
            finish(folder);
            return MailResult::success();
        }
        if (outcome.refused) {
            // Kept, so the user can see in the outbox what the server refused.
            mail_.refused = true;
            mail_.refused_at = app_clock().now();
            mail_.error = outcome.error;
            // If the record cannot be written back as refused, the mail is given up: left as being
            // sent, it would return to waiting at the next start and go out again.
            if (!folder.release(mail_))
                finish(folder);
        } else {
            // A passing failure is not retried here, unlike in a delivery round. The caller is
            // told it failed, so a copy kept waiting could leave later behind the caller's back.
            finish(folder);
        }
        return MailResult::failure(outcome.error);
    }

private:
    void finish(OutboxFolder& folder) const
    {
        // A folder that cannot be removed does not change the result of the send; it only earns a
        // console line.
        if (const MailResult gone = folder.finish(mail_.id); !gone)
            console_line(not_finished_line(mail_, gone.error));
    }

    // A plain reference: the client has to outlive the items it creates.
    SmtpMailClient& client_;
    StoredMail mail_;
    QStringList files_;
};

// Works on a snapshot of the folder and claims each mail just before sending it, so a mail deleted
// or taken since the listing is skipped. A claimed mail ends in one of three ways: finished when
// it left, released as refused, or released as waiting with a new retry time.
DeliveryReport deliver_due_mails(OutboxFolder& folder, const std::optional<SmtpLogin>& login,
                                 const QString& login_error, const QDateTime& now)
{
    DeliveryReport report;
    std::vector<StoredMail> due;
    for (StoredMail& m : folder.list())
        if (is_due(m, now))
            due.push_back(std::move(m));
    std::sort(due.begin(), due.end(), [](const StoredMail& a, const StoredMail& b) { return a.due < b.due; });
    for (StoredMail& m : due) {
        if (!folder.claim(m.id))
            continue; // deleted meanwhile
        // Without a login the outcome is neither ok nor refused, so the due mails are postponed
        // with login_error as their reason and none is marked as refused.
        const SmtpOutcome outcome = login ? smtp_send(*login, m, folder.sending_dir(m.id), now)
                                          : SmtpOutcome{false, false, login_error};
        if (outcome.ok) {
            ++report.sent;
            report.lines << OUTBOX_LINE + QStringLiteral("Đã gửi email hẹn giờ tới %1.").arg(m.to);
            // The mail has left and stays counted as sent even when its folder cannot be removed.
            if (const MailResult gone = folder.finish(m.id); !gone)
                report.lines << not_finished_line(m, gone.error);
            continue;
        }
        m.error = outcome.error;
        if (outcome.refused) {
            m.refused = true;
            m.refused_at = now;
            ++report.refused;
            report.lines << OUTBOX_LINE +
                                QStringLiteral("Máy chủ từ chối email tới %1 (\"%2\"): %3. Email được giữ lại trong Outbox.")
                                    .arg(m.to, m.subject, outcome.error);
        } else {
            // Counted from the start of the round, not from this attempt: a round begun at
            // 10:00:00 sets 10:05:00 (5 * 60 = 300 seconds), however long the mails before this
            // one took.
            m.retry_at = now.addSecs(OUTBOX_RETRY_MINUTES * 60);
            ++report.postponed;
            report.lines << OUTBOX_LINE + QStringLiteral("Chưa gửi được email tới %1: %2. Sẽ thử lại sau %3 phút.")
                                              .arg(m.to, outcome.error)
                                              .arg(OUTBOX_RETRY_MINUTES);
        }
        // Writes the error and the times set above into the record and ends the claim; until this
        // succeeds the mail is not waiting again.
        if (MailResult kept = folder.release(m); !kept)
            report.lines << OUTBOX_LINE + QStringLiteral("Không cập nhật được email tới %1: %2").arg(m.to, kept.error);
    }
    return report;
}

SmtpMailClient::SmtpMailClient(QObject* parent) : QObject(parent)
{
    // Once, on the interface thread, before any worker uses libcurl.
    static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)curl_ready;
    // Only the interval is set here; ticks begin with start_outbox_delivery().
    timer_.setInterval(OUTBOX_CHECK_INTERVAL_MS);
    connect(&timer_, &QTimer::timeout, this, [this] { deliver_due_in_background(); });
    // Runs on this object's thread, not the worker's, so the console and the signal's receivers
    // see the report there.
    connect(&watcher_, &QFutureWatcher<DeliveryReport>::finished, this, [this] {
        const DeliveryReport report = watcher_.result();
        for (const QString& line : report.lines)
            console_line(line);
        emit delivery_finished(report);
    });
}

SmtpMailClient::~SmtpMailClient()
{
    // The worker holds only copies, but its mails must not be left half sent.
    watcher_.waitForFinished();
}

QString SmtpMailClient::outbox_root() { return QDir(settings_folder::root()).filePath(QStringLiteral("mail_outbox")); }

std::optional<SmtpLogin> SmtpMailClient::current_login(QString* error) const
{
    SmtpLogin login;
    login.server = load_mail_server_settings();
    if (!login.server.is_configured()) {
        if (error)
            *error = QStringLiteral("chưa cấu hình máy chủ gửi thư");
        return std::nullopt;
    }
    // A server without a login user needs no password, and the secret store is not asked.
    if (!login.server.user.isEmpty()) {
        QString why;
        const std::optional<QString> password = read_mail_password(login.server, &why);
        if (!password) {
            // An empty reason means the store works but holds no password for this account;
            // otherwise the store itself failed.
            if (error)
                *error = why.isEmpty() ? QStringLiteral("chưa lưu mật khẩu máy chủ gửi thư")
                                       : QStringLiteral("không đọc được mật khẩu máy chủ gửi thư: ") + why;
            return std::nullopt;
        }
        login.password = *password;
    }
    return login;
}

MailResult SmtpMailClient::open()
{
    // Cleared first, so a failed open() leaves no earlier login for send() to use.
    session_.reset();
    QString error;
    std::optional<SmtpLogin> login = current_login(&error);
    if (!login)
        return MailResult::failure(error);
    const SmtpOutcome check = smtp_check(*login);
    if (!check.ok)
        return MailResult::failure(QStringLiteral("không kết nối được máy chủ gửi thư %1:%2 - %3")
                                       .arg(login->server.host)
                                       .arg(login->server.port)
                                       .arg(check.error));
    // Cached only once the server has accepted the connection and the login.
    session_ = std::move(login);
    return MailResult::success();
}

bool SmtpMailClient::has_password() const
{
    const MailServerSettings s = load_mail_server_settings();
    return !s.user.isEmpty() && read_mail_password(s).has_value();
}

// The settings file is written first; if that fails, the secret store is left as it was and the
// old account goes on working.
MailResult SmtpMailClient::save(const MailServerSettings& settings, const std::optional<QString>& password)
{
    const MailServerSettings before = load_mail_server_settings();
    QString error;
    if (!save_mail_server_settings(settings, &error))
        return MailResult::failure(QStringLiteral("không lưu được cấu hình máy chủ gửi thư: ") + error);
    // The cached login may belong to the old server or password, so the next send() reads a new
    // one.
    session_.reset();
    // The password of an account no longer used does not stay behind in the store.
    const bool account_changed = mail_password_key(before) != mail_password_key(settings);
    if (!before.user.isEmpty() && (account_changed || settings.user.isEmpty()))
        if (MailResult forgotten = store_mail_password(before, QString()); !forgotten)
            return forgotten;
    // No password, or an empty one, means "not changed" and leaves the account's stored entry
    // alone.
    if (!settings.user.isEmpty() && password && !password->isEmpty())
        return store_mail_password(settings, *password);
    return MailResult::success();
}

// Tries the settings as passed, without saving them or touching the cached login. A typed password
// wins; otherwise the one stored for that same user and host is used.
MailResult SmtpMailClient::test(const MailServerSettings& settings, const std::optional<QString>& password)
{
    if (!settings.is_configured())
        return MailResult::failure(QStringLiteral("chưa điền máy chủ và địa chỉ người gửi"));
    SmtpLogin login{settings, {}};
    if (!settings.user.isEmpty()) {
        if (password && !password->isEmpty()) {
            login.password = *password;
        } else {
            QString why;
            const std::optional<QString> stored = read_mail_password(settings, &why);
            if (!stored)
                return MailResult::failure(why.isEmpty() ? QStringLiteral("chưa có mật khẩu") : why);
            login.password = *stored;
        }
    }
    const SmtpOutcome check = smtp_check(login);
    return check.ok ? MailResult::success() : MailResult::failure(check.error);
}

std::unique_ptr<MailItem> SmtpMailClient::create_item() { return std::make_unique<SmtpMailItem>(*this); }

void SmtpMailClient::start_outbox_delivery()
{
    // recover() turns mails marked as being sent back into waiting ones, so it must not run again
    // while a round is sending. A running timer shows that start-up is done.
    if (timer_.isActive())
        return;
    folder().recover();
    timer_.start();
}

std::vector<OutboxEntry> SmtpMailClient::entries() const
{
    std::vector<StoredMail> mails = folder().list();
    std::sort(mails.begin(), mails.end(), [](const StoredMail& a, const StoredMail& b) {
        // Waiting mails come first, by due time, then the refused ones, by the time of refusal.
        if (a.refused != b.refused)
            return !a.refused;
        return a.refused ? a.refused_at < b.refused_at : a.due < b.due;
    });
    std::vector<OutboxEntry> out;
    for (const StoredMail& m : mails) {
        OutboxEntry e;
        e.id = m.id;
        e.refused = m.refused;
        // A mail without a due time shows when it was created, so the list has a time for it.
        e.due = m.due.isValid() ? m.due : m.created;
        e.refused_at = m.refused_at;
        e.error = m.error;
        e.to = m.to;
        e.cc = m.cc;
        e.subject = m.subject;
        for (const StoredMail::Attachment& a : m.attachments)
            e.attachment_names << a.name;
        out.push_back(std::move(e));
    }
    return out;
}

MailResult SmtpMailClient::remove(const QString& id)
{
    OutboxFolder f = folder();
    return f.remove(id);
}

DeliveryReport SmtpMailClient::deliver_due_now()
{
    QString error;
    const std::optional<SmtpLogin> login = current_login(&error);
    OutboxFolder f = folder();
    // May run beside a background round: both claim mail by mail, so each mail goes to one of
    // them.
    DeliveryReport report = deliver_due_mails(f, login, error, app_clock().now());
    for (const QString& line : report.lines)
        console_line(line);
    return report;
}

bool SmtpMailClient::deliver_due_in_background()
{
    // Reading the secret store runs the event loop (a locked keyring may ask the user for
    // a while), so the timer can come back here before the round has started.
    if (watcher_.isRunning() || starting_round_)
        return false;
    const QDateTime now = app_clock().now();
    OutboxFolder f = folder();
    const std::vector<StoredMail> mails = f.list();
    // Looked at before the login is read, so a tick with nothing due does not bother the secret
    // store.
    if (std::none_of(mails.begin(), mails.end(), [&](const StoredMail& m) { return is_due(m, now); }))
        return false;
    // The secret store answers on this thread; the worker gets a copy.
    QString error;
    // Covers the gap until setFuture(), during which watcher_ does not yet report a running round.
    starting_round_ = true;
    const std::optional<SmtpLogin> login = current_login(&error);
    starting_round_ = false;
    // Everything is captured by value, so the worker shares no members with the interface thread.
    // The lambda is mutable because deliver_due_mails takes the folder by non-const reference.
    watcher_.setFuture(QtConcurrent::run([f, login, error, now]() mutable {
        return deliver_due_mails(f, login, error, now);
    }));
    return true;
}

std::unique_ptr<MailClient> make_platform_mail_client() { return std::make_unique<SmtpMailClient>(); }
