/*
 * Sends mail through a real SMTP client to a local test server and compares what arrived with what
 * was handed over. A test calls configure() to start the server and store the settings and
 * password, opens the client, builds items and sends them. An item without a delivery time leaves
 * at once; one with a time is copied to the outbox folder and leaves in a later delivery run,
 * which the tests trigger by moving a manual clock. The outbox on disk is the state that clients
 * and restarts share. The last tests check the settings loader, the header encoding and the
 * address parser without a server.
 */
#include "core/settings_folder.h"
#include "platform/mail_outbox_folder.h"
#include "platform/mail_settings.h"
#include "platform/smtp_mail_client.h"
#include "platform/smtp_transport.h"
#include "support/capturing_console.h"
#include "support/manual_clock.h"
#include "support/smtp_sink.h"
#include "support/temp_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {
// Letters outside ASCII make the password test the encoding on its way through both the keyring
// and the login.
const QString PASSWORD = QStringLiteral("mật-khẩu-thử");

// Creates the folders above the file as well and returns the path, so a call can stand where a
// path is needed. It ends the program on failure because it has no test result to report through.
QString write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

QString sha256(const QByteArray& bytes) { return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()); }

// All times fall on one fixed day, so the tests differ only in hours, minutes and seconds and do
// not depend on today's date.
QDateTime at(int h, int mi, int s = 0) { return QDateTime(QDate(2026, 3, 9), QTime(h, mi, s)); }
} // namespace

// Every test gets a fresh environment and client from init(), but no server: one that needs it
// must call configure() first.
class TestSmtpMailClient : public QObject {
    Q_OBJECT

    std::unique_ptr<TempEnv> env;
    // Null until configure() is called. One test also resets it midway to play a server that went
    // down.
    std::unique_ptr<SmtpSink> sink;
    std::unique_ptr<SmtpMailClient> client;

    // The mail layer pointed at the sink, with the password in the keyring.
    void configure(SmtpSink::Security security = SmtpSink::Security::StartTls, const QString& password = PASSWORD,
                   bool offer_starttls = true)
    {
        SmtpSink::Options options;
        options.security = security;
        options.offer_starttls = offer_starttls;
        // The server answers this one address with a refusal; the tests on refused mail depend on
        // it.
        options.refused_recipients = {QStringLiteral("khong-ton-tai@congty.test")};
        // The server has to exist before the settings are filled in, since its port is known only
        // then.
        sink = std::make_unique<SmtpSink>(options);
        MailServerSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = sink->port();
        s.security = QString::fromLatin1(security == SmtpSink::Security::Tls ? MAIL_SECURITY_TLS : MAIL_SECURITY_STARTTLS);
        s.user = options.user;
        s.sender = QStringLiteral("tuyendung@congty.test");
        // The test server's certificate is trusted only through this file. Clearing ca_file later
        // is how tests make the server untrusted.
        s.ca_file = SmtpSink::write_ca_file(env->path(QStringLiteral("ca")));
        // QVERIFY returns from configure() only: when saving fails the test is marked as failed
        // but still runs on.
        QVERIFY(client->save(s, password));
    }

    // Gives an item ready to send at once; the caller adds a delivery time to make it wait.
    std::unique_ptr<MailItem> mail_to(const QString& to, const QString& subject = QStringLiteral("Thư mời"))
    {
        std::unique_ptr<MailItem> item = client->create_item();
        item->set_to(to);
        item->set_subject(subject);
        item->set_body(QStringLiteral("Nội dung"));
        return item;
    }

private slots:
    // The environment comes first so the client is created inside it, not on the user's own
    // settings and outbox.
    void init()
    {
        env = std::make_unique<TempEnv>();
        client = std::make_unique<SmtpMailClient>();
    }
    void cleanup()
    {
        // The reverse of the setup: the client goes while the server and folders it works with are
        // still there.
        client.reset();
        sink.reset();
        env.reset();
    }

