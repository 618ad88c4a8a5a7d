/*
 * Turns typed text into the set of rows the grid shows. A text change is only stored as pending
 * and restarts a single-shot timer; when that expires, the matching rows of the whole table
 * replace the filtered view and page 1 is drawn. The filter boxes are made while the header is
 * laid out, and the pinned copy's box mirrors the first column's box: its edits are passed on to
 * that box, whose own signal leads to the filtering. Filter texts are kept by column name, so
 * applied ones survive a rebuild of the boxes.
 */
#include "grid/grid_filters.h"

#include "grid/candidate_grid.h"
#include "grid/excel_filter_combo.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

GridFilters::GridFilters(CandidateTable& table, FilteredView& view, CandidateGrid& grid, QTimer& search_delay,
                         QTimer& filter_delay, QObject* parent)
    : QObject(parent), table_(table), view_(view), grid_(grid), search_delay_(search_delay), filter_delay_(filter_delay)
{
    search_delay_.setSingleShot(true);
    filter_delay_.setSingleShot(true);
    connect(&search_delay_, &QTimer::timeout, this, &GridFilters::_apply_global_search);
    connect(&filter_delay_, &QTimer::timeout, this, &GridFilters::_apply_column_filter);
    connect(&grid_, &CandidateGrid::columns_rebuilt, this, &GridFilters::rebuild_filter_widgets);
    connect(&grid_, &CandidateGrid::header_widgets_placed, this, &GridFilters::_sync_filter_bar_widths);

    _frozen_filter_combo = new ExcelFilterCombo(grid_.frozen_table()->horizontalHeader());
    _frozen_filter_combo->hide();
    // Typing or picking here is typing in the first column's box, which filters.
    connect(_frozen_filter_combo, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // The first column's box is made here if it does not exist yet. Its setEditText emits
        // editTextChanged, which reaches column_filter, so the pinned box needs no filter path of
        // its own.
        if (ExcelFilterCombo* first = first_column_box(); first && first->currentText() != text)
            first->setEditText(text);
    });
}

void GridFilters::attach_search_box(QLineEdit* box)
{
    search_box_ = box;
    connect(box, &QLineEdit::textChanged, this, &GridFilters::global_search);
}

// ---------------------------------------------------------------- applying

void GridFilters::show_rows(std::vector<CandidateTable::RowIndex> rows)
{
    view_.set_rows(std::move(rows));
    grid_.set_current_page(1);
    grid_.display_page();
}

void GridFilters::global_search(const QString& text)
{
    pending_search_ = text;
    // Starting a running timer restarts it, so the delay counts from the last keystroke: keys at
    // 0, 100 and 200 ms give one search at 380 ms.
    search_delay_.start(SEARCH_DELAY_MS);
}

void GridFilters::_apply_global_search()
{
    // The applied column texts are ignored here but not forgotten: the next column edit applies
    // them again together with the new text.
    show_rows(rows_matching_search(table_, index_, lowered_filter_text(pending_search_)));
}

void GridFilters::column_filter(const QString& text, const QString& column)
{
    pending_filters_[column] = lowered_filter_text(text);
    filter_delay_.start(FILTER_DELAY_MS);
}

void GridFilters::_apply_column_filter()
{
    // Several columns can change within one delay, so pending texts are merged by column over
    // those already applied. With "an" applied to one column and "ha" typed in another, the pass
    // uses both. An emptied box stores an empty text under its column rather than removing the
    // entry.
    for (auto& [column, text] : pending_filters_)
        column_filters_[column] = std::move(text);
    pending_filters_.clear();
    show_rows(rows_matching_filters(table_, index_, column_filters_));
}

void GridFilters::clear_column_filters()
{
    // The timer is stopped along with dropping the texts; if it still expired, it would replace
    // the view and jump back to page 1 for a filter that is gone.
    filter_delay_.stop();
    pending_filters_.clear();
    column_filters_.clear();
}

void GridFilters::drop_for_new_row()
{
    clear_column_filters();
    search_delay_.stop();
    pending_search_.clear();
    if (search_box_) {
        // Unblocked, clear() would emit textChanged and start the search delay that was stopped
        // just above, and the view would be rebuilt while the user types into the new row.
        const QSignalBlocker quiet(search_box_.data());
        search_box_->clear();
    }
}

// ---------------------------------------------------------------- the filter row

void GridFilters::delete_filter_widgets()
{
    for (auto& [column, box] : _filter_widgets) {
        if (box) {
            box->hide();
            // Deletion waits for the event loop, so a box whose signal is still being handled
            // stays valid until then. Hiding it first takes it off the header at once.
            box->deleteLater();
        }
    }
    _filter_widgets.clear();
}

