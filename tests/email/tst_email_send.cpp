/*
 * Takes mails through the whole sending path: table rows and a saved template, or ready records,
 * go in by a button, by the clock's check or by a direct call, and the tests examine what arrived,
 * what the user was told and which rows are remembered as done. Some tests call serve() and use
 * the real SMTP layer against a local server; others set host->mail to a client that records its
 * calls. Table, templates and mail client must be ready before a sending starts. The mails go out
 * from the event loop, so results are read after sending_done().
 */
#include "actions/long_run.h"
#include "email/email_send.h"
#include "platform/mail_settings.h"
#include "platform/smtp_mail_client.h"
#include "support/capturing_console.h"
#include "support/fake_host.h"
#include "support/manual_clock.h"
#include "support/recording_mail_client.h"
#include "support/smtp_sink.h"
#include "support/temp_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// Local times on one fixed day, so that due times and the day inside the automation's keys can be
// written out as text.
QDateTime at(int h, int mi, int s = 0) { return QDateTime(QDate(2026, 3, 9), QTime(h, mi, s)); }

// The first argument is the number of mails put in the outbox, the second the number of errors.
// The five minutes are part of the text, so it fits just the tests with a delay of 5.
const QString SMTP_DEFERRED_SUMMARY =
    QStringLiteral("Đã đưa %1 email vào 📮 Outbox — chương trình sẽ tự gửi sau 5 phút nếu không xóa trong 📮 Outbox "
                   "(⚙️ CẤU HÌNH → 📧 Cấu hình Email). Email đến giờ lúc chương trình đang tắt sẽ được gửi khi mở lại. "
                   "Lỗi: %2.");
const QString WITHOUT_FILES =
    QStringLiteral("Không tìm thấy file đính kèm cho %1 email - các email này đi không kèm file đó:");

// The table and the templates share these constants, because a template finds its column by name.
const QString EMAIL = QStringLiteral("Email");
const QString NAME = QStringLiteral("Họ và tên");
const QString STATUS = QStringLiteral("Trạng thái");
const QString NOTE = QStringLiteral("Ghi chú");

// A database of candidates: address, name, status, note.
void fill(FakeHost& host, const std::vector<QStringList>& rows)
{
    host.main_table.set_columns({EMAIL, NAME, STATUS, NOTE});
    for (const QStringList& r : rows)
        host.main_table.append_row(r);
}

EmailTemplate mail_template(const QString& button, int delay)
{
    // A delay of 0 sends at once; 5 leaves the mail in the outbox for five minutes. The line break
    // in the body matters, as one test checks how it arrives.
    EmailTemplate t = default_email_template(1);
    t.to_col = EMAIL;
    t.name_col = NAME;
    t.action_button = button;
    t.subject = QStringLiteral("Thư mời - {{Họ và tên}}");
    t.body = QStringLiteral("Dear {{Họ và tên}},\nMời bạn phỏng vấn.");
    t.delay_minutes = delay;
    return t;
}

void save_templates(const std::vector<EmailTemplate>& tabs)
{
    EmailConfig cfg;
    cfg.tabs = tabs;
    // Names go by position and replace whatever the caller set. The automation builds its keys for
    // done rows from the template's name, so two templates must not share one, and a test can
    // count on "Mẫu Email 1" for the first.
    for (std::size_t i = 0; i < cfg.tabs.size(); ++i)
        cfg.tabs[i].name = QStringLiteral("Mẫu Email %1").arg(i + 1);
    QVERIFY(save_email_config(cfg));
}

EmailTemplate automation(const QString& time, const QString& text, const QString& col2 = {}, const QString& text2 = {})
{
    // No button is set, so this template is used through the clock's check. Without the last two
    // arguments there is a single condition, the one on the status column.
    EmailTemplate t = mail_template({}, 5);
    t.trigger_col = STATUS;
    t.trigger_text = text;
    t.trigger_col2 = col2;
    t.trigger_text2 = text2;
    t.schedule_time = time;
    return t;
}

void write_file(const QString& path, const QByteArray& bytes = QByteArray())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // On failure QVERIFY leaves this helper, not the calling test. The bytes are flushed and the
    // file closed when f goes out of scope.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The names and contents (sha256) of a received mail's attachments.
QStringList attachments_of(const SmtpSink::Message& m)
{
    QStringList out;
    // An entry is the file name, a blank and the hash in hex, the same form the tests build with
    // sha256(). The hash shows that the right bytes went, not just the right name.
    for (const QJsonValue a : parse_mail_with_python(m.data).value(QStringLiteral("attachments")).toArray())
        out << a[QStringLiteral("name")].toString() + QLatin1Char(' ') + a[QStringLiteral("sha256")].toString();
    return out;
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QStringList sent_to(const RecordingMailClient& mail)
{
    QStringList out;
    // The first call kept for a mail is "to:" followed by the address, and mid(3) cuts that
    // prefix. The list holds mails that were begun, so one that failed at a later call is in it
    // too.
    for (const QStringList& calls : mail.mails())
        out << calls.first().mid(3);
    return out;
}
} // namespace

class TestEmailSend : public QObject {
    Q_OBJECT

    std::unique_ptr<TempEnv> env;
    std::unique_ptr<CapturingConsole> console;
    std::unique_ptr<FakeHost> host;
    // Stays null until a test calls serve(), so a test that reads messages has to call that first.
    std::unique_ptr<SmtpSink> sink;

    // The real mail layer of the host, pointed at a sink.
    void serve(const QStringList& refused = {})
    {
        // The client's settings repeat what the sink was started with: its port, its user and
        // password, and the certificate file it writes into the test's folder. Refused recipients
        // are turned down by the server, so the error takes the same way as a real one. Needs env
        // and host, which init() has made by then.
        SmtpSink::Options options;
        options.refused_recipients = refused;
        sink = std::make_unique<SmtpSink>(options);
        MailServerSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = sink->port();
        s.user = options.user;
        s.sender = QStringLiteral("tuyendung@congty.test");
        s.ca_file = SmtpSink::write_ca_file(env->path(QStringLiteral("ca")));
        QVERIFY(host->mail_client().server_setup()->save(s, options.password));
    }

