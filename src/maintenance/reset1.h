#pragma once
#include <QString>

class HostWindow;

// "🗑️  Reset DATA": deletes the database workbook and leaves an empty table, so that
// the user starts again with "📥  Import Database".
namespace reset1 {

// True when `db_path` is one of the known settings files, which a reset must never
// delete.
bool is_protected_path(const QString& db_path);

void run_reset(HostWindow& host);

} // namespace reset1