void GridFilters::rebuild_filter_widgets(const QStringList& columns)
{
    delete_filter_widgets();
    filter_columns_ = columns;
    // The boxes are made as their columns come into view (_sync_filter_bar_widths): a
    // sheet of thousands of columns would otherwise hold up the window for minutes.
}

ExcelFilterCombo* GridFilters::make_filter_widget(const QString& column)
{
    auto* box = new ExcelFilterCombo(grid_.table()->horizontalHeader());
    box->hide();
    // The list is made with the box: a column list change or a restart refreshes it.
    if (const int position = table_.column_position(column); position >= 0)
        box->set_values(distinct_values_of_column(table_, position, VALUE_LIST_LIMIT));
    if (const auto kept = column_filters_.find(column); kept != column_filters_.end())
        box->set_text_quietly(kept->second);
    // The column name is captured by copy, so the box still names its column after filter_columns_
    // is replaced. Connecting comes last, once the list and the kept text are in place.
    connect(box, &QComboBox::editTextChanged, this, [this, column](const QString& text) { column_filter(text, column); });
    _filter_widgets[column] = box;
    return box;
}

ExcelFilterCombo* GridFilters::filter_widget(const QString& column)
{
    const auto found = _filter_widgets.find(column);
    if (found != _filter_widgets.end())
        return found->second.data();
    return filter_columns_.contains(column) ? make_filter_widget(column) : nullptr;
}

ExcelFilterCombo* GridFilters::frozen_filter_combo() const { return _frozen_filter_combo.data(); }

ExcelFilterCombo* GridFilters::first_column_box()
{
    return filter_columns_.isEmpty() ? nullptr : filter_widget(filter_columns_.first());
}

void GridFilters::toggle_filter_row()
{
    _filter_bar_visible = !_filter_bar_visible;
    _sync_filter_bar_widths();
}

void GridFilters::_sync_filter_bar_widths()
{
    QTableWidget* main = grid_.table();
    if (!main)
        return;
    const QHeaderView* header = main->horizontalHeader();
    const int view_width = main->viewport()->width();
    for (qsizetype j = 0; j < filter_columns_.size(); ++j) {
        const QString& name = filter_columns_[j];
        // Grid column 0 is not a table column, so filter column j sits at grid column j + 1. The
        // left edge below is relative to the viewport and turns negative when scrolled: a column
        // 120 wide at -50 still shows 70 pixels and counts as in view, at -120 it does not.
        const int column = int(j) + 1;
        const int left = header->sectionViewportPosition(column);
        const bool in_view = _filter_bar_visible && column < main->columnCount() && !main->isColumnHidden(column)
                             && left < view_width && left + main->columnWidth(column) > 0;
        if (!in_view) {
            // Looks only among the boxes already made. Calling filter_widget here would create one
            // for each column out of view and undo the saving of making them on demand.
            if (const auto made = _filter_widgets.find(name); made != _filter_widgets.end() && made->second)
                made->second->hide();
            continue;
        }
        ExcelFilterCombo* box = filter_widget(name);
        // One pixel stays free on each side: a column 120 wide at 200 gets a box at 201 that is
        // 118 wide. Very narrow columns still get a box of 10 pixels.
        box->setGeometry(left + 1, CandidateGrid::HEADER_BAND_HEIGHT, std::max(main->columnWidth(column) - 2, 10),
                         CandidateGrid::FILTER_ROW_HEIGHT);
        box->show();
        box->raise();
    }
    place_frozen_filter_combo();
}

void GridFilters::place_frozen_filter_combo()
{
    if (!_frozen_filter_combo)
        return;
    const QTableWidget* main = grid_.table();
    const QTableWidget* frozen = grid_.frozen_table();
    ExcelFilterCombo* first = first_column_box();
    const bool shown = !frozen->isHidden() && _filter_bar_visible && main->columnCount() > 1
                       && !main->isColumnHidden(1) && first;
    if (!shown) {
        _frozen_filter_combo->hide();
        return;
    }
    if (_frozen_filter_combo->count() != first->count()) {
        QStringList values;
        // Entry 0 is the empty one, which set_values adds itself; copying it as well would list it
        // twice.
        for (int i = 1; i < first->count(); ++i)
            values.append(first->itemText(i));
        _frozen_filter_combo->set_values(values);
    }
    // Set quietly, because a reported change would be passed back to the first column's box as if
    // the user had typed it.
    if (_frozen_filter_combo->currentText() != first->currentText())
        _frozen_filter_combo->set_text_quietly(first->currentText());
    _frozen_filter_combo->setGeometry(frozen->columnWidth(0) + 1, CandidateGrid::HEADER_BAND_HEIGHT,
                                      std::max(frozen->columnWidth(1) - 2, 10), CandidateGrid::FILTER_ROW_HEIGHT);
    _frozen_filter_combo->show();
    _frozen_filter_combo->raise();
}
