// Times the grid's rendering on the benchmark table: bench_grid_render [rows...]
// (default 100000). The first rendering; for each page size the first and the last
// page, unpinned and pinned; the identity-duplicate scan alone. Median of 15 runs, wall
// clock and CPU time of the process, in ms.
#include "candidate_data.h"
#include "grid/candidate_grid.h"
#include "table/grid_display.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int RUNS = 15;

double process_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Median wall-clock and CPU time of `work` (on a busy machine the CPU time says more).
struct Timing {
    double wall_ms;
    double cpu_ms;
};

Timing median(const std::function<void()>& work)
{
    std::vector<double> walls, cpus;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpu_start = process_cpu_ms();
        work();
        // What the event loop does next belongs to the cost: the replaced items' widgets
        // are deleted and the grid is laid out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        walls.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpus.push_back(process_cpu_ms() - cpu_start);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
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
    const double first_cpu_start = process_cpu_ms();
    grid.display_page(); // builds the header and the tick cells
    const Timing first{double(first_render.nsecsElapsed()) / 1e6, process_cpu_ms() - first_cpu_start};

    const int identity = identity_column(table.columns());
    std::printf("%s: %d rows, identity column %d, pool %zu texts\n", label, table.row_count(), identity,
                table.pool().size());
    std::printf("  first rendering (header, 50 tick cells): %.2f ms wall, %.2f ms CPU\n", first.wall_ms, first.cpu_ms);
    const Timing scan = median([&] { (void)DuplicateValues::of_column(table, identity); });
    std::printf("  duplicate scan alone: %.2f ms wall, %.2f ms CPU\n", scan.wall_ms, scan.cpu_ms);
    for (const char* size : {"50", "200"}) {
        grid.change_page_size(QString::fromLatin1(size));
        for (bool pinned : {false, true}) {
            grid.action_toggle_freeze(pinned);
            const Timing first_page = median([&] { grid.change_page(1); });
            const Timing last_page = median([&] { grid.change_page(grid.page_count()); });
            std::printf("  %3s rows/page%s: first page %.2f ms wall %.2f ms CPU, last page %.2f ms wall %.2f ms CPU\n",
                        size, pinned ? ", pinned  " : ", unpinned", first_page.wall_ms, first_page.cpu_ms,
                        last_page.wall_ms, last_page.cpu_ms);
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
