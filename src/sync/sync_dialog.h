#pragma once
#include <QDialog>

class HostWindow;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace dongbo {
struct SyncConfig;
}

// "Cấu hình Đồng bộ Team": the share root, team and member folder names, the role and
// the automatic push, with a read/write test of the member's folder on the share.
class SyncConfigDialog : public QDialog {
    Q_OBJECT
public:
    SyncConfigDialog(HostWindow& host, QWidget* parent);

    QLineEdit* share_root_field() const { return share_root_; }
    QLineEdit* team_field() const { return team_; }
    QLineEdit* user_code_field() const { return user_code_; }
    QComboBox* role_box() const { return role_; }
    QCheckBox* auto_push_box() const { return auto_push_; }
    QPushButton* browse_button() const { return browse_; }
    QPushButton* test_button() const { return test_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* save_button() const { return save_; }

    void browse();
    // Checks the fields, then reads and writes the member's folder on the share; saves
    // nothing. True when the share answered.
    bool test_connection();
    // Checks and saves the settings, makes the inbox and pushes a first snapshot; closes
    // the dialog when the settings were written.
    bool save();

private:
    dongbo::SyncConfig entered() const;
    // Warns about the first field that cannot be used; true when all can.
    bool validate();

    HostWindow& host_;
    QLineEdit* share_root_ = nullptr;
    QLineEdit* team_ = nullptr;
    QLineEdit* user_code_ = nullptr;
    QComboBox* role_ = nullptr;
    QCheckBox* auto_push_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* test_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

// "🌐  Cấu hình Đồng bộ Team" of the CẤU HÌNH box.
namespace cauhinh7 {
void run(HostWindow& app);
} // namespace cauhinh7
