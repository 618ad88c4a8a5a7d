/*
 * Shows a modal form for the outgoing mail server and passes what is typed to a MailServerSetup,
 * which does the storing and testing. The constructor fills the widgets from the stored settings
 * once; from then on the widgets hold the working state, and settings() and typed_password() read
 * them anew at each use. Saving and testing both go through check_fields() first, so neither
 * reaches the setup with a missing host or a malformed sender. Failures come back as a MailResult
 * whose error text is shown to the user, and the dialog stays open for another try.
 */
#include "email/mail_server_dialog.h"

#include "actions/dialog_helpers.h"
#include "actions/dialog_style.h"
#include "actions/host_window.h"
#include "actions/prompts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const QString TITLE = QStringLiteral("Máy chủ gửi thư");

bool looks_like_address(const QString& text)
{
    static const QRegularExpression address(QStringLiteral(R"(^[^\s<>()\[\],;:"@]+@[^\s<>()\[\],;:"@]+$)"));
    return address.match(text).hasMatch();
}
} // namespace

MailServerDialog::MailServerDialog(HostWindow& host, MailServerSetup& setup, QWidget* parent)
    : QDialog(parent), host_(host), setup_(setup), host_edit_(new QLineEdit(this)), port_box_(new QSpinBox(this)),
      security_box_(new QComboBox(this)), user_edit_(new QLineEdit(this)), password_edit_(new QLineEdit(this)),
      sender_edit_(new QLineEdit(this)), ca_file_edit_(new QLineEdit(this)),
      test_button_(new QPushButton(QStringLiteral("🔌 Kiểm tra kết nối"), this)),
      close_button_(new QPushButton(QStringLiteral("Đóng"), this)),
      save_button_(new QPushButton(QStringLiteral("💾 Lưu"), this))
{
    setWindowTitle(TITLE);
    setStyleSheet(settings_dialog_style_sheet());
    setModal(true);
    resize(520, 340);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("✉️  Máy chủ gửi thư (SMTP)"), this);
    heading->setObjectName(QStringLiteral("title"));
    layout->addWidget(heading);
    auto* hint = new QLabel(QStringLiteral("Email được gửi qua máy chủ này, luôn mã hóa (STARTTLS hoặc TLS). Mật khẩu được "
                                           "cất trong kho bí mật của hệ điều hành, không ghi vào file cấu hình."),
                            this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    security_box_->addItem(QStringLiteral("STARTTLS"), QString::fromLatin1(MAIL_SECURITY_STARTTLS));
    security_box_->addItem(QStringLiteral("TLS"), QString::fromLatin1(MAIL_SECURITY_TLS));
    // Must come before setValue() below: a QSpinBox starts with the range 0 to 99 and would clamp
    // a stored port such as 587 to 99.
    port_box_->setRange(1, 65535);
    password_edit_->setEchoMode(QLineEdit::Password);
    host_edit_->setPlaceholderText(QStringLiteral("VD: smtp.congty.vn"));
    sender_edit_->setPlaceholderText(QStringLiteral("VD: tuyendung@congty.vn"));
    ca_file_edit_->setPlaceholderText(QStringLiteral("Để trống nếu máy chủ dùng chứng chỉ thông thường"));

    // Created without a parent; addLayout() below makes the outer layout its owner.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Máy chủ:"), host_edit_);
    form->addRow(QStringLiteral("Cổng:"), port_box_);
    form->addRow(QStringLiteral("Bảo mật:"), security_box_);
    form->addRow(QStringLiteral("Tài khoản đăng nhập:"), user_edit_);
    form->addRow(QStringLiteral("Mật khẩu:"), password_edit_);
    form->addRow(QStringLiteral("Địa chỉ người gửi:"), sender_edit_);
    form->addRow(QStringLiteral("Chứng chỉ CA bổ sung (tùy chọn):"), ca_file_edit_);
    layout->addLayout(form);
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout;
    test_button_->setObjectName(QStringLiteral("browseBtn"));
    close_button_->setObjectName(QStringLiteral("cancelBtn"));
    save_button_->setObjectName(QStringLiteral("saveBtn"));
    bottom->addWidget(test_button_);
    bottom->addStretch(1);
    bottom->addWidget(close_button_);
    bottom->addWidget(save_button_);
    layout->addLayout(bottom);

    const MailServerSettings s = setup_.settings();
    host_edit_->setText(s.host);
    port_box_->setValue(s.port);
    // findData() gives -1 for a stored value that is neither entry; max() turns that into 0, so
    // STARTTLS is selected instead of leaving the box blank.
    security_box_->setCurrentIndex(std::max(0, security_box_->findData(s.security)));
    user_edit_->setText(s.user);
    sender_edit_->setText(s.sender);
    ca_file_edit_->setText(s.ca_file);
    // The stored password is never put in the field; the placeholder only tells that there is one.
    password_edit_->setPlaceholderText(setup_.has_password() ? QStringLiteral("(đã lưu - để trống nếu không đổi)")
                                                             : QString());

    // The usual port follows the security unless the user chose another one.
    connect(security_box_, &QComboBox::currentIndexChanged, this, [this] {
        // Connected after the stored values were loaded, so opening the dialog never alters a
        // stored port. Later, a port equal to either default counts as not chosen by the user and
        // is switched, while one such as 2525 stays.
        const int port = port_box_->value();
        if (port == DEFAULT_STARTTLS_PORT || port == DEFAULT_TLS_PORT)
            port_box_->setValue(security_box_->currentData().toString() == QLatin1String(MAIL_SECURITY_TLS)
                                    ? DEFAULT_TLS_PORT
                                    : DEFAULT_STARTTLS_PORT);
    });
    // Enter in a field saves, the password typed too; the connection test is a click.
    set_enter_button(*this, save_button_);

    connect(test_button_, &QPushButton::clicked, this, [this] { test_connection(); });
    connect(close_button_, &QPushButton::clicked, this, &QDialog::reject);
    // A failed save leaves the dialog open with the entries intact.
    connect(save_button_, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
}

// Text fields are trimmed, so a host of only spaces counts as empty in check_fields(). The
// security is the item's data, not its visible label.
MailServerSettings MailServerDialog::settings() const
{
    MailServerSettings s;
    s.host = host_edit_->text().trimmed();
    s.port = port_box_->value();
    s.security = security_box_->currentData().toString();
    s.user = user_edit_->text().trimmed();
    s.sender = sender_edit_->text().trimmed();
    s.ca_file = ca_file_edit_->text().trimmed();
    return s;
}

// Not trimmed, unlike the other fields, since spaces may belong to a password. An empty field
// becomes nullopt, which keeps "nothing typed" distinct from a new password.
std::optional<QString> MailServerDialog::typed_password() const
{
    const QString typed = password_edit_->text();
    return typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
}

// Stops at the first problem, so the user sees one warning at a time. Port and security need no
// check because their widgets limit the choice; user, password and CA file are passed on
// unchecked.
bool MailServerDialog::check_fields()
{
    const MailServerSettings s = settings();
    if (s.host.isEmpty()) {
        host_.prompts().warning(this, TITLE, QStringLiteral("Hãy nhập địa chỉ máy chủ gửi thư."));
        return false;
    }
    if (!looks_like_address(s.sender)) {
        host_.prompts().warning(this, TITLE, QStringLiteral("Địa chỉ người gửi không hợp lệ."));
        return false;
    }
    return true;
}

bool MailServerDialog::save()
{
    if (!check_fields())
        return false;
    if (const MailResult saved = setup_.save(settings(), typed_password()); !saved) {
        host_.prompts().warning(this, TITLE, QStringLiteral("Không lưu được cấu hình máy chủ gửi thư:\n") + saved.error);
        return false;
    }
    // Cleared only once the save succeeded; after a failure the typed password remains for the
    // retry.
    password_edit_->clear();
    host_.prompts().information(this, QStringLiteral("Đã lưu"), QStringLiteral("Đã lưu cấu hình máy chủ gửi thư."));
    return true;
}

bool MailServerDialog::test_connection()
{
    if (!check_fields())
        return false;
    // Tests what is in the fields now, saved or not. The password field is left filled, as a save
    // may still follow.
    if (const MailResult tested = setup_.test(settings(), typed_password()); !tested) {
        host_.prompts().warning(this, TITLE, QStringLiteral("Không kết nối được máy chủ gửi thư:\n") + tested.error);
        return false;
    }
    host_.prompts().information(this, TITLE, QStringLiteral("Kết nối và đăng nhập máy chủ gửi thư thành công."));
    return true;
}

void open_mail_server_dialog(HostWindow& host, QWidget* parent)
{
    // Null when the mail client has no server to set up; then no dialog opens.
    MailServerSetup* setup = host.mail_client().server_setup();
    if (!setup)
        return;
    MailServerDialog dialog(host, *setup, parent);
    center_and_scale_dialog(parent, &dialog);
    // Blocks until the dialog closes, which keeps the stack object alive meanwhile. The result is
    // ignored because save() has already handed over the settings.
    dialog.exec();
}
