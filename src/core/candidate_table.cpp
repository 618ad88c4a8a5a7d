/*
 * Stores the candidate rows as ids into a pool of strings and offers the edits on columns, rows
 * and cells. A row has an index, which names it, and a position, its current place in rows_;
 * position_of() turns one into the other through a lookup built on demand. Code that changes the
 * order or number of rows must call invalidate_positions(), and code that changes content must
 * call touch(), which gives the table a new revision. FilteredView keeps indexes, not positions,
 * so it has to be refreshed after rows are renumbered or deleted.
 */
#include "core/candidate_table.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

namespace {
// Revisions come from one counter, so two tables never share one by chance: a table
// replaced whole (a reload, an import of a new database) reads as changed.
std::atomic<std::uint64_t> g_last_revision{0};
} // namespace

CandidateTable::CandidateTable() : pool_(std::make_shared<StringPool>()) {}

void CandidateTable::touch() { revision_ = ++g_last_revision; }

CandidateTable CandidateTable::detached_copy() const
{
    CandidateTable copy(*this);
    // A plain copy shares the pool through the pointer. With its own pool the copy can intern new
    // texts without touching the original's, and the copied ids still fit.
    copy.pool_ = std::make_shared<StringPool>(*pool_);
    return copy;
}

bool CandidateTable::add_column(const QString& name)
{
    if (columns_.contains(name))
        return false;
    columns_.append(name);
    touch();
    return true;
}

bool CandidateTable::rename_column(const QString& from, const QString& to)
{
    const int pos = column_position(from);
    // Renaming a column to its own name succeeds and still counts as a change.
    if (pos < 0 || (from != to && columns_.contains(to)))
        return false;
    columns_[pos] = to;
    touch();
    return true;
}

bool CandidateTable::delete_column(const QString& name)
{
    const int pos = column_position(name);
    if (pos < 0)
        return false;
    columns_.removeAt(pos);
    // Rows may store fewer cells than there are columns. One that ends before pos has nothing to
    // remove; in the others the later cells move left along with the column names.
    for (Row& r : rows_)
        if (std::size_t(pos) < r.cells.size())
            r.cells.erase(r.cells.begin() + pos);
    touch();
    return true;
}

std::vector<CandidateTable::RowIndex> CandidateTable::row_indexes() const
{
    std::vector<RowIndex> out;
    out.reserve(rows_.size());
    for (const Row& r : rows_)
        out.push_back(r.index);
    return out;
}

int CandidateTable::position_of(RowIndex index) const
{
    // Rows with indexes 2, 0 in that order give the lookup 1, -1, 0: index 0 is at position 1,
    // index 1 has no row, index 2 is at position 0. An empty table gives an empty lookup.
    if (!positions_valid_) {
        RowIndex max_index = -1;
        for (const Row& r : rows_)
            max_index = std::max(max_index, r.index);
        position_by_index_.assign(std::size_t(max_index + 1), -1);
        for (std::size_t p = 0; p < rows_.size(); ++p)
            position_by_index_[std::size_t(rows_[p].index)] = int(p);
        positions_valid_ = true;
    }
    if (index < 0 || std::size_t(index) >= position_by_index_.size())
        return -1;
    return position_by_index_[std::size_t(index)];
}

QString CandidateTable::cell(RowIndex index, const QString& column) const
{
    const int p = position_of(index);
    const int c = column_position(column);
    // An unknown row or column reads as a null string, so the caller can't tell it from an empty
    // cell by the text alone.
    return (p < 0 || c < 0) ? QString() : cell_at(p, c);
}

QStringList CandidateTable::row_texts(int position) const
{
    QStringList out;
    out.reserve(columns_.size());
    for (int c = 0; c < column_count(); ++c)
        out.append(pool_->text(id_at(position, c)));
    return out;
}

bool CandidateTable::set_cell(RowIndex index, const QString& column, const QString& text)
{
    const int p = position_of(index);
    const int c = column_position(column);
    if (p < 0 || c < 0)
        return false;
    set_cell_at(p, c, text);
    return true;
}

// position and column must be in range; set_cell() checks them before it calls this.
void CandidateTable::set_cell_at(int position, int column, const QString& text)
{
    std::vector<Id>& cells = rows_[std::size_t(position)].cells;
    const Id id = pool_->intern(text);
    // Writing the text a cell already has leaves the revision alone, so it does not count as a
    // change.
    if (id_at(position, column) == id)
        return;
    // Fills the gap up to the written column with empty cells, as the row may be stored shorter.
    if (cells.size() <= std::size_t(column))
        cells.resize(std::size_t(column) + 1, StringPool::EMPTY);
    cells[std::size_t(column)] = id;
    touch();
}

