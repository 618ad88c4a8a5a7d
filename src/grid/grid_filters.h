#pragma once
#include "core/candidate_table.h"
#include "table/row_matching.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>

class CandidateGrid;
class ExcelFilterCombo;
class QLineEdit;
class QTimer;

// The two ways to narrow the grid: the global search box, which looks in every column,
// and the filter row, one ExcelFilterCombo per column in the lower band of the grid's
// header. Each waits for a pause in typing, then rebuilds the filtered view from the
// whole table and shows page 1. They do not combine: whichever was applied last decides.
class GridFilters : public QObject {
    Q_OBJECT
public:
    static constexpr int SEARCH_DELAY_MS = 180;
    static constexpr int FILTER_DELAY_MS = 180;
    static constexpr int VALUE_LIST_LIMIT = 500;

    // The delays belong to the main window; the filters start them and act on expiry.
    GridFilters(CandidateTable& table, FilteredView& view, CandidateGrid& grid, QTimer& search_delay,
                QTimer& filter_delay, QObject* parent = nullptr);

    // The toolbar's search box: its text changes start the search delay.
    void attach_search_box(QLineEdit* box);

    // --- global search
    void global_search(const QString& text);
    void _apply_global_search();

    // --- column filters
    void column_filter(const QString& text, const QString& column);
    void _apply_column_filter();
    // Column name -> lower-cased text, as applied last.
    const ColumnFilters& column_filters() const { return column_filters_; }
    // Forgets the filters in effect and any typed but not yet applied (a reload).
    void clear_column_filters();
    // Before a new row is shown: no filter, an empty search box, and no search started.
    void drop_for_new_row();

    // --- the filter row
    void toggle_filter_row();
    bool filter_bar_visible() const { return _filter_bar_visible; }
    void _sync_filter_bar_widths();
    // The filter box of a column of the filter row, made when first needed; nullptr for a
    // name that is no column of the grid.
    ExcelFilterCombo* filter_widget(const QString& column);
    ExcelFilterCombo* frozen_filter_combo() const;

    // Lower-cases the table's texts that are not yet kept for search: after a load, so
    // that the first keystroke does not pay for it.
    void sync_index() { index_.sync(table_); }

private:
    void rebuild_filter_widgets(const QStringList& columns);
    void delete_filter_widgets();
    ExcelFilterCombo* make_filter_widget(const QString& column);
    ExcelFilterCombo* first_column_box();
    void place_frozen_filter_combo();
    void show_rows(std::vector<CandidateTable::RowIndex> rows);

    CandidateTable& table_;
    FilteredView& view_;
    CandidateGrid& grid_;
    QTimer& search_delay_;
    QTimer& filter_delay_;
    QPointer<QLineEdit> search_box_;
    LowerTextIndex index_;

    QString pending_search_;
    ColumnFilters pending_filters_;
    ColumnFilters column_filters_;

    QStringList filter_columns_; // the columns the boxes were made for, in grid order
    std::map<QString, QPointer<ExcelFilterCombo>> _filter_widgets;
    QPointer<ExcelFilterCombo> _frozen_filter_combo;
    bool _filter_bar_visible = true;
};
