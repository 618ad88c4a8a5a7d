#pragma once
#include "platform/mail_client.h"

#include <QDialog>

#include <vector>

class HostWindow;
class QLabel;
class QPushButton;
class QTableWidget;

// "📮 Outbox": the mails waiting for their time and the ones the server refused; the
// user can delete them before they leave.
class OutboxWindow : public QDialog {
    Q_OBJECT
public:
    OutboxWindow(HostWindow& host, MailOutbox& outbox, QWidget* parent);

    void refresh();
    // Asks, then deletes the selected mails.
    void delete_selected();
    const std::vector<OutboxEntry>& shown() const { return entries_; }

    QTableWidget* list() const { return list_; }
    QPushButton* refresh_button() const { return refresh_button_; }
    QPushButton* delete_button() const { return delete_button_; }

private:
    HostWindow& host_;
    MailOutbox& outbox_;
    std::vector<OutboxEntry> entries_;
    QLabel* summary_;
    QTableWidget* list_;
    QPushButton* refresh_button_;
    QPushButton* delete_button_;
};

// Opens the outbox window without blocking; nothing when the mail application keeps its own.
void open_outbox_window(HostWindow& host, QWidget* parent);
