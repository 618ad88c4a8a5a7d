#pragma once
#include <QDateTime>

#include <optional>
#include <string_view>

namespace xlsx {

// Excel serial date-time to the wall-clock date-time it shows, milliseconds kept. The
// result carries Qt::UTC only so that no time-zone or daylight-saving rule shifts it;
// read its date() and time(). Invalid for negative serials, NaN and beyond 9999-12-31.
QDateTime serial_to_datetime(double serial, bool date1904);
// True for built-in date/time format ids and for codes holding date/time tokens outside
// quoted text and bracketed parts ("[Red]", "[$-409]"; "[h]" counts as time).
bool is_date_format(int numfmt_id, std::string_view code);

} // namespace xlsx

namespace xlsx::detail {

// Format code of a built-in number format id, "General" for ids without one. The
// East Asian date ids (27-36, 50-58) have locale-dependent codes; they get a plain
// date code so that they still read as dates.
std::string_view builtin_format_code(int id);

// Serial number of an ISO 8601 date, date-time or time ("2024-05-01T08:30:00Z",
// "08:30:00"), the form of cells typed "d"; nothing when the text is no such value.
std::optional<double> iso_to_serial(std::string_view text, bool date1904);

} // namespace xlsx::detail
