/*
 * Turns the reminder settings file into a list of reminders and back, and decides which reminders
 * are due in a given minute. Every loaded entry passes through one normalising step, so later code
 * gets selectable times and sorted weekdays without repeats. The due check compares the list with
 * a clock reading and uses the caller's key set as its memory, so repeated checks within one
 * minute yield a reminder once.
 */
#include "schedule/reminders.h"

#include "core/console.h"
#include "settings/settings_registry.h"

#include <QRegularExpression>

#include <optional>

#include <algorithm>

namespace cauhinh11 {

const QStringList DAY_LABELS{QStringLiteral("T2"), QStringLiteral("T3"), QStringLiteral("T4"),
                             QStringLiteral("T5"), QStringLiteral("T6"), QStringLiteral("T7"),
                             QStringLiteral("CN")};

namespace {
// A day given as a number or as text; anything that is not a whole number 0..6 is dropped.
std::optional<int> day_of(const ordered_json& value)
{
    // The text is matched first because toInt alone would also take "+3" or digits with spaces
    // around them.
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
    const QString text = json_text(value);
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    // A digit string too long for int passes the pattern and is caught by ok; "-1" passes too and
    // is caught by the range test.
    bool ok = false;
    const int day = text.toInt(&ok);
    if (!ok || day < 0 || day > 6)
        return std::nullopt;
    return day;
}
} // namespace

// Starts from a default Reminder and overwrites only what is usable. A malformed entry therefore
// stays in the list as a default one without days, which never comes due.
Reminder _normalize_reminder(const ordered_json& entry)
{
    Reminder r;
    if (!entry.is_object())
        return r;
    const QString time = json_text(entry, "time");
    if (is_time_option(time))
        r.time = time;
    if (const auto it = entry.find("days"); it != entry.end() && it->is_array()) {
        for (const ordered_json& v : *it)
            if (const auto day = day_of(v))
                r.days.push_back(*day);
        // unique removes only neighbouring repeats, so the sort has to come first: [4, 0, 4]
        // becomes [0, 4, 4] and then [0, 4].
        std::sort(r.days.begin(), r.days.end());
        r.days.erase(std::unique(r.days.begin(), r.days.end()), r.days.end());
    }
    r.note = json_text(entry, "note");
    return r;
}

ReminderConfig load_reminder_config()
{
    ReminderConfig cfg;
    const settings_file::ReadResult read = settings_file::read(settings_path(QLatin1String(REMINDER_CONFIG_FILE)));
    if (!read.exists)
        return cfg;
    if (!read.ok) {
        console_line(QStringLiteral("Lỗi đọc cấu hình Hẹn giờ nhắc việc: ") + read.error);
        return cfg;
    }
    if (!read.value.is_object())
        return cfg;
    const auto list = read.value.find("reminders");
    if (list == read.value.end() || !list->is_array())
        return cfg;
    for (const ordered_json& entry : *list)
        cfg.reminders.push_back(_normalize_reminder(entry));
    return cfg;
}

ordered_json reminder_config_json(const ReminderConfig& cfg)
{
    ordered_json list = ordered_json::array();
    for (const Reminder& r : cfg.reminders) {
        ordered_json entry = ordered_json::object();
        entry["time"] = to_std(r.time);
        entry["days"] = r.days;
        entry["note"] = to_std(r.note);
        list.push_back(std::move(entry));
    }
    ordered_json root = ordered_json::object();
    root["reminders"] = std::move(list);
    return root;
}

bool save_reminder_config(const ReminderConfig& cfg)
{
    QString error;
    if (settings_file::write(settings_path(QLatin1String(REMINDER_CONFIG_FILE)), reminder_config_json(cfg), &error))
        return true;
    console_line(QStringLiteral("Lỗi lưu cấu hình Hẹn giờ nhắc việc: ") + error);
    return false;
}

// The position keeps two reminders of the same minute apart, so even identical entries both fire.
QString reminder_fired_key(int position, const CheckMoment& moment)
{
    return QString::number(position) + QLatin1Char('|') + moment.day + QLatin1Char(' ') + moment.slot;
}

std::vector<Reminder> take_due_reminders(const ReminderConfig& cfg, const CheckMoment& moment, FiredKeySet& fired)
{
    std::vector<Reminder> due;
    for (int position = 0; position < int(cfg.reminders.size()); ++position) {
        const Reminder& r = cfg.reminders[std::size_t(position)];
        if (r.time != moment.slot || std::find(r.days.begin(), r.days.end(), moment.weekday) == r.days.end())
            continue;
        // add tests and records in one step, so it comes after the time and weekday tests: a
        // reminder that is not due must leave no key.
        if (fired.add(reminder_fired_key(position, moment)))
            due.push_back(r);
    }
    return due;
}

QString reminder_popup_text(const QString& time, const QString& note)
{
    QString text = QStringLiteral("Đã đến giờ ") + time;
    if (!note.isEmpty())
        text += QStringLiteral("\n\n") + note;
    return text;
}

} // namespace cauhinh11
