/*
 * Lets the user view, test and save the team sync settings in a window that does not block the
 * host. The constructor fills the widgets from the stored settings, and from then on the widgets
 * hold the edits: testing and saving both check the raw texts first, then gather them into one
 * settings value. Testing works on that value without storing it, while saving writes it, tries a
 * first push to the share and closes the window. Messages and the folder picker go through the
 * host's prompts, so the host must outlive the dialog.
 */
#include "sync/sync_dialog.h"

#include "actions/dialog_style.h"
#include "actions/host_window.h"
#include "actions/prompts.h"
#include "core/console.h"
#include "sync/team_sync.h"
#include "sync/sync_config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The connection test is a secondary action: light, beside the main buttons.
const char* EXTRA_STYLE = R"(
#testBtn {
    background: #eef2ff; color: #3730a3; border: 1px solid #e0e7ff; border-radius: 6px; padding: 8px 14px;
}
#testBtn:hover { background: #e0e7ff; }
QLineEdit { padding: 4px 6px; }
)";

// The object name is what the style sheet's selectors match, so "testBtn" here and #testBtn in
// EXTRA_STYLE must change together. The parent owns the button.
QPushButton* make_button(const QString& text, const char* object_name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(object_name));
    button->setCursor(Qt::PointingHandCursor);
    // Enter in a text field must not press a button of the dialog.
    button->setAutoDefault(false);
    return button;
}

QLineEdit* make_field(const QString& placeholder, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setPlaceholderText(placeholder);
    return field;
}

} // namespace

SyncConfigDialog::SyncConfigDialog(HostWindow& host, QWidget* parent) : QDialog(parent), host_(host)
{
    setWindowTitle(QStringLiteral("Cấu hình Đồng bộ Team"));
    resize(540, 420);
    setStyleSheet(settings_dialog_style_sheet() + QString::fromUtf8(EXTRA_STYLE));
    // Read anew for each dialog. With no settings file the fields start empty, the role is "Nhân
    // viên" and automatic push is on; an unreadable file gives the same start, and saving then
    // replaces it.
    const dongbo::SyncConfig cfg = dongbo::load_sync_config();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("🌐  Cấu hình Đồng bộ Team (ổ share LAN)"), this);
    title->setObjectName(QStringLiteral("title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    auto* hint = new QLabel(QStringLiteral("Database thật vẫn nằm LOCAL trên máy bạn (nhanh, offline vẫn làm việc). App "
                                           "chỉ đẩy 1 bản snapshot lên share cho team lead tổng hợp, và nhận trạng thái "
                                           "trình ký/duyệt qua hộp thư inbox."),
                            this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    layout->addWidget(new QLabel(QStringLiteral("Đường dẫn ổ share gốc:"), this));
    auto* root_line = new QHBoxLayout;
    share_root_ = make_field(QStringLiteral("VD: \\\\server\\TuyenDung  hoặc  Z:\\TuyenDung"), cfg.share_root, this);
    browse_ = make_button(QStringLiteral("📂 Chọn..."), "browseBtn", this);
    root_line->addWidget(share_root_, 1);
    root_line->addWidget(browse_);
    layout->addLayout(root_line);

    layout->addWidget(new QLabel(QStringLiteral("Tên team (thư mục con trên share):"), this));
    team_ = make_field(QStringLiteral("VD: Team1"), cfg.team, this);
    layout->addWidget(team_);

    layout->addWidget(new QLabel(QStringLiteral("Mã user (thư mục riêng của bạn trong team):"), this));
    user_code_ = make_field(QStringLiteral("VD: userA"), cfg.user_code, this);
    layout->addWidget(user_code_);

    layout->addWidget(new QLabel(QStringLiteral("Vai trò:"), this));
    role_ = new QComboBox(this);
    role_->addItems(dongbo::ROLES);
    // A stored role that is not in the list gives indexOf -1, which max turns into 0, the first
    // role. Without it the box would show no selection and entered() would return an empty role.
    // Saving then stores the role shown.
    role_->setCurrentIndex(std::max(0, int(dongbo::ROLES.indexOf(cfg.role))));
    layout->addWidget(role_);

    auto_push_ = new QCheckBox(QStringLiteral("Tự động đẩy snapshot lên share sau mỗi lần lưu dữ liệu"), this);
    auto_push_->setChecked(cfg.auto_push);
    layout->addWidget(auto_push_);
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout;
    test_ = make_button(QStringLiteral("🔌 Kiểm tra kết nối"), "testBtn", this);
    cancel_ = make_button(QStringLiteral("Hủy"), "cancelBtn", this);
    save_ = make_button(QStringLiteral("💾  Lưu cấu hình"), "saveBtn", this);
    bottom->addWidget(test_);
    // The stretch keeps the test button at the left edge and pushes cancel and save to the right.
    bottom->addStretch(1);
    bottom->addWidget(cancel_);
    bottom->addWidget(save_);
    layout->addLayout(bottom);

    connect(browse_, &QPushButton::clicked, this, &SyncConfigDialog::browse);
    connect(test_, &QPushButton::clicked, this, &SyncConfigDialog::test_connection);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &SyncConfigDialog::save);
}

