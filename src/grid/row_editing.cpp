/*
 * Carries row changes made in the grid over to the candidate table and gets them saved. A grid row
 * is only a position on the current page, so a cell edit, a single deletion and a move first
 * translate it into a table row index, read from the user role of the row's items. Edits and moves
 * then start the save delay through a callback, while adding and deleting call save_or_report
 * directly. Both kinds of deletion ask before they touch the table.
 */
#include "grid/row_editing.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "actions/save_report.h"
#include "core/console.h"
#include "grid/candidate_grid.h"
#include "grid/grid_filters.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>
#include <exception>

RowEditor::RowEditor(HostWindow& host, CandidateGrid& grid, GridFilters& filters, ScheduleSave schedule_save,
                     QObject* parent)
    : QObject(parent), host_(host), grid_(grid), filters_(filters), schedule_save_(std::move(schedule_save))
{
    QTableWidget* table = grid_.table();
    connect(table, &QTableWidget::itemChanged, this, &RowEditor::on_item_changed);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &RowEditor::table_context_menu);
    // The pinned copy lies over the grid's first columns; its rows are the grid's rows.
    QTableWidget* frozen = grid_.frozen_table();
    frozen->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(frozen, &QWidget::customContextMenuRequested, this, [this, frozen](const QPoint& position) {
        QWidget* viewport = grid_.table()->viewport();
        // Positions arrive relative to the pinned copy's viewport. Going through global
        // coordinates turns them into the main grid's, which table_context_menu uses both to find
        // the row and to place the menu.
        table_context_menu(viewport->mapFromGlobal(frozen->viewport()->mapToGlobal(position)));
    });
    connect(&grid_, &CandidateGrid::row_drag_requested, this, &RowEditor::handle_row_drag_move);
}

std::optional<CandidateTable::RowIndex> RowEditor::row_index_of(int grid_row) const
{
    // The item in column 1 stands for its whole row. If it is missing, or its user role holds no
    // number, the result is nullopt, so callers have to check before using the index.
    const QTableWidgetItem* first = grid_.table()->item(grid_row, 1);
    if (!first)
        return std::nullopt;
    bool ok = false;
    const int index = first->data(Qt::UserRole).toInt(&ok);
    return ok ? std::optional<CandidateTable::RowIndex>(index) : std::nullopt;
}

// ---------------------------------------------------------------- cell edits

void RowEditor::on_item_changed(QTableWidgetItem* item)
{
    if (!item || item->tableWidget() != grid_.table() || item->column() == 0)
        return;
    // Qt does not support exceptions that leave a slot, so a failed edit ends here as a console
    // line.
    try {
        const QString text = item->text();
        // Grid column 0 has no counterpart in the table, so grid column 3 is the table's column 2
        // in rendered_cols(). The cell is then written by column name.
        const int column = item->column() - 1;
        const QStringList& columns = grid_.rendered_cols();
        bool ok = false;
        const int row_index = item->data(Qt::UserRole).toInt(&ok);
        // The filtered view holds row indexes into the same table, so it sees the edit too.
        if (ok && column < columns.size())
            host_.df_main().set_cell(row_index, columns[column], text);
        {
            // The tooltip is a change of the item as well; it is not another edit.
            const QSignalBlocker quiet(grid_.table());
            item->setToolTip(text);
        }
        schedule_save_(EDIT_SAVE_DELAY_MS);
        // Grid column 1 is also shown in the pinned copy, which has its own item for the cell and
        // would go on showing the old text.
        if (item->column() == 1 && grid_.is_frozen())
            grid_.refresh_frozen_cell(item->row());
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Lỗi cập nhật dữ liệu ô: %1").arg(QString::fromUtf8(e.what())));
    }
}

// ---------------------------------------------------------------- adding and deleting