    void a_mail_leaves_at_once_with_its_headers_body_and_files_data()
    {
        // The enum travels through the data table as a plain int and is cast back in the test.
        QTest::addColumn<int>("security");
        QTest::newRow("STARTTLS") << int(SmtpSink::Security::StartTls);
        QTest::newRow("TLS") << int(SmtpSink::Security::Tls);
    }
    void a_mail_leaves_at_once_with_its_headers_body_and_files()
    {
        QFETCH(int, security);
        configure(SmtpSink::Security(security));
        // 70,000 equal bytes make the file far longer than a mail line may be, so it has to be
        // encoded and broken into lines.
        const QByteArray cv("%PDF-1.4 hồ sơ\n" + QByteArray(70000, 'x'));
        // A line that starts with a dot and a mix of CRLF and bare LF are what a mail transfer
        // easily changes; the hash below shows a single changed byte.
        const QByteArray note("ghi chú\r\n.dòng bắt đầu bằng dấu chấm\n");
        const QString cv_path = write_file(env->path(QStringLiteral("files/Hồ sơ Nguyễn Văn Ánh.pdf")), cv);
        const QString note_path = write_file(env->path(QStringLiteral("files/note.txt")), note);

        QVERIFY(client->open());
        std::unique_ptr<MailItem> item = client->create_item();
        // Covers a bare address and one with a display name, separated by a semicolon as people
        // type them.
        item->set_to(QStringLiteral("anh.nguyen@ungvien.test; Trần Bình <binh@ungvien.test>"));
        item->set_cc(QStringLiteral("truongphong@congty.test"));
        item->set_subject(QStringLiteral("Thư mời phỏng vấn - Nguyễn Văn Ánh - vị trí Kế toán tổng hợp chi nhánh Đà Nẵng"));
        // A line with a single dot ends the message in SMTP. Unless the dot is doubled on the way,
        // the text after it would be lost.
        item->set_body(QStringLiteral("Dear Ánh,\n\nMời bạn phỏng vấn vị trí Kế toán...\n.\nTrân trọng"));
        QVERIFY(item->add_attachment(cv_path));
        QVERIFY(item->add_attachment(note_path));
        const MailResult sent = item->send();
        QVERIFY2(sent, qPrintable(sent.error));

        const QList<SmtpSink::Message> messages = sink->messages();
        QCOMPARE(messages.size(), 1);
        const SmtpSink::Message& m = messages.first();
        QVERIFY(m.over_tls);
        QCOMPARE(m.login, QStringLiteral("tuyendung@congty.test"));
        QCOMPARE(m.mail_from, QStringLiteral("tuyendung@congty.test"));
        // To comes before Cc, and only the bare addresses reach the server; display names belong
        // in the headers.
        QCOMPARE(m.recipients, (QStringList{QStringLiteral("anh.nguyen@ungvien.test"), QStringLiteral("binh@ungvien.test"),
                                            QStringLiteral("truongphong@congty.test")}));
        // Headers are 7-bit: the Vietnamese texts travel as encoded words.
        for (const QByteArray& line : m.data.left(m.data.indexOf("\r\n\r\n")).split('\n'))
            for (const char c : line)
                QVERIFY2(uchar(c) < 0x80, line.constData());

        // Python's mail parser reads the message independently, so a mistake made in writing it
        // cannot be hidden by reading it the same way.
        const QJsonObject mail = parse_mail_with_python(m.data);
        QCOMPARE(mail.value(QStringLiteral("defects")).toInt(), 0);
        QCOMPARE(mail.value(QStringLiteral("subject")).toString(),
                 QStringLiteral("Thư mời phỏng vấn - Nguyễn Văn Ánh - vị trí Kế toán tổng hợp chi nhánh Đà Nẵng"));
        // The semicolon that was typed has become the comma that mail headers require, and the
        // display name is kept.
        QCOMPARE(mail.value(QStringLiteral("to")).toString(),
                 QStringLiteral("anh.nguyen@ungvien.test, Trần Bình <binh@ungvien.test>"));
        QCOMPARE(mail.value(QStringLiteral("cc")).toString(), QStringLiteral("truongphong@congty.test"));
        QCOMPARE(mail.value(QStringLiteral("from")).toString(), QStringLiteral("tuyendung@congty.test"));
        QVERIFY(!mail.value(QStringLiteral("date")).toString().isEmpty());
        // The part after the @ comes from the sender's address, not from the name of the machine.
        QVERIFY(mail.value(QStringLiteral("message_id")).toString().endsWith(QStringLiteral("@congty.test>")));
        QCOMPARE(mail.value(QStringLiteral("body_charset")).toString(), QStringLiteral("utf-8"));
        // Mail text uses CRLF, so each \n of the body arrives as \r\n. The line with the single
        // dot is still there, with one dot.
        QCOMPARE(mail.value(QStringLiteral("body")).toString(),
                 QStringLiteral("Dear Ánh,\r\n\r\nMời bạn phỏng vấn vị trí Kế toán...\r\n.\r\nTrân trọng"));
        const QJsonArray files = mail.value(QStringLiteral("attachments")).toArray();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Hồ sơ Nguyễn Văn Ánh.pdf"));
        QCOMPARE(files[0].toObject().value(QStringLiteral("content_type")).toString(), QStringLiteral("application/pdf"));
        // Equal hashes mean the attachment arrived byte for byte.
        QCOMPARE(files[0].toObject().value(QStringLiteral("sha256")).toString(), sha256(cv));
        QCOMPARE(files[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("note.txt"));
        QCOMPARE(files[1].toObject().value(QStringLiteral("sha256")).toString(), sha256(note));
        // Nothing stays behind for a mail that left.
        QVERIFY(client->entries().empty());
    }

    void a_cell_cannot_add_headers_or_recipients()
    {
        configure();
        QVERIFY(client->open());
        // A line break in a header starts a new header, so a subject copied from a cell could
        // otherwise add a hidden recipient.
        std::unique_ptr<MailItem> item = mail_to(QStringLiteral("a@ungvien.test"),
                                                 QStringLiteral("Chào\r\nBcc: ke-gian@ngoai.test\r\nX-Them: 1"));
        QVERIFY(item->send());
        const SmtpSink::Message m = sink->messages().first();
        // The envelope decides who gets the mail, so it is checked as well as the headers.
        QCOMPARE(m.recipients, QStringList{QStringLiteral("a@ungvien.test")});
        QVERIFY(!m.data.contains("\r\nBcc:"));
        QVERIFY(!m.data.contains("\r\nX-Them:"));
        QCOMPARE(parse_mail_with_python(m.data).value(QStringLiteral("subject")).toString(),
                 QStringLiteral("Chào Bcc: ke-gian@ngoai.test X-Them: 1"));

        // An address that is none fails the mail before anything is sent.
        std::unique_ptr<MailItem> bad = mail_to(QStringLiteral("a@ungvien.test\nRCPT TO:<x@y>"));
        // The line break would put a second command into the SMTP dialogue. The mail is refused as
        // a whole; it is not cut down to the part that looks valid.
        QVERIFY(!bad->send());
        // Still the one mail sent before.
        QCOMPARE(sink->messages().size(), 1);
    }

    void a_mail_without_a_usable_address_fails_when_handed_over_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<bool>("deferred");
        QTest::addColumn<QString>("error");
        QTest::newRow("words, at once") << "chưa có" << "" << false << "địa chỉ email không hợp lệ: chưa có";
        QTest::newRow("words, deferred") << "chưa có" << "" << true << "địa chỉ email không hợp lệ: chưa có";
        // Blanks and separators hold no entry at all, which has its own message, unlike an entry
        // that is no address.
        QTest::newRow("separators only") << " ; , " << "" << true << "không có địa chỉ người nhận";
        QTest::newRow("bad CC") << "a@ungvien.test" << "trưởng phòng" << true
                                << "địa chỉ email không hợp lệ: trưởng phòng";
    }
    void a_mail_without_a_usable_address_fails_when_handed_over()
    {
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(bool, deferred);
        QFETCH(QString, error);
        configure();
        ManualClock clock(at(9, 0));
        QVERIFY(client->open());
        std::unique_ptr<MailItem> item = mail_to(to);
        item->set_cc(cc);
        if (deferred) {
            item->set_deferred_delivery_time(at(9, 5));
            // A deferred mail is checked on saving already, while the user can still correct it,
            // and not minutes later when it is due.
            const MailResult saved = item->save();
            QVERIFY(!saved);
            QCOMPARE(saved.error, error);
        }
        // Sending after the failed save must fail with the same words, not queue the mail by
        // another way.
        const MailResult sent = item->send();
        QVERIFY(!sent);
        QCOMPARE(sent.error, error);
        // Nothing waits in the outbox for a later refusal, and nothing reached the server.
        QVERIFY(client->entries().empty());
        // Five minutes past the delivery time, so a mail that had been queued after all would be
        // tried now.
        clock.set(at(9, 10));
        QCOMPARE(client->deliver_due_now().refused, 0);
        QCOMPARE(sink->messages().size(), 0);
    }

