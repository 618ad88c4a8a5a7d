/*
 * Finds the identity column, counts repeated values in a column and turns date texts into a
 * day-first display form. Column kinds are decided by words in the column name, after folding
 * accents to composed form and letters to lower case. Duplicates are counted by pool id, so no
 * text is compared during the scan. Date texts are matched against a few strict forms, and
 * whatever does not fit is shown as stored.
 */
#include "table/grid_display.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <optional>

namespace {

// Column names come from workbooks; compare them composed and lower-cased so that
// "Ngày" typed with combining marks still counts.
QString folded_name(const QString& name) { return name.normalized(QString::NormalizationForm_C).toLower(); }

bool name_contains_any(const QString& name, const QStringList& words)
{
    // Only the name is folded, so the words passed in must already be composed and lower-case.
    const QString folded = folded_name(name);
    for (const QString& w : words)
        if (folded.contains(w))
            return true;
    return false;
}

bool valid_time(const QRegularExpressionMatch& m, int first_group)
{
    // An empty hour group means the text has no time part, which is valid.
    if (m.captured(first_group).isEmpty())
        return true;
    const int h = m.captured(first_group).toInt();
    const int min = m.captured(first_group + 1).toInt();
    const int s = m.captured(first_group + 2).isEmpty() ? 0 : m.captured(first_group + 2).toInt();
    return QTime::isValid(h, min, s);
}

std::optional<QDate> read_date(const QString& raw)
{
    // Appended after four date groups in both patterns, so hour, minute and second are always
    // groups 5, 6 and 7.
    static const QString TIME = QStringLiteral(R"((?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?)");
    // Year first: 1995-03-12, 1995/03/12, 1995.03.12, with an optional time.
    static const QRegularExpression year_first(QStringLiteral(R"(^([1-9]\d{3})([-/.])(\d{1,2})\2(\d{1,2}))") + TIME
                                               + QStringLiteral("$"));
    // Year last: 12/03/1995, 1/3/1995, 12-03-1995, 12.03.1995, with an optional time.
    static const QRegularExpression year_last(QStringLiteral(R"(^(\d{1,2})([-/.])(\d{1,2})\2([1-9]\d{3}))") + TIME
                                              + QStringLiteral("$"));
    static const QRegularExpression year_alone(QStringLiteral(R"(^([1-9]\d{3})$)"));

    const QString text = raw.trimmed();
    if (const auto m = year_alone.match(text); m.hasMatch())
        return QDate(m.captured(1).toInt(), 1, 1);
    if (const auto m = year_first.match(text); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        if (d.isValid() && valid_time(m, 5))
            return d;
        // A year-first text has a single reading, so "1995-02-30" is refused at once with no other
        // order tried.
        return std::nullopt;
    }
    if (const auto m = year_last.match(text); m.hasMatch()) {
        if (!valid_time(m, 5))
            return std::nullopt;
        const int a = m.captured(1).toInt();
        const int b = m.captured(3).toInt();
        const int year = m.captured(4).toInt();
        // "12/03/1995" gives a = 12 and b = 3, which is 12 March.
        const QDate day_first(year, b, a);
        if (day_first.isValid())
            return day_first;
        // 12/25/1995 cannot be day-first; read it month-first rather than show it raw.
        const QDate month_first(year, a, b);
        if (month_first.isValid())
            return month_first;
    }
    return std::nullopt;
}

} // namespace

int identity_column(const QStringList& columns)
{
    static const QStringList words{QStringLiteral("cccd"),        QStringLiteral("cmnd"),
                                   QStringLiteral("căn cước"),    QStringLiteral("can cuoc"),
                                   QStringLiteral("mã ứng viên"), QStringLiteral("ma ung vien")};
    // Column order decides, not word order: a "Mã ứng viên" column placed before a "CCCD" column
    // wins.
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (name_contains_any(columns[i], words))
            return int(i);
    return -1;
}

DuplicateValues DuplicateValues::of_column(const CandidateTable& table, int column)
{
    DuplicateValues out;
    out.scan(table, column);
    return out;
}

void DuplicateValues::scan(const CandidateTable& table, int column)
{
    // Cleared before the range check, so a column outside the table leaves no duplicates marked
    // from an earlier scan.
    counts_.clear();
    if (column < 0 || column >= table.column_count())
        return;
    // One counter per pool id, zeroed. The ids are valid for this table's pool only, so another
    // pool needs a new scan.
    counts_.resize(table.pool().size(), 0);
    const int rows = table.row_count();
    for (int p = 0; p < rows; ++p) {
        std::uint8_t& count = counts_[table.id_at(p, column)];
        // Stopping at 2 is enough to tell "repeated" and keeps the 8-bit counter from wrapping to
        // 0 at 256 rows.
        if (count < 2)
            ++count;
    }
}

bool is_date_column(const QString& name)
{
    static const QStringList words{QStringLiteral("ngày"), QStringLiteral("tháng"), QStringLiteral("năm sinh"),
                                   QStringLiteral("thời gian")};
    return name_contains_any(name, words);
}

QString date_display_text(const QString& text)
{
    const std::optional<QDate> date = read_date(text);
    // Fixed digits: QDate::toString goes through the locale machinery, which showed in
    // the rendering time.
    return date ? QString::asprintf("%02d/%02d/%04d", date->day(), date->month(), date->year()) : text;
}
