/*
 * Offers two actions on the app's settings files, copying them to the downloads folder and
 * bringing chosen files back. The dialog does the asking and the reporting; backup_settings and
 * restore_settings do the file work and hand back a result, which each handler turns into a
 * message. After a restore that brought back at least one file, the settings are applied to the
 * running host. Neither handler closes the dialog, so both actions can be used one after the
 * other.
 */
#include "maintenance/reset2.h"

#include "actions/dialog_style.h"
#include "actions/host_window.h"
#include "actions/prompts.h"
#include "core/clock.h"
#include "maintenance/settings_backup.h"
#include "settings/settings_registry.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Appended to the shared dialog style and matched by object name, so these names must agree with
// the ones given to make_action_button.
const char* BACKUP_DIALOG_STYLE = R"(
#backupBtn, #restoreBtn {
    text-align: left; color: white; border: none; border-radius: 8px; padding: 12px 16px;
    font-size: 13px; font-weight: 600;
}
#backupBtn { background: #4f46e5; }
#backupBtn:hover { background: #4338ca; }
#restoreBtn { background: #0d9488; }
#restoreBtn:hover { background: #0f766e; }
)";

// `name` becomes the object name, the hook by which the style sheet colours the button.
QPushButton* make_action_button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    return b;
}

QString registry_names()
{
    // Built from the registry, so a settings file added there shows up in the message without a
    // change here.
    QStringList names;
    for (const KnownConfigFile& f : KNOWN_CONFIG_FILES)
        names << QLatin1String(f.name);
    return names.join(QStringLiteral(", "));
}

} // namespace

SettingsBackupDialog::SettingsBackupDialog(HostWindow& host, QWidget* parent) : QDialog(parent), host_(host)
{
    setWindowTitle(QStringLiteral("Backup / Import Cấu hình"));
    // The extra rules come last, so they win over equally specific ones in the shared sheet.
    setStyleSheet(settings_dialog_style_sheet() + QString::fromUtf8(BACKUP_DIALOG_STYLE));
    resize(420, 250);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("🖥️  Backup / Import Cấu hình"), this);
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    auto* hint = new QLabel(QStringLiteral("Backup: copy toàn bộ file cấu hình của app vào thư mục Downloads.\nImport: "
                                           "chọn file cấu hình (mặc định từ Downloads) để đưa về lại app."),
                            this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    backup_ = make_action_button(QStringLiteral("💾  Backup Cấu hình  →  Downloads"), "backupBtn", this);
    restore_ = make_action_button(QStringLiteral("📥  Import Cấu hình  →  đưa về đường dẫn gốc của app"), "restoreBtn",
                                  this);
    layout->addWidget(backup_);
    layout->addWidget(restore_);
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    close_ = new QPushButton(QStringLiteral("Đóng"), this);
    close_->setObjectName(QStringLiteral("cancelBtn"));
    close_->setCursor(Qt::PointingHandCursor);
    bottom->addWidget(close_);
    layout->addLayout(bottom);

    connect(backup_, &QPushButton::clicked, this, &SettingsBackupDialog::backup);
    connect(restore_, &QPushButton::clicked, this, &SettingsBackupDialog::restore);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsBackupDialog::backup()
{
    Prompts& prompts = host_.prompts();
    // The time is taken from the host's clock rather than the system's, so whoever supplies the
    // host decides it.
    const BackupResult r = backup_settings(downloads_folder(), host_.clock().now());
    // Every case ends with its own message. There is no default, so a status added later would
    // show nothing until it gets a case.
    switch (r.status) {
    case BackupResult::Status::NothingToBackUp:
        // Having no settings files yet is an ordinary state, so it is told as information and not
        // as an error.
        prompts.information(this, QStringLiteral("Backup Cấu hình"),
                            QStringLiteral("Chưa có file cấu hình nào để backup (app chưa lưu cấu hình lần nào)."));
        return;
    case BackupResult::Status::Failed:
        prompts.critical(this, QStringLiteral("Lỗi backup"), QStringLiteral("Không thể copy file cấu hình:\n%1").arg(r.error));
        return;
    case BackupResult::Status::Done:
        prompts.information(this, QStringLiteral("Backup thành công"),
                            QStringLiteral("Đã backup %1 file cấu hình vào thư mục Downloads:\n%2")
                                .arg(r.copied)
                                .arg(QDir::toNativeSeparators(r.folder)));
        return;
    }
}

void SettingsBackupDialog::restore()
{
    Prompts& prompts = host_.prompts();
    const QStringList files =
        prompts.open_files(this, QStringLiteral("Chọn file cấu hình để import (chọn được nhiều file)"),
                           downloads_folder(), QStringLiteral("Config Files (*.json)"));
    // An empty list means the user cancelled or chose nothing, which needs no message.
    if (files.isEmpty())
        return;
    const RestoreResult r = restore_settings(files);
    // Nothing was brought back, so the running settings are left alone, and the user is told which
    // file names count.
    if (r.restored.isEmpty()) {
        prompts.warning(this, QStringLiteral("Không import được"),
                        QStringLiteral("Không có file nào được nhận diện là file cấu hình của app.\nTên file hợp lệ: ") +
                            registry_names());
        return;
    }
    // Comes before the report, whose last line says the settings are already in effect.
    apply_restored_settings(host_);
    // A mixed choice is reported in two parts: if two files were restored and one was skipped, the
    // first heading says 2 and the third name stands under the second heading.
    prompts.report(this, Prompts::Icon::Information, QStringLiteral("Import Cấu hình thành công"),
                   make_summary({},
                                {{QStringLiteral("Đã import %1 file cấu hình về đường dẫn gốc:").arg(r.restored.size()),
                                  r.restored},
                                 {QStringLiteral("Bị bỏ qua (không phải file cấu hình của app):"), r.skipped}},
                                QStringLiteral("Cấu hình đã được áp dụng ngay, không cần khởi động lại.")));
}

namespace reset2 {

// The host's widget is the parent, so the dialog is destroyed with it at the latest. The call
// returns while the dialog is still open.
void run(HostWindow& host) { host.show_nonmodal_dialog(new SettingsBackupDialog(host, host.widget())); }

} // namespace reset2