    void a_deferred_mail_waits_in_the_outbox_until_it_is_due()
    {
        configure();
        // The clock is not passed to the client; creating it is enough to set the time the client
        // goes by.
        ManualClock clock(at(14, 0, 10));
        const QString cv_path = write_file(env->path(QStringLiteral("files/CV_001.pdf")), "bản gốc");
        QVERIFY(client->open());
        std::unique_ptr<MailItem> item = mail_to(QStringLiteral("a@ungvien.test"));
        QVERIFY(item->add_attachment(cv_path));
        item->set_deferred_delivery_time(at(14, 5, 10));
        // Saving puts the mail in the outbox, and sending it then adds no second copy: one entry
        // is expected below.
        QVERIFY(item->save());
        QVERIFY(item->send());
        QCOMPARE(sink->messages().size(), 0);

        // The mail keeps what it was given, whatever happens to the file afterwards.
        QVERIFY(QFile::remove(cv_path));
        const std::vector<OutboxEntry> waiting = client->entries();
        QCOMPARE(waiting.size(), std::size_t(1));
        QVERIFY(!waiting[0].refused);
        // The entry keeps the exact second, which the checks one second before and at the due time
        // rely on.
        QCOMPARE(waiting[0].due, at(14, 5, 10));
        QCOMPARE(waiting[0].to, QStringLiteral("a@ungvien.test"));
        QCOMPARE(waiting[0].attachment_names, QStringList{QStringLiteral("CV_001.pdf")});

        // One second early nothing may leave; at 14:05:10 exactly it does, so the due time itself
        // counts as due.
        clock.set(at(14, 5, 9));
        QCOMPARE(client->deliver_due_now().sent, 0);
        QCOMPARE(sink->messages().size(), 0);

        clock.set(at(14, 5, 10));
        QCOMPARE(client->deliver_due_now().sent, 1);
        QCOMPARE(sink->messages().size(), 1);
        const QJsonObject mail = parse_mail_with_python(sink->messages().first().data);
        // The original file was deleted above, so these bytes can only come from the copy in the
        // outbox.
        QCOMPARE(mail.value(QStringLiteral("attachments")).toArray()[0].toObject().value(QStringLiteral("sha256")).toString(),
                 sha256("bản gốc"));
        QVERIFY(client->entries().empty());
        // A second run finds nothing, so a mail that left is not sent twice.
        QCOMPARE(client->deliver_due_now().sent, 0);
        QCOMPARE(sink->messages().size(), 1);
    }

