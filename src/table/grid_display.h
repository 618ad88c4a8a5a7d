#pragma once
#include "core/candidate_table.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// What the grid shows beyond the stored texts: the duplicate warning of the identity
// column and the day-first date display of date-named columns.

// Position of the identity column: the first column whose lower-cased name contains
// "cccd", "cmnd", "căn cước", "can cuoc", "mã ứng viên" or "ma ung vien"; -1 when none.
int identity_column(const QStringList& columns);

// The texts of one column that occur in more than one row of the whole table,
// compared exactly. Built from pool ids (equal texts share an id), so a scan of
// 100,000 rows is one pass over the column.
class DuplicateValues {
public:
    DuplicateValues() = default;
    static DuplicateValues of_column(const CandidateTable& table, int column);
    // Scans again, reusing the buffer (fresh pages for it cost as much as the scan).
    void scan(const CandidateTable& table, int column);
    void clear() { counts_.clear(); }
    bool contains(StringPool::Id id) const { return id < counts_.size() && counts_[id] > 1; }

private:
    std::vector<std::uint8_t> counts_; // per pool id, saturated at 2
};

// True for columns whose lower-cased name contains "ngày", "tháng", "năm sinh" or
// "thời gian".
bool is_date_column(const QString& name);

// dd/mm/yyyy when `text` reads as a date (day before month where the form is ambiguous,
// a year alone being the 1st of January), otherwise `text` unchanged.
QString date_display_text(const QString& text);
