#pragma once
#include "core/candidate_table.h"
#include "table/grid_display.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTableWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;

// The paged candidate grid: `mainTable` showing one page of the filtered view, the
// frozen copy of its first two columns (`frozenTable`), the page bar (`bottomBar`) and
// the row-count label. The main window places the page bar and the label in its own
// layouts and keeps the table, the view and the column sets this grid reads.
class CandidateGrid : public QObject {
    Q_OBJECT
public:
    static constexpr int HEADER_TOTAL_HEIGHT = 78;
    static constexpr int FILTER_ROW_HEIGHT = 30;
    // Upper band of the header, above the filter row: header texts and the "ALL" box.
    static constexpr int HEADER_BAND_HEIGHT = HEADER_TOTAL_HEIGHT - FILTER_ROW_HEIGHT - 2;
    static constexpr int DEFAULT_COL_WIDTH = 130;
    static constexpr int FIRST_COL_WIDTH = int(DEFAULT_COL_WIDTH * 1.5);
    static constexpr int TICK_COL_WIDTH = 54;
    static constexpr int ROW_HEIGHT = 30;
    static constexpr int PAGE_BUTTON_WIDTH = 30;
    static constexpr int PAGE_BUTTON_SPACING = 4;
    static constexpr int DEFAULT_ROWS_PER_PAGE = 50;

    // Styles one data item after its column's format (the hook decides whether the
    // column has one). Called before the duplicate warning, which therefore wins.
    using ItemFormatter = std::function<void(QTableWidgetItem& item, const QString& column)>;

    // The widgets are made as children of `parent`; the grid deletes those it made
    // when it goes, wherever they were moved.
    explicit CandidateGrid(QWidget* parent = nullptr);
    ~CandidateGrid() override;

    // --- what the grid reads at every rendering (owned by the window, may be null)
    void set_data_sources(const CandidateTable* table, const FilteredView* view);
    void set_hidden_columns_source(const QSet<QString>* hidden);
    void set_readonly_columns_source(const QSet<QString>* readonly);
    void set_item_formatter(ItemFormatter formatter);

    // --- widgets
    QTableWidget* table() const { return main_; }
    QTableWidget* frozen_table() const { return frozen_; }
    // The pinned copy of the first column is on screen.
    bool frozen_shown() const;
    QWidget* page_bar() const { return page_bar_; }
    QLabel* row_count_label() const { return row_count_label_; }
    QComboBox* page_size_combo() const { return page_size_combo_; }
    QCheckBox* header_all_checkbox() const { return header_all_; }
    QCheckBox* frozen_all_checkbox() const { return frozen_all_; }

    // --- page state
    int current_page() const { return current_page_; }
    // Sets the page the next rendering shows (clamped then), without rendering.
    void set_current_page(int page) { current_page_ = page; }
    int rows_per_page() const { return rows_per_page_; }
    int page_count() const { return pages_; }
    int total_rows() const { return total_; }
    // Column list of the last rendering; the header is rebuilt only when it changes.
    const QStringList& rendered_cols() const { return _rendered_cols; }
    bool is_frozen() const { return pinned_; }

    // --- rendering and paging
    void display_page();
    void change_page(int page);
    void change_page_size(const QString& text);
    void update_pagination_buttons();
    // Hides grid column j + 1 exactly when data column j's name is hidden.
    void apply_column_visibility();

    // --- frozen column
    void action_toggle_freeze(bool on);
    void update_frozen_table_content();
    // Shows the grid's first-column cell of `row` in the pinned copy again, without
    // replacing the copy's items (an edit of the copy may still be going on).
    void refresh_frozen_cell(int row);
    void resize_frozen_geometry();
    void _position_header_checkboxes();

    // --- ticks
    void toggle_all_checkboxes(bool on);
    // Row indexes of the ticked rows of the page, top to bottom, read from each row's
    // first data cell.
    std::vector<CandidateTable::RowIndex> get_checked_row_indexes() const;
    // The check box in a tick cell of the grid or the frozen table (null when none).
    static QCheckBox* row_checkbox(const QTableWidget* table, int row);

signals:
    // At the start of every rendering: whether the database is empty, so the window
    // shows its import button exactly then.
    void database_empty_checked(bool empty);
    // The header was rebuilt for a new column list (filter boxes and droplist editors
    // belong to the columns and are made again now).
    void columns_rebuilt(const QStringList& columns);
    // The header check boxes were placed again: after a rendering, a horizontal
    // scroll, a column resize, a visibility change, a resize or a pin toggle. Widgets
    // laid over the header (the filter row) follow here.
    void header_widgets_placed();
    // A row's drag handle was released: move grid row `source_row` to `target_row`.
    void row_drag_requested(int source_row, int target_row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_main_table(QWidget* parent);
    void build_frozen_table();
    void build_page_bar(QWidget* parent);
    void connect_geometry_updates();
    bool structure_differs(const QStringList& columns) const;
    void rebuild_header(const QStringList& columns);
    void apply_structure_widths();
    std::vector<CandidateTable::RowIndex> live_view_rows() const;
    QCheckBox* place_tick_cell(QTableWidget* owner, int row, bool checked);
    void sync_frozen_column_width(int column);
    void clear_page_buttons();

    const CandidateTable* table_ = nullptr;
    const FilteredView* view_ = nullptr;
    const QSet<QString>* hidden_ = nullptr;
    const QSet<QString>* readonly_ = nullptr;
    ItemFormatter formatter_;
    DuplicateValues duplicates_; // kept between renderings for its buffer

    QPointer<QTableWidget> main_;
    QTableWidget* frozen_ = nullptr; // child of main_
    QPointer<QWidget> page_bar_;
    QPointer<QLabel> row_count_label_;
    QComboBox* page_size_combo_ = nullptr;
    QHBoxLayout* page_buttons_layout_ = nullptr;
    QCheckBox* header_all_ = nullptr;
    QCheckBox* frozen_all_ = nullptr;

    int current_page_ = 1;
    int rows_per_page_ = DEFAULT_ROWS_PER_PAGE;
    int pages_ = 1;
    int total_ = 0;
    QStringList _rendered_cols;
    bool pinned_ = false;
    bool syncing_widths_ = false;
};