// Team and member code are trimmed just as validate_sync_fields trims them, so the names that were
// checked are the names used: " Team1 " passes the check and is stored as "Team1".
dongbo::SyncConfig SyncConfigDialog::entered() const
{
    dongbo::SyncConfig cfg;
    cfg.share_root = share_root_->text(); // as typed: a trailing space is part of a folder name
    cfg.team = team_->text().trimmed();
    cfg.user_code = user_code_->text().trimmed();
    cfg.role = role_->currentText();
    cfg.auto_push = auto_push_->isChecked();
    return cfg;
}

void SyncConfigDialog::browse()
{
    // Trimmed only to choose where the picker starts, with the home folder for a blank field. The
    // field itself keeps its text unless a folder comes back, so an empty result changes nothing.
    const QString current = share_root_->text().trimmed();
    const QString folder = host_.prompts().existing_directory(this, QStringLiteral("Chọn thư mục share gốc"),
                                                              current.isEmpty() ? QDir::homePath() : current);
    if (!folder.isEmpty())
        share_root_->setText(QDir::toNativeSeparators(folder));
}

// Shows at most one warning, for the first field that fails. Both test_connection and save call it
// before entered(), so nothing touches the share or the settings file with unusable names.
bool SyncConfigDialog::validate()
{
    const auto warning = dongbo::validate_sync_fields(share_root_->text(), team_->text(), user_code_->text());
    if (!warning)
        return true;
    host_.prompts().warning(this, warning->title, warning->text);
    return false;
}

bool SyncConfigDialog::test_connection()
{
    if (!validate())
        return false;
    // Tests what is in the fields now, not what was last saved. The member and inbox folders it
    // makes stay on the share even if the user then cancels.
    const dongbo::ConnectionTest test = dongbo::test_share_connection(entered());
    if (!test.ok) {
        host_.prompts().critical(this, QStringLiteral("Kết nối thất bại"),
                                 QStringLiteral("Không đọc/ghi được vào share:\n%1\n\nKiểm tra: máy có vào được đường dẫn "
                                                "này bằng File Explorer không, và tài khoản Windows có quyền ghi không.")
                                     .arg(test.error));
        return false;
    }
    host_.prompts().information(this, QStringLiteral("Kết nối OK"),
                                QStringLiteral("Đọc/ghi thành công vào thư mục của bạn trên share:\n%1").arg(test.user_dir));
    return true;
}

bool SyncConfigDialog::save()
{
    if (!validate())
        return false;
    const dongbo::SyncConfig cfg = entered();
    // The write comes before the push because push_snapshot is given no settings, only the host.
    // When the write fails the dialog stays open with the entries intact.
    if (!dongbo::save_sync_config(cfg)) {
        host_.prompts().critical(this, QStringLiteral("Lỗi"), QStringLiteral("Không ghi được file cấu hình."));
        return false;
    }
    // The settings are kept whatever the share says; the share is tried once more now.
    const dongbo::MemberFolder member = dongbo::member_folder(cfg);
    QString error = member.error;
    // Each step runs only if the one before left no error: the folder check, making the inbox,
    // then the push. It is forced, so a snapshot goes out even with automatic push unticked. A
    // failure here goes to the console and the dialog still closes as saved.
    if (error.isEmpty() && dongbo::make_folder(QDir(member.path).filePath(QLatin1String(dongbo::INBOX_NAME)), &error))
        error = dongbo::push_snapshot(host_, true).error;
    if (!error.isEmpty())
        console_line(QStringLiteral("Lưu cấu hình OK nhưng chưa đẩy được snapshot: %1").arg(error));
    host_.prompts().information(this,
                                QStringLiteral("Đã lưu"),
                                QStringLiteral("Đã lưu cấu hình đồng bộ team.\nDùng nút '🔄 Đồng bộ' trên thanh công cụ để "
                                               "nhận trạng thái / đẩy snapshot bất kỳ lúc nào."));
    accept();
    return true;
}

namespace cauhinh7 {

void run(HostWindow& app)
{
    // On the heap because the window outlives this call when shown non-modally. WA_DeleteOnClose
    // frees it once closed, and the parent frees it if the host window goes first.
    auto* dialog = new SyncConfigDialog(app, app.widget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    app.show_nonmodal_dialog(dialog);
}

} // namespace cauhinh7
