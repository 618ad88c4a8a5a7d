#pragma once
#include "email/email_config.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <vector>

class HostWindow;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QVBoxLayout;
class ScheduleButton;

// "📧  Cấu hình Email": the e-mail templates, one per tab, saved to email_config.json.
namespace cauhinh12 {

// Opens the dialog without blocking the main window; nothing opens while the table has
// no column.
void run_cauhinh(HostWindow& app);

// One template being edited.
class EmailTabPage : public QWidget {
    Q_OBJECT
public:
    EmailTabPage(HostWindow& host, const EmailTemplate& tab, const QStringList& columns, QWidget* parent);

    // The template as the screen shows it, named `name`.
    EmailTemplate collect(const QString& name) const;

    void add_attachment_row(const QString& path);
    // Inserts "{{column}}" at the body's cursor.
    void insert_variable(const QString& column);
    // The menu of "➕ Chèn biến": every column, in table order.
    QMenu* variable_menu() const { return variable_menu_; }
    QString schedule_time() const;

    QComboBox* to_box() const { return to_box_; }
    QComboBox* cc_box() const { return cc_box_; }
    QComboBox* name_box() const { return name_box_; }
    QComboBox* gender_box() const { return gender_box_; }
    QComboBox* button_box() const { return button_box_; }
    QLineEdit* delay_edit() const { return delay_edit_; }
    QLineEdit* subject_edit() const { return subject_edit_; }
    QPlainTextEdit* body_edit() const { return body_edit_; }
    QPushButton* insert_variable_button() const { return insert_variable_button_; }
    const std::vector<QLineEdit*>& attachment_edits() const { return attachment_edits_; }
    QPushButton* add_attachment_button() const { return add_attachment_button_; }
    QComboBox* dyn_column_box() const { return dyn_column_box_; }
    QLineEdit* dyn_ext_edit() const { return dyn_ext_edit_; }
    QLineEdit* dyn_folder_edit() const { return dyn_folder_edit_; }
    QPushButton* dyn_folder_button() const { return dyn_folder_button_; }
    QComboBox* trigger_box() const { return trigger_box_; }
    QLineEdit* trigger_edit() const { return trigger_edit_; }
    QComboBox* trigger2_box() const { return trigger2_box_; }
    QLineEdit* trigger2_edit() const { return trigger2_edit_; }
    ScheduleButton* schedule_button() const { return schedule_button_; }

private:
    QWidget* build_attachment_group();
    QWidget* build_dynamic_group(const EmailTemplate& tab);
    QWidget* build_automation_group(const EmailTemplate& tab);
    void remove_attachment_row(QWidget* row);
    void choose_attachment();
    void choose_folder();

    HostWindow& host_;
    QStringList columns_;
    QComboBox* to_box_;
    QComboBox* cc_box_;
    QComboBox* name_box_;
    QComboBox* gender_box_;
    QComboBox* button_box_;
    QLineEdit* delay_edit_;
    QLineEdit* subject_edit_;
    QPlainTextEdit* body_edit_;
    QPushButton* insert_variable_button_;
    QMenu* variable_menu_;
    QVBoxLayout* attachment_rows_ = nullptr;
    std::vector<QLineEdit*> attachment_edits_;
    QPushButton* add_attachment_button_ = nullptr;
    QComboBox* dyn_column_box_ = nullptr;
    QLineEdit* dyn_ext_edit_ = nullptr;
    QLineEdit* dyn_folder_edit_ = nullptr;
    QPushButton* dyn_folder_button_ = nullptr;
    QComboBox* trigger_box_ = nullptr;
    QLineEdit* trigger_edit_ = nullptr;
    QComboBox* trigger2_box_ = nullptr;
    QLineEdit* trigger2_edit_ = nullptr;
    ScheduleButton* schedule_button_ = nullptr;
};

// What a template would send to one row, for the chosen row of the preview.
class EmailPreviewDialog : public QDialog {
    Q_OBJECT
public:
    EmailPreviewDialog(HostWindow& host, const EmailTemplate& tab, std::vector<int> positions, QWidget* parent);

    QComboBox* row_box() const { return row_box_; }
    QLabel* to_label() const { return to_label_; }
    QLabel* cc_label() const { return cc_label_; }
    QLabel* subject_label() const { return subject_label_; }
    QLabel* attachments_label() const { return attachments_label_; }
    QTextEdit* body_view() const { return body_view_; }

private:
    void show_row(int entry);

    HostWindow& host_;
    EmailTemplate tab_;
    std::vector<int> positions_;
    QComboBox* row_box_;
    QLabel* to_label_;
    QLabel* cc_label_;
    QLabel* subject_label_;
    QLabel* attachments_label_;
    QTextEdit* body_view_;
};

class EmailConfigDialog : public QDialog {
    Q_OBJECT
public:
    EmailConfigDialog(HostWindow& host, const QStringList& columns, QWidget* parent);

    int tab_count() const;
    EmailTabPage* page(int index) const;
    QTabWidget* tabs() const { return tabs_; }
    // Appends a tab with the defaults and selects it.
    EmailTabPage* add_tab(const EmailTemplate& tab);
    void add_default_tab();
    // Asks, then removes the tab; the first tab is never removed.
    void request_close_tab(int index);
    // Every tab as the screen shows it, named after its position.
    EmailConfig collect() const;
    // Checks and writes every tab; true when the file was written.
    bool save();
    // The preview of the current tab, or nullptr after telling why there is none.
    EmailPreviewDialog* make_preview();
    void preview();

    QPushButton* add_tab_button() const { return add_tab_button_; }
    QPushButton* close_button() const { return close_button_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* preview_button() const { return preview_button_; }
    QPushButton* server_button() const { return server_button_; }
    QPushButton* outbox_button() const { return outbox_button_; }

private:
    void renumber();

    HostWindow& host_;
    QStringList columns_;
    QTabWidget* tabs_;
    QPushButton* add_tab_button_;
    QPushButton* close_button_;
    QPushButton* save_button_;
    QPushButton* preview_button_;
    QPushButton* server_button_;
    QPushButton* outbox_button_;
};

} // namespace cauhinh12
