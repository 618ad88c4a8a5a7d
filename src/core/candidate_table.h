#pragma once
#include "core/string_pool.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// The candidate table: ordered unique column names and ordered rows of text cells.
// Position 0 is the top of the grid and the newest row. Each row carries a row index,
// a key that loading and insertions at the top renumber 0..n-1 from the top and that
// deletions, moves and cell changes keep.
//
// Cells are ids into a StringPool. A plain copy shares the pool with the original,
// which keeps appending to it as the user edits: fine on the interface thread, unsafe
// on another. A worker thread gets detached_copy(), which owns its own pool.
class CandidateTable {
public:
    using RowIndex = int;
    using Id = StringPool::Id;

    CandidateTable();

    // A copy that shares nothing with this table, for reading on another thread.
    CandidateTable detached_copy() const;

    // Changes with every change to columns, rows or cells (and differs between tables),
    // so a holder can tell whether the table changed since it last wrote it.
    std::uint64_t revision() const { return revision_; }

    // --- columns
    const QStringList& columns() const { return columns_; }
    int column_count() const { return int(columns_.size()); }
    int column_position(const QString& name) const { return int(columns_.indexOf(name)); }
    bool has_column(const QString& name) const { return columns_.contains(name); }
    // Appends a column of empty texts; false when the name is taken.
    bool add_column(const QString& name);
    bool rename_column(const QString& from, const QString& to);
    bool delete_column(const QString& name);

    // --- rows
    int row_count() const { return int(rows_.size()); }
    bool is_empty() const { return columns_.isEmpty() && rows_.empty(); }
    RowIndex row_index_at(int position) const { return rows_[std::size_t(position)].index; }
    std::vector<RowIndex> row_indexes() const;
    bool has_row(RowIndex index) const { return position_of(index) >= 0; }
    int position_of(RowIndex index) const;

    // --- cells
    QString cell(RowIndex index, const QString& column) const;
    QString cell_at(int position, int column) const { return pool_->text(id_at(position, column)); }
    std::string_view view_at(int position, int column) const { return pool_->view(id_at(position, column)); }
    Id id_at(int position, int column) const
    {
        const std::vector<Id>& cells = rows_[std::size_t(position)].cells;
        return std::size_t(column) < cells.size() ? cells[std::size_t(column)] : StringPool::EMPTY;
    }
    QStringList row_texts(int position) const;
    // False when the row index or the column does not exist.
    bool set_cell(RowIndex index, const QString& column, const QString& text);
    void set_cell_at(int position, int column, const QString& text);

    // --- whole-table changes
    // New rows give texts by column name in `row_columns` order; names the table lacks
    // are ignored and missing columns stay empty. When the table has no columns,
    // `row_columns` defines them. The new rows stay in their order above the old
    // ones and every row is renumbered from the top.
    void insert_rows_at_top(const QStringList& row_columns, const std::vector<QStringList>& rows);
    // Removes the rows with these indexes; the others keep theirs. Gives the count removed.
    int delete_rows(const std::vector<RowIndex>& indexes);
    // Takes `source` out of the order and puts it right after (or before) `target`;
    // without a usable target it goes to the end (the bottom, oldest position).
    bool move_row(RowIndex source, RowIndex target, bool after);
    void clear();
    void renumber_from_top();
    void reverse_rows();

    // --- building (readers)
    void set_columns(const QStringList& names); // resets the rows
    void append_row_ids(std::vector<Id> cells);  // index = position; cells beyond the width dropped
    void append_row(const QStringList& texts);
    StringPool& pool() { return *pool_; }
    const StringPool& pool() const { return *pool_; }
    std::shared_ptr<StringPool> shared_pool() const { return pool_; }

private:
    // A row keeps its cells up to its last non-empty one at least; the cells after the
    // end of `cells` are empty. A sheet with one far-right header thus costs only the
    // rows that reach that far.
    struct Row {
        RowIndex index;
        std::vector<Id> cells;
    };
    static void drop_trailing_empty(std::vector<Id>& cells);
    void invalidate_positions() { positions_valid_ = false; }
    void touch();

    std::shared_ptr<StringPool> pool_;
    QStringList columns_;
    std::vector<Row> rows_;
    mutable std::vector<int> position_by_index_;
    mutable bool positions_valid_ = false;
    std::uint64_t revision_ = 0;
};

// The rows the grid pages through: row indexes of the candidate table, in table order.
// It shares the table's data, so a cell edit shows in both; rows deleted from the table
// are skipped until the view is rebuilt.
class FilteredView {
public:
    void show_all(const CandidateTable& table);
    void set_rows(std::vector<CandidateTable::RowIndex> rows) { rows_ = std::move(rows); }
    void clear() { rows_.clear(); }
    // Drops rows that left the table.
    void drop_missing(const CandidateTable& table);
    int size() const { return int(rows_.size()); }
    CandidateTable::RowIndex at(int i) const { return rows_[std::size_t(i)]; }
    const std::vector<CandidateTable::RowIndex>& rows() const { return rows_; }

private:
    std::vector<CandidateTable::RowIndex> rows_;
};

// True when there is no usable database yet: no columns, or no rows and a first column
// named like a blank header ("Unnamed: 0").
bool is_database_empty(const CandidateTable* table);
