// Times the database save (write_table_workbook) on the benchmark table, without and
// with column formats: bench_save [rows...] (default 10000 100000). Median of 5 runs,
// wall clock and the CPU time of the process (all threads; on a busy machine the CPU
// time says more than the wall clock).
#include "candidate_data.h"
#include "xlsx/table_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int RUNS = 5;

xlsx::TableWriteOptions formatted_options(int columns)
{
    xlsx::TableWriteOptions options;
    options.column_styles.resize(std::size_t(columns));
    options.column_styles[1] = xlsx::ColumnStyle{true, QStringLiteral("1F4E79"), {}, {}};
    options.column_styles[4] = xlsx::ColumnStyle{false, {}, QStringLiteral("FFF2CC"), QStringLiteral("center")};
    options.column_styles[20] = xlsx::ColumnStyle{false, QStringLiteral("C00000"), {}, QStringLiteral("right")};
    options.column_styles[27] = xlsx::ColumnStyle{true, {}, QStringLiteral("E2EFDA"), QStringLiteral("left")};
    return options;
}

qint64 process_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct Timing {
    qint64 wall_ms = -1;
    qint64 cpu_ms = -1;
};

// Median wall and CPU time of a save; wall_ms is -1 after a failed save (printed).
Timing median_save(const CandidateTable& table, const xlsx::TableWriteOptions& options, const QString& path)
{
    std::vector<qint64> walls, cpus;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpu_start = process_cpu_ms();
        QString error;
        if (!xlsx::write_table_workbook(path, table, options, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return {};
        }
        walls.push_back(timer.elapsed());
        cpus.push_back(process_cpu_ms() - cpu_start);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        args = {QStringLiteral("10000"), QStringLiteral("100000")};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.tmp.xlsx"));
    for (const QString& arg : args) {
        const int rows = arg.toInt();
        const CandidateTable table = bench::make_candidate_table(rows);
        const Timing plain = median_save(table, {}, path);
        const double size_mb = double(QFileInfo(path).size()) / 1e6;
        const Timing formatted = median_save(table, formatted_options(table.column_count()), path);
        if (plain.wall_ms < 0 || formatted.wall_ms < 0)
            return 1;
        std::printf("save %6d rows x %d columns (%zu distinct texts, %.1f MB): %lld ms (cpu %lld ms), "
                    "with column formats %lld ms (cpu %lld ms)\n",
                    rows, table.column_count(), table.pool().size() - 1, size_mb, plain.wall_ms, plain.cpu_ms,
                    formatted.wall_ms, formatted.cpu_ms);
        std::fflush(stdout);
    }
    return 0;
}
