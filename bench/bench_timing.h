#pragma once
// What the benchmarks measure with: wall and process CPU time, and medians of runs.
#include <QElapsedTimer>

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

inline qint64 process_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct Timing {
    qint64 wall_ms = 0;
    qint64 cpu_ms = 0;
};

inline Timing timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 cpu = process_cpu_ms();
    work();
    return {timer.elapsed(), process_cpu_ms() - cpu};
}

// The median wall time and the median CPU time, each over all runs.
inline Timing median_of(std::vector<Timing> runs)
{
    std::vector<qint64> walls, cpus;
    for (const Timing& t : runs) {
        walls.push_back(t.wall_ms);
        cpus.push_back(t.cpu_ms);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}
