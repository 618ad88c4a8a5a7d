#pragma once
#include "core/candidate_table.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

class CandidateGrid;
class GridFilters;
class HostWindow;
class QTableWidgetItem;

// Changing rows from the grid: cell edits, adding a row at the top, deleting the
// ticked rows or one row from the context menu, and moving a row by its drag handle.
// Every change goes into the candidate table at once; adding and deleting save the
// workbook at once, edits and moves through the window's save delay so that a burst of
// them is written once.
class RowEditor : public QObject {
    Q_OBJECT
public:
    static constexpr int EDIT_SAVE_DELAY_MS = 700;
    static constexpr int MOVE_SAVE_DELAY_MS = 400;
    // Starts (or restarts) the window's save delay.
    using ScheduleSave = std::function<void(int delay_ms)>;

    RowEditor(HostWindow& host, CandidateGrid& grid, GridFilters& filters, ScheduleSave schedule_save,
              QObject* parent = nullptr);

    // A grid cell changed through the user (renderings block these notifications).
    void on_item_changed(QTableWidgetItem* item);
    void action_add_row();
    void action_delete_checked_rows();
    // Right click at `position` (grid viewport coordinates): the one-entry row menu.
    void table_context_menu(const QPoint& position);
    // The menu's entry: asks, then deletes grid row `grid_row` and saves.
    void delete_row_at(int grid_row);
    // Grid rows of the current page, 0-based.
    void handle_row_drag_move(int source_row, int target_row);

private:
    std::optional<CandidateTable::RowIndex> row_index_of(int grid_row) const;

    HostWindow& host_;
    CandidateGrid& grid_;
    GridFilters& filters_;
    ScheduleSave schedule_save_;
};
