#pragma once
#include <QString>

// The document properties a workbook keeps beside its sheets (docProps/core.xml).
namespace xlsx {

// The workbook's creation stamp as it records it ("2019-04-02T08:30:00Z"), so that a
// workbook written anew in its place can keep it. Empty when the file cannot be read or
// records none.
QString read_created_stamp(const QString& path);

// True for a W3C date-time as core properties hold them: a date, or a date and a time
// of day with an optional fraction of a second and time zone ("2019-04-02T08:30:00Z").
bool is_w3c_date_time(const QString& stamp);

} // namespace xlsx