// Afterwards the rows are numbered from 0 at the top, so indexes taken before the call no longer
// name the same rows: with two rows put above 0, 1, 2, the old ones become 2, 3, 4.
void CandidateTable::insert_rows_at_top(const QStringList& row_columns, const std::vector<QStringList>& rows)
{
    // A table without columns takes over the incoming names, a repeated name once.
    if (columns_.isEmpty()) {
        for (const QString& name : row_columns)
            if (!columns_.contains(name))
                columns_.append(name);
    }
    // Matches incoming columns by name, not by place. A name the table lacks gets -1 and its texts
    // are dropped; if a name comes twice, the later text wins.
    std::vector<int> target(std::size_t(row_columns.size()));
    for (qsizetype i = 0; i < row_columns.size(); ++i)
        target[std::size_t(i)] = column_position(row_columns[i]);

    std::vector<Row> fresh;
    fresh.reserve(rows.size());
    for (const QStringList& texts : rows) {
        Row r{0, std::vector<Id>(std::size_t(columns_.size()), StringPool::EMPTY)};
        const qsizetype n = std::min<qsizetype>(texts.size(), row_columns.size());
        for (qsizetype i = 0; i < n; ++i) {
            const int c = target[std::size_t(i)];
            if (c >= 0)
                r.cells[std::size_t(c)] = pool_->intern(texts[i]);
        }
        fresh.push_back(std::move(r));
    }
    rows_.insert(rows_.begin(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    renumber_from_top();
    touch();
}

// Returns how many rows went; unknown and repeated indexes add nothing. The remaining rows keep
// their indexes, which leaves gaps.
int CandidateTable::delete_rows(const std::vector<RowIndex>& indexes)
{
    const std::unordered_set<RowIndex> doomed(indexes.begin(), indexes.end());
    const std::size_t before = rows_.size();
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](const Row& r) { return doomed.count(r.index) > 0; }),
                rows_.end());
    invalidate_positions();
    if (rows_.size() != before)
        touch();
    return int(before - rows_.size());
}

bool CandidateTable::move_row(RowIndex source, RowIndex target, bool after)
{
    const int from = position_of(source);
    if (from < 0)
        return false;
    Row moving = std::move(rows_[std::size_t(from)]);
    rows_.erase(rows_.begin() + from);
    // The target must be looked up after the removal. Moving 0 after 2 in 0, 1, 2, 3 leaves 1, 2,
    // 3, where 2 is at position 1, so the row goes in at 2: 1, 2, 0, 3.
    invalidate_positions();
    const int to = (target == source) ? -1 : position_of(target);
    // A target that is unknown or is the moved row itself sends the row to the end.
    if (to < 0)
        rows_.push_back(std::move(moving));
    else
        rows_.insert(rows_.begin() + (after ? to + 1 : to), std::move(moving));
    invalidate_positions();
    touch();
    return true;
}

void CandidateTable::clear()
{
    columns_.clear();
    rows_.clear();
    // A new pool instead of an emptied one, so a copy that shares the old pool keeps its texts.
    pool_ = std::make_shared<StringPool>();
    invalidate_positions();
    touch();
}

void CandidateTable::renumber_from_top()
{
    for (std::size_t p = 0; p < rows_.size(); ++p)
        rows_[p].index = RowIndex(p);
    invalidate_positions();
}

// The rows take their indexes with them: 0, 1, 2 becomes 2, 1, 0 until something renumbers them.
void CandidateTable::reverse_rows()
{
    std::reverse(rows_.begin(), rows_.end());
    invalidate_positions();
    touch();
}

// Drops all rows too, since their cells are tied to the old columns by place. The names are taken
// as given, without a check for repeats.
void CandidateTable::set_columns(const QStringList& names)
{
    columns_ = names;
    rows_.clear();
    invalidate_positions();
    touch();
}

void CandidateTable::drop_trailing_empty(std::vector<Id>& cells)
{
    while (!cells.empty() && cells.back() == StringPool::EMPTY)
        cells.pop_back();
}

// The ids must come from this table's pool. Cells beyond the last column are cut, then empty ones
// at the end: with three columns, a, empty, empty, d is stored as a alone.
void CandidateTable::append_row_ids(std::vector<Id> cells)
{
    if (cells.size() > std::size_t(columns_.size()))
        cells.resize(std::size_t(columns_.size()));
    drop_trailing_empty(cells);
    rows_.push_back(Row{RowIndex(rows_.size()), std::move(cells)});
    invalidate_positions();
    touch();
}

void CandidateTable::append_row(const QStringList& texts)
{
    std::vector<Id> cells;
    cells.reserve(std::size_t(texts.size()));
    for (const QString& t : texts)
        cells.push_back(pool_->intern(t));
    append_row_ids(std::move(cells));
}

void FilteredView::show_all(const CandidateTable& table) { rows_ = table.row_indexes(); }

// Keeps the order of the remaining rows, and does not add rows that are new in the table.
void FilteredView::drop_missing(const CandidateTable& table)
{
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](int i) { return !table.has_row(i); }), rows_.end());
}

bool is_database_empty(const CandidateTable* table)
{
    if (!table || table->column_count() == 0)
        return true;
    // A table with no rows still counts as a database when its first column has a real name; a
    // name containing "Unnamed" marks it as empty. The check above makes sure there is a first
    // column.
    return table->row_count() == 0 && table->columns().first().contains(QLatin1String("Unnamed"));
}
