#pragma once
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

// The automations whose settings dialogs carry a schedule button.
enum class ScheduleKind { Email, Offer, Export, InterviewResults };

// What the button and its time picker say for one automation.
struct ScheduleTexts {
    QString caption; // shown while no time is set
    QString title;   // the picker's window title
    QString hint;    // the picker's hint
};
ScheduleTexts schedule_texts(ScheduleKind kind);

// Asks for a time the way pick_time_dialog does.
using TimePicker = std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& hint,
                                                        const QString& current_time)>;

// "⏰ HH:MM" while a time is set, the automation's own caption otherwise. A click opens
// the time picker with the current time; a time or "" replaces it, a cancelled picker
// leaves it. Nothing is saved here: the owning dialog reads time() when it saves.
class ScheduleButton : public QPushButton {
    Q_OBJECT
public:
    explicit ScheduleButton(ScheduleKind kind, QWidget* parent = nullptr, TimePicker picker = {});

    // "" or one of TIME_OPTIONS; any other text counts as "".
    void set_time(const QString& time);
    const QString& time() const { return time_; }

signals:
    void time_changed(const QString& time);

private:
    void pick();
    void show_time();

    ScheduleTexts texts_;
    TimePicker picker_;
    QString time_;
};
