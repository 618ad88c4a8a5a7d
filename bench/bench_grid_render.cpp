// Times the grid's rendering on the benchmark table: bench_grid_render [rows...]
// (default 100000). The first rendering; for each page size the first and the last
// page, unpinned and pinned; the identity-duplicate scan alone. Median of 15 runs, in ms.
#include "candidate_data.h"
#include "table/candidate_grid.h"
#include "table/grid_display.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int RUNS = 15;

double median_ms(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        // What the event loop does next belongs to the cost: the replaced tick cells
        // are deleted and the grid is laid out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void bench_table(const char* label, const CandidateTable& table)
{
    FilteredView view;
    view.show_all(table);
    QWidget host;
    host.resize(1400, 800);
    CandidateGrid grid(&host);
    grid.set_data_sources(&table, &view);
    grid.table()->resize(1400, 760);
    QElapsedTimer first_render;
    first_render.start();
    grid.display_page(); // builds the header and the tick cells
    const double first_ms = double(first_render.nsecsElapsed()) / 1e6;

    const int identity = identity_column(table.columns());
    std::printf("%s: %d rows, identity column %d, pool %zu texts\n", label, table.row_count(), identity,
                table.pool().size());
    std::printf("  first rendering (header, 50 tick cells): %.2f ms\n", first_ms);
    std::printf("  duplicate scan alone: %.2f ms\n",
                median_ms([&] { (void)DuplicateValues::of_column(table, identity); }));
    for (const char* size : {"50", "200"}) {
        grid.change_page_size(QString::fromLatin1(size));
        for (bool pinned : {false, true}) {
            grid.action_toggle_freeze(pinned);
            const double first = median_ms([&] { grid.change_page(1); });
            const double last = median_ms([&] { grid.change_page(grid.page_count()); });
            std::printf("  %3s rows/page%s: first page %.2f ms, last page %.2f ms\n", size,
                        pinned ? ", pinned  " : ", unpinned", first, last);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        args = {QStringLiteral("100000")};
    for (const QString& arg : args) {
        CandidateTable table = bench::make_candidate_table(arg.toInt());
        // As generated, the candidate code is the first column: nothing is flagged.
        bench_table("identity first", table);
        // Renamed, the ID-card column (not first) becomes the identity column.
        table.rename_column(table.columns().first(), QStringLiteral("Mã hồ sơ"));
        bench_table("identity not first", table);
    }
    return 0;
}
