#pragma once
#include <QDateTime>

#include <optional>
#include <string_view>

namespace xlsx::detail {

// Format code of a built-in number format id, "General" for ids without one. The
// East Asian date ids (27-36, 50-58) have locale-dependent codes; they get a plain
// date code so that they still read as dates.
std::string_view builtin_format_code(int id);

// Serial number of an ISO 8601 date, date-time or time ("2024-05-01T08:30:00Z",
// "08:30:00"), the form of cells typed "d"; nothing when the text is no such value.
std::optional<double> iso_to_serial(std::string_view text, bool date1904);

} // namespace xlsx::detail
