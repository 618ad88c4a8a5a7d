// Writes the benchmark database workbook: bench_make_workbook <rows> <out.xlsx>
#include "candidate_data.h"
#include "xlsx/table_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int rows = args.size() == 3 ? args[1].toInt(&ok) : 0;
    if (!ok || rows < 0) {
        std::fprintf(stderr, "usage: bench_make_workbook <rows> <out.xlsx>\n");
        return 2;
    }
    const CandidateTable table = bench::make_candidate_table(rows);
    QElapsedTimer timer;
    timer.start();
    QString error;
    // The database keeps its newest row last; the table's top row is the newest.
    if (!xlsx::write_table_workbook(args[2], table, {}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s: %d rows x %d columns, %zu distinct texts, %.1f MB, written in %lld ms\n", qPrintable(args[2]),
                rows, table.column_count(), table.pool().size() - 1, double(QFileInfo(args[2]).size()) / 1e6,
                timer.elapsed());
    return 0;
}
