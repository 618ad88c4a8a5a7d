// What the import journal adds to a batch, on the benchmark table: bench_import_journal [rows]
// (default 100000). Medians of 5 runs, wall clock and the process's CPU time:
//  - a list import of `rows` new rows on top of `rows` rows: the copy of the cells taken
//    before the change, and the record after the save (comparison, fingerprints of the
//    new rows, the journal written);
//  - a team-inbox batch of 5,000 cells against a full journal (10 batches of `rows` added
//    rows), so the record reads and writes the largest journal there can be;
//  - the undo of the list import (every row found again by its fingerprint and removed);
//  - reading and writing the full journal on their own.
#include "bench_timing.h"
#include "candidate_data.h"
#include "journal/import_journal.h"
#include "journal/undo_batches.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void print(const char* what, const Timing& t)
{
    std::printf("%-62s wall %6lld ms  cpu %6lld ms\n", what, static_cast<long long>(t.wall_ms),
                static_cast<long long>(t.cpu_ms));
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());

    const CandidateTable base = bench::make_candidate_table(rows);
    std::vector<QStringList> new_rows;
    {
        // Other candidates than the table's own: the same generator a table further on.
        const CandidateTable more = bench::make_candidate_table(rows * 2);
        for (int p = rows; p < 2 * rows; ++p)
            new_rows.push_back(more.row_texts(p));
    }
    std::printf("%d rows x %d columns, %d rows imported\n", base.row_count(), base.column_count(), rows);

    std::vector<Timing> snapshots, records, undos;
    for (int run = 0; run < 5; ++run) {
        QFile::remove(journal_path());
        CandidateTable table = base.detached_copy();
        std::optional<BatchRecorder> recorder;
        snapshots.push_back(timed([&] { recorder.emplace(table, QStringLiteral("database.xlsx"), BatchKind::ListImport, QStringList{"danh_sach.xlsx"}); }));
        table.insert_rows_at_top(table.columns(), new_rows);
        records.push_back(timed([&] { recorder->record(); }));
        const std::vector<ImportBatch> journal = load_journal();
        undos.push_back(timed([&] { undo_batches(table, journal); }));
        if (table.row_count() != rows)
            std::printf("undo left %d rows\n", table.row_count());
    }
    print("list import: copy of the cells before the change", median_of(snapshots));
    print("list import: record after the save", median_of(records));
    std::printf("journal with one such batch: %.1f MB\n", double(QFileInfo(journal_path()).size()) / 1e6);
    print("undo of the list import", median_of(undos));

    // A full journal: ten batches as large as the one above.
    {
        std::vector<ImportBatch> full(JOURNAL_SIZE, load_journal().front());
        for (int i = 0; i < JOURNAL_SIZE; ++i)
            full[std::size_t(i)].id = QStringLiteral("b%1").arg(i);
        save_journal(full);
    }
    std::printf("full journal: %.1f MB\n", double(QFileInfo(journal_path()).size()) / 1e6);
    std::vector<Timing> reads, writes;
    for (int run = 0; run < 5; ++run) {
        std::vector<ImportBatch> journal;
        reads.push_back(timed([&] { journal = load_journal(); }));
        writes.push_back(timed([&] { save_journal(journal); }));
    }
    print("full journal: read", median_of(reads));
    print("full journal: write", median_of(writes));
    const QString status = QStringLiteral("Trạng thái");
    std::vector<Timing> inbox_snapshots, inbox_records;
    for (int run = 0; run < 5; ++run) {
        CandidateTable table = base.detached_copy();
        table.add_column(status);
        std::optional<BatchRecorder> recorder;
        inbox_snapshots.push_back(timed([&] { recorder.emplace(table, QStringLiteral("database.xlsx"), BatchKind::SyncInbox, QStringList{"status_1.json"}); }));
        for (int p = 0; p < 5000; ++p)
            table.set_cell_at(p * (rows / 5000), table.column_count() - 1, QStringLiteral("Đã ký %1").arg(run));
        inbox_records.push_back(timed([&] { recorder->record(); }));
    }
    print("inbox batch of 5,000 cells: copy of the cells", median_of(inbox_snapshots));
    print("inbox batch of 5,000 cells: record into a full journal", median_of(inbox_records));
    return 0;
}
