#pragma once
#include <QDialog>

class HostWindow;
class QLabel;
class QLineEdit;
class QPushButton;

// "🔑  API Key AI": how to get a key for the AI service, and the field to save it in
// the protected store.
namespace cauhinh4 {

class ApiKeyDialog : public QDialog {
    Q_OBJECT
public:
    ApiKeyDialog(HostWindow& host, QWidget* parent);

    // Checks the field's key and saves it; closes the dialog as accepted when saved.
    bool save();

    QLineEdit* key_edit() const { return key_edit_; }
    QPushButton* reveal_button() const { return reveal_button_; }
    QPushButton* open_page_button() const { return open_page_button_; }
    QLabel* status_label() const { return status_label_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* close_button() const { return close_button_; }

private:
    QWidget* build_steps(const QString& key_page);
    void open_key_page();

    HostWindow& host_;
    QString key_page_;
    QLineEdit* key_edit_;
    QPushButton* reveal_button_;
    QPushButton* open_page_button_;
    QLabel* status_label_;
    QPushButton* save_button_;
    QPushButton* close_button_;
};

// Opens the dialog without blocking the main window.
void run(HostWindow& app);
// Opens the dialog and waits until it is closed; true when a key was saved.
bool run_modal(HostWindow& app);

// The status line for the key in force ("" when none).
QString status_text(const QString& saved_key);

} // namespace cauhinh4
