// Times the global search, the column filters and the row changes on the benchmark
// table: bench_search [rows] (default 100000). Medians, in ms of the thread's CPU time
// and of wall-clock time.
//
// On the table alone:
//   index build       lower-casing every distinct text once (done after a load)
//   index update      what an edit adds: one new text
//   search, filter    finding the rows, with the index already built
//   value lists       the filter row's lists for every column (500 each)
// In the real main window over the same table saved as its database:
//   load              reading the workbook, then keeping the search index
//   search, filter    from the end of the typing pause to page 1 rendered, and painted
//   filter row        a new column list: value lists and one box per column
//   row move, edit    a row dragged to another place; a cell typed in (the grid update)
#include "app/tervalis_app.h"
#include "candidate_data.h"
#include "grid/candidate_grid.h"
#include "table/database_store.h"
#include "grid/excel_filter_combo.h"
#include "grid/grid_filters.h"
#include "grid/row_editing.h"
#include "table/row_matching.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <utility>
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

Timing median_ms(const std::function<void()>& work, int runs = RUNS, const std::function<void()>& untimed = {})
{
    std::vector<double> cpu, wall;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double start = thread_cpu_ms();
        work();
        cpu.push_back(thread_cpu_ms() - start);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (untimed)
            untimed();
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
    // Dates typed the way the grid shows them.
    for (const char* shown : {"12/03/1995", "/2019"})
        report_search("shown date", table, index, QString::fromUtf8(shown));
    for (const char* pattern : {"^nguyễn .* hà$", "09\\d{8}", "hà|lan", "đạt.*topcv"})
        report_search("pattern", table, index, QString::fromUtf8(pattern));
    report_search("invalid", table, index, QStringLiteral("abc++"));

    const auto filter = [](const char* column, const char* text) {
        return std::make_pair(QString::fromUtf8(column), QString::fromUtf8(text));
    };
    report_filter(table, index, {filter("Họ và tên", "hà")});
    report_filter(table, index, {filter("Ngày sinh", "/03/1995")});
    report_filter(table, index, {filter("Họ và tên", "nguyễn thị hà")});
    report_filter(table, index, {filter("Email", "gmail")});
    report_filter(table, index, {filter("Ghi chú", "gọi lại")});
    report_filter(table, index, {filter("Kết quả", "đạt"), filter("Nguồn", "topcv")});
    report_filter(table, index, {filter("Số điện thoại", "^09")});

    std::size_t values = 0;
    const Timing lists = median_ms(
        [&] {
            values = 0;
            for (int c = 0; c < table.column_count(); ++c)
                values += std::size_t(distinct_values_of_column(table, c, 500).size());
        },
        5);
    print_timing(qPrintable(QStringLiteral("value lists for %1 columns").arg(table.column_count())), lists,
                 QStringLiteral("%1 entries").arg(values));
}

// What the event loop does right after belongs to the cost: replaced widgets are
// deleted and the grid is laid out.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void bench_window(const CandidateTable& table)
{
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    const QString workbook = dir.filePath(QStringLiteral("PelmoraApp/database/database.xlsx"));
    QDir().mkpath(QFileInfo(workbook).absolutePath());
    if (!DatabaseStore(workbook).write_database_to_disk(table, ordered_json::object())) {
        std::printf("could not write %s\n", qPrintable(workbook));
        return;
    }
    std::printf("main window over %s\n", qPrintable(workbook));

    CandidateTable loaded;
    print_timing("load the workbook", median_ms([&] { DatabaseStore(workbook).init_database(loaded); }, 5));
    print_timing("then keep the search index", median_ms(
                                                   [&] {
                                                       LowerTextIndex index;
                                                       index.sync(loaded);
                                                   },
                                                   5));

    TervalisApp app;
    app.resize(1400, 900);
    app.show();
    settle();
    GridFilters& filters = *app.grid_filters();

    for (const char* word : {"nguyễn thị hà", "trần kim ngọc hà", "hà", "@gmail.com"}) {
        const QString text = QString::fromUtf8(word);
        const auto apply = [&] {
            filters.global_search(text);
            filters._apply_global_search();
        };
        const Timing rendered = median_ms(apply, RUNS, settle);
        const Timing drawn = median_ms([&] {
            apply();
            settle();
        });
        print_timing(qPrintable(QStringLiteral("search %1, page 1 rendered").arg(quoted(text))), rendered,
                     QStringLiteral("%1 rows").arg(app.grid()->total_rows()));
        print_timing(qPrintable(QStringLiteral("search %1, page 1 painted").arg(quoted(text))), drawn);
    }
    for (const auto& [column, text] : {std::pair{"Họ và tên", "hà"}, std::pair{"Email", "gmail"}}) {
        const QString name = QString::fromUtf8(column);
        const QString typed = QString::fromUtf8(text);
        const auto apply = [&] {
            filters.column_filter(typed, name);
            filters._apply_column_filter();
        };
        const Timing rendered = median_ms(apply, RUNS, settle);
        const Timing drawn = median_ms([&] {
            apply();
            settle();
        });
        print_timing(qPrintable(QStringLiteral("filter %1 ~ %2, page 1 rendered").arg(name, quoted(typed))), rendered,
                     QStringLiteral("%1 rows").arg(app.grid()->total_rows()));
        print_timing(qPrintable(QStringLiteral("filter %1 ~ %2, page 1 painted").arg(name, quoted(typed))), drawn);
        filters.clear_column_filters();
    }

    // A column list change: the value lists and a box per column, made once more.
    const QString extra = QStringLiteral("Cột thêm");
    print_timing("filter row rebuilt for a new column list", median_ms(
                                                                 [&] {
                                                                     if (app.df_main().has_column(extra))
                                                                         app.df_main().delete_column(extra);
                                                                     else
                                                                         app.df_main().add_column(extra);
                                                                     app.display_page();
                                                                     settle();
                                                                 },
                                                                 5));

    app.df_filtered().show_all(app.df_main());
    app.display_page();
    app.change_page(7);
    settle();
    RowEditor& editor = *app.row_editor();
    int n = 0;
    for (bool pinned : {false, true}) {
        app.action_toggle_freeze(pinned);
        settle();
        const char* pin = pinned ? ", pinned" : "";
        print_timing(qPrintable(QStringLiteral("row move (third row onto the first)%1").arg(QLatin1String(pin))),
                     median_ms([&] { editor.handle_row_drag_move(2, 0); }, RUNS, settle));
        print_timing(qPrintable(QStringLiteral("row move, painted%1").arg(QLatin1String(pin))), median_ms([&] {
                         editor.handle_row_drag_move(2, 0);
                         settle();
                     }));
        print_timing(qPrintable(QStringLiteral("cell edit, first column%1").arg(QLatin1String(pin))), median_ms([&] {
                         app.table()->item(3, 1)->setText(QStringLiteral("Nguyễn Văn Sửa %1").arg(++n));
                         settle();
                     }));
        print_timing(qPrintable(QStringLiteral("cell edit, other column%1").arg(QLatin1String(pin))), median_ms([&] {
                         app.table()->item(3, 5)->setText(QStringLiteral("09%1").arg(++n));
                         settle();
                     }));
    }
    // The edits and moves above are waiting for the save delay; they are not kept.
    app.hide();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int rows = args.size() > 0 ? args[0].toInt() : 100000;
    CandidateTable table = bench::make_candidate_table(rows);
    bench_table(table);
    bench_window(table);
    return 0;
}