    void waiting_mails_survive_a_restart()
    {
        configure();
        ManualClock clock(at(9, 0));
        QVERIFY(client->open());
        for (const QString& to : {QStringLiteral("a@ungvien.test"), QStringLiteral("b@ungvien.test")}) {
            std::unique_ptr<MailItem> item = mail_to(to);
            item->set_deferred_delivery_time(at(9, 5));
            QVERIFY(item->save());
            QVERIFY(item->send());
        }
        // The program ends while the first mail is leaving.
        OutboxFolder folder(SmtpMailClient::outbox_root());
        const QString leaving = client->entries()[0].id;
        // Claiming marks the mail as leaving, the state a program that ends during the transfer
        // leaves behind. The separate OutboxFolder works on the same folder on disk as the client.
        QVERIFY(folder.claim(leaving));
        client = std::make_unique<SmtpMailClient>();
        // A claimed mail is not listed, so just one of the two shows until it is put back.
        QCOMPARE(client->entries().size(), std::size_t(1));

        // Starting the delivery puts claimed mails back into the queue. Until then a new client
        // alone does not touch them.
        client->start_outbox_delivery();
        QCOMPARE(client->entries().size(), std::size_t(2));
        QVERIFY(client->delivery_timer().isActive());
        clock.set(at(9, 20));
        // Both were due at 9:05 while nothing was running; overdue mails leave in the next run and
        // are not dropped.
        QCOMPARE(client->deliver_due_now().sent, 2);
        QCOMPARE(sink->messages().size(), 2);
    }

    void the_timer_sends_due_mails_from_a_worker()
    {
        configure();
        CapturingConsole console;
        ManualClock clock(at(9, 0));
        QVERIFY(client->open());
        std::unique_ptr<MailItem> item = mail_to(QStringLiteral("a@ungvien.test"));
        item->set_deferred_delivery_time(at(9, 1));
        QVERIFY(item->send());
        // The return value says whether a delivery was started, so false also means that no
        // delivery_finished is to be expected from it.
        QVERIFY(!client->deliver_due_in_background()); // nothing due yet
        clock.set(at(9, 1));
        // The spy has to be in place before the delivery starts, or a quick worker could finish
        // unseen.
        QSignalSpy finished(client.get(), &SmtpMailClient::delivery_finished);
        QVERIFY(client->deliver_due_in_background());
        // Waiting runs the event loop, which the signal from the worker needs to arrive; it gives
        // up after 30 seconds.
        QVERIFY(finished.wait(30000));
        QCOMPARE(sink->messages().size(), 1);
        QVERIFY(console.contains(QStringLiteral("Đã gửi email hẹn giờ tới a@ungvien.test")));
    }

    void a_refused_recipient_fails_its_mail_and_the_mail_is_kept()
    {
        configure();
        CapturingConsole console;
        ManualClock clock(at(10, 0));
        QVERIFY(client->open());
        // The refused address stands in the middle, so the third mail shows that a refusal does
        // not end the run.
        for (const QString& to : {QStringLiteral("a@ungvien.test"), QStringLiteral("khong-ton-tai@congty.test"),
                                  QStringLiteral("c@ungvien.test")}) {
            std::unique_ptr<MailItem> item = mail_to(to, QStringLiteral("Hẹn giờ"));
            item->set_deferred_delivery_time(at(10, 5));
            QVERIFY(item->send());
        }
        clock.set(at(10, 6));
        const DeliveryReport report = client->deliver_due_now();
        QCOMPARE(report.sent, 2);
        QCOMPARE(report.refused, 1);
        QCOMPARE(sink->messages().size(), 2);
        QVERIFY(console.contains(QStringLiteral("Máy chủ từ chối email tới khong-ton-tai@congty.test")));
        const std::vector<OutboxEntry> kept = client->entries();
        QCOMPARE(kept.size(), std::size_t(1));
        QVERIFY(kept[0].refused);
        // The moment of the refusal by the clock, 10:06, not the delivery time of 10:05.
        QCOMPARE(kept[0].refused_at, at(10, 6));
        QVERIFY(kept[0].error.contains(QStringLiteral("550")));
        // A refused mail is not tried again.
        clock.set(at(11, 0));
        // The report counts what happened in this run; the mail refused earlier stays in the
        // outbox but is not counted again.
        QCOMPARE(client->deliver_due_now().refused, 0);

        // At once: the send fails with the server's answer and the mail is kept too.
        const MailResult now = mail_to(QStringLiteral("khong-ton-tai@congty.test"))->send();
        QVERIFY(!now);
        QVERIFY(now.error.contains(QStringLiteral("550")));
        QCOMPARE(client->entries().size(), std::size_t(2));
        // A refused mail stays until someone removes it by its id, as here; the one just refused
        // remains.
        QVERIFY(client->remove(kept[0].id));
        QCOMPARE(client->entries().size(), std::size_t(1));
    }

