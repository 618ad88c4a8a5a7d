/*
 * Reverts recorded batches in the table and reports what could and could not be put back.
 * undo_newest_batches checks the request against a freshly read journal, has undo_batches work
 * through the batches, saves the workbook and only then shortens the journal. For each batch
 * undo_one locates the rows through find_rows, restores cells, deletes added rows and finally
 * drops emptied columns, adding to one UndoOutcome shared by the whole run. undo_summary_text
 * turns that outcome into the message for the user.
 */
#include "journal/undo_batches.h"

#include "actions/host_window.h"
#include "core/console.h"
#include "journal/row_fingerprint.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace {

// A row a batch left behind, to be found again in the table.
struct Wanted {
    std::uint64_t fingerprint;
    int hint;  // its position right after the batch
    int added; // index in added_rows, or -1 for a changed row
    int changed;
};

// The position of each wanted row in the table now (-1: not there as the batch left
// it). Rows with equal content go to the nearest free position, so that of several
// identical rows the batch's own are the ones taken.
std::vector<int> find_rows(const std::vector<Wanted>& wanted, const std::vector<std::uint64_t>& current)
{
    std::unordered_map<std::uint64_t, std::vector<int>> by_fingerprint;
    by_fingerprint.reserve(wanted.size());
    for (int i = 0; i < int(wanted.size()); ++i)
        by_fingerprint[wanted[std::size_t(i)].fingerprint].push_back(i);

    // Only positions whose content is wanted are kept, so the sets stay small however large the
    // table is.
    std::unordered_map<std::uint64_t, std::set<int>> free_positions;
    for (int p = 0; p < int(current.size()); ++p)
        if (by_fingerprint.count(current[std::size_t(p)]))
            free_positions[current[std::size_t(p)]].insert(p);

    std::vector<int> found(wanted.size(), -1);
    for (auto& [fingerprint, indexes] : by_fingerprint) {
        const auto it = free_positions.find(fingerprint);
        if (it == free_positions.end())
            continue;
        std::set<int>& positions = it->second;
        // Identical rows are served from the top down by their old position, and a position that
        // is taken is erased, so two wanted rows never get the same one.
        std::sort(indexes.begin(), indexes.end(),
                  [&](int a, int b) { return wanted[std::size_t(a)].hint < wanted[std::size_t(b)].hint; });
        for (const int i : indexes) {
            if (positions.empty())
                break;
            const int hint = wanted[std::size_t(i)].hint;
            // lower_bound gives the first free position at or after the hint, and the one before
            // it wins when it is as near or nearer. With hint 5 and free positions 3 and 7 both
            // are 2 away, so 3 is taken; with 2 and 7 it is 7.
            auto next = positions.lower_bound(hint);
            if (next == positions.end() || (next != positions.begin() && hint - *std::prev(next) <= *next - hint))
                next = std::prev(next);
            found[std::size_t(i)] = *next;
            positions.erase(next);
        }
    }
    return found;
}

bool column_is_empty(const CandidateTable& table, int column)
{
    for (int p = 0; p < table.row_count(); ++p)
        if (table.id_at(p, column) != StringPool::EMPTY)
            return false;
    return true;
}

void undo_one(CandidateTable& table, const ImportBatch& batch, UndoOutcome& out)
{
    std::vector<Wanted> wanted;
    wanted.reserve(batch.added_rows.size() + batch.changed_rows.size());
    // An added row's index doubles as its hint, as the batch put these rows at the top: the third
    // one stood at position 2.
    for (int i = 0; i < int(batch.added_rows.size()); ++i)
        wanted.push_back({batch.added_rows[std::size_t(i)], i, i, -1});
    for (int i = 0; i < int(batch.changed_rows.size()); ++i)
        wanted.push_back({batch.changed_rows[std::size_t(i)].fingerprint, batch.changed_rows[std::size_t(i)].position,
                          -1, i});
    // All rows are located before anything is written, since restoring a cell changes the
    // fingerprint its row is found by. The hasher is made per batch because undoing the newer one
    // may have removed columns.
    const std::vector<int> found = find_rows(wanted, RowHasher(table).all_rows());

    // Filled with row indexes and deleted in one go after the loop: deleting earlier would shift
    // the positions in `found` that later cells are still written to.
    std::vector<CandidateTable::RowIndex> doomed;
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        const int position = found[w];
        if (wanted[w].added >= 0) {
            if (position < 0)
                ++out.added_rows_kept;
            else
                doomed.push_back(table.row_index_at(position));
            continue;
        }
        const ChangedRow& row = batch.changed_rows[std::size_t(wanted[w].changed)];
        UndoOutcome::KeptRow kept{row.label, {}};
        for (const CellChange& cell : row.cells) {
            const int column = table.column_position(cell.column);
            // A row that was not found keeps all its overwritten cells. A missing column matters
            // only when there was an old text to give back.
            if (position < 0 || (column < 0 && !cell.old_text.isEmpty())) {
                kept.columns.append(cell.column);
                continue;
            }
            if (column < 0)
                continue; // the column is gone and the cell was empty before: as it was
            // The whole row is as the batch left it, so this holds the batch's text.
            table.set_cell_at(position, column, cell.old_text);
            ++out.cells_restored;
        }
        if (!kept.columns.isEmpty())
            out.kept_rows.push_back(std::move(kept));
    }
    out.rows_removed += table.delete_rows(doomed);

    // Must follow the restored cells and the deleted rows, as those may have held the column's
    // last texts.
    for (const QString& name : batch.added_columns) {
        const int column = table.column_position(name);
        if (column < 0)
            continue;
        if (column_is_empty(table, column)) {
            table.delete_column(name);
            ++out.columns_removed;
        } else if (!out.kept_columns.contains(name)) {
            // The outcome covers several batches, so a column named by two of them is listed once.
            out.kept_columns.append(name);
        }
    }
    ++out.batches;
}

} // namespace

