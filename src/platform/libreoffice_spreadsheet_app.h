#pragma once
#include "platform/spreadsheet_app.h"

#include <QString>

// The portable spreadsheet application: LibreOffice without a window for what only a
// spreadsheet program can do, the program's own workbook reader for the rest.
//
// Opening in repair mode: each file that looks like a ZIP package is first salvaged by
// `zip -FF` (which rebuilds a cut or misplaced central directory from the members'
// own headers), then every file of the batch is converted to a fresh xlsx by one
// `soffice --headless --convert-to xlsx` run, which recovers the values of parts with
// broken XML. A session keeps its own LibreOffice profile folder (concurrent runs on
// one profile fail now and then) and its own work folder, both removed on quit. Every
// external program runs under a time limit and in its own process group, so a hung
// converter is ended with all its children.
//
// Opening for editing (offers): the program's own package editor changes the workbook
// and saves it (every part it does not touch, the macro project among them, is copied
// byte for byte); LibreOffice never saves a workbook. A PDF export prints a copy of the
// workbook as it is at that moment with only its active sheet showing; the copies of
// one session wait until finish_pdf_exports(), which prints them all with one
// LibreOffice run whose profile recalculates every formula on loading (so the PDF shows
// the values the program just wrote, not the results cached in the file).
class LibreOfficeSpreadsheetApp : public SpreadsheetApp {
public:
    struct Options {
        QString soffice; // empty: "soffice" or "libreoffice" on the PATH
        QString zip;     // empty: "zip" on the PATH
        // A conversion run may take convert_base_ms plus convert_per_file_ms per file.
        int convert_base_ms = 90000;
        int convert_per_file_ms = 20000;
        int zip_timeout_ms = 30000;
    };

    LibreOfficeSpreadsheetApp() : LibreOfficeSpreadsheetApp(Options{}) {}
    explicit LibreOfficeSpreadsheetApp(Options options);

    std::unique_ptr<SpreadsheetSession> start(SpreadsheetError* error) override;
    QString name() const override;
    QString start_failure_text(const QString& reason) const override;
    QString download_refused_text() const override;

private:
    Options options_;
};
