#include "email/email_send.h"

#include "actions/host_window.h"
#include "actions/long_run.h"
#include "actions/prompts.h"
#include "core/clock.h"
#include "core/console.h"
#include "schedule/check_timer.h"

#include <QFileInfo>

#include <memory>
#include <set>

namespace email_send {

namespace {
const QString AUTO_LINE = QStringLiteral("[email tự động] ");

// The rows a ready template fires on now that it has not mailed today; empty when the
// template is skipped at this check. Nothing is recorded here: a row is remembered once
// its mail is handed over (or when it has no address to mail).
std::vector<CandidateTable::RowIndex> take_automation_rows(const EmailTemplate& t, const CandidateTable& table,
                                                           const FiredKeySet& fired, const QString& day)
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
    FiredKeySet unmarked = fired;
    return take_due_rows(table, unmarked, t.name, day, conditions, [&](int position) {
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

// `stopped`: the line of a run the user stopped, said first; empty otherwise.
void report_run(HostWindow& app, const MailWording& words, int count_success, int count_error, int delay_minutes,
                const RunNotes& notes, bool silent, const QString& stopped)
{
    if (silent) {
        if (!stopped.isEmpty())
            console_line(AUTO_LINE + stopped);
        // Each failure has had its own console line already.
        console_line(AUTO_LINE + words.handed_over_line(count_success, count_error, delay_minutes));
        if (!notes.without_files.isEmpty())
            console_line(AUTO_LINE + WITHOUT_FILES.arg(notes.without_files.size()) + QLatin1Char(' ') +
                         head_of(notes.without_files, QString(), QStringLiteral("; ")) + QLatin1Char('.'));
        return;
    }
    const QString bullet = QStringLiteral("• ");
    const QString handed = words.handed_over(count_success, count_error, delay_minutes);
    app.prompts().report(app.widget(), Prompts::Icon::Information, QStringLiteral("Hoàn tất"),
                         make_summary(stopped.isEmpty() ? handed : stopped + QLatin1Char('\n') + handed,
                                      {{NOT_SENT.arg(notes.failed.size()), notes.failed, bullet},
                                       {WITHOUT_FILES.arg(notes.without_files.size()), notes.without_files, bullet}}));
}

const QString EMAIL_KIND = QStringLiteral("email");

// One sending at a time: the mail layer has one session, which a second start would
// open anew under the running one.
bool refused_while_sending(HostWindow& app, bool silent)
{
    if (!app.feature_state().get<LongRuns>().running_of_kind(EMAIL_KIND))
        return false;
    if (silent)
        console_line(AUTO_LINE + QStringLiteral("Bỏ qua lần kiểm tra này: đang gửi email khác."));
    else
        app.prompts().information(app.widget(), QStringLiteral("Đang chạy"),
                                  QStringLiteral("Đang gửi email. Hãy chờ xong hoặc bấm \"Dừng\" rồi gửi lại."));
    return true;
}

// What one list of a run came to.
struct Tally {
    int sent = 0;
    int failed = 0;
    RunNotes notes;
};

// Hands one mail over and counts it; true when it went.
bool send_counted(MailClient& mail, const RecipientRecord& r, int delay_minutes, Tally& tally)
{
    QStringList missing;
    const MailResult sent = send_one(mail, r, delay_minutes, &missing);
    if (!sent) {
        ++tally.failed;
        console_line(QStringLiteral("Lỗi gửi email tới %1: %2").arg(r.to, sent.error));
        tally.notes.failed << summary_entry(r, sent.error);
        return false;
    }
    ++tally.sent;
    if (!r.missing_attachment.isEmpty())
        missing << r.missing_attachment;
    if (!missing.isEmpty())
        tally.notes.without_files << summary_entry(r, missing.join(QStringLiteral(", ")));
    return true;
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

LongRun* send_recipients(HostWindow& app, std::vector<MailList> lists, bool silent)
{
    if (refused_while_sending(app, silent))
        return nullptr;
    MailClient& mail = app.mail_client();
    if (MailResult opened = mail.open(); !opened) {
        report_mail_unavailable(app, mail.wording(), opened.error, silent);
        return nullptr;
    }
    struct Sending {
        std::vector<MailList> lists;
        std::vector<std::pair<std::size_t, std::size_t>> order; // (list, record) of each mail
        std::vector<Tally> tallies;
    };
    auto sending = std::make_shared<Sending>();
    sending->lists = std::move(lists);
    sending->tallies.resize(sending->lists.size());
    for (std::size_t l = 0; l < sending->lists.size(); ++l)
        for (std::size_t i = 0; i < sending->lists[l].recipients.size(); ++i)
            sending->order.emplace_back(l, i);
    const int total = int(sending->order.size());
    const RunOptions options{EMAIL_KIND,
                             silent ? QString::fromUtf8(EMAIL_AUTOMATION_LABEL) : QStringLiteral("Đang gửi email"),
                             QStringLiteral("Email"), silent};
    MailClient* client = &mail;
    return start_long_run_on_interface_thread(
        app, options, total,
        [client, sending, total](int index, RunControl& control) {
            const auto [l, i] = sending->order[std::size_t(index)];
            const MailList& list = sending->lists[l];
            const RecipientRecord& r = list.recipients[i];
            control.step(index + 1, total, r.name.isEmpty() ? r.to : r.name);
            if (send_counted(*client, r, list.delay_minutes, sending->tallies[l]) && list.handed_over)
                list.handed_over(r);
        },
        [&app, client, sending, options, silent](const RunEnd& end) {
            QString stopped;
            if (end.stopped)
                stopped = stopped_line(options, end);
            else if (!end.error.isEmpty())
                stopped = QStringLiteral("Dừng gửi vì lỗi: %1").arg(end.error);
            // The automation may send several templates' lists in one run: one report each,
            // the first saying that the run stopped.
            for (std::size_t l = 0; l < sending->lists.size(); ++l) {
                const Tally& t = sending->tallies[l];
                report_run(app, client->wording(), t.sent, t.failed, sending->lists[l].delay_minutes, t.notes, silent,
                           l == 0 ? stopped : QString());
            }
        });
}

LongRun* send_recipients(HostWindow& app, const std::vector<RecipientRecord>& recipients, int delay_minutes,
                         bool silent)
{
    return send_recipients(app, {MailList{recipients, delay_minutes, {}}}, silent);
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
    std::vector<MailList> lists;
    for (const EmailTemplate* t : ready) {
        if (t->schedule_time != moment.slot)
            continue;
        const std::vector<CandidateTable::RowIndex> rows = take_automation_rows(*t, table, fired, moment.day);
        if (rows.empty())
            continue;
        std::vector<RecipientRecord> recipients = get_recipients(app, *t, rows);
        // A row without an address has no mail to wait for: done for today.
        std::set<CandidateTable::RowIndex> mailed;
        for (const RecipientRecord& r : recipients)
            mailed.insert(r.row_index);
        for (const CandidateTable::RowIndex row : rows)
            if (!mailed.count(row))
                fired.add(row_fired_key(t->name, row, moment.day));
        if (recipients.empty())
            continue;
        lists.push_back({std::move(recipients), t->delay_minutes,
                         [&fired, name = t->name, day = moment.day](const RecipientRecord& r) {
                             fired.add(row_fired_key(name, r.row_index, day));
                         }});
    }
    if (!lists.empty())
        send_recipients(app, std::move(lists), true);
    fired.trim();
}

bool start_email_automation_checker(HostWindow& app)
{
    // Deferred mails of an earlier run leave from here on too, whether or not any
    // template has an automation.
    app.mail_client().start_outbox_delivery();
    return start_scheduled_check(app, app.feature_state().get<EmailAutomationState>().timer,
                                 {QString::fromUtf8(EMAIL_AUTOMATION_LABEL), check_and_fire_email_automation});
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
