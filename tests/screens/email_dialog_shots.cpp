// Takes screenshots of the e-mail windows over the real main window, for looking at them
// without clicking through: the settings dialog (top and scrolled to the automation), the
// preview, the mail server dialog and the outbox with a waiting and a refused mail.
// Usage (under a display, e.g. xvfb-run; APPDATA a throw-away folder):
//   email_dialog_shots <database.xlsx> <output folder>
#include "app/tervalis_app.h"
#include "email/cauhinh12.h"
#include "email/email_config.h"
#include "email/mail_server_dialog.h"
#include "email/outbox_window.h"
#include "platform/mail_client.h"
#include "platform/mail_outbox_folder.h"
#include "platform/mail_settings.h"
#include "platform/smtp_mail_client.h"
#include "shot_arguments.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <cstdio>

namespace {
// Lets pending events run, renders the widget itself rather than the screen, and prints the path
// so that the console lists the pictures in the order taken.
void shot(QWidget& widget, const QString& path)
{
    // Handling one round of events can post more, such as layout requests and repaints, so several
    // rounds run before the grab.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    widget.grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

// Builds two tabs: the first is filled in for the pictures, the second stays at the defaults of
// template 2. The folder goes into the attachment paths; no PDF is created there.
EmailConfig sample_config(const QString& folder)
{
    EmailTemplate t = default_email_template(1);
    t.to_col = QStringLiteral("Email");
    t.name_col = QStringLiteral("Họ và tên");
    t.gender_col = QStringLiteral("Giới tính");
    t.action_button = QStringLiteral("Email1");
    t.subject = QStringLiteral("Thư mời phỏng vấn - {{Họ và tên}}");
    t.body = QStringLiteral("Dear {{Họ và tên}},\n\nMời bạn tham gia phỏng vấn vị trí {{Vị trí ứng tuyển}} "
                            "vào ngày {{Ngày phỏng vấn}}.\n\nTrân trọng,\nPhòng Nhân sự");
    t.attachments = {QDir(folder).filePath(QStringLiteral("Mô tả công việc.pdf"))};
    t.dyn_attach_col = QStringLiteral("Mã ứng viên");
    t.dyn_attach_ext = QStringLiteral("PDF");
    t.dyn_attach_folder = folder;
    t.trigger_col = QStringLiteral("Trạng thái");
    t.trigger_text = QStringLiteral("Đồng ý");
    t.schedule_time = QStringLiteral("08:30");
    EmailConfig cfg;
    cfg.tabs = {t, default_email_template(2)};
    return cfg;
}

// Puts one waiting and one refused mail under the outbox root that SmtpMailClient itself names,
// not under the output folder. That is why the run needs a throw-away settings folder.
void fill_outbox()
{
    OutboxFolder folder(SmtpMailClient::outbox_root());
    StoredMail waiting;
    waiting.created = QDateTime::currentDateTime();
    // Due 300 seconds after creation, so a mail created at 09:00 is due at 09:05 and still lies in
    // the future when the outbox is pictured.
    waiting.due = waiting.created.addSecs(300);
    waiting.to = QStringLiteral("an.nguyen@ungvien.vn");
    waiting.cc = QStringLiteral("truongphong@congty.vn");
    waiting.subject = QStringLiteral("Thư mời phỏng vấn - Nguyễn Văn An");
    folder.add(waiting, {}, false);
    // Starts as a copy, so it shares the creation and due times; the copied cc has to be cleared,
    // or the refused mail would show it too.
    StoredMail refused = waiting;
    refused.refused = true;
    refused.refused_at = waiting.created;
    refused.cc.clear();
    refused.to = QStringLiteral("khong-ton-tai@ungvien.vn");
    refused.subject = QStringLiteral("Thư mời phỏng vấn - Trần Bình");
    refused.error = QStringLiteral("RCPT failed: 550 (mã 550)");
    folder.add(refused, {}, false);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::optional<ShotArguments> args = start_shots(argc, argv, "email_dialog_shots");
    if (!args)
        return 2;
    const QDir& out = args->out;

    TervalisApp window;
    if (!window.set_db_path(args->database, false))
        return 1;
    window.show();
    QApplication::processEvents();

    // The sample settings and mails are stored before the first dialog opens, so a dialog that
    // reads them on opening finds them in place.
    save_email_config(sample_config(out.path()));
    MailServerSettings server;
    server.host = QStringLiteral("smtp.congty.vn");
    server.user = QStringLiteral("tuyendung@congty.vn");
    server.sender = QStringLiteral("tuyendung@congty.vn");
    save_mail_server_settings(server);
    fill_outbox();

    cauhinh12::run_cauhinh(window);
    // run_cauhinh hands back no pointer, so the dialog is looked up among the window's children;
    // if it is not there, the program ends with 1.
    auto* dialog = window.findChild<cauhinh12::EmailConfigDialog*>();
    if (!dialog)
        return 1;
    shot(*dialog, out.filePath(QStringLiteral("1-email-config.png")));
    // The earlier shot has already run the layout, so the scroll bar's maximum is known here;
    // before that it could still be 0 and the page would not move.
    auto* scroll = qobject_cast<QScrollArea*>(dialog->tabs()->currentWidget());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shot(*dialog, out.filePath(QStringLiteral("2-email-config-scrolled.png")));

    cauhinh12::EmailPreviewDialog* preview = dialog->make_preview();
    preview->show();
    // Combo box indexes start at 0, so this picks the second entry.
    preview->row_box()->setCurrentIndex(1);
    shot(*preview, out.filePath(QStringLiteral("3-preview.png")));
    preview->close();

    // show() returns at once, unlike exec(), so the picture can be taken on the next line. This
    // dialog and the outbox below are locals declared after window, so both are destroyed before
    // window and its children.
    MailServerDialog server_dialog(window, *window.mail_client().server_setup(), dialog);
    server_dialog.show();
    shot(server_dialog, out.filePath(QStringLiteral("4-mail-server.png")));
    server_dialog.close();

    OutboxWindow outbox(window, *window.mail_client().outbox(), dialog);
    outbox.show();
    shot(outbox, out.filePath(QStringLiteral("5-outbox.png")));
    return 0;
}
