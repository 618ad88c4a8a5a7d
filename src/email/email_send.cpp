#include "email/email_send.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "core/clock.h"
#include "core/console.h"

#include <QFileInfo>

namespace email_send {

namespace {
const QString AUTO_LINE = QStringLiteral("[email tự động] ");

// The rows a ready template fires on now, their keys recorded; empty when the template
// is skipped at this check.
std::vector<CandidateTable::RowIndex> take_automation_rows(const EmailTemplate& t, const CandidateTable& table,
                                                           FiredKeySet& fired, const QString& day)
{
    const QString needle = t.trigger_text.trimmed().toLower();
    if (needle.isEmpty())
        return {};
    const QString needle2 = t.trigger_text2.trimmed().toLower();
    const bool second = !t.trigger_col2.isEmpty() && !needle2.isEmpty();
    QStringList conditions{t.trigger_col};
    if (second)
        conditions << t.trigger_col2;
    const int column = table.column_position(t.trigger_col);
    const int column2 = second ? table.column_position(t.trigger_col2) : -1;
    return take_due_rows(table, fired, t.name, day, conditions, [&](int position) {
        if (!table.cell_at(position, column).toLower().contains(needle))
            return false;
        return !second || table.cell_at(position, column2).toLower().contains(needle2);
    });
}

// The mail layer cannot take mails now: in its own words.
void report_mail_unavailable(HostWindow& app, const MailWording& words, const QString& why, bool silent)
{
    if (silent) {
        console_line(AUTO_LINE + words.unavailable_line(why));
        return;
    }
    const MailNotice notice = words.unavailable(why);
    app.prompts().critical(app.widget(), notice.title, notice.text);
}

// How many entries the console line of an automatic run names before "… và N email khác".
constexpr int SUMMARY_HEAD = 10;

// A mail in the closing summary: who it was for (the row's name, else its address) and
// what went wrong with it.
QString summary_entry(const RecipientRecord& r, const QString& what)
{
    const QString who = r.name.isEmpty() ? r.to : QStringLiteral("%1 (%2)").arg(r.name, r.to);
    return who + QStringLiteral(": ") + what;
}

// The first entries, each after `bullet`, then how many more; `separator` between them.
QString head_of(const QStringList& entries, const QString& bullet, const QString& separator)
{
    QStringList shown;
    for (const QString& e : entries.mid(0, SUMMARY_HEAD))
        shown << bullet + e;
    if (entries.size() > SUMMARY_HEAD)
        shown << QStringLiteral("… và %1 email khác").arg(entries.size() - SUMMARY_HEAD);
    return shown.join(separator);
}

const QString NOT_SENT = QStringLiteral("Không gửi được %1 email:");
const QString WITHOUT_FILES =
    QStringLiteral("Không tìm thấy file đính kèm cho %1 email - các email này đi không kèm file đó:");

// What a run did beyond its counts: the mails that failed and those that went without
// some of their files, so none of it goes unnoticed.
struct RunNotes {
    QStringList failed;
    QStringList without_files;
};

void report_run(HostWindow& app, const MailWording& words, int count_success, int count_error, int delay_minutes,
                const RunNotes& notes, bool silent)
{
    if (silent) {
        // Each failure has had its own console line already.
        console_line(AUTO_LINE + words.handed_over_line(count_success, count_error, delay_minutes));
        if (!notes.without_files.isEmpty())
            console_line(AUTO_LINE + WITHOUT_FILES.arg(notes.without_files.size()) + QLatin1Char(' ') +
                         head_of(notes.without_files, QString(), QStringLiteral("; ")) + QLatin1Char('.'));
        return;
    }
    const QString bullet = QStringLiteral("• ");
    app.prompts().report(app.widget(), Prompts::Icon::Information, QStringLiteral("Hoàn tất"),
                         make_summary(words.handed_over(count_success, count_error, delay_minutes),
                                      {{NOT_SENT.arg(notes.failed.size()), notes.failed, bullet},
                                       {WITHOUT_FILES.arg(notes.without_files.size()), notes.without_files, bullet}}));
}
} // namespace

MailResult send_one(MailClient& mail, const RecipientRecord& recipient, int delay_minutes, QStringList* left_out)
{
    std::unique_ptr<MailItem> item = mail.create_item();
    if (!item)
        return MailResult::failure(QStringLiteral("không tạo được email mới"));
    item->set_to(recipient.to);
    if (!recipient.cc.isEmpty())
        item->set_cc(recipient.cc);
    item->set_subject(recipient.subject);
    item->set_body(recipient.body);
    for (const QString& path : recipient.attachments) {
        if (path.isEmpty())
            continue;
        if (!QFileInfo::exists(path)) {
            if (left_out)
                *left_out << QFileInfo(path).fileName();
            continue;
        }
        if (MailResult added = item->add_attachment(path); !added)
            return added;
    }
    if (delay_minutes > 0) {
        item->set_deferred_delivery_time(app_clock().now().addSecs(qint64(delay_minutes) * 60));
        if (MailResult saved = item->save(); !saved)
            return saved;
    }
    return item->send();
}

std::pair<int, int> send_recipients(HostWindow& app, const std::vector<RecipientRecord>& recipients,
                                    int delay_minutes, bool silent)
{
    MailClient& mail = app.mail_client();
    if (MailResult opened = mail.open(); !opened) {
        report_mail_unavailable(app, mail.wording(), opened.error, silent);
        return {0, 0};
    }
    int count_success = 0;
    int count_error = 0;
    RunNotes notes;
    for (const RecipientRecord& r : recipients) {
        QStringList missing;
        const MailResult sent = send_one(mail, r, delay_minutes, &missing);
        if (!sent) {
            ++count_error;
            console_line(QStringLiteral("Lỗi gửi email tới %1: %2").arg(r.to, sent.error));
            notes.failed << summary_entry(r, sent.error);
            continue;
        }
        ++count_success;
        if (!r.missing_attachment.isEmpty())
            missing << r.missing_attachment;
        if (!missing.isEmpty())
            notes.without_files << summary_entry(r, missing.join(QStringLiteral(", ")));
    }
    report_run(app, mail.wording(), count_success, count_error, delay_minutes, notes, silent);
    return {count_success, count_error};
}

void run_email_for_button(HostWindow& gui, const QString& button_name)
{
    const std::optional<EmailTemplate> tab = find_tab_by_action_button(button_name);
    if (!tab) {
        gui.prompts().warning(gui.widget(), QStringLiteral("Chưa gán mẫu Email"),
                              QStringLiteral("Chưa có mẫu Email nào gán cho nút '%1'.\nVào ⚙️ CẤU HÌNH → 📧 Cấu hình "
                                             "Email để gán mẫu cho nút này.")
                                  .arg(button_name));
        return;
    }
    const std::vector<RecipientRecord> recipients = get_recipients(gui, *tab);
    if (recipients.empty()) {
        gui.prompts().information(gui.widget(), QStringLiteral("Không có người nhận"),
                                  QStringLiteral("Không tìm thấy dòng nào có email hợp lệ (cột To trống) để gửi."));
        return;
    }
    send_recipients(gui, recipients, tab->delay_minutes, false);
}

void check_and_fire_email_automation(HostWindow& app)
{
    const EmailConfig cfg = load_email_config();
    std::vector<const EmailTemplate*> ready;
    for (const EmailTemplate& t : cfg.tabs)
        if (!t.trigger_col.isEmpty() && !t.trigger_text.isEmpty() && !t.schedule_time.isEmpty())
            ready.push_back(&t);
    const CandidateTable& table = app.df_main();
    if (ready.empty() || !is_table_loaded(table))
        return;
    const CheckMoment moment = read_check_moment();
    FiredKeySet& fired = app.feature_state().get<EmailAutomationState>().fired;
    for (const EmailTemplate* t : ready) {
        if (t->schedule_time != moment.slot)
            continue;
        const std::vector<CandidateTable::RowIndex> rows = take_automation_rows(*t, table, fired, moment.day);
        if (rows.empty())
            continue;
        const std::vector<RecipientRecord> recipients = get_recipients(app, *t, rows);
        if (!recipients.empty())
            send_recipients(app, recipients, t->delay_minutes, true);
    }
    fired.trim();
}

} // namespace email_send