    // A server that is down and a login the server refuses (535) are passing troubles:
    // the mail waits for a later try and is never marked as refused.
    void a_mail_that_could_not_leave_waits_for_a_later_try_data()
    {
        QTest::addColumn<bool>("server_down");
        QTest::newRow("server down") << true;
        QTest::newRow("login refused") << false;
    }
    void a_mail_that_could_not_leave_waits_for_a_later_try()
    {
        QFETCH(bool, server_down);
        configure();
        CapturingConsole console;
        ManualClock clock(at(10, 0));
        QVERIFY(client->open());
        std::unique_ptr<MailItem> item = mail_to(QStringLiteral("a@ungvien.test"));
        item->set_deferred_delivery_time(at(10, 1));
        QVERIFY(item->send());
        // Taken now because the server object may be gone a few lines further on.
        const quint16 port = sink->port();
        MailServerSettings s = client->settings();
        if (server_down)
            sink.reset();
        else
            QVERIFY(store_mail_password(s, QStringLiteral("sai")));

        clock.set(at(10, 2));
        const DeliveryReport report = client->deliver_due_now();
        // Postponed and refused are kept apart: a postponed mail is tried again by itself, a
        // refused one is not.
        QCOMPARE(report.postponed, 1);
        QCOMPARE(report.refused, 0);
        std::vector<OutboxEntry> waiting = client->entries();
        QCOMPARE(waiting.size(), std::size_t(1));
        QVERIFY(!waiting[0].refused);
        QVERIFY(console.contains(QStringLiteral("Sẽ thử lại sau 5 phút")));
        // open() makes its own check of the server and fails for the same reason, while the
        // waiting mail is left alone.
        QVERIFY(!client->open());
        if (!server_down)
            QCOMPARE(sink->failed_logins(), 2);

        // Not before the retry time, then it goes.
        if (server_down) {
            // The new server gets a port of its own, so the settings have to follow it.
            sink = std::make_unique<SmtpSink>(SmtpSink::Options{});
            // The settings were copied before the server went down and must still name its old
            // port.
            QVERIFY(s.port == port);
            s.port = sink->port();
            // nullopt leaves the stored password as it is; a changed port does not cost the login.
            QVERIFY(client->save(s, std::nullopt));
        } else {
            QVERIFY(store_mail_password(s, PASSWORD));
        }
        // The failed try was at 10:02 and the wait is 5 minutes, so 10:06 is a minute too early
        // and 10:07 is the first moment that counts.
        clock.set(at(10, 6));
        QCOMPARE(client->deliver_due_now().sent, 0);
        clock.set(at(10, 7));
        QCOMPARE(client->deliver_due_now().sent, 1);
        QCOMPARE(sink->messages().size(), 1);
    }

