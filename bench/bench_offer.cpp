// Makes offers exactly as a run of an offer button does (the template copied per
// candidate by the package editor, the name written into DS!A1, only the given sheet
// left showing, saved as "{name}.xlsm", and all PDFs printed by one LibreOffice run)
// and reports the time. Usage:
//   bench_offer <template> <sheet> <candidates.xlsx> <out folder> [--rows N] [--name-col COL]
// The candidate workbook is loaded as the program loads its database (newest row on
// top); the names of its first N rows (20 by default) in column COL ("Họ và tên" by
// default) are the candidates. The copies and PDFs land in <out folder>, so they can be
// checked from outside. For comparison it first times one LibreOffice start-up (a PDF of
// the template in a fresh profile) and prints the target: two start-ups plus 1 s.
#include "core/candidate_table.h"
#include "offer/offer_common.h"
#include "platform/libreoffice_spreadsheet_app.h"
#include "table/database_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpu_ms()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
           + usage.ru_stime.tv_usec / 1e3;
}

QString option(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

// Wall time of one LibreOffice run printing the template, in a profile of its own.
qint64 libreoffice_startup_ms(const QString& template_path)
{
    QTemporaryDir work;
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("soffice")),
                      {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                       QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(work.filePath(QStringLiteral("p"))).toString(),
                       QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), work.path(),
                       template_path});
    return timer.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: bench_offer <template> <sheet> <candidates.xlsx> <out folder> [--rows N] "
                             "[--name-col COL]\n");
        return 2;
    }
    const QString template_path = QFileInfo(args[1]).absoluteFilePath();
    const QString sheet = args[2];
    const QString out = QFileInfo(args[4]).absoluteFilePath();
    const int rows = option(args, QStringLiteral("--rows"), QStringLiteral("20")).toInt();
    const QString name_col = option(args, QStringLiteral("--name-col"), QStringLiteral("Họ và tên"));

    CandidateTable table;
    DatabaseStore(args[3]).init_database(table);
    if (!table.has_column(name_col) || table.row_count() == 0) {
        std::fprintf(stderr, "no column '%s' or no rows in %s\n", qPrintable(name_col), qPrintable(args[3]));
        return 1;
    }
    offer_common::OfferJob job{template_path, sheet, {}, out, QDir::tempPath(), {}, {}};
    for (int position = 0; position < std::min(rows, table.row_count()); ++position)
        job.names << table.cell_at(position, table.column_position(name_col)).trimmed();
    QDir().mkpath(out);

    const qint64 startup = libreoffice_startup_ms(template_path);

    LibreOfficeSpreadsheetApp spreadsheet;
    job.download_refused = spreadsheet.download_refused_text();
    QElapsedTimer timer;
    timer.start();
    const double cpu_before = cpu_ms();
    SpreadsheetError error;
    std::unique_ptr<SpreadsheetSession> session = spreadsheet.start(&error);
    if (!session) {
        std::fprintf(stderr, "LibreOffice does not start: %s\n", qPrintable(error.text));
        return 1;
    }
    const offer_common::OfferRunResult result = offer_common::make_offers(*session, job);
    session->quit();
    const qint64 run_ms = timer.elapsed();

    int pdfs = 0;
    for (const QString& made : result.made)
        pdfs += QFileInfo::exists(QDir(QFileInfo(made).absolutePath()).filePath(QFileInfo(made).completeBaseName()
                                                                                + QStringLiteral(".pdf")))
                    ? 1
                    : 0;
    for (const QString& e : result.errors)
        std::printf("error: %s\n", qPrintable(e));
    std::printf("candidates=%lld made=%lld pdfs=%d run_ms=%lld process_cpu_ms=%.0f libreoffice_startup_ms=%lld "
                "target_ms=%lld %s\n",
                static_cast<long long>(job.names.size()), static_cast<long long>(result.made.size()), pdfs,
                static_cast<long long>(run_ms), cpu_ms() - cpu_before, static_cast<long long>(startup),
                static_cast<long long>(2 * startup + 1000), run_ms <= 2 * startup + 1000 ? "within" : "OVER");
    return result.errors.isEmpty() ? 0 : 1;
}