void RowEditor::action_add_row()
{
    CandidateTable& table = host_.df_main();
    if (table.column_count() == 0) {
        host_.prompts().warning(host_.widget(), QStringLiteral("Chưa có cột"),
                                QStringLiteral("Database chưa có cột nào. Hãy Import dữ liệu hoặc thêm cột trước."));
        return;
    }
    // Comes before the insertion: a search or filter still waiting on its delay would otherwise
    // rebuild the view afterwards, and the blank row could drop out of it.
    filters_.drop_for_new_row();
    // One row with an empty string per column: a table of three columns gets {"", "", ""}. It goes
    // to the top, hence page 1 next.
    table.insert_rows_at_top(table.columns(), {QStringList(table.column_count(), QString())});
    grid_.set_current_page(1);
    save_or_report(host_, true);

    // The user types straight into the new row: with the first column pinned, into the
    // pinned copy, which covers the grid's own cell.
    QTableWidget* grid = grid_.frozen_shown() ? grid_.frozen_table() : grid_.table();
    // Cell (0, 1) is the new row's first table column, provided page 1 has been drawn by now. An
    // empty grid, or one with only column 0, has nothing to edit.
    if (grid->rowCount() > 0 && grid->columnCount() > 1) {
        grid->setCurrentCell(0, 1);
        grid->editItem(grid->item(0, 1));
    }
}

void RowEditor::action_delete_checked_rows()
{
    CandidateTable& table = host_.df_main();
    std::vector<CandidateTable::RowIndex> doomed = grid_.get_checked_row_indexes();
    // Ticks whose rows are no longer in the table are dropped before the question, so that it
    // names the rows still there: of 5 ticks with 2 gone, it asks about 3. If none is left, the
    // user is told that nothing is ticked.
    std::erase_if(doomed, [&](CandidateTable::RowIndex i) { return !table.has_row(i); });
    if (doomed.empty()) {
        host_.prompts().information(host_.widget(), QStringLiteral("Xóa dòng"),
                                    QStringLiteral("Chưa tick chọn dòng nào.\nHãy tick vào ô vuông ở đầu các dòng "
                                                   "cần xóa (hoặc ô 'ALL')."));
        return;
    }
    if (!host_.prompts().question(
            host_.widget(), QStringLiteral("Xóa dòng"),
            QStringLiteral("Bạn có chắc muốn XÓA VĨNH VIỄN %1 dòng đang tick?").arg(doomed.size()),
            Prompts::SafeAnswer::No))
        return;
    table.delete_rows(doomed);
    save_or_report(host_, true);
}

void RowEditor::table_context_menu(const QPoint& position)
{
    QTableWidget* grid = grid_.table();
    const int row = grid->rowAt(position.y());
    // rowAt gives -1 below the last row, where there is nothing to delete.
    if (row < 0)
        return;
    QMenu menu(grid);
    QAction* remove = menu.addAction(QStringLiteral("❌  Xóa dòng này"));
    // exec waits for the choice and returns null when the menu is dismissed, so closing it deletes
    // nothing.
    if (menu.exec(grid->viewport()->mapToGlobal(position)) == remove)
        delete_row_at(row);
}

void RowEditor::delete_row_at(int grid_row)
{
    if (!host_.prompts().question(host_.widget(), QStringLiteral("Xóa dòng"),
                                  QStringLiteral("Bạn có chắc muốn xóa dòng này vĩnh viễn?"), Prompts::SafeAnswer::No))
        return;
    const std::optional<CandidateTable::RowIndex> index = row_index_of(grid_row);
    if (!index)
        return;
    host_.df_main().delete_rows({*index});
    save_or_report(host_, true);
}

// ---------------------------------------------------------------- moving

void RowEditor::handle_row_drag_move(int source_row, int target_row)
{
    if (source_row == target_row || source_row < 0 || target_row < 0)
        return;
    CandidateTable& table = host_.df_main();
    const std::optional<CandidateTable::RowIndex> source = row_index_of(source_row);
    if (!source || !table.has_row(*source))
        return;
    // Down the page the row lands below its target, up the page above it; without a
    // target still in the table it goes to the bottom.
    const std::optional<CandidateTable::RowIndex> target = row_index_of(target_row);
    // The direction comes from the positions on the page, not from the table indexes. Dragging
    // grid row 2 onto 5 passes true and lands below row 5; dragging 5 onto 2 passes false and
    // lands above row 2. The -1 stands for having no target.
    table.move_row(*source, target.value_or(-1), source_row < target_row);
    // The view was filled before the move, so it is filled again from the table before
    // display_page draws the page.
    host_.df_filtered().show_all(table);
    host_.display_page();
    schedule_save_(MOVE_SAVE_DELAY_MS);
}
