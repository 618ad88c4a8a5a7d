#pragma once
#include "platform/mail_client.h"

#include <QDialog>

class HostWindow;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "✉️ Máy chủ gửi thư": the server the mails leave through, its login and the sender.
class MailServerDialog : public QDialog {
    Q_OBJECT
public:
    MailServerDialog(HostWindow& host, MailServerSetup& setup, QWidget* parent);

    // The settings as the screen shows them.
    MailServerSettings settings() const;
    // Checks the fields and saves them (the password only when one was typed).
    bool save();
    // Connects and logs in with what the screen shows; tells the user the result.
    bool test_connection();

    QLineEdit* host_edit() const { return host_edit_; }
    QSpinBox* port_box() const { return port_box_; }
    QComboBox* security_box() const { return security_box_; }
    QLineEdit* user_edit() const { return user_edit_; }
    QLineEdit* password_edit() const { return password_edit_; }
    QLineEdit* sender_edit() const { return sender_edit_; }
    QLineEdit* ca_file_edit() const { return ca_file_edit_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* test_button() const { return test_button_; }

private:
    std::optional<QString> typed_password() const;
    bool check_fields();

    HostWindow& host_;
    MailServerSetup& setup_;
    QLineEdit* host_edit_;
    QSpinBox* port_box_;
    QComboBox* security_box_;
    QLineEdit* user_edit_;
    QLineEdit* password_edit_;
    QLineEdit* sender_edit_;
    QLineEdit* ca_file_edit_;
    QPushButton* test_button_;
    QPushButton* close_button_;
    QPushButton* save_button_;
};

// Opens the dialog over `parent` (modal); nothing when the mail layer has no server settings.
void open_mail_server_dialog(HostWindow& host, QWidget* parent);