namespace Email1 { void run_email(HostWindow& gui) { email_send::run_email_for_button(gui, QStringLiteral("Email1")); } }
namespace Email2 { void run_email(HostWindow& gui) { email_send::run_email_for_button(gui, QStringLiteral("Email2")); } }
namespace Email3 { void run_email(HostWindow& gui) { email_send::run_email_for_button(gui, QStringLiteral("Email3")); } }
namespace Email4 { void run_email(HostWindow& gui) { email_send::run_email_for_button(gui, QStringLiteral("Email4")); } }
namespace Email5 { void run_email(HostWindow& gui) { email_send::run_email_for_button(gui, QStringLiteral("Email5")); } }
namespace Email6 { void run_email(HostWindow& gui) { email_send::run_email_for_button(gui, QStringLiteral("Email6")); } }
namespace Email7 { void run_email(HostWindow& gui) { email_send::run_email_for_button(gui, QStringLiteral("Email7")); } }
namespace Email8 { void run_email(HostWindow& gui) { email_send::run_email_for_button(gui, QStringLiteral("Email8")); } }
namespace Email9 { void run_email(HostWindow& gui) { email_send::run_email_for_button(gui, QStringLiteral("Email9")); } }
namespace Email10 { void run_email(HostWindow& gui) { email_send::run_email_for_button(gui, QStringLiteral("Email10")); } }
