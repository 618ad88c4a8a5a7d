// Times the workbook reader on one workbook: opening (package, workbook, styles,
// shared strings) and streaming every cell of a sheet to a sink that only counts.
//   bench_reader <workbook.xlsx> [sheet number, default 1] [rounds, default 1]
#include "xlsx/workbook_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

namespace {

// CPU seconds of the process (all threads) and of the calling thread: on a busy
// machine these say more than the wall clock.
double cpu_seconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Takes the kernel's high-water mark of resident memory from the VmHWM line. substr(6) drops the
// six characters of "VmHWM:", and stol skips the blanks and stops before the unit. Gives -1 when
// the file or the line is not there.
long peak_rss_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <workbook.xlsx> [sheet number] [rounds]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    // The command line counts sheets from 1 and the reader from 0, so "2" becomes index 1.
    const int sheet = argc > 2 ? std::atoi(argv[2]) - 1 : 0;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;

    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        double process_cpu = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID), thread_cpu = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        // Gives the CPU milliseconds since the previous lap, then moves both starting points
        // forward. The first call therefore covers the opening and the second only the streaming.
        // Process time beyond the thread's own was spent on other threads.
        auto cpu_lap = [&](double& process, double& thread) {
            const double p = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID), t = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
            process = (p - process_cpu) * 1000;
            thread = (t - thread_cpu) * 1000;
            process_cpu = p;
            thread_cpu = t;
        };
        // A new reader in each round, so every round pays for the opening again.
        xlsx::WorkbookReader reader;
        if (!reader.open(path)) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(reader.error()));
            return 1;
        }
        const double open_ms = double(timer.nsecsElapsed()) / 1e6;
        double open_cpu = 0, open_thread = 0;
        cpu_lap(open_cpu, open_thread);

        timer.restart();
        std::size_t cells = 0, text_cells = 0, text_bytes = 0;
        // Starts at -1 so that a sheet without cells prints 0 rows. Otherwise last_row + 1 is
        // printed, which counts gaps too: a last cell at row index 9 gives 10 rows, even if some
        // rows before it are empty.
        int last_row = -1;
        const bool ok = reader.stream_sheet(sheet, [&](const xlsx::CellRef& c) {
            ++cells;
            if (c.kind == xlsx::CellKind::Text) {
                ++text_cells;
                text_bytes += c.text.size();
            }
            last_row = c.row;
            return true;
        });
        const double stream_ms = double(timer.nsecsElapsed()) / 1e6;
        double stream_cpu = 0, stream_thread = 0;
        cpu_lap(stream_cpu, stream_thread);
        if (!ok) {
            std::fprintf(stderr, "stream failed: %s\n", qPrintable(reader.error()));
            return 1;
        }
        // The peak belongs to the whole process so far, so a later round can't show less than an
        // earlier one.
        std::printf("open %.0f ms (cpu %.0f ms, main thread %.0f ms; %zu shared strings)\n"
                    "stream %.0f ms (cpu %.0f ms, main thread %.0f ms): %zu cells (%zu text, %zu bytes), %d rows\n"
                    "total %.0f ms, peak RSS %.1f MB\n",
                    open_ms, open_cpu, open_thread, reader.shared_string_count(), stream_ms, stream_cpu, stream_thread,
                    cells, text_cells, text_bytes, last_row + 1, open_ms + stream_ms, double(peak_rss_kib()) / 1024.0);
    }
    return 0;
}