    // A file that went between its adding and the save: the mail is not kept or sent
    // without it.
    void a_mail_whose_file_cannot_be_copied_is_not_kept_data()
    {
        QTest::addColumn<bool>("deferred");
        QTest::newRow("deferred") << true;
        QTest::newRow("at once") << false;
    }
    void a_mail_whose_file_cannot_be_copied_is_not_kept()
    {
        QFETCH(bool, deferred);
        configure();
        ManualClock clock(at(9, 0));
        QVERIFY(client->open());
        const QString cv = write_file(env->path(QStringLiteral("files/CV.pdf")), "%PDF-1.4 cv");
        std::unique_ptr<MailItem> item = mail_to(QStringLiteral("a@ungvien.test"));
        QVERIFY(item->add_attachment(cv));
        // The file must still exist when it is added, since adding checks it; it is removed only
        // afterwards, so the later copying is what fails.
        QVERIFY(QFile::remove(cv));
        if (deferred)
            item->set_deferred_delivery_time(at(9, 5));
        // Both ways of handing over are covered: saving for later and sending at once.
        const MailResult handed = deferred ? item->save() : item->send();
        QVERIFY(!handed);
        // The message names the full path, so the user knows which file to look for.
        QCOMPARE(handed.error, QStringLiteral("không đọc được file đính kèm %1").arg(cv));
        QVERIFY(client->entries().empty());
        clock.set(at(9, 10));
        QCOMPARE(client->deliver_due_now().sent, 0);
        QCOMPARE(sink->messages().size(), 0);
        // entries() lists only complete mails, so the folder itself is looked at: a half-written
        // mail must not stay behind, not even under a hidden name.
        QVERIFY(QDir(SmtpMailClient::outbox_root()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    // A mail that left but whose folder cannot be taken out of the outbox (here the name it
    // is renamed to first is taken) is said so and never sent again, not even after a restart.
    void a_sent_mail_that_cannot_be_removed_is_not_sent_again()
    {
        configure();
        CapturingConsole console;
        ManualClock clock(at(10, 0));
        QVERIFY(client->open());
        std::unique_ptr<MailItem> item = mail_to(QStringLiteral("a@ungvien.test"));
        item->set_deferred_delivery_time(at(10, 1));
        QVERIFY(item->send());
        const QString id = client->entries()[0].id;
        const QDir root(SmtpMailClient::outbox_root());
        // Removal first renames the mail's folder to this name. A folder that already has it and
        // is not empty makes the rename fail; an empty one could simply be replaced, hence the
        // file in it.
        write_file(root.filePath(id + QStringLiteral(".deleting/held")), "x");

        clock.set(at(10, 2));
        // The mail did leave, so it counts as sent although its folder could not be removed.
        QCOMPARE(client->deliver_due_now().sent, 1);
        // While a mail is leaving, its folder carries the ending .sending, and that is where this
        // one is stuck.
        QVERIFY(console.contains(QStringLiteral("Email tới a@ungvien.test: không xóa được thư mục %1 khỏi Outbox; email "
                                                "sẽ không được gửi lại.")
                                     .arg(root.filePath(id + QStringLiteral(".sending")))));
        QVERIFY(client->entries().empty());

        // The next start puts nothing back, and once the folder can go it goes.
        SmtpMailClient restarted;
        // At a start, claimed mails normally go back into the queue. This one must be told apart
        // from them, or the recipient would get it twice.
        restarted.start_outbox_delivery();
        clock.set(at(11, 0));
        QCOMPARE(restarted.deliver_due_now().sent, 0);
        QCOMPARE(sink->messages().size(), 1);
        // Both the mail's folder and the one that blocked its name are gone by now.
        QVERIFY(root.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    void a_deleted_mail_never_leaves()
    {
        configure();
        ManualClock clock(at(10, 0));
        QVERIFY(client->open());
        std::unique_ptr<MailItem> item = mail_to(QStringLiteral("a@ungvien.test"));
        item->set_deferred_delivery_time(at(10, 5));
        QVERIFY(item->send());
        const QString id = client->entries()[0].id;
        OutboxFolder folder(SmtpMailClient::outbox_root());
        QVERIFY(folder.claim(id));
        // Removing a claimed mail must fail: it may already be at the server, and the user would
        // wrongly believe it was stopped.
        QVERIFY(!client->remove(id)); // leaving right now
        StoredMail back;
        back.id = id;
        back.to = QStringLiteral("a@ungvien.test");
        back.due = at(10, 5);
        // Releasing turns the claimed mail back into a waiting one, and from then on it can be
        // removed.
        QVERIFY(folder.release(back));
        QVERIFY(client->remove(id));
        // The id is gone, and removing it again reports that instead of passing as a success.
        QVERIFY(!client->remove(id));
        // Well past 10:05, when the mail would have left.
        clock.set(at(11, 0));
        QCOMPARE(client->deliver_due_now().sent, 0);
        QCOMPARE(sink->messages().size(), 0);
    }

    void the_server_must_be_reachable_trusted_and_take_the_login_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("not configured") << "not configured";
        QTest::newRow("wrong password") << "wrong password";
        QTest::newRow("certificate not trusted") << "untrusted";
        QTest::newRow("no password stored") << "no password";
        QTest::newRow("no STARTTLS") << "no STARTTLS";
    }
    void the_server_must_be_reachable_trusted_and_take_the_login()
    {
        QFETCH(QString, fault);
        // Nothing is configured here, so there is no server either and the rest of the test does
        // not apply.
        if (fault == QLatin1String("not configured")) {
            const MailResult opened = client->open();
            QVERIFY(!opened);
            QCOMPARE(opened.error, QStringLiteral("chưa cấu hình máy chủ gửi thư"));
            return;
        }
        // Each fault changes just one thing in a setup that otherwise works, so the failure can be
        // put down to it.
        configure(SmtpSink::Security::StartTls, PASSWORD, fault != QLatin1String("no STARTTLS"));
        MailServerSettings s = client->settings();
        if (fault == QLatin1String("wrong password"))
            QVERIFY(store_mail_password(s, QStringLiteral("sai")));
        if (fault == QLatin1String("untrusted"))
            s.ca_file.clear();
        if (fault == QLatin1String("no password"))
            QVERIFY(store_mail_password(s, QString()));
        // Written directly to the file and not through client->save(), so the password prepared
        // above stays as it is.
        QVERIFY(save_mail_server_settings(s));
        const MailResult opened = client->open();
        QVERIFY(!opened);
        // Errors from talking to the server name its address. Without a password the client gives
        // up earlier and has no server to name.
        QVERIFY(opened.error.contains(QStringLiteral("127.0.0.1")) || fault == QLatin1String("no password"));
        // The check in the settings dialogue and a real mail must fail just as open() does; no way
        // around the fault may exist.
        QVERIFY(!client->test(s, std::nullopt));
        QVERIFY(!mail_to(QStringLiteral("a@ungvien.test"))->send());
        QCOMPARE(sink->messages().size(), 0);
        // Mail is sent over TLS only: neither the login nor a mail goes out in the clear.
        if (fault == QLatin1String("no STARTTLS")) {
            // EHLO shows that the connection was made, so the lack of AUTH and MAIL means the
            // client stopped by itself when no encryption was offered.
            QVERIFY(!sink->commands().contains(QStringLiteral("AUTH")));
            QVERIFY(!sink->commands().contains(QStringLiteral("MAIL")));
            QVERIFY(sink->commands().contains(QStringLiteral("EHLO")));
        }
    }

    // What the transport says went wrong comes in Vietnamese first, curl's words after;
    // the server's greeting before a failed handshake is no error code.
    void a_transport_failure_is_told_in_vietnamese_first_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("closed port") << "closed port" << "Không kết nối được tới máy chủ (";
        QTest::newRow("certificate not trusted")
            << "untrusted" << "Chứng chỉ bảo mật của máy chủ không được tin cậy (";
        QTest::newRow("login refused")
            << "wrong password" << "Máy chủ từ chối đăng nhập, hãy kiểm tra tên đăng nhập và mật khẩu (";
    }
    void a_transport_failure_is_told_in_vietnamese_first()
    {
        QFETCH(QString, fault);
        QFETCH(QString, sentence);
        configure();
        MailServerSettings s = client->settings();
        QString password = PASSWORD;
        if (fault == QLatin1String("closed port")) {
            // Listening on port 0 gets a free port from the system. The server closes at the end
            // of the block, so the port is known to be closed when it is used.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            s.port = probe.serverPort();
        }
        if (fault == QLatin1String("untrusted"))
            s.ca_file.clear();
        if (fault == QLatin1String("wrong password"))
            password = QStringLiteral("sai");
        // The password is passed in and not stored, as when settings are tried before they are
        // saved.
        const MailResult checked = client->test(s, password);
        QVERIFY(!checked);
        // Each expected sentence ends with an opening bracket, so curl's own words must follow
        // inside brackets; the last check looks for the closing one.
        QVERIFY2(checked.error.startsWith(sentence), qPrintable(checked.error));
        // 220 is the server's normal greeting. As the last reply before a failed handshake it
        // could be taken for the cause of the error.
        QVERIFY2(!checked.error.contains(QStringLiteral("(mã 220)")), qPrintable(checked.error));
        QVERIFY(checked.error.endsWith(QLatin1Char(')')));
    }

    void settings_keep_the_password_out_of_the_file()
    {
        configure();
        // The raw file is read, since going through the loader would not show what is really on
        // disk.
        QFile f(mail_server_settings_path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(!text.contains(PASSWORD.toUtf8()));
        QVERIFY(text.contains("\"host\": \"127.0.0.1\""));
        QCOMPARE(read_mail_password(client->settings()), std::optional<QString>(PASSWORD));
        QVERIFY(client->has_password());
        // nullopt stands for the stored password. The next line passes a wrong one, which must be
        // used in its place and not fall back to the stored one.
        QVERIFY(client->test(client->settings(), std::nullopt));
        QVERIFY(!client->test(client->settings(), QStringLiteral("sai")));
        // Without a user there is no login, and the stored password goes.
        MailServerSettings s = client->settings();
        s.user.clear();
        QVERIFY(client->save(s, std::nullopt));
        QVERIFY(!client->has_password());
        // The password is looked up by the account in the settings. With the user put back, an
        // empty result shows that the entry was deleted and not just out of reach.
        s.user = SmtpSink::Options{}.user;
        QCOMPARE(read_mail_password(s), std::nullopt);
    }

    void the_password_belongs_to_its_account()
    {
        configure();
        const MailServerSettings first = client->settings();
        // Taken before the account changes, to show later that no connection was even attempted.
        const int connections = sink->connections();

        // Another port of the same server: the same account.
        MailServerSettings s = first;
        // The port is not part of the account, so a switch between the two kinds of encryption
        // keeps the password.
        s.port = DEFAULT_TLS_PORT;
        QVERIFY(client->save(s, std::nullopt));
        QVERIFY(client->has_password());

        // Another server (here the same sink under another name): the password saved for
        // the first one is not offered to it, and does not stay behind.
        s = first;
        // Both names lead to the same machine, but the account goes by the host as written, so
        // this counts as a different server.
        s.host = QStringLiteral("localhost");
        QVERIFY(client->save(s, std::nullopt));
        QVERIFY(!client->has_password());
        // Going back to the first server needs the password typed again; saving the other account
        // has deleted it.
        QCOMPARE(read_mail_password(first), std::nullopt);
        const MailResult opened = client->open();
        QVERIFY(!opened);
        QCOMPARE(opened.error, QStringLiteral("chưa lưu mật khẩu máy chủ gửi thư"));
        QVERIFY(!client->test(s, std::nullopt));
        // The client stops before connecting when there is no password, so the new server learns
        // nothing, not even from a failed login.
        QCOMPARE(sink->connections(), connections);
        QCOMPARE(sink->failed_logins(), 0);

        // Another user on the same server, with its own password.
        s = first;
        // A different user is a different account too, even on the same host and port.
        s.user = QStringLiteral("nhansu@congty.test");
        QVERIFY(client->save(s, QStringLiteral("mật khẩu khác")));
        QCOMPARE(read_mail_password(s), std::optional<QString>(QStringLiteral("mật khẩu khác")));
        // Saving the second user's password does not make it readable under the first.
        QCOMPARE(read_mail_password(first), std::nullopt);
    }

    void loading_the_server_settings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("security");
        QTest::addColumn<int>("port");
        // An empty object is valid: each value that is not given takes its default.
        QTest::newRow("defaults") << QByteArray("{}") << "starttls" << 587;
        // Upper and lower case make no difference, and the default port follows the kind of
        // encryption: 465 for TLS, 587 for STARTTLS.
        QTest::newRow("tls without port") << QByteArray(R"({"security":"TLS"})") << "tls" << 465;
        // Unknown words fall back to STARTTLS, so "none" cannot turn encryption off; the port is
        // valid and is kept.
        QTest::newRow("unknown security") << QByteArray(R"({"security":"none","port":25})") << "starttls" << 25;
        // Ports end at 65535, so 70000 is dropped for the default of the chosen encryption.
        QTest::newRow("port out of range") << QByteArray(R"({"security":"tls","port":70000})") << "tls" << 465;
        // A number written as text by someone editing the file by hand is accepted.
        QTest::newRow("port as text") << QByteArray(R"({"port":"2525"})") << "starttls" << 2525;
    }
    void loading_the_server_settings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, security);
        QFETCH(int, port);
        // Written past the save function, which might not produce such contents.
        write_file(mail_server_settings_path(), content);
        const MailServerSettings s = load_mail_server_settings();
        QCOMPARE(s.security, security);
        QCOMPARE(s.port, port);
    }

    void header_texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("ascii as is") << "Thu moi" << QByteArray("Thu moi");
        // CRLF counts as one break and gives one blank, not two.
        QTest::newRow("line breaks become blanks") << "a\r\nb\nc" << QByteArray("a b c");
        // The text is turned into UTF-8 and then Base64: the five bytes of "Chào" become the eight
        // characters Q2jDoG8=.
        QTest::newRow("vietnamese") << "Chào" << QByteArray("=?UTF-8?B?Q2jDoG8=?=");
        // Plain ASCII, but a mail reader would take =? for the start of an encoded word, so it is
        // encoded to arrive as typed.
        QTest::newRow("something that looks encoded") << "=?x?=" << QByteArray("=?UTF-8?B?PT94Pz0=?=");
    }
    void header_texts()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(encode_header_text(text), encoded);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("addresses");
        // The separator at the end adds no empty third entry.
        QTest::newRow("semicolons") << "a@x.vn; b@y.vn;" << QStringList{"a@x.vn", "b@y.vn"};
        QTest::newRow("names") << "Ánh <a@x.vn>, \"B C\" <b@y.vn>" << QStringList{"a@x.vn", "b@y.vn"};
        // An empty string in the expected list means that the entry was found but refused as an
        // address.
        QTest::newRow("not an address") << "nguyen van a" << QStringList{""};
        QTest::newRow("two at signs") << "a@b@c" << QStringList{""};
        QTest::newRow("address before the address") << "a@x.vn RCPT TO:<b@y.vn>" << QStringList{""};
        // Inside quotes a colon is an ordinary part of the name.
        QTest::newRow("quoted name") << "\"Phòng: Nhân sự\" <a@x.vn>" << QStringList{"a@x.vn"};
    }
    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, addresses);
        QStringList found;
        // Both steps run together as for a real mail: the list is split first, then each entry is
        // reduced to its bare address.
        for (const QString& entry : split_addresses(text))
            found << envelope_address(entry);
        QCOMPARE(found, addresses);
    }
};

QTEST_MAIN(TestSmtpMailClient)
#include "tst_smtp_mail_client.moc"