UndoOutcome undo_batches(CandidateTable& table, const std::vector<ImportBatch>& newest_first)
{
    UndoOutcome out;
    // The order matters: an older batch's fingerprints describe the table before the newer batches
    // touched it, so its rows may match only once those are undone.
    for (const ImportBatch& batch : newest_first)
        undo_one(table, batch, out);
    return out;
}

Summary undo_summary_text(const UndoOutcome& o)
{
    QString head = QStringLiteral("Đã hoàn tác %1 đợt import:\n- Xóa %2 dòng đã thêm\n- Trả %3 ô về giá trị cũ")
                       .arg(o.batches)
                       .arg(o.rows_removed)
                       .arg(o.cells_restored);
    if (o.columns_removed > 0)
        head += QStringLiteral("\n- Xóa %1 cột do đợt import tạo ra").arg(o.columns_removed);
    QStringList kept;
    if (o.added_rows_kept > 0)
        kept << QStringLiteral("%1 dòng đã thêm nhưng sau đó đã được sửa hoặc xóa").arg(o.added_rows_kept);
    // Label and columns go in through a single arg call, so a label that itself contains "%2" is
    // not filled in by mistake.
    for (const UndoOutcome::KeptRow& row : o.kept_rows) {
        const QString name = row.label.isEmpty() ? QStringLiteral("(không tên)") : row.label;
        kept << QStringLiteral("Dòng '%1': %2").arg(name, row.columns.join(QStringLiteral(", ")));
    }
    for (const QString& column : o.kept_columns)
        kept << QStringLiteral("Cột '%1' (đang có dữ liệu)").arg(column);
    return make_summary(head, {{QStringLiteral("Giữ nguyên như bạn đã sửa sau đợt import:"), kept}});
}

UndoRun undo_newest_batches(HostWindow& host, const QStringList& ids)
{
    UndoRun run;
    std::vector<ImportBatch> batches = load_journal();
    const std::vector<ImportBatch> own = batches_of_workbook(batches, host.db_path());
    if (ids.isEmpty() || std::size_t(ids.size()) > own.size())
        return run;
    // `own` is oldest first and `ids` newest first. With own a, b, c and ids c, b, the loop
    // compares c with c and b with b, `chosen` points at b, and the reversed range is c, b.
    const auto chosen = own.end() - ids.size();
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (own[own.size() - 1 - std::size_t(i)].id != ids[i])
            return run;
    run.found = true;

    const std::vector<ImportBatch> newest_first(std::make_reverse_iterator(own.end()),
                                                std::make_reverse_iterator(chosen));
    run.outcome = undo_batches(host.df_main(), newest_first);
    // When nothing in the table changed there is nothing to save; this counts as saved, so the
    // batches still leave the journal.
    run.saved = !run.outcome.changed_table() || host.save_database(true, &run.save_error);
    if (!run.saved)
        return run;

    // Other workbooks' batches stay, wherever they stand in the journal.
    std::erase_if(batches, [&](const ImportBatch& b) { return ids.contains(b.id); });
    QString error;
    // Only a console line: the workbook is already saved, so `saved` stays true although the old
    // journal remains.
    if (!save_journal(batches, &error))
        console_line(QStringLiteral("Không ghi được nhật ký import: %1").arg(error));
    return run;
}
