// The duplicate finder on the benchmark table: bench_duplicates [rows] (default 100000).
// A few rows are entered again with their phone written "+84 …", their e-mail in capitals
// or their name without diacritics, so there are groups to find. Times the whole search
// (columns by header, every key of every row, union of the groups), median of 5, wall
// clock and the process's CPU time.
#include "bench_timing.h"
#include "candidate_data.h"
#include "duplicates/duplicate_finder.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Every 500th row again, at the top, in another form: the phone international, the
// e-mail in capitals, or only the name and birth date.
void add_second_entries(CandidateTable& table)
{
    const QStringList columns = table.columns();
    const int phone = table.column_position(QStringLiteral("Số điện thoại"));
    const int email = table.column_position(QStringLiteral("Email"));
    std::vector<QStringList> again;
    for (int p = 0; p < table.row_count(); p += 500) {
        QStringList row = table.row_texts(p);
        switch ((p / 500) % 3) {
        case 0:
            if (row[phone].startsWith(QLatin1Char('0')))
                row[phone] = QStringLiteral("+84 ") + row[phone].mid(1);
            row[email].clear();
            break;
        case 1:
            row[email] = row[email].toUpper();
            row[phone].clear();
            break;
        default:
            row[phone].clear();
            row[email].clear();
            break;
        }
        row[columns.indexOf(QStringLiteral("Số CCCD"))].clear();
        again.push_back(row);
    }
    table.insert_rows_at_top(columns, again);
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    CandidateTable table = bench::make_candidate_table(rows);
    add_second_entries(table);
    std::printf("%d rows x %d columns\n", table.row_count(), table.column_count());

    std::vector<qint64> walls, cpus;
    std::size_t groups = 0, grouped_rows = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpu = process_cpu_ms();
        const duplicates::DuplicateColumns columns = duplicates::resolve_duplicate_columns(table.columns(), {});
        const std::vector<duplicates::DuplicateGroup> found = duplicates::find_duplicate_groups(table, columns);
        walls.push_back(timer.elapsed());
        cpus.push_back(process_cpu_ms() - cpu);
        groups = found.size();
        grouped_rows = 0;
        for (const auto& g : found)
            grouped_rows += g.rows.size();
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    std::printf("find_duplicate_groups: wall %lld ms  cpu %lld ms (median of 5), %zu groups, %zu rows in them\n",
                static_cast<long long>(walls[2]), static_cast<long long>(cpus[2]), groups, grouped_rows);
    return 0;
}
