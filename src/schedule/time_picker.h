#pragma once
#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;

// The dialog through which the automations choose their time of day: NO_SCHEDULE
// followed by the 48 times.
class TimePickerDialog : public QDialog {
    Q_OBJECT
public:
    TimePickerDialog(QWidget* parent, const QString& title, const QString& hint, const QString& current_time);

    // "" for NO_SCHEDULE, otherwise one of TIME_OPTIONS.
    QString chosen_time() const;
    QComboBox* time_box() const { return time_box_; }

private:
    QComboBox* time_box_;
};

// Asks for a time: "" when the user chose NO_SCHEDULE, one of TIME_OPTIONS, or nothing
// when the dialog was cancelled or closed (the caller keeps its value).
std::optional<QString> pick_time_dialog(QWidget* parent, const QString& title, const QString& hint,
                                        const QString& current_time);
