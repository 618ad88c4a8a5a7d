// Takes screenshots of the places where texts are easily cut or windows land astray on a
// small screen: the page-size list under the grid, a long line in the sidebar's progress
// bar, the offer settings with the time picker opened from a row (the whole screen, to
// see where it lands), the outbox with a long server answer, the AI key dialog and the
// CV result table. Usage (under a display, e.g. xvfb-run; APPDATA a throw-away folder):
//   fit_shots <database.xlsx> <output folder>
#include "actions/sidebar.h"
#include "ai/api_key_dialog.h"
#include "ai/extract_result_dialog.h"
#include "app/tervalis_app.h"
#include "app/theme.h"
#include "email/outbox_window.h"
#include "grid/candidate_grid.h"
#include "offer/offer_config_dialog.h"
#include "platform/mail_client.h"
#include "platform/mail_outbox_folder.h"
#include "platform/secret_store.h"
#include "platform/smtp_mail_client.h"
#include "schedule/schedule_button.h"
#include "schedule/time_picker.h"
#include "shot_arguments.h"

#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {
void shot(QWidget& widget, const QString& path)
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    widget.grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

void screen_shot(const QString& path)
{
    QApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s\n", qPrintable(path));
}

// The AI key dialog only asks whether a key is stored: none is.
class EmptySecretStore : public SecretStore {
public:
    ReadResult read_secret(const QString&) override { return {}; }
    bool write_secret(const QString&, const QString&, QString*) override { return false; }
    bool delete_secret(const QString&, QString*) override { return true; }
};

void add_refused_mail()
{
    StoredMail refused;
    refused.created = QDateTime::currentDateTime();
    refused.due = refused.created;
    refused.refused = true;
    refused.refused_at = refused.created;
    refused.to = QStringLiteral("nguyen.van.an.ung.vien.2026@congty-khach-hang.com.vn");
    refused.subject = QStringLiteral("Thư mời nhận việc - Vị trí Chuyên viên Quan hệ khách hàng cá nhân - Nguyễn Văn An");
    refused.error = QStringLiteral("RCPT failed: 550 5.1.1 The email account that you tried to reach does not exist. "
                                   "Please try double-checking the recipient's email address (mã 550)");
    OutboxFolder(SmtpMailClient::outbox_root()).add(refused, {}, false);
}

QStringList long_values(int count)
{
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << (i % 3 == 0 ? QStringLiteral("Chuyên viên phân tích tín dụng tại ngân hàng thương mại cổ phần, phụ trách "
                                               "khách hàng doanh nghiệp vừa và nhỏ khu vực phía Bắc từ 2019 đến nay")
                              : QStringLiteral("Giá trị %1").arg(i + 1));
    return values;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::optional<ShotArguments> args = start_shots(argc, argv, "fit_shots");
    if (!args)
        return 2;
    app.setStyleSheet(application_style_sheet());
    const QDir& out = args->out;

    EmptySecretStore secrets;
    AppServices services;
    services.secret_store = &secrets;
    TervalisApp window(services);
    if (!window.set_db_path(args->database, false))
        return 1;
    window.show();
    QApplication::processEvents();

    shot(*window.grid()->page_size_combo()->parentWidget(), out.filePath(QStringLiteral("1-page-bar.png")));

    window.set_progress(21, QStringLiteral("Offer 37/176: Nguyễn Văn A"));
    shot(*window.sidebar()->progress_bar()->parentWidget(), out.filePath(QStringLiteral("2-sidebar-progress.png")));
    window.set_progress(64, QStringLiteral("Đang xử lý 112/176: Tôn Nữ Hoàng Phương Thảo - CV_Ton_Nu_Hoang_Phuong_Thao.pdf"));
    shot(*window.sidebar()->progress_bar()->parentWidget(), out.filePath(QStringLiteral("2-sidebar-progress-long.png")));
    window.set_progress(0);

    cauhinh10::run_cauhinh(window);
    auto* offer = window.findChild<OfferConfigDialog*>();
    if (!offer)
        return 1;
    shot(*offer, out.filePath(QStringLiteral("3-offer-config.png")));
    QTimer::singleShot(100, [&out] {
        screen_shot(out.filePath(QStringLiteral("4-time-picker-screen.png")));
        if (QWidget* picker = QApplication::activeModalWidget())
            picker->close();
    });
    offer->schedule_button(0)->click();
    offer->close();

    add_refused_mail();
    OutboxWindow outbox(window, *window.mail_client().outbox(), &window);
    window.show_nonmodal_dialog(&outbox);
    shot(outbox, out.filePath(QStringLiteral("5-outbox.png")));
    outbox.hide();

    auto* key = new cauhinh4::ApiKeyDialog(window, &window);
    window.show_nonmodal_dialog(key);
    shot(*key, out.filePath(QStringLiteral("6-ai-key.png")));
    key->close();

    const QStringList columns = window.df_main().columns();
    auto* result = new import4::ExtractResultDialog(window, columns, long_values(int(columns.size())), &window);
    window.show_nonmodal_dialog(result);
    shot(*result, out.filePath(QStringLiteral("7-cv-result.png")));
    result->close();
    return 0;
}
