/*
 * Turns workbook cells into text, built in UTF-8. A Cell is wrapped by database_cell_text in a
 * CellRef view and passed to append_database_cell_text, which picks the form by the cell's kind.
 * Dates go through append_date_text, which falls back to number_text when the serial gives no
 * valid date. Whole values are written by number_text itself, fractions by shortest_repr.
 */
#include "xlsx/cell_text.h"

#include "xlsx/number_formats.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Python-style repr of a double: fixed notation for decimal exponents -4..15,
// otherwise d.ddde+XX with at least two exponent digits.
std::string shortest_repr(double v)
{
    char buf[64];
    // Without a precision to_chars gives the fewest digits that read back as the same double.
    // 0.00015 comes as "1.5e-04", which is split into the digits "15" and the exponent -4.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const std::size_t e_pos = sci.find('e');
    std::string mantissa = sci.substr(0, e_pos);
    const int exponent = std::stoi(sci.substr(e_pos + 1));
    const bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;

    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        // Exponent -4 puts three zeros after "0.", so the digits "15" become "0.00015".
        if (exponent < 0) {
            out += "0.";
            out.append(std::size_t(-exponent - 1), '0');
            out += digits;
        } else if (std::size_t(exponent) + 1 >= digits.size()) {
            out += digits;
            out.append(std::size_t(exponent) + 1 - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, std::size_t(exponent) + 1);
            out += '.';
            out += digits.substr(std::size_t(exponent) + 1);
        }
        return out;
    }
    // An exponent of -5 ends up here: the digits "15" give "1.5e-05", and a single digit gets no
    // decimal point, as in "1e-05".
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    char exp_buf[16];
    std::snprintf(exp_buf, sizeof exp_buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + exp_buf;
}

void append_date_text(std::string& out, double serial, bool date1904)
{
    const QDateTime dt = xlsx::serial_to_datetime(serial, date1904);
    if (!dt.isValid()) {
        out += number_text(serial);
        return;
    }
    const QTime t = dt.time();
    char buf[48];
    // Below 1 the serial holds just a time of day, so no date is written.
    if (serial < 1) {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour(), t.minute(), t.second());
    } else {
        const QDate d = dt.date();
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                      t.minute(), t.second());
    }
    out += buf;
    if (t.msec() != 0) {
        // Milliseconds are padded to six places: 250 becomes ".250000".
        std::snprintf(buf, sizeof buf, ".%06d", t.msec() * 1000);
        out += buf;
    }
}

} // namespace

std::string number_text(double value)
{
    if (!std::isfinite(value))
        return shortest_repr(value);
    if (value == std::floor(value)) {
        char buf[400];
        // Negative zero compares equal to 0 and is replaced, since it would print as "-0". The
        // largest double has 309 digits, which the buffer holds.
        std::snprintf(buf, sizeof buf, "%.0f", value == 0 ? 0.0 : value);
        return buf;
    }
    return shortest_repr(value);
}

void append_database_cell_text(std::string& out, const xlsx::CellRef& cell, bool date1904)
{
    switch (cell.kind) {
    case xlsx::CellKind::Text:
        out.append(cell.text.data(), cell.text.size());
        break;
    case xlsx::CellKind::Number:
        // A negative number is written as a plain number even when its format is a date.
        if (cell.is_date && cell.number >= 0)
            append_date_text(out, cell.number, date1904);
        else
            out += number_text(cell.number);
        break;
    case xlsx::CellKind::Boolean:
        out += cell.number != 0 ? "True" : "False";
        break;
    case xlsx::CellKind::Error:
    case xlsx::CellKind::Blank:
        break;
    }
}

QString database_cell_text(const xlsx::Cell& cell, bool date1904)
{
    xlsx::CellRef ref;
    ref.kind = cell.kind;
    ref.number = cell.number;
    ref.is_date = cell.is_date;
    // The view in ref.text does not own these bytes, so they must live until the append is done.
    const QByteArray text = cell.text.toUtf8();
    ref.text = std::string_view(text.constData(), std::size_t(text.size()));
    std::string out;
    append_database_cell_text(out, ref, date1904);
    return QString::fromStdString(out);
}
