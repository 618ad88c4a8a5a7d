/*
 * Builds the fixed list of times, reads the clock in the text forms those times are compared with,
 * and keeps rows from firing twice. The row walk takes matching rows whose key is not yet in the
 * set and records them in the same pass; trimming the set is a separate call.
 */
#include "schedule/scheduled_check.h"

#include "core/clock.h"

namespace {
QStringList build_time_options()
{
    QStringList times;
    // Both fields are padded to two digits so that the text can equal a check's slot: 510 minutes
    // gives 8 and 30, hence "08:30".
    for (int minutes = 0; minutes < 24 * 60; minutes += 30)
        times.append(QStringLiteral("%1:%2")
                         .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                         .arg(minutes % 60, 2, 10, QLatin1Char('0')));
    return times;
}
} // namespace

const QStringList TIME_OPTIONS = build_time_options();
const QString NO_SCHEDULE = QStringLiteral("— Không hẹn giờ —");

bool is_time_option(const QString& text) { return TIME_OPTIONS.contains(text); }

CheckMoment read_check_moment()
{
    // One reading feeds all three fields; separate readings around midnight could pair the old day
    // with the new slot.
    const QDateTime now = app_clock().now();
    CheckMoment m;
    m.slot = now.toString(QStringLiteral("HH:mm"));
    m.day = now.toString(QStringLiteral("yyyy-MM-dd"));
    // Qt counts Monday as 1 and Sunday as 7.
    m.weekday = now.date().dayOfWeek() - 1;
    return m;
}

// Cutting well below the limit keeps cuts rare: with limits 1000 and 300, a set of 1001 keys
// shrinks to 300.
void FiredKeySet::trim()
{
    if (size() <= limits_.limit)
        return;
    // The set is ordered ascending, so dropping from the front keeps the greatest keys.
    while (size() > limits_.keep)
        keys_.erase(keys_.begin());
}

QString row_fired_key(const QString& entry, CandidateTable::RowIndex row, const QString& day)
{
    return entry + QLatin1Char('|') + QString::number(row) + QLatin1Char('|') + day;
}

bool is_table_loaded(const CandidateTable& table) { return table.column_count() > 0; }

std::vector<CandidateTable::RowIndex> take_due_rows(const CandidateTable& table, FiredKeySet& fired,
                                                    const QString& entry, const QString& day,
                                                    const QStringList& condition_columns,
                                                    const std::function<bool(int position)>& matches)
{
    std::vector<CandidateTable::RowIndex> due;
    if (!is_table_loaded(table))
        return due;
    for (const QString& column : condition_columns)
        if (!table.has_column(column))
            return due;
    for (int position = 0; position < table.row_count(); ++position) {
        const CandidateTable::RowIndex row = table.row_index_at(position);
        const QString key = row_fired_key(entry, row, day);
        // The key is looked up first, so the condition is not evaluated for a row that already
        // fired.
        if (fired.contains(key) || !matches(position))
            continue;
        fired.add(key);
        due.push_back(row);
    }
    return due;
}
