#pragma once
#include "schedule/reminders.h"

#include <QDialog>
#include <QWidget>

#include <array>
#include <vector>

class HostWindow;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace cauhinh11 {

// One reminder being edited: time, the seven day boxes, the note and its remove button.
class ReminderRow : public QWidget {
    Q_OBJECT
public:
    ReminderRow(const Reminder& reminder, QWidget* parent);

    // The row as it would be saved (note trimmed).
    Reminder value() const;

    QComboBox* time_box() const { return time_box_; }
    QCheckBox* day_box(int day) const { return day_boxes_[std::size_t(day)]; }
    QLineEdit* note_edit() const { return note_edit_; }
    QPushButton* remove_button() const { return remove_button_; }

signals:
    void remove_requested(ReminderRow* row);

private:
    QComboBox* time_box_;
    std::array<QCheckBox*, 7> day_boxes_{};
    QLineEdit* note_edit_;
    QPushButton* remove_button_;
};

// The list of weekly reminders, edited and saved to reminder_config.json.
class ReminderDialog : public QDialog {
    Q_OBJECT
public:
    ReminderDialog(HostWindow& host, QWidget* parent);

    const std::vector<ReminderRow*>& rows() const { return rows_; }
    ReminderRow* add_row(const Reminder& reminder = {});
    void remove_row(ReminderRow* row);
    // Writes every row unless one has no day; true when the file was written.
    bool save();

    QPushButton* add_button() const { return add_button_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* close_button() const { return close_button_; }

private:
    HostWindow& host_;
    QVBoxLayout* rows_layout_;
    std::vector<ReminderRow*> rows_;
    QPushButton* add_button_;
    QPushButton* close_button_;
    QPushButton* save_button_;
};

} // namespace cauhinh11
