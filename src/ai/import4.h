#pragma once
#include <QString>
#include <QStringList>

class HostWindow;
class LongRun;

// "📄 Import CV file PDF bằng AI": the AI reads one PDF or image CV and fills a new row.
namespace import4 {

// What the IMPORT box calls; runs run().
void run_import(HostWindow& gui);
// Checks the table and the key, asks for the file and starts the extraction.
void run(HostWindow& app);

// Starts the extraction of the file as a run with a busy box and "Dừng", after waiting
// `wait_seconds` for the retry timer when above 0. Its outcome opens the result dialog,
// an error message, or the quota question with a new, waiting run. Null when an
// extraction is going on already.
LongRun* start_extraction(HostWindow& app, const QString& api_key, const QString& file_path,
                          const QStringList& columns, int wait_seconds = 0);

} // namespace import4
