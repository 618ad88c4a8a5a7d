#pragma once
#include <QDialog>

class HostWindow;
class QPushButton;

// "🖥️  Backup cấu hình": copies the settings files to the Downloads folder, and puts
// chosen copies back, applying them at once.
class SettingsBackupDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsBackupDialog(HostWindow& host, QWidget* parent = nullptr);

    QPushButton* backup_button() const { return backup_; }
    QPushButton* restore_button() const { return restore_; }
    QPushButton* close_button() const { return close_; }

    void backup();
    void restore();

private:
    HostWindow& host_;
    QPushButton* backup_;
    QPushButton* restore_;
    QPushButton* close_;
};

namespace reset2 {
// Shows the dialog non-modally.
void run(HostWindow& host);
} // namespace reset2
