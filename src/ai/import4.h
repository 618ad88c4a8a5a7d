#pragma once
#include <QString>
#include <QStringList>

class HostWindow;

// "📄 Import CV file PDF bằng AI": the AI reads one PDF or image CV and fills a new row.
namespace import4 {

// What the IMPORT box calls; runs run().
void run_import(HostWindow& gui);
// Checks the table and the key, asks for the file and starts the extraction.
void run(HostWindow& app);

// Shows the busy dialog and starts a worker for the file; the worker's outcome opens
// the result dialog, an error message, or the quota question with its retry timer.
void start_extraction(HostWindow& app, const QString& api_key, const QString& file_path, const QStringList& columns);

} // namespace import4
