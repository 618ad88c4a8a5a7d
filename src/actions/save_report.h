#pragma once
#include <QString>

class HostWindow;

// The message a feature shows when the database could not be written after its change.
// The changes stay in the program; the window also keeps showing that they are unsaved.
void report_save_failure(HostWindow& host, const QString& error);

// save_database(refresh_ui) and, when it fails, report_save_failure. True when saved.
bool save_or_report(HostWindow& host, bool refresh_ui);