    // Handles events until no sending is going on (the mails go one per turn of the loop).
    bool sending_done()
    {
        // qWaitFor turns the event loop until the condition holds, and gives false after its
        // default of five seconds. With no run under way the condition holds at once, so tests
        // also call this after a check that should have started nothing.
        return QTest::qWaitFor(
            [&] { return !host->feature_state().get<LongRuns>().running_of_kind(QStringLiteral("email")); });
    }

private slots:
    // QtTest calls this before each test and again for each data row, so prompts, keys of done
    // rows and running sendings do not carry over from one case to the next.
    void init()
    {
        env = std::make_unique<TempEnv>();
        console = std::make_unique<CapturingConsole>();
        host = std::make_unique<FakeHost>();
    }
    void cleanup()
    {
        // The host goes first, as its mail client is set up against the sink. The temporary folder
        // goes last, as the sink's certificate file lies in it.
        host.reset();
        sink.reset();
        console.reset();
        env.reset();
    }

    void a_button_mails_every_row_with_an_address_at_once()
    {
        serve();
        fill(*host, {{QStringLiteral("an@ungvien.test"), QStringLiteral("Nguyễn An"), {}, {}},
                     {QString(), QStringLiteral("Không địa chỉ"), {}, {}},
                     {QStringLiteral("binh@ungvien.test"), QStringLiteral("Trần Bình"), {}, {}}});
        // Two templates with different delays show that Email2 takes its own: with the delay of 5
        // from the other one, the mails would wait in the outbox and the box would say so. The
        // middle row has no address; it is passed over and not counted as an error.
        save_templates({mail_template(QStringLiteral("Email1"), 5), mail_template(QStringLiteral("Email2"), 0)});
        Email2::run_email(*host);
        QVERIFY(sending_done());
        QCOMPARE(host->scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Hoàn tất"));
        QCOMPARE(host->scripted_prompts.last().text, QStringLiteral("Đã gửi 2 email. Lỗi: 0."));
        const QList<SmtpSink::Message> messages = sink->messages();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].recipients, QStringList{QStringLiteral("an@ungvien.test")});
        const QJsonObject first = parse_mail_with_python(messages[0].data);
        QCOMPARE(first.value(QStringLiteral("subject")).toString(), QStringLiteral("Thư mời - Nguyễn An"));
        // Lines in a mail end in CRLF, so the template's single line feed arrives as two
        // characters.
        QCOMPARE(first.value(QStringLiteral("body")).toString(), QStringLiteral("Dear Nguyễn An,\r\nMời bạn phỏng vấn."));
        QCOMPARE(messages[1].recipients, QStringList{QStringLiteral("binh@ungvien.test")});
    }

    void a_button_with_a_delay_leaves_the_mails_in_the_outbox()
    {
        serve();
        // The clock has to be fixed before the button is pressed, because the due time is worked
        // out from it: 14:00:10 plus 5 minutes is 14:05:10.
        ManualClock clock(at(14, 0, 10));
        fill(*host, {{QStringLiteral("an@ungvien.test"), QStringLiteral("Nguyễn An"), {}, {}},
                     {QStringLiteral("binh@ungvien.test"), QStringLiteral("Trần Bình"), {}, {}}});
        // With a row ticked, the rows without a tick are left out, so one of the two mails is
        // expected in the outbox.
        host->checked_rows = {1};
        save_templates({mail_template(QStringLiteral("Email1"), 5)});
        Email1::run_email(*host);
        QVERIFY(sending_done());
        QCOMPARE(host->scripted_prompts.last().text, SMTP_DEFERRED_SUMMARY.arg(1).arg(0));
        QCOMPARE(sink->messages().size(), 0);
        const std::vector<OutboxEntry> waiting = host->mail_client().outbox()->entries();
        QCOMPARE(waiting.size(), std::size_t(1));
        QCOMPARE(waiting[0].to, QStringLiteral("binh@ungvien.test"));
        QCOMPARE(waiting[0].due, at(14, 5, 10));
        // The cast holds because host->mail was left unset, and the host then uses its own SMTP
        // client.
        auto& smtp = static_cast<SmtpMailClient&>(host->mail_client());
        // The clock stands exactly on the due second, which shows that a mail is due at that
        // moment and not just after it. Delivery is called directly and not left to a timer, so
        // the test decides when it happens.
        clock.set(at(14, 5, 10));
        QCOMPARE(smtp.deliver_due_now().sent, 1);
        QCOMPARE(sink->messages().size(), 1);
    }

    void a_refused_recipient_fails_while_the_others_go()
    {
        // The refused address stands in the middle, so the mail after it shows that the run goes
        // on. The reason behind the colon is not fixed by this test, so the box is compared by its
        // beginning, and QVERIFY2 prints the whole text if that differs.
        serve({QStringLiteral("sai@ungvien.test")});
        fill(*host, {{QStringLiteral("an@ungvien.test"), QStringLiteral("An"), {}, {}},
                     {QStringLiteral("sai@ungvien.test"), QStringLiteral("Sai"), {}, {}},
                     {QStringLiteral("binh@ungvien.test"), QStringLiteral("Bình"), {}, {}}});
        save_templates({mail_template(QStringLiteral("Email1"), 0)});
        Email1::run_email(*host);
        QVERIFY(sending_done());
        // Who failed is in the box too: a windowed program's console is seen by nobody.
        QVERIFY2(host->scripted_prompts.last().text.startsWith(
                     QStringLiteral("Đã gửi 2 email. Lỗi: 1.\n\nKhông gửi được 1 email:\n• Sai (sai@ungvien.test): ")),
                 qPrintable(host->scripted_prompts.last().text));
        QCOMPARE(sink->messages().size(), 2);
        QVERIFY(console->contains(QStringLiteral("Lỗi gửi email tới sai@ungvien.test: ")));
    }

    void a_server_that_cannot_be_used_sends_nothing()
    {
        // serve() is not called, so no mail server is configured. The button gives up before a run
        // starts, which is why nothing is waited for, and neither a mail nor an outbox entry is
        // left behind.
        fill(*host, {{QStringLiteral("an@ungvien.test"), QStringLiteral("An"), {}, {}}});
        save_templates({mail_template(QStringLiteral("Email1"), 0)});
        Email1::run_email(*host);
        QCOMPARE(host->scripted_prompts.records().size(), 1);
        QCOMPARE(host->scripted_prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Lỗi máy chủ gửi thư"));
        QVERIFY(host->scripted_prompts.last().text.startsWith(
            QStringLiteral("Máy chủ gửi thư chưa được cấu hình hoặc không kết nối được!\nchưa cấu hình máy chủ gửi thư")));
        QVERIFY(host->mail_client().outbox()->entries().empty());
    }

    void a_button_without_template_or_recipients_says_so_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("to_cell");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no template") << "Email4" << "a@x.vn" << "warning" << "Chưa gán mẫu Email"
                                     << "Chưa có mẫu Email nào gán cho nút 'Email4'.\nVào ⚙️ CẤU HÌNH → 📧 Cấu hình Email để "
                                        "gán mẫu cho nút này.";
        // Blanks are not an address: the cell holds two spaces, and the row does not become a
        // recipient.
        QTest::newRow("no address") << "Email1" << "  " << "information" << "Không có người nhận"
                                    << "Không tìm thấy dòng nào có email hợp lệ (cột To trống) để gửi.";
    }
    void a_button_without_template_or_recipients_says_so()
    {
        QFETCH(QString, button);
        QFETCH(QString, to_cell);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        RecordingMailClient mail;
        host->mail = &mail;
        fill(*host, {{to_cell, QStringLiteral("An"), {}, {}}});
        save_templates({mail_template(QStringLiteral("Email1"), 5)});
        email_send::run_email_for_button(*host, button);
        QCOMPARE(host->scripted_prompts.records().size(), 1);
        QCOMPARE(host->scripted_prompts.last().kind, kind);
        QCOMPARE(host->scripted_prompts.last().title, title);
        QCOMPARE(host->scripted_prompts.last().text, text);
        // Which template and which rows are both settled before the mail client is opened, so a
        // button with nothing to send does not touch the mail server.
        QCOMPARE(mail.opens, 0);
        QVERIFY(mail.calls.isEmpty());
    }

    void one_mail_makes_its_calls_in_order_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QStringList>("tail");
        // The time is the clock's 14:00:10 plus five minutes. A deferred mail gets its time, is
        // saved and then goes through the same send call; a mail for now skips the first two
        // steps.
        QTest::newRow("deferred") << 5 << QStringList{"deferred:2026-03-09 14:05:10", "save", "send"};
        QTest::newRow("at once") << 0 << QStringList{"send"};
    }
    void one_mail_makes_its_calls_in_order()
    {
        QFETCH(int, delay);
        QFETCH(QStringList, tail);
        ManualClock clock(at(14, 0, 10));
        const QString kept = env->path(QStringLiteral("JD.pdf"));
        QFile f(kept);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        RecordingMailClient mail;
        RecipientRecord r;
        r.to = QStringLiteral("a@x.vn; b@x.vn");
        r.subject = QStringLiteral("S");
        r.body = QStringLiteral("B");
        // One file that exists, one that does not and an empty path. Just the first leads to an
        // attach call, and the other two do not stop the mail.
        r.attachments = {kept, env->path(QStringLiteral("deleted.pdf")), QString()};
        QVERIFY(email_send::send_one(mail, r, delay));
        QCOMPARE(mail.calls, QStringList({"create", "to:a@x.vn; b@x.vn", "subject:S", "body:B", "attach:" + kept}) + tail);
        mail.calls.clear();
        r.cc = QStringLiteral("c@x.vn");
        QVERIFY(email_send::send_one(mail, r, delay));
        // mid(1, 2) passes over "create" and takes the two calls after it. In the first round cc
        // was empty and no cc call was made at all.
        QCOMPARE(mail.calls.mid(1, 2), (QStringList{"to:a@x.vn; b@x.vn", "cc:c@x.vn"}));
    }

    void a_failing_mail_is_counted_and_the_others_go_on()
    {
        RecordingMailClient mail;
        // The failure is tied to attaching one file, so that mail breaks before its send call. The
        // files made in the loop must really exist: a path without a file is passed over without
        // an attach call, and then nothing would fail.
        mail.fail_calls = {QStringLiteral("attach:") + env->path(QStringLiteral("x7.pdf"))};
        host->mail = &mail;
        std::vector<RecipientRecord> records;
        for (int i = 0; i < 10; ++i) {
            RecipientRecord r;
            r.to = QStringLiteral("u%1@x.vn").arg(i);
            const QString file = env->path(QStringLiteral("x%1.pdf").arg(i));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            r.attachments = {file};
            records.push_back(r);
        }
        QVERIFY(email_send::send_recipients(*host, records, 0, false));
        QVERIFY(sending_done());
        // These records have no name, so the address alone stands for the failed mail in the list.
        QCOMPARE(host->scripted_prompts.last().text,
                 QStringLiteral("Đã gửi 9 email. Lỗi: 1.\n\nKhông gửi được 1 email:\n• u7@x.vn: lỗi giả lập ở attach:") +
                     env->path(QStringLiteral("x7.pdf")));
        QVERIFY(console->contains(QStringLiteral("Lỗi gửi email tới u7@x.vn: lỗi giả lập ở attach:")));
        QCOMPARE(mail.mails().size(), 10);
        // Ten mails were begun and nine sent. The one at index 7 is recorded up to its failure and
        // has no send call.
        QVERIFY(!mail.mails()[7].contains(QStringLiteral("send")));

        // Silent: console lines only.
        mail.open_error = QStringLiteral("không kết nối được");
        // The client cannot be opened, so no run starts and the call returns false.
        QVERIFY(!email_send::send_recipients(*host, records, 5, true));
        QVERIFY(console->contains(QStringLiteral(
            "[email tự động] Bỏ qua gửi: máy chủ gửi thư chưa được cấu hình hoặc không kết nối được (không kết nối được).")));
        mail.open_error.clear();
        // Only a deferred mail is saved, so with a delay of 5 all ten fail at this step: 0 handed
        // over, 10 errors. The call still returns true, which tells that the sending began, not
        // that a mail went.
        mail.fail_calls = {QStringLiteral("save")};
        QVERIFY(email_send::send_recipients(*host, records, 5, true));
        QVERIFY(sending_done());
        QVERIFY(console->contains(QStringLiteral("[email tự động] Đã đưa 0 email vào 📮 Outbox, tự gửi sau 5 phút (lỗi: 10).")));
        // The single box is from the first sending, the one that was not silent. The two silent
        // ones added none.
        QCOMPARE(host->scripted_prompts.records().size(), 1);
    }

    // Outlook (a mail application) that cannot be reached: its own words, nothing sent.
    void an_unreachable_mail_application_sends_nothing_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("button") << false;
        QTest::newRow("automation") << true;
    }

    void an_unreachable_mail_application_sends_nothing()
    {
        QFETCH(bool, silent);
        RecordingMailClient mail;
        // This flag changes the words the user gets. The client's own error text, set on the next
        // line, does not appear in what is expected; a fixed message about the Outlook application
        // takes its place.
        mail.as_outlook = true;
        mail.open_error = QStringLiteral("Invalid class string (0x800401F3)");
        host->mail = &mail;
        RecipientRecord r;
        r.to = QStringLiteral("an@x.vn");
        QVERIFY(!email_send::send_recipients(*host, {r}, 5, silent));
        QVERIFY(mail.calls.isEmpty());
        if (silent) {
            QVERIFY(host->scripted_prompts.records().empty());
            QVERIFY(console->contains(QStringLiteral("[email tự động] Bỏ qua gửi: chưa mở ứng dụng Outlook.")));
            return;
        }
        QCOMPARE(host->scripted_prompts.records().size(), 1);
        QCOMPARE(host->scripted_prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Lỗi Outlook"));
        QCOMPARE(host->scripted_prompts.last().text, QStringLiteral("Hãy mở ứng dụng Outlook trước!"));
    }

    void the_automation_mails_matching_rows_once_a_day()
    {
        RecordingMailClient mail;
        host->mail = &mail;
        ManualClock clock(at(8, 30, 5));
        fill(*host, {{QStringLiteral("a@x.vn"), QStringLiteral("A"), QStringLiteral("ĐỒNG Ý"), {}},
                     {QStringLiteral("b@x.vn"), QStringLiteral("B"), QStringLiteral("Từ chối"), {}},
                     {QString(), QStringLiteral("C"), QStringLiteral("đồng ý"), {}},
                     {QStringLiteral("d@x.vn"), QStringLiteral("D"), QStringLiteral("Không đồng ý"), {}}});
        // The trigger text is trimmed and looked for anywhere in the cell, without regard to
        // letter case. It therefore matches the first row in capitals, and also the last one,
        // whose cell has another word in front; the second row holds different words.
        save_templates({automation(QStringLiteral("08:30"), QStringLiteral("  Đồng Ý "))});

        // Five seconds before the trigger minute the check does nothing. Hour and minute are what
        // counts, so 08:30:05 fires for a template set to 08:30.
        clock.set(at(8, 29, 55));
        email_send::check_and_fire_email_automation(*host);
        QVERIFY(sending_done());
        QVERIFY(mail.calls.isEmpty());

        clock.set(at(8, 30, 5));
        email_send::check_and_fire_email_automation(*host);
        QVERIFY(sending_done());
        QCOMPARE(sent_to(mail), (QStringList{"a@x.vn", "d@x.vn"}));
        // Calls 0 to 2 are address, subject and body, so the time stands at index 3: 08:30:05 plus
        // 5 minutes.
        QCOMPARE(mail.mails()[0].at(3), QStringLiteral("deferred:2026-03-09 08:35:05"));
        QVERIFY(console->contains(QStringLiteral("[email tự động] Đã đưa 2 email vào 📮 Outbox, tự gửi sau 5 phút (lỗi: 0).")));
        // A key is the template's name, the row index counted from 0 and the day. Index 2 is the
        // row with a matching status and an empty address.
        const auto& fired = host->feature_state().get<email_send::EmailAutomationState>().fired;
        // The row without an address still counts as done for today.
        QVERIFY(fired.contains(QStringLiteral("Mẫu Email 1|2|2026-03-09")));

        // A row that starts to match later in the minute goes at the next check, alone.
        host->main_table.set_cell(1, STATUS, QStringLiteral("đã đồng ý"));
        // Still inside 08:30, so the template fires again. The keys of the first check are what
        // keeps the first and the last row from a second mail.
        clock.set(at(8, 30, 25));
        email_send::check_and_fire_email_automation(*host);
        QVERIFY(sending_done());
        QCOMPARE(sent_to(mail), (QStringList{"a@x.vn", "d@x.vn", "b@x.vn"}));
        clock.set(at(8, 30, 45));
        email_send::check_and_fire_email_automation(*host);
        QVERIFY(sending_done());
        QCOMPARE(mail.mails().size(), 3);

        // The next day the same rows go again.
        clock.set(at(8, 30, 5).addDays(1));
        // The day is part of the key, so yesterday's keys no longer hold anyone back. Three rows
        // now match and have an address, which makes three more mails, six in all.
        email_send::check_and_fire_email_automation(*host);
        QVERIFY(sending_done());
        QCOMPARE(mail.mails().size(), 6);
        QCOMPARE(host->scripted_prompts.records().size(), 0);
    }

    void the_second_condition_data()
    {
        QTest::addColumn<QString>("column2");
        QTest::addColumn<QString>("text2");
        QTest::addColumn<bool>("drop_column2");
        QTest::addColumn<QStringList>("sent");
        // Both rows meet the first condition. The note of the first holds the text in capitals
        // with more words behind it, the note of the second does not, so one mail goes.
        QTest::newRow("both must match") << NOTE << "cần trình" << false << QStringList{"a@x.vn"};
        // Blanks count as no second condition, so both rows get their mail.
        QTest::newRow("blank text: only the first") << NOTE << "  " << false << QStringList{"a@x.vn", "b@x.vn"};
        // A condition whose column is gone is not simply dropped. Going by the first condition
        // alone would mail rows that the template was set up to leave out.
        QTest::newRow("column deleted: template skipped") << NOTE << "cần trình" << true << QStringList{};
    }
    void the_second_condition()
    {
        QFETCH(QString, column2);
        QFETCH(QString, text2);
        QFETCH(bool, drop_column2);
        QFETCH(QStringList, sent);
        RecordingMailClient mail;
        host->mail = &mail;
        ManualClock clock(at(17, 0));
        fill(*host, {{QStringLiteral("a@x.vn"), QStringLiteral("A"), QStringLiteral("Đồng ý"), QStringLiteral("CẦN TRÌNH kết quả")},
                     {QStringLiteral("b@x.vn"), QStringLiteral("B"), QStringLiteral("Đồng ý"), QStringLiteral("xong")}});
        // The column goes after the table is filled and before the check, while the saved template
        // still names it.
        if (drop_column2)
            QVERIFY(host->main_table.delete_column(NOTE));
        save_templates({automation(QStringLiteral("17:00"), QStringLiteral("đồng ý"), column2, text2)});
        email_send::check_and_fire_email_automation(*host);
        QVERIFY(sending_done());
        QCOMPARE(sent_to(mail), sent);
        // A skipped template records nothing, so it can still fire once the column is back.
        if (drop_column2)
            QCOMPARE(host->feature_state().get<email_send::EmailAutomationState>().fired.size(), 0);
    }

    void templates_that_are_not_ready_do_nothing()
    {
        RecordingMailClient mail;
        host->mail = &mail;
        ManualClock clock(at(8, 0));
        fill(*host, {{QStringLiteral("a@x.vn"), QStringLiteral("A"), QStringLiteral("Đồng ý"), {}}});
        // The three templates are held back for different reasons: no time set, a trigger column
        // the table does not have, and a time half an hour after the clock's 08:00.
        EmailTemplate no_time = automation(QString(), QStringLiteral("đồng ý"));
        EmailTemplate no_column = automation(QStringLiteral("08:00"), QStringLiteral("đồng ý"));
        no_column.trigger_col = QStringLiteral("Cột đã xóa");
        save_templates({no_time, no_column, automation(QStringLiteral("08:30"), QStringLiteral("đồng ý"))});
        email_send::check_and_fire_email_automation(*host);
        QVERIFY(sending_done());
        QVERIFY(mail.calls.isEmpty());
        // With nobody to mail, the client is not even opened.
        QCOMPARE(mail.opens, 0);
    }

    void the_automation_sends_through_the_real_mail_layer()
    {
        serve();
        ManualClock clock(at(8, 0, 1));
        fill(*host, {{QStringLiteral("a@ungvien.test"), QStringLiteral("Ánh"), QStringLiteral("Đồng ý"), {}}});
        EmailTemplate t = automation(QStringLiteral("08:00"), QStringLiteral("đồng ý"));
        // automation() sets a delay of 5 minutes; with that the mail would wait in the outbox and
        // the sink would stay empty.
        t.delay_minutes = 0;
        save_templates({t});
        email_send::check_and_fire_email_automation(*host);
        QVERIFY(sending_done());
        QCOMPARE(sink->messages().size(), 1);
        QCOMPARE(parse_mail_with_python(sink->messages()[0].data).value(QStringLiteral("subject")).toString(),
                 QStringLiteral("Thư mời - Ánh"));
    }

    // The file a row names is found whatever the letter case of its name or extension,
    // goes in the mail as the folder holds it, and a row whose file is not there is named.
    void row_files_are_found_in_any_letter_case_and_missing_ones_named_data()
    {
        QTest::addColumn<bool>("by_automation");
        QTest::newRow("button") << false;
        QTest::newRow("automation") << true;
    }
    void row_files_are_found_in_any_letter_case_and_missing_ones_named()
    {
        QFETCH(bool, by_automation);
        serve();
        ManualClock clock(at(9, 0, 1));
        const QString folder = env->path(QStringLiteral("Hồ sơ"));
        // Different contents let the hashes show that each row got its own file and not its
        // neighbour's.
        const QByteArray first("%PDF-1.4 UV100000");
        const QByteArray second("%PDF-1.4 uv100001");
        write_file(folder + QStringLiteral("/UV100000.pdf"), first);
        write_file(folder + QStringLiteral("/uv100001.PDF"), second);
        const QString agreed = QStringLiteral("Đồng ý");
        fill(*host, {{QStringLiteral("an@ungvien.test"), QStringLiteral("Nguyễn An"), agreed, QStringLiteral("UV100000")},
                     {QStringLiteral("binh@ungvien.test"), QStringLiteral("Trần Bình"), agreed, QStringLiteral("UV100001")},
                     {QStringLiteral("cuong@ungvien.test"), QStringLiteral("Lê Cường"), agreed, QStringLiteral("UV100002")}});
        EmailTemplate t = by_automation ? automation(QStringLiteral("09:00"), QStringLiteral("đồng ý"))
                                        : mail_template(QStringLiteral("Email1"), 0);
        // Both ways of starting send at once here, so the mails and their attachments can be read
        // from the sink.
        t.delay_minutes = 0;
        t.dyn_attach_col = NOTE;
        // With this extension the cells ask for UV100000.PDF, UV100001.PDF and UV100002.PDF. The
        // folder has the first two in other letter cases and the third not at all.
        t.dyn_attach_ext = QStringLiteral("PDF");
        t.dyn_attach_folder = folder;
        save_templates({t});
        if (by_automation)
            email_send::check_and_fire_email_automation(*host);
        else
            Email1::run_email(*host);
        QVERIFY(sending_done());

        const QList<SmtpSink::Message> messages = sink->messages();
        QCOMPARE(messages.size(), 3);
        QCOMPARE(attachments_of(messages[0]), QStringList{QStringLiteral("UV100000.pdf ") + sha256(first)});
        QCOMPARE(attachments_of(messages[1]), QStringList{QStringLiteral("uv100001.PDF ") + sha256(second)});
        // The mail without its file still goes and is counted as sent. The absent file is reported
        // beside the result, not as an error.
        QCOMPARE(attachments_of(messages[2]), QStringList());
        // The report gives the name that was looked for: the cell followed by the template's
        // extension.
        const QString missing = QStringLiteral("Lê Cường (cuong@ungvien.test): UV100002.PDF");
        if (by_automation) {
            QVERIFY(host->scripted_prompts.records().empty());
            // The last two console lines in their order: first the result of the run, then the
            // mails without a file, all on one line and closed with a full stop.
            QCOMPARE(console->lines().mid(console->lines().size() - 2),
                     (QStringList{QStringLiteral("[email tự động] Đã gửi 3 email (lỗi: 0)."),
                                  QStringLiteral("[email tự động] ") + WITHOUT_FILES.arg(1) + QLatin1Char(' ') + missing +
                                      QLatin1Char('.')}));
        } else {
            QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Hoàn tất"));
            QCOMPARE(host->scripted_prompts.last().text,
                     QStringLiteral("Đã gửi 3 email. Lỗi: 0.\n\n") + WITHOUT_FILES.arg(1) + QStringLiteral("\n• ") +
                         missing);
        }
    }

    // Many mails without their files: the first ten by name, then how many more; a fixed
    // file deleted since is named beside the row's own.
    void a_long_list_of_mails_without_files_is_cut_short_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("button") << false;
        QTest::newRow("automation") << true;
    }
    void a_long_list_of_mails_without_files_is_cut_short()
    {
        QFETCH(bool, silent);
        RecordingMailClient mail;
        host->mail = &mail;
        std::vector<RecipientRecord> records;
        QStringList entries;
        // Twelve entries are two more than the ten that are listed. JD.pdf is not created, so it
        // is found absent during the sending, while the row's own file is already marked in
        // missing_attachment, as the merge step would have done.
        for (int i = 0; i < 12; ++i) {
            RecipientRecord r;
            r.to = QStringLiteral("u%1@x.vn").arg(i);
            r.name = i % 2 ? QStringLiteral("Tên %1").arg(i) : QString();
            r.attachments = {env->path(QStringLiteral("JD.pdf"))};
            r.missing_attachment = QStringLiteral("UV%1.PDF").arg(i);
            records.push_back(r);
            // Records with an even number have no name and are listed by address alone, the odd
            // ones by name with the address in brackets. For i = 1 the files follow as ": JD.pdf,
            // UV1.PDF": the fixed file first, without its folder, then the row's.
            entries << (r.name.isEmpty() ? r.to : r.name + QStringLiteral(" (") + r.to + QLatin1Char(')')) +
                           QStringLiteral(": JD.pdf, UV%1.PDF").arg(i);
        }
        QVERIFY(email_send::send_recipients(*host, records, 0, silent));
        QVERIFY(sending_done());
        // Every mail still went, without the files.
        QCOMPARE(mail.mails().size(), 12);
        QVERIFY(!mail.calls.join(QLatin1Char('|')).contains(QStringLiteral("attach:")));
        if (silent) {
            // On the console the shortened list is a single line joined by semicolons, and the two
            // entries left over are given as a number.
            QCOMPARE(console->lines().last(),
                     QStringLiteral("[email tự động] ") + WITHOUT_FILES.arg(12) + QLatin1Char(' ') +
                         entries.mid(0, 10).join(QStringLiteral("; ")) + QStringLiteral("; … và 2 email khác."));
            return;
        }
        QStringList lines{QStringLiteral("Đã gửi 12 email. Lỗi: 0."), QString(), WITHOUT_FILES.arg(12)};
        for (const QString& e : entries.mid(0, 10))
            lines << QStringLiteral("• ") + e;
        lines << QStringLiteral("… và 2 mục khác (xem danh sách đầy đủ bên dưới)");
        QCOMPARE(host->scripted_prompts.last().text, lines.join(QLatin1Char('\n')));
        // The cut applies to the text of the box. Its detail carries all twelve entries under the
        // same heading, so no mail is lost from the report.
        QStringList all{WITHOUT_FILES.arg(12)};
        for (const QString& e : entries)
            all << QStringLiteral("• ") + e;
        QCOMPARE(host->scripted_prompts.last().detail, all.join(QLatin1Char('\n')));
    }

    // Each mail layer says where the mails went in its own words: Outlook's Outbox on
    // Windows, sent at once or waiting in the program's own outbox with SMTP.
    void the_summary_names_where_the_mails_went_data()
    {
        QTest::addColumn<bool>("outlook");
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("text");
        const QString outlook_deferred = QStringLiteral(
            "Đã đưa 1 email vào Outbox Outlook — Outlook sẽ tự gửi sau 5 phút nếu không chỉnh/xóa trong Outbox. Lỗi: 0.");
        QTest::newRow("Outlook, deferred") << true << 5 << false << outlook_deferred;
        QTest::newRow("Outlook, at once") << true << 0 << false << "Đã gửi 1 email. Lỗi: 0.";
        QTest::newRow("Outlook, automation") << true << 5 << true << "[email tự động] Đã đưa 1 email vào Outbox (lỗi: 0).";
        // Outlook's line for the automation is the same with and without a delay, while the SMTP
        // lines below tell the two cases apart.
        QTest::newRow("Outlook, automation at once") << true << 0 << true
                                                     << "[email tự động] Đã đưa 1 email vào Outbox (lỗi: 0).";
        QTest::newRow("SMTP, deferred") << false << 5 << false << SMTP_DEFERRED_SUMMARY.arg(1).arg(0);
        QTest::newRow("SMTP, at once") << false << 0 << false << "Đã gửi 1 email. Lỗi: 0.";
        QTest::newRow("SMTP, automation") << false << 5 << true
                                          << "[email tự động] Đã đưa 1 email vào 📮 Outbox, tự gửi sau 5 phút (lỗi: 0).";
        QTest::newRow("SMTP, automation at once") << false << 0 << true << "[email tự động] Đã gửi 1 email (lỗi: 0).";
    }
    void the_summary_names_where_the_mails_went()
    {
        QFETCH(bool, outlook);
        QFETCH(int, delay);
        QFETCH(bool, silent);
        QFETCH(QString, text);
        ManualClock clock(at(10, 0));
        RecordingMailClient recording;
        // The flag takes effect only when this client is given to the host. In the SMTP rows
        // host->mail stays unset and serve() sets up the real layer.
        recording.as_outlook = true;
        if (outlook)
            host->mail = &recording;
        else
            serve();
        RecipientRecord r;
        r.to = QStringLiteral("an@ungvien.test");
        r.subject = QStringLiteral("Thư mời");
        QVERIFY(email_send::send_recipients(*host, {r}, delay, silent));
        QVERIFY(sending_done());
        if (silent) {
            QVERIFY(host->scripted_prompts.records().empty());
            QCOMPARE(console->lines().last(), text);
        } else {
            QCOMPARE(host->scripted_prompts.records().size(), 1);
            QCOMPARE(host->scripted_prompts.last().text, text);
        }
        // The checks that follow look at the program's own outbox and at the sink, which belong to
        // the SMTP rows. There the mail is in exactly one of the two: in the outbox with a delay
        // of 5, in the sink with 0.
        if (outlook)
            return;
        // What the words say is where the mail is.
        QCOMPARE(int(host->mail_client().outbox()->entries().size()), delay > 0 ? 1 : 0);
        QCOMPARE(int(sink->messages().size()), delay > 0 ? 0 : 1);
        QVERIFY(!text.contains(QStringLiteral("Outlook")));
    }

    // A button's five mails go one per turn of the event loop; a stop after the third
    // sends exactly three, and the closing message says so.
    void a_stop_between_mails_keeps_those_sent_and_says_so_data()
    {
        QTest::addColumn<bool>("by_escape");
        QTest::newRow("Dừng") << false;
        QTest::newRow("Escape") << true;
    }
    void a_stop_between_mails_keeps_those_sent_and_says_so()
    {
        QFETCH(bool, by_escape);
        RecordingMailClient mail;
        host->mail = &mail;
        std::vector<QStringList> rows;
        for (int i = 1; i <= 5; ++i)
            rows.push_back({QStringLiteral("u%1@x.vn").arg(i), QStringLiteral("Nguyễn Văn %1").arg(i), {}, {}});
        fill(*host, rows);
        save_templates({mail_template(QStringLiteral("Email1"), 0)});
        Email1::run_email(*host);
        // run_email has returned, yet its run is still registered, because the mails wait for the
        // event loop. The progress box and the empty list of calls therefore have to be checked
        // here, before sending_done() turns the loop.
        LongRun* run = host->feature_state().get<LongRuns>().running_of_kind(QStringLiteral("email"));
        QVERIFY(run);
        RunProgressDialog* box = host->window.findChild<RunProgressDialog*>();
        QVERIFY(box && box->isVisible());
        QVERIFY(mail.calls.isEmpty()); // nothing before the window got back to its events

        QStringList steps;
        // Stays at -1 if the event is not handled at all. A count of 1 means that the loop ran
        // between the first mail and the second; if the mails went without a pause, the event
        // would see more of them.
        int mails_when_event_ran = -1;
        // The lambda works on this test's locals by reference, so the run has to end before the
        // test returns; sending_done() waits for that.
        connect(run, &LongRun::progressed, this, [&](int number, int, const QString&) {
            steps << box->step_text();
            if (number == 1) // handled after the first mail, before the second
                QTimer::singleShot(0, &host->window, [&] { mails_when_event_ran = int(mail.mails().size()); });
            // The stop comes while the third mail is being reported. That mail has already gone
            // and counts as sent, and the fourth is not begun. The mouse click goes to the push
            // button found in the progress box.
            if (number == 3) {
                if (by_escape)
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
            }
        });
        QVERIFY(sending_done());
        QCOMPARE(sent_to(mail), (QStringList{"u1@x.vn", "u2@x.vn", "u3@x.vn"}));
        QCOMPARE(mails_when_event_ran, 1);
        // The text for mail 1 is the second one noted, hence index 1 and not 0.
        QCOMPARE(steps.at(1), QStringLiteral("Email 1/5: Nguyễn Văn 1"));
        QCOMPARE(host->scripted_prompts.records().size(), 1);
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Hoàn tất"));
        // The two mails that were not tried are not errors: 3 sent, 0 errors, with the place of
        // the stop told first.
        QCOMPARE(host->scripted_prompts.last().text,
                 QStringLiteral("Đã dừng theo yêu cầu ở Email 3/5.\nĐã gửi 3 email. Lỗi: 0."));
    }

    void a_second_sending_is_refused_while_one_goes_on()
    {
        RecordingMailClient mail;
        host->mail = &mail;
        fill(*host, {{QStringLiteral("a@x.vn"), QStringLiteral("A"), QStringLiteral("Đồng ý"), {}}});
        save_templates({mail_template(QStringLiteral("Email1"), 0)});
        // Neither call turns the event loop, so the first run still has its mail to send when the
        // second press comes. The refusal must come before the client is opened again, which the
        // count of opens shows.
        Email1::run_email(*host);
        Email1::run_email(*host);
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Đang chạy"));
        QCOMPARE(mail.opens, 1); // the running session is left alone
        QVERIFY(sending_done());
        QCOMPARE(mail.mails().size(), 1);
    }

    // The clock's run shows nothing but console lines; rows whose mail was not handed
    // over, because the run stopped or another sending went on, go at a later check.
    void the_automation_remembers_only_rows_whose_mail_went()
    {
        RecordingMailClient mail;
        host->mail = &mail;
        ManualClock clock(at(8, 30, 5));
        fill(*host, {{QStringLiteral("a@x.vn"), QStringLiteral("A"), QStringLiteral("Đồng ý"), {}},
                     {QStringLiteral("b@x.vn"), QStringLiteral("B"), QStringLiteral("Đồng ý"), {}},
                     {QStringLiteral("c@x.vn"), QStringLiteral("C"), QStringLiteral("Đồng ý"), {}}});
        // The same rows serve both: the button mails all three without looking at the status, and
        // the automation picks them by it at 08:30. A mail's position in the record tells which of
        // the two sent it.
        EmailTemplate button = mail_template(QStringLiteral("Email1"), 0);
        save_templates({automation(QStringLiteral("08:30"), QStringLiteral("đồng ý")), button});

        // A button's sending goes on: the check passes, with a console line.
        Email1::run_email(*host);
        // The button's run is still registered, so this check gives up. It must not mark a row as
        // done, or the next check would find nobody left to mail.
        email_send::check_and_fire_email_automation(*host);
        QVERIFY(console->contains(QStringLiteral("[email tự động] Bỏ qua lần kiểm tra này: đang gửi email khác.")));
        QVERIFY(sending_done());
        QCOMPARE(mail.mails().size(), 3);
        // Takes away the closing box of the button's run, so that the end of the test can demand
        // that the clock's runs showed none.
        host->scripted_prompts.clear_records();

        // The clock's run is stopped after its first mail (the window closing, say).
        email_send::check_and_fire_email_automation(*host);
        LongRun* run = host->feature_state().get<LongRuns>().running_of_kind(QStringLiteral("email"));
        QVERIFY(run);
        // The box of the button's run may still exist as an object, so it is enough that none is
        // visible.
        QVERIFY(!host->window.findChild<RunProgressDialog*>() ||
                !host->window.findChild<RunProgressDialog*>()->isVisible());
        // The connection belongs to this one run and has it as its context, so the later run is
        // not stopped by it.
        connect(run, &LongRun::progressed, run, [run](int number) {
            if (number == 1)
                run->request_stop();
        });
        QVERIFY(sending_done());
        // Three mails from the button and one from the stopped run.
        QCOMPARE(mail.mails().size(), 4);
        QVERIFY(console->contains(QStringLiteral("[email tự động] Đã dừng theo yêu cầu ở Email 1/3.")));
        QVERIFY(console->contains(
            QStringLiteral("[email tự động] Đã đưa 1 email vào 📮 Outbox, tự gửi sau 5 phút (lỗi: 0).")));

        // The next check of the minute mails the two others, and then nobody again.
        clock.set(at(8, 30, 25));
        // Still the same minute. The first row is recorded as done; the other two are not, as
        // their mails were not begun before the stop.
        email_send::check_and_fire_email_automation(*host);
        QVERIFY(sending_done());
        clock.set(at(8, 30, 45));
        email_send::check_and_fire_email_automation(*host);
        QVERIFY(sending_done());
        // mid(3) passes over the button's three mails. After them each row stands once: the first
        // from the stopped run, the others from the check at 08:30:25, and none from the one at
        // 08:30:45.
        QCOMPARE(sent_to(mail).mid(3), (QStringList{"a@x.vn", "b@x.vn", "c@x.vn"}));
        QVERIFY(host->scripted_prompts.records().empty());
    }

    void the_start_runs_the_check_and_the_outbox()
    {
        RecordingMailClient mail;
        host->mail = &mail;
        QVERIFY(email_send::start_email_automation_checker(*host));
        QTimer* timer = host->feature_state().get<email_send::EmailAutomationState>().timer;
        QVERIFY(timer && timer->isActive());
        // 20000 ms make three checks a minute, so the minute of a template is met even when one
        // check comes late. The keys of done rows keep the extra checks from mailing a row twice.
        QCOMPARE(timer->interval(), 20000);
        // Starting again succeeds and keeps the timer that is there; a second timer would double
        // the checks.
        QVERIFY(email_send::start_email_automation_checker(*host));
        QCOMPARE(host->feature_state().get<email_send::EmailAutomationState>().timer, timer);

        // The real mail layer's outbox starts with it.
        host->mail = nullptr;
        // A host of its own, because the checker of the first one is already running. No client is
        // set on it, so it has the real SMTP layer, and the cast below relies on that.
        FakeHost other;
        QVERIFY(email_send::start_email_automation_checker(other));
        QVERIFY(static_cast<SmtpMailClient&>(other.mail_client()).delivery_timer().isActive());
    }
};

// Some tests show a progress box and send keys and clicks to it, so they need the application
// object that QTEST_MAIN creates before it runs the slots.
QTEST_MAIN(TestEmailSend)
#include "tst_email_send.moc"
