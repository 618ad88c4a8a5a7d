#pragma once
#include <QDialog>

class HostWindow;
class QLineEdit;
class QPushButton;

// "Đổi vị trí lưu Database": moves the database workbook to a new place through the
// window's set_db_path.
class DbLocationDialog : public QDialog {
    Q_OBJECT
public:
    DbLocationDialog(HostWindow& host, QWidget* parent);

    QLineEdit* current_field() const { return current_; }
    QLineEdit* new_path_field() const { return new_path_; }
    QPushButton* browse_button() const { return browse_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* cancel_button() const { return cancel_; }

    void browse();
    // Checks the new path, asks, and moves; true when the workbook moved.
    bool move_database();

private:
    HostWindow& host_;
    QLineEdit* current_ = nullptr;
    QLineEdit* new_path_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

namespace cauhinh3 {
void run(HostWindow& app);
} // namespace cauhinh3
