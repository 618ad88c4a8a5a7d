// Times the global search, the column filters and the work around them on the
// benchmark table: bench_search [rows] [workbook.xlsx] (default 100000 rows). Median of
// 15 runs, in ms. With a workbook, also the load with and without the search index.
//
//   index build       lower-casing every distinct text once (done after a load)
//   index update      what an edit adds: one new text
//   search (plain)    a rare and a frequent word, with the index already built
//   search (pattern)  texts with pattern characters
//   column filter     one and two plain filters, one pattern filter
//   value lists       the filter row's lists for every column (500 each)
#include "candidate_data.h"
#include "table/database_store.h"
#include "table/row_matching.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>

namespace {

constexpr int RUNS = 15;

double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Median of `runs` runs: the thread's CPU time, which other work on a shared machine
// does not inflate (nothing here waits for anything), and the wall-clock time.
struct Timing {
    double cpu = 0;
    double wall = 0;
};

Timing median_ms(const std::function<void()>& work, int runs = RUNS)
{
    std::vector<double> cpu, wall;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double start = thread_cpu_ms();
        work();
        cpu.push_back(thread_cpu_ms() - start);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    return {cpu[cpu.size() / 2], wall[wall.size() / 2]};
}

void print_timing(const char* what, Timing t, const QString& note = {})
{
    std::printf("  %-46s %8.2f ms cpu %8.2f ms wall  %s\n", what, t.cpu, t.wall, qPrintable(note));
}

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

void report_search(const char* kind, const CandidateTable& table, LowerTextIndex& index, const QString& text)
{
    std::size_t hits = 0;
    const Timing t = median_ms([&] { hits = rows_matching_search(table, index, lowered_filter_text(text)).size(); });
    print_timing(qPrintable(QStringLiteral("search %1 %2").arg(QLatin1String(kind), quoted(text))), t,
                 QStringLiteral("%1 rows").arg(hits));
}

void report_filter(const CandidateTable& table, LowerTextIndex& index, const ColumnFilters& filters)
{
    QStringList label;
    for (const auto& [column, text] : filters)
        label << column + QStringLiteral(" ~ ") + quoted(text);
    std::size_t hits = 0;
    const Timing t = median_ms([&] { hits = rows_matching_filters(table, index, filters).size(); });
    print_timing(qPrintable(QStringLiteral("filter ") + label.join(QStringLiteral(", "))), t,
                 QStringLiteral("%1 rows").arg(hits));
}

void bench_table(CandidateTable& table)
{
    std::printf("%d rows x %d columns, %zu distinct texts, pool %.1f MB\n", table.row_count(), table.column_count(),
                table.pool().size(), double(table.pool().memory_bytes()) / 1e6);

    LowerTextIndex index;
    const Timing build = median_ms(
        [&] {
            index = LowerTextIndex();
            index.sync(table);
        },
        5);
    print_timing("index build (every distinct text)", build,
                 QStringLiteral("%1 MB").arg(double(index.memory_bytes()) / 1e6, 0, 'f', 1));

    int n = 0;
    print_timing("index update after one edit", median_ms([&] {
                     table.set_cell_at(5, 1, QStringLiteral("Nguyễn Văn Sửa %1").arg(++n));
                     index.sync(table);
                 }));

    for (const char* word : {"nguyễn thị hà", "NGUYỄN THỊ HÀ", "trần kim ngọc hà", "hà", "nguyễn", "@gmail.com",
                             "không có đâu", "0912"})
        report_search("plain  ", table, index, QString::fromUtf8(word));
    for (const char* pattern : {"^nguyễn .* hà$", "09\\d{8}", "hà|lan", "đạt.*topcv"})
        report_search("pattern", table, index, QString::fromUtf8(pattern));
    report_search("invalid", table, index, QStringLiteral("abc++"));

    const auto filter = [](const char* column, const char* text) {
        return std::make_pair(QString::fromUtf8(column), QString::fromUtf8(text));
    };
    report_filter(table, index, {filter("Họ và tên", "hà")});
    report_filter(table, index, {filter("Họ và tên", "nguyễn thị hà")});
    report_filter(table, index, {filter("Email", "gmail")});
    report_filter(table, index, {filter("Ghi chú", "gọi lại")});
    report_filter(table, index, {filter("Kết quả", "đạt"), filter("Nguồn", "topcv")});
    report_filter(table, index, {filter("Số điện thoại", "^09")});

    std::size_t values = 0;
    const Timing lists = median_ms(
        [&] {
            values = 0;
            for (const QStringList& l : distinct_values_of_columns(table, 500))
                values += std::size_t(l.size());
        },
        5);
    print_timing(qPrintable(QStringLiteral("value lists for %1 columns").arg(table.column_count())), lists,
                 QStringLiteral("%1 entries").arg(values));
}

void bench_load(const QString& workbook)
{
    std::printf("%s\n", qPrintable(workbook));
    CandidateTable table;
    print_timing("load", median_ms([&] { DatabaseStore(workbook).init_database(table); }, 5));
    print_timing("search index after the load", median_ms(
                                                    [&] {
                                                        LowerTextIndex index;
                                                        index.sync(table);
                                                    },
                                                    5));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int rows = args.size() > 0 ? args[0].toInt() : 100000;
    CandidateTable table = bench::make_candidate_table(rows);
    bench_table(table);
    if (args.size() > 1)
        bench_load(args[1]);
    return 0;
}
