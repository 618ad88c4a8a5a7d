#pragma once
#include "core/settings_file.h"
#include "schedule/scheduled_check.h"

#include <QString>
#include <QStringList>

#include <vector>

// Weekly reminders: a time, the weekdays and a note, kept in reminder_config.json.
namespace cauhinh11 {

inline constexpr const char* REMINDER_CONFIG_FILE = "reminder_config.json";
inline constexpr const char* DEFAULT_REMINDER_TIME = "08:00";
// Captions of weekdays 0 (Monday) to 6 (Sunday).
extern const QStringList DAY_LABELS;

struct Reminder {
    QString time = QString::fromLatin1(DEFAULT_REMINDER_TIME); // one of TIME_OPTIONS
    std::vector<int> days;                                     // 0..6, ascending, no repeats
    QString note;
    bool operator==(const Reminder&) const = default;
};

struct ReminderConfig {
    std::vector<Reminder> reminders; // in display order
};

Reminder _normalize_reminder(const ordered_json& entry);
// A missing file or a wrong shape gives no reminders; an unreadable file gives none too,
// with a console line.
ReminderConfig load_reminder_config();
// On a write error: a console line and false; the old file stays as it was.
bool save_reminder_config(const ReminderConfig& cfg);
ordered_json reminder_config_json(const ReminderConfig& cfg);

// "{position}|{YYYY-MM-DD HH:MM}": a reminder fires once in its minute.
QString reminder_fired_key(int position, const CheckMoment& moment);
// The reminders due at this moment whose key was not yet recorded, in list order; their
// keys are recorded.
std::vector<Reminder> take_due_reminders(const ReminderConfig& cfg, const CheckMoment& moment,
                                         FiredKeySet& fired);
// Text of the pop-up: "Đã đến giờ {time}", then a blank line and the note when there is one.
QString reminder_popup_text(const QString& time, const QString& note);

} // namespace cauhinh11
