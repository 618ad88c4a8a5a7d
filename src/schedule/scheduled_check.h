#pragma once
#include "core/candidate_table.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <vector>

// What the timed features share: the times a user can choose, the moment a check
// looks at, and the memory of what already fired.

// The 48 half-hour times "00:00" ... "23:30".
extern const QStringList TIME_OPTIONS;
// First entry of the time picker: no time set (stored as "").
extern const QString NO_SCHEDULE;
bool is_time_option(const QString& text);

// Every timed feature checks this often (export tasks under a name of their own).
inline constexpr int CHECK_INTERVAL_MS = 20000;
inline constexpr int EXPORT_AUTOMATION_CHECK_INTERVAL_MS = 20000;

// The local clock as a check sees it, read once per check.
struct CheckMoment {
    QString slot;    // "HH:MM"; an entry fires only in its exact minute
    QString day;     // "YYYY-MM-DD"
    int weekday = 0; // Monday 0 ... Sunday 6
};
CheckMoment read_check_moment();

// How many keys a fired-key set may hold before it is cut, and how many it keeps.
struct FiredKeyLimits {
    int limit;
    int keep;
};
inline constexpr FiredKeyLimits REMINDER_FIRED_KEY_LIMITS{1000, 300};
inline constexpr FiredKeyLimits ROW_AUTOMATION_FIRED_KEY_LIMITS{2000, 500}; // offers, email, export
inline constexpr FiredKeyLimits IMPORT3_FIRED_DAY_LIMITS{60, 30};

// Keys of what a feature already fired while the program runs; never stored on disk.
// A key is recorded before its action starts, so a failing or still-busy action is not
// fired twice.
class FiredKeySet {
public:
    explicit FiredKeySet(FiredKeyLimits limits) : limits_(limits) {}

    bool contains(const QString& key) const { return keys_.count(key) != 0; }
    // Records the key; false when it was already there.
    bool add(const QString& key) { return keys_.insert(key).second; }
    // Past the limit, keeps only the greatest keys in plain text order. Keys end in the
    // date (and time), so for keys of one entry that means the latest ones.
    void trim();
    int size() const { return int(keys_.size()); }
    const std::set<QString>& keys() const { return keys_; }
    FiredKeyLimits limits() const { return limits_; }

private:
    FiredKeyLimits limits_;
    std::set<QString> keys_;
};

// "{entry}|{row index}|{day}", the key of a row fired by an automation entry.
QString row_fired_key(const QString& entry, CandidateTable::RowIndex row, const QString& day);

// Whether the row automations may look at the table: it is loaded (it has columns).
bool is_table_loaded(const CandidateTable& table);

// The row walk of the automations: from the top of the table, every row that meets
// `matches` (given the row's position) and was not yet fired for `entry` today. Each
// row's key is recorded as it is taken. Nothing is taken, and no key recorded, while
// the table is not loaded or lacks one of the entry's `condition_columns`: the entry
// can still fire later in the minute once the column is back.
std::vector<CandidateTable::RowIndex> take_due_rows(const CandidateTable& table, FiredKeySet& fired,
                                                    const QString& entry, const QString& day,
                                                    const QStringList& condition_columns,
                                                    const std::function<bool(int position)>& matches);
