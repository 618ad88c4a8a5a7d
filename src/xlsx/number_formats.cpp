/*
 * Tells whether a cell's number format shows a date or time, and converts between spreadsheet
 * serial numbers and Qt dates in both directions. A serial counts days from an epoch, with the
 * time of day as its fraction; the 1900 and 1904 date systems differ in that epoch, so callers
 * pass the workbook's own system to both conversions. is_date_format answers from the format id
 * first and reads the code when the id does not settle it. The functions share no state.
 */
#include "xlsx/number_formats.h"

#include <cctype>
#include <cmath>

namespace xlsx {

namespace detail {

std::string_view builtin_format_code(int id)
{
    switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"$\"#,##0_);(\"$\"#,##0)";
    case 6: return "\"$\"#,##0_);[Red](\"$\"#,##0)";
    case 7: return "\"$\"#,##0.00_);(\"$\"#,##0.00)";
    case 8: return "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/??";
    case 14: return "mm-dd-yy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 41: return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_)_(\"$\"* \\(#,##0.00\\)_(\"$\"* \"-\"??_)_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: break;
    }
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return "yyyy-mm-dd";
    return "General";
}

std::optional<double> iso_to_serial(std::string_view text, bool date1904)
{
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
    QDate date;
    QTime time(0, 0);
    // A hyphen marks a value with a date; text without one is read as a bare time and becomes a
    // fraction of a day, so 06:00:00 gives 0.25.
    if (s.contains(QLatin1Char('-'))) {
        QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!dt.isValid()) {
            // Without a valid date-time the text may still be a date alone; the time then stays at
            // midnight.
            date = QDate::fromString(s, Qt::ISODate);
        } else {
            // "Z" or an offset: the workbook's wall clock is what was written.
            date = dt.date();
            time = dt.time();
        }
        if (!date.isValid())
            return std::nullopt;
    } else {
        time = QTime::fromString(s, Qt::ISODateWithMs);
        if (!time.isValid())
            return std::nullopt;
        return time.msecsSinceStartOfDay() / 86400000.0;
    }
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // In the 1900 system 1900-03-01 lies 61 days after the epoch and keeps 61, while 1900-02-28
    // lies 60 days after it and becomes 59.
    double days = double(epoch.daysTo(date));
    if (!date1904 && date < QDate(1900, 3, 1))
        days -= 1; // the 1900 system's phantom 29 February lies after these dates
    // 1899-12-31 still gives 0 in the 1900 system; earlier dates have no serial.
    if (days < 0)
        return std::nullopt;
    return days + time.msecsSinceStartOfDay() / 86400000.0;
}

} // namespace detail

namespace {

bool is_builtin_date_id(int id) { return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58); }

// "[h]", "[mm]", "[ss]": elapsed time, which counts as time.
bool is_elapsed_time(std::string_view inside)
{
    if (inside.empty())
        return false;
    const char first = char(std::tolower(static_cast<unsigned char>(inside[0])));
    if (first != 'h' && first != 'm' && first != 's')
        return false;
    // Repeats of one letter count and mixtures do not: [mm] passes, while [magenta] starts with m
    // but fails at its second letter.
    for (char c : inside)
        if (char(std::tolower(static_cast<unsigned char>(c))) != first)
            return false;
    return true;
}

} // namespace

bool is_date_format(int numfmt_id, std::string_view code)
{
    if (is_builtin_date_id(numfmt_id))
        return true;
    // Only the first section decides, the one positive numbers are shown with.
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        switch (c) {
        case ';':
            return false;
        case '"': {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos)
                return false;
            i = close;
            break;
        }
        case '\\': case '_': case '*':
            ++i; // escaped, padding or fill character
            break;
        case '[': {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos)
                return false;
            if (is_elapsed_time(code.substr(i + 1, close - i - 1)))
                return true;
            i = close;
            break;
        }
        default:
            // Case is ignored, so the M of AM/PM is enough for a match.
            switch (std::tolower(static_cast<unsigned char>(c))) {
            case 'y': case 'm': case 'd': case 'h': case 's':
                return true;
            default:
                break;
            }
        }
    }
    return false;
}

QDateTime serial_to_datetime(double serial, bool date1904)
{
    // Beyond 9999-12-31 Excel shows no date either.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0)
        return {};
    double day = std::floor(serial);
    const double fraction = serial - day;
    // The 1900 system counts a 29 February 1900 that never was: serials before it are
    // one day off against the common epoch.
    if (!date1904 && serial < 60)
        day += 1;
    // Serial 59 has become 60 and so gives 1900-02-28; serial 60 stays 60 and shows the same day,
    // and 61 is 1900-03-01.
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // Rounding can reach a full 86400000 ms; adding the milliseconds to midnight then carries into
    // the next day, where building a QTime from them would fail.
    const qint64 ms = qint64(std::llround(fraction * 86400000.0));
    return QDateTime(epoch.addDays(qint64(day)), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

} // namespace xlsx
