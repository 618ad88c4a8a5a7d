// Team sync on the benchmark table, in a real main window (offscreen), with the share
// a folder on this machine: bench_sync [rows] (default 100000).
//  - what the snapshot push adds to a save: saves without sync, saves with sync
//    configured (the push runs as the save's last step), and the push on its own;
//  - an inbox of 500 status messages (10 candidate codes each) applied to the table:
//    the whole run (reading, applying, deleting, and the save with refresh and push it
//    ends with), and the run alone in a window whose save does nothing.
// Medians of 5 runs, wall clock and the process's CPU time.
#include "app/tervalis_app.h"
#include "bench_timing.h"
#include "candidate_data.h"
#include "sync/team_sync.h"
#include "sync/sync_config.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int RUNS = 5;
constexpr int MESSAGES = 500;
constexpr int CODES_PER_MESSAGE = 10;

// Median of RUNS runs of `work`; `prepare` runs before each, untimed.
Timing median(const std::function<void()>& work, const std::function<void()>& prepare = {})
{
    std::vector<Timing> runs;
    for (int run = 0; run < RUNS; ++run) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        const qint64 cpu = process_cpu_ms();
        work();
        runs.push_back({timer.elapsed(), process_cpu_ms() - cpu});
    }
    return median_of(std::move(runs));
}

void print(const char* what, const Timing& t, const QString& note = {})
{
    std::printf("%-58s wall %6lld ms  cpu %6lld ms  %s\n", what, static_cast<long long>(t.wall_ms),
                static_cast<long long>(t.cpu_ms), qPrintable(note));
}

// The main window with the save left out, to time what the inbox run does around it.
class WindowWithoutSave : public TervalisApp {
public:
    bool save_database(bool, QString*) override { return true; }
};

void configure(const QString& share_root, bool on)
{
    dongbo::SyncConfig cfg;
    if (on) {
        cfg.share_root = share_root;
        cfg.team = QStringLiteral("Team1");
        cfg.user_code = QStringLiteral("userA");
    }
    if (!dongbo::save_sync_config(cfg))
        std::printf("could not write the sync settings\n");
}

// 500 messages as the team lead's side writes them, each setting the status of 10 codes.
void fill_inbox(const QString& member, const std::vector<QString>& codes, std::mt19937& random)
{
    std::uniform_int_distribution<std::size_t> pick(0, codes.size() - 1);
    for (int m = 0; m < MESSAGES; ++m) {
        ordered_json updates = ordered_json::object();
        for (int c = 0; c < CODES_PER_MESSAGE; ++c)
            updates[codes[pick(random)].toStdString()] = m % 2 ? "Đã ký" : "Chờ duyệt";
        QString error;
        if (dongbo::write_inbox_message(member, QStringLiteral("Trạng thái"), updates, &error).isEmpty())
            std::printf("could not write a message: %s\n", qPrintable(error));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;

    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    const QString share = dir.filePath(QStringLiteral("share"));
    const QString member = share + QStringLiteral("/Team1/userA");
    const QString workbook = dir.filePath(QStringLiteral("PelmoraApp/database/database.xlsx"));
    QDir().mkpath(QFileInfo(workbook).absolutePath());

    CandidateTable table = bench::make_candidate_table(rows);
    table.rename_column(QStringLiteral("Mã ứng viên"), QString::fromUtf8(dongbo::CODE_COLUMN));
    if (!DatabaseStore(workbook).write_database_to_disk(table, ordered_json::object())) {
        std::printf("could not write %s\n", qPrintable(workbook));
        return 1;
    }
    std::vector<QString> codes;
    for (int p = 0; p < table.row_count(); ++p)
        codes.push_back(table.cell_at(p, 0));
    std::printf("%d rows x %d columns, database %.1f MB\n", table.row_count(), table.column_count(),
                double(QFileInfo(workbook).size()) / 1e6);

    TervalisApp app;
    // Saves with and without sync take turns, so a busy machine weighs on both alike.
    std::vector<Timing> plain_runs, push_runs;
    for (int run = 0; run < RUNS; ++run)
        for (bool on : {false, true}) {
            configure(share, on);
            QElapsedTimer timer;
            timer.start();
            const qint64 cpu = process_cpu_ms();
            app.save_database(false);
            (on ? push_runs : plain_runs).push_back({timer.elapsed(), process_cpu_ms() - cpu});
        }
    const Timing plain = median_of(plain_runs);
    const Timing with_push = median_of(push_runs);
    print("save, sync not configured", plain);
    print("save, sync configured (push as its last step)", with_push);
    std::printf("%-58s wall %6lld ms  cpu %6lld ms\n", "  push added to the save (difference of medians)",
                static_cast<long long>(with_push.wall_ms - plain.wall_ms),
                static_cast<long long>(with_push.cpu_ms - plain.cpu_ms));
    print("push on its own", median([&] { dongbo::push_snapshot(app, false); }),
          QStringLiteral("snapshot %1 MB").arg(double(QFileInfo(member + QStringLiteral("/snapshot.xlsx")).size()) / 1e6,
                                               0, 'f', 1));

    std::mt19937 random(20240611);
    int applied = 0;
    const auto fill = [&] { fill_inbox(member, codes, random); };
    // The run as one call on this thread: the worker's reading, then the applying.
    const auto run_inbox = [](HostWindow& host) {
        return dongbo::apply_inbox(host, dongbo::read_inbox(dongbo::load_sync_config())).applied;
    };
    const Timing whole = median([&] { applied = run_inbox(app); }, fill);
    print("inbox of 500 messages, whole run (ends with save + push)", whole,
          QStringLiteral("%1 cells set").arg(applied));
    print("  the save with refresh and push on its own", median([&] { app.save_database(true); }));
    WindowWithoutSave unsaved;
    const Timing alone = median([&] { applied = run_inbox(unsaved); }, fill);
    print("inbox of 500 messages without the save", alone, QStringLiteral("%1 cells set").arg(applied));
    return 0;
}
