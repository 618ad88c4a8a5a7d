/*
 * Shows one page of a candidate table in a grid with a tick column in front, and can lay a pinned
 * copy of the first two columns over it. display_page() does the main work: it takes the view's
 * live rows, cuts out the page, fills the cells, then renews the page bar and the pinned copy.
 * Data cells carry their table row index in Qt::UserRole, which get_checked_row_indexes() reads
 * back. The two tables mirror ticks, widths, scrolling and first-column text, with signal blockers
 * and syncing_widths_ stopping echoes. The data sources are borrowed pointers, and display_page()
 * must run after they change.
 */
#include "grid/candidate_grid.h"

#include "core/column_letters.h"
#include "grid/drag_handle_label.h"
#include "table/grid_display.h"
#include "table/paging.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>

namespace {

const QStringList PAGE_SIZES{QStringLiteral("20"), QStringLiteral("50"), QStringLiteral("100"),
                             QStringLiteral("200")};

// CurrentChanged opens an editor as soon as a cell becomes current, without a double click. That
// is why build_frozen_table() has to redirect moves into covered cells.
constexpr auto EDIT_TRIGGERS = QAbstractItemView::CurrentChanged | QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed;

const QColor DUPLICATE_BACKGROUND(QStringLiteral("#fecaca"));

QCheckBox* make_all_checkbox(QWidget* header)
{
    auto* box = new QCheckBox(QStringLiteral("ALL"), header);
    box->setObjectName(QStringLiteral("headerAllCheckbox"));
    return box;
}

// data_column counts from zero and leaves out the tick column, so grid column 1 is labelled with
// data_column 0.
QString header_label(int data_column, const QString& name)
{
    return excel_col_letter(data_column) + QLatin1Char('\n') + name;
}

} // namespace

CandidateGrid::CandidateGrid(QWidget* parent) : QObject(parent)
{
    // The order matters: the frozen table becomes a child of the main one and copies its scroll
    // mode, and connect_geometry_updates() needs both tables.
    build_main_table(parent);
    build_frozen_table();
    build_page_bar(parent);
    row_count_label_ = new QLabel(parent);
    row_count_label_->setObjectName(QStringLiteral("rowCountLabel"));
    connect_geometry_updates();
}

CandidateGrid::~CandidateGrid()
{
    // The widgets may sit in the window's layouts; the grid made them, so it ends them.
    delete row_count_label_.data();
    delete page_bar_.data();
    // The frozen table and both ALL boxes are descendants of this widget and are destroyed with
    // it.
    delete main_.data();
}

void CandidateGrid::build_main_table(QWidget* parent)
{
    main_ = new QTableWidget(parent);
    main_->setObjectName(QStringLiteral("mainTable"));
    main_->setAlternatingRowColors(true);
    main_->setEditTriggers(EDIT_TRIGGERS);
    main_->verticalHeader()->setVisible(true);
    main_->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    QHeaderView* header = main_->horizontalHeader();
    header->setFixedHeight(HEADER_TOTAL_HEIGHT);
    header->setDefaultSectionSize(DEFAULT_COL_WIDTH);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header_all_ = make_all_checkbox(header);
    connect(header_all_, &QCheckBox::toggled, this, &CandidateGrid::toggle_all_checkboxes);
}

void CandidateGrid::build_frozen_table()
{
    frozen_ = new QTableWidget(main_);
    frozen_->setObjectName(QStringLiteral("frozenTable"));
    frozen_->hide();
    frozen_->verticalHeader()->hide();
    // The bars are only hidden. They still hold scroll values, and the vertical one is tied to the
    // grid's bar in connect_geometry_updates().
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setAlternatingRowColors(true);
    frozen_->setEditTriggers(EDIT_TRIGGERS);
    // Scroll values are passed between the two tables as they are, so both must count in the same
    // unit, rows or pixels.
    frozen_->setVerticalScrollMode(main_->verticalScrollMode());
    // Must equal the grid's header height, or the pinned rows would not line up with the grid's
    // rows.
    frozen_->horizontalHeader()->setFixedHeight(HEADER_TOTAL_HEIGHT);
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    frozen_all_ = make_all_checkbox(frozen_->horizontalHeader());
    frozen_all_->hide();
    connect(frozen_all_, &QCheckBox::toggled, this, &CandidateGrid::toggle_all_checkboxes);
    // The pinned copy edits the grid's own first-column cell, which writes the table.
    connect(frozen_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* copy) {
        if (copy->column() != 1)
            return;
        // itemChanged also fires for changes of colour, tooltip or flags; comparing the texts lets
        // only a real edit through to the grid's cell.
        if (QTableWidgetItem* cell = main_->item(copy->row(), 1); cell && cell->text() != copy->text())
            cell->setText(copy->text());
    });
    // The grid's cells under the pinned copy cannot be seen: keyboard moves into them go
    // to the copy, so that an editor never opens hidden beneath it.
    connect(main_, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        // row and column are -1 when the grid loses its current cell. Columns 0 and 1 are the ones
        // the pinned copy covers.
        if (frozen_shown() && row >= 0 && column >= 0 && column <= 1 && column < frozen_->columnCount()) {
            frozen_->setCurrentCell(row, column);
            frozen_->setFocus();
        }
    });
}

void CandidateGrid::build_page_bar(QWidget* parent)
{
    page_bar_ = new QWidget(parent);
    page_bar_->setObjectName(QStringLiteral("bottomBar"));
    auto* layout = new QHBoxLayout(page_bar_);
    page_bar_->setFixedHeight(52);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->addWidget(new QLabel(QStringLiteral("Hiển thị (dòng/trang):"), page_bar_));
    page_size_combo_ = new QComboBox(page_bar_);
    page_size_combo_->setObjectName(QStringLiteral("pageSizeCombo"));
    page_size_combo_->addItems(PAGE_SIZES);
    page_size_combo_->setCurrentText(QString::number(DEFAULT_ROWS_PER_PAGE));
    // A crowded page bar takes room from the stretch, never from the number shown.
    page_size_combo_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Connected only after the default size is selected, so building the bar does not already
    // trigger a rendering.
    connect(page_size_combo_, &QComboBox::currentTextChanged, this, &CandidateGrid::change_page_size);
    layout->addWidget(page_size_combo_);
    layout->addStretch(1);
    // Page buttons sit in a nested layout, so clear_page_buttons() can empty it without touching
    // the size box or the stretch.
    page_buttons_layout_ = new QHBoxLayout;
    page_buttons_layout_->setContentsMargins(0, 0, 0, 0);
    page_buttons_layout_->setSpacing(PAGE_BUTTON_SPACING);
    layout->addLayout(page_buttons_layout_);
}

void CandidateGrid::connect_geometry_updates()
{
    QScrollBar* main_bar = main_->verticalScrollBar();
    QScrollBar* frozen_bar = frozen_->verticalScrollBar();
    // Connecting the bars both ways does not loop, because setValue() emits valueChanged only when
    // the value really changes.
    connect(main_bar, &QScrollBar::valueChanged, frozen_bar, &QScrollBar::setValue);
    connect(frozen_bar, &QScrollBar::valueChanged, main_bar, &QScrollBar::setValue);

    const auto replace = [this] {
        resize_frozen_geometry();
        _position_header_checkboxes();
    };
    connect(main_->horizontalScrollBar(), &QScrollBar::valueChanged, this, replace);
    connect(main_->horizontalHeader(), &QHeaderView::sectionResized, this, [this, replace](int column) {
        // The frozen width is updated first, since replace() sizes the frozen ALL box from the
        // frozen table's own column 0.
        sync_frozen_column_width(column);
        replace();
    });
    // A width dragged on the frozen header goes to the grid, which the frozen copy follows.
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // A width that came from the grid arrives with syncing_widths_ set and is not sent back. A
        // drag by the user goes to the grid, whose sectionResized then also widens or narrows the
        // frozen table as a whole.
        if (!syncing_widths_ && column < 2 && column < main_->columnCount())
            main_->setColumnWidth(column, size);
    });
    // The viewport is resized with the window, with the row header's width and with the
    // scroll bars coming and going: each of these moves the frozen table's edges.
    main_->viewport()->installEventFilter(this);
}

bool CandidateGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (main_ && watched == main_->viewport() && event->type() == QEvent::Resize) {
        resize_frozen_geometry();
        _position_header_checkboxes();
    }
    // The resize is only observed: the base class returns false, so the viewport still handles the
    // event itself.
    return QObject::eventFilter(watched, event);
}

// Neither object is owned, so both must outlive their use here. If either pointer is null, the
// grid shows no rows. Nothing is redrawn until display_page() is called.
void CandidateGrid::set_data_sources(const CandidateTable* table, const FilteredView* view)
{
    table_ = table;
    view_ = view;
}

// The set is read when visibility is applied. display_page() does that only after a structure
// change, so a change in the set itself needs a call of apply_column_visibility().
void CandidateGrid::set_hidden_columns_source(const QSet<QString>* hidden) { hidden_ = hidden; }

// Read afresh on each display_page(), which turns it into cell flags; null means no column is
// locked by it.
void CandidateGrid::set_readonly_columns_source(const QSet<QString>* readonly) { readonly_ = readonly; }

void CandidateGrid::set_item_formatter(ItemFormatter formatter) { formatter_ = std::move(formatter); }

// ---------------------------------------------------------------- rendering

std::vector<CandidateTable::RowIndex> CandidateGrid::live_view_rows() const
{
    if (!view_ || !table_)
        return {};
    std::vector<CandidateTable::RowIndex> rows = view_->rows();
    // The view keeps rows deleted from the table until it is rebuilt; they are not shown.
    std::erase_if(rows, [this](CandidateTable::RowIndex i) { return !table_->has_row(i); });
    return rows;
}

bool CandidateGrid::structure_differs(const QStringList& columns) const
{
    // A grid cleared from outside (the data reset) is rebuilt even for the same columns.
    return columns != _rendered_cols || main_->columnCount() != columns.size() + 1;
}

void CandidateGrid::rebuild_header(const QStringList& columns)
{
    // One more than the data columns, for the tick column, which gets the empty label. Five data
    // columns make six grid columns.
    main_->setColumnCount(int(columns.size()) + 1);
    QStringList labels{QString()};
    for (qsizetype j = 0; j < columns.size(); ++j)
        labels.append(header_label(int(j), columns[j]));
    main_->setHorizontalHeaderLabels(labels);
    // Remembered for two uses: structure_differs() compares the next rendering with it, and
    // apply_column_visibility() looks up column names in it.
    _rendered_cols = columns;
}

// Called only after a structure change, so widths dragged by the user survive paging and reloading
// of the same columns.
void CandidateGrid::apply_structure_widths()
{
    main_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    main_->setColumnWidth(0, TICK_COL_WIDTH);
    if (main_->columnCount() > 1)
        main_->setColumnWidth(1, FIRST_COL_WIDTH);
}

void CandidateGrid::display_page()
{
    // Stands in for a missing table so that the code below needs no null checks; live_view_rows()
    // gives no rows in that case.
    static const CandidateTable no_table;
    const CandidateTable& table = table_ ? *table_ : no_table;
    emit database_empty_checked(is_database_empty(table_));

    {
        // Filling the grid must never look like a user edit.
        const QSignalBlocker blocker(main_);
        main_->setUpdatesEnabled(false);

        const QStringList columns = table.columns();
        const int identity = identity_column(columns);
        // Only an identity column other than the first one is flagged, on the first column.
        const bool warn_duplicates = identity > 0;
        // The scan gets the whole table, not just the page, so the marking does not depend on
        // which rows are shown together.
        if (warn_duplicates)
            duplicates_.scan(table, identity);
        else
            duplicates_.clear();
        // columns[identity] is read only under warn_duplicates, which guarantees an index above
        // zero.
        const QString duplicate_warning =
            warn_duplicates ? QStringLiteral("\n⚠️ Cảnh báo: giá trị '%1' này đang bị trùng lặp!").arg(columns[identity])
                            : QString();

        const std::vector<CandidateTable::RowIndex> rows = live_view_rows();
        total_ = int(rows.size());
        const PageSlice slice = page_slice(total_, rows_per_page_, current_page_);
        pages_ = slice.pages;
        // The page number is taken back from the slice, so the label and the active button agree
        // with the rows shown, whatever number was asked for.
        current_page_ = slice.page;

        // Worked out once per column instead of once per cell: for 20 columns and 200 rows that is
        // 20 lookups of each kind, not 4000.
        std::vector<bool> date_column(std::size_t(columns.size()));
        std::vector<bool> readonly_column(std::size_t(columns.size()));
        for (qsizetype j = 0; j < columns.size(); ++j) {
            date_column[std::size_t(j)] = is_date_column(columns[j]);
            readonly_column[std::size_t(j)] = readonly_ && readonly_->contains(columns[j]);
        }

        const bool structure_changed = structure_differs(columns);
        if (structure_changed)
            rebuild_header(columns);

        const int page_rows = slice.end - slice.begin;
        // Rows that remain keep their tick cells for place_tick_cell() to reuse; surplus rows lose
        // their items and cell widgets here.
        main_->setRowCount(page_rows);
        for (int i = 0; i < page_rows; ++i) {
            // With a slice from 20 to 35, the grid has 15 rows and its row 3 shows rows[23].
            const CandidateTable::RowIndex row_index = rows[std::size_t(slice.begin + i)];
            // A row index and a position are different things: cells are read by position, while
            // the index is what the view holds and what is stored in the item.
            const int position = table.position_of(row_index);
            for (int j = 0; j < int(columns.size()); ++j) {
                const QString stored = table.cell_at(position, j);
                const QString text = date_column[std::size_t(j)] ? date_display_text(stored) : stored;
                auto* item = new QTableWidgetItem(text);
                if (!text.isEmpty())
                    item->setToolTip(text);
                item->setData(Qt::UserRole, row_index);
                // Runs after the text, tooltip and row index are set, but before the duplicate
                // marking and the read-only flag, so those two win over what the formatter does.
                if (formatter_)
                    formatter_(*item, columns[j]);
                if (j == 0 && warn_duplicates) {
                    const StringPool::Id id = table.id_at(position, identity);
                    // Values are compared by their pool id. Blank values are left unmarked, or all
                    // rows with no identity value would be flagged as copies of each other.
                    if (duplicates_.contains(id) && !table.pool().text(id).trimmed().isEmpty()) {
                        item->setBackground(DUPLICATE_BACKGROUND);
                        item->setToolTip(text + duplicate_warning);
                    }
                }
                if (readonly_column[std::size_t(j)])
                    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                // Shifted by one for the tick column. The table takes ownership of the item and
                // deletes the one it replaces.
                main_->setItem(i, j + 1, item);
            }
            // Ticks do not outlive a rendering: turning the page or reloading clears them, so the
            // checked rows always belong to the page on screen.
            place_tick_cell(main_, i, false);
        }

        if (structure_changed) {
            apply_column_visibility();
            apply_structure_widths();
            // Sent after hiding and default widths are applied, so widths set by a directly
            // connected slot are not overwritten here. The blocker covers main_ only and does not
            // hold this signal back.
            emit columns_rebuilt(columns);
        }

        update_pagination_buttons();
        row_count_label_->setText(
            QStringLiteral("Trang %1/%2  •  Tổng %3 dòng").arg(current_page_).arg(pages_).arg(total_));
        _position_header_checkboxes();
        main_->setUpdatesEnabled(true);
    }
    // The pinned copy is made from the finished grid cells, so it has to come last.
    if (pinned_)
        update_frozen_table_content();
}

// The number is not checked here; display_page() hands it to page_slice() and keeps the page that
// comes back.
void CandidateGrid::change_page(int page)
{
    current_page_ = page;
    display_page();
}

void CandidateGrid::change_page_size(const QString& text)
{
    bool ok = false;
    const int size = text.toInt(&ok);
    if (!ok || size < 1)
        return;
    rows_per_page_ = size;
    // The old page number would point at other rows: page 3 starts at row 101 with 50 rows a page,
    // but at row 401 with 200.
    current_page_ = 1;
    display_page();
}

void CandidateGrid::apply_column_visibility()
{
    // The remembered columns and the grid can disagree when the grid was cleared from outside.
    // With 5 names and 0 grid columns this gives -1, and the loop does not run.
    const int data_columns = std::min(int(_rendered_cols.size()), main_->columnCount() - 1);
    for (int j = 0; j < data_columns; ++j)
        main_->setColumnHidden(j + 1, hidden_ && hidden_->contains(_rendered_cols[j]));
    _position_header_checkboxes();
}

// ---------------------------------------------------------------- page bar

void CandidateGrid::clear_page_buttons()
{
    // The clicked button is still inside its click handler here: hide it, delete it later.
    while (QLayoutItem* entry = page_buttons_layout_->takeAt(0)) {
        if (QWidget* w = entry->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting that does not delete the widget, which
        // is dealt with separately above.
        delete entry;
    }
}

void CandidateGrid::update_pagination_buttons()
{
    clear_page_buttons();
    for (const PageButton& entry : page_buttons(current_page_, pages_)) {
        if (entry.is_gap()) {
            page_buttons_layout_->addWidget(new QLabel(QStringLiteral("…"), page_bar_));
            continue;
        }
        auto* button = new QPushButton(QString::number(entry.page), page_bar_);
        button->setObjectName(entry.active ? QStringLiteral("pageBtnActive") : QStringLiteral("pageBtn"));
        button->setFixedWidth(PAGE_BUTTON_WIDTH);
        button->setCursor(Qt::PointingHandCursor);
        // The page is captured by value because entry is gone when the click comes. The click
        // renders the page and so replaces this very button.
        connect(button, &QPushButton::clicked, this, [this, page = entry.page] { change_page(page); });
        page_buttons_layout_->addWidget(button);
    }
}

// ---------------------------------------------------------------- ticks

QCheckBox* CandidateGrid::place_tick_cell(QTableWidget* owner, int row, bool checked)
{
    // A row keeps its tick cell from one rendering to the next and gets it back with the
    // tick reset: the handle is bound to the same grid row, and making every cell anew
    // cost most of a rendering's time.
    if (QCheckBox* box = row_checkbox(owner, row)) {
        // A frozen box already has a handler that writes to the grid's box, so resetting it must
        // stay silent.
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
        return box;
    }
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->setAlignment(Qt::AlignCenter);
    auto* handle = new DragHandleLabel(owner, row, cell);
    // The frozen table's rows are the grid's rows: both ask for the same move.
    connect(handle, &DragHandleLabel::drag_released, this, &CandidateGrid::row_drag_requested);
    layout->addWidget(handle);
    auto* box = new QCheckBox(cell);
    // row_checkbox() finds the box by this name and only among the cell's direct children, so both
    // the name and the parent must stay.
    box->setObjectName(QStringLiteral("row_checkbox"));
    // Set before the box is returned, so a handler the caller connects afterwards does not hear
    // the initial state.
    box->setChecked(checked);
    layout->addWidget(box);
    owner->setCellWidget(row, 0, cell);
    return box;
}

QCheckBox* CandidateGrid::row_checkbox(const QTableWidget* table, int row)
{
    QWidget* cell = table->cellWidget(row, 0);
    return cell ? cell->findChild<QCheckBox*>(QStringLiteral("row_checkbox"), Qt::FindDirectChildrenOnly) : nullptr;
}

void CandidateGrid::toggle_all_checkboxes(bool on)
{
    {
        // Both ALL boxes lead to this method, so setting the twin without blocking would call it
        // again.
        const QSignalBlocker main_all(header_all_);
        const QSignalBlocker frozen_all(frozen_all_);
        header_all_->setChecked(on);
        frozen_all_->setChecked(on);
    }
    for (int r = 0; r < main_->rowCount(); ++r)
        if (QCheckBox* box = row_checkbox(main_, r))
            box->setChecked(on);
    // Hidden frozen boxes can be skipped: showing the column again fills them from the grid's
    // boxes.
    if (!frozen_shown())
        return;
    for (int r = 0; r < frozen_->rowCount(); ++r) {
        if (QCheckBox* box = row_checkbox(frozen_, r)) {
            // The box's handler would only write the same tick to the grid's box, which has just
            // been set.
            const QSignalBlocker quiet(box);
            box->setChecked(on);
        }
    }
}

// Returns table row indexes in the order shown. Reading the grid's boxes is enough even with the
// column pinned, since frozen ticks are carried over to them.
std::vector<CandidateTable::RowIndex> CandidateGrid::get_checked_row_indexes() const
{
    std::vector<CandidateTable::RowIndex> out;
    if (!main_ || main_->columnCount() < 2)
        return out;
    for (int r = 0; r < main_->rowCount(); ++r) {
        const QCheckBox* box = row_checkbox(main_, r);
        const QTableWidgetItem* first = main_->item(r, 1);
        // A row without a data item has no row index to report, so it is passed over even if
        // ticked.
        if (!box || !box->isChecked() || !first)
            continue;
        bool ok = false;
        const int index = first->data(Qt::UserRole).toInt(&ok);
        if (ok)
            out.push_back(index);
    }
    return out;
}

// ---------------------------------------------------------------- frozen column

bool CandidateGrid::frozen_shown() const { return !frozen_->isHidden(); }

void CandidateGrid::action_toggle_freeze(bool on)
{
    pinned_ = on;
    frozen_->setVisible(on);
    if (on) {
        // Raised above the grid's viewport, a sibling widget that would otherwise be able to cover
        // it. Unpinning only hides the table; its old content is refilled on the next pinning.
        frozen_->raise();
        update_frozen_table_content();
    }
    _position_header_checkboxes();
}

void CandidateGrid::update_frozen_table_content()
{
    // frozen_shown() asks isHidden(), not isVisible(), so a pinned column is filled even while the
    // window itself is not on screen.
    if (!frozen_shown())
        return;
    if (main_->columnCount() < 2) {
        // Nothing to copy; stale rows must not stay over an emptied grid.
        const QSignalBlocker blocker(frozen_);
        frozen_->setRowCount(0);
        return;
    }
    {
        // Without this each setItem() would fire itemChanged, and the copy would be handed back to
        // the grid as if the user had edited it.
        const QSignalBlocker blocker(frozen_);
        const int rows = main_->rowCount();
        frozen_->setRowCount(rows);
        frozen_->setColumnCount(2);
        QStringList labels;
        for (int c = 0; c < 2; ++c) {
            const QTableWidgetItem* header = main_->horizontalHeaderItem(c);
            labels.append(header ? header->text() : QString());
        }
        frozen_->setHorizontalHeaderLabels(labels);
        // The blocker on frozen_ does not silence its header, which is a separate object, so the
        // width changes need this flag to avoid being sent back.
        syncing_widths_ = true;
        frozen_->setColumnWidth(0, main_->columnWidth(0));
        frozen_->setColumnWidth(1, main_->columnWidth(1));
        syncing_widths_ = false;

        for (int r = 0; r < rows; ++r) {
            frozen_->setRowHeight(r, main_->rowHeight(r));
            const QCheckBox* source_box = row_checkbox(main_, r);
            // Asked before place_tick_cell(), which creates a missing cell. A reused box keeps its
            // earlier connection, and connecting again would stack up handlers with each
            // rendering.
            const bool had_cell = row_checkbox(frozen_, r);
            QCheckBox* box = place_tick_cell(frozen_, r, source_box && source_box->isChecked());
            // A tick here is carried to the grid's box of the same row, silently.
            if (!had_cell)
                connect(box, &QCheckBox::toggled, this, [this, r](bool on) {
                    if (QCheckBox* grid_box = row_checkbox(main_, r)) {
                        const QSignalBlocker quiet(grid_box);
                        grid_box->setChecked(on);
                    }
                });

            const QTableWidgetItem* source = main_->item(r, 1);
            auto* copy = new QTableWidgetItem(source ? source->text() : QString());
            if (source) {
                copy->setBackground(source->background());
                copy->setForeground(source->foreground());
                copy->setFont(source->font());
                // Copied only when the source sets one, so that the copy otherwise keeps the
                // default alignment.
                if (const QVariant align = source->data(Qt::TextAlignmentRole); align.isValid())
                    copy->setData(Qt::TextAlignmentRole, align);
                copy->setToolTip(source->toolTip());
                copy->setData(Qt::UserRole, source->data(Qt::UserRole));
                // Editable where the grid's cell is: the edit is handed to that cell.
                copy->setFlags(source->flags());
            }
            frozen_->setItem(r, 1, copy);
        }
    }
    // Follows the filling because it also copies the scroll position, which needs the rows to be
    // in place.
    resize_frozen_geometry();
    _position_header_checkboxes();
}

// Brings over a changed text and its tooltip; colours and flags wait for the next full refill.
// When the edit began in the pinned copy, the texts are already equal and nothing happens.
void CandidateGrid::refresh_frozen_cell(int row)
{
    if (!frozen_shown() || row >= frozen_->rowCount())
        return;
    const QTableWidgetItem* source = main_->item(row, 1);
    QTableWidgetItem* copy = frozen_->item(row, 1);
    if (!source || !copy || copy->text() == source->text())
        return;
    // Keeps the new text from coming back through itemChanged as an edit of the grid's cell.
    const QSignalBlocker quiet(frozen_);
    copy->setText(source->text());
    copy->setToolTip(source->toolTip());
}

void CandidateGrid::sync_frozen_column_width(int column)
{
    // Only grid columns 0 and 1 have a frozen counterpart, and the frozen table has no columns
    // before it is first filled.
    if (column > 1 || !frozen_shown() || frozen_->columnCount() <= column)
        return;
    syncing_widths_ = true;
    frozen_->setColumnWidth(column, main_->columnWidth(column));
    syncing_widths_ = false;
}

void CandidateGrid::resize_frozen_geometry()
{
    if (!main_ || !frozen_shown())
        return;
    const int frame = main_->frameWidth();
    const QHeaderView* rows_header = main_->verticalHeader();
    // The copy starts right of the row header. With a frame of 1, a row header of 30 and columns
    // of 60 and 180, x is 31 and the width is 240.
    const int x = frame + (rows_header->isHidden() ? 0 : rows_header->width());
    const int width = main_->columnWidth(0) + (main_->columnCount() > 1 ? main_->columnWidth(1) : 0);
    // Header plus viewport leaves out the horizontal scroll bar, so the pinned copy does not cover
    // it.
    const int height = main_->horizontalHeader()->height() + main_->viewport()->height();
    frozen_->setGeometry(x, frame, width, height);
    // A move of focus or the current cell can scroll the copy sideways, although its columns are
    // meant to stay in place.
    frozen_->horizontalScrollBar()->setValue(0);
    frozen_->verticalScrollBar()->setValue(main_->verticalScrollBar()->value());
}

void CandidateGrid::_position_header_checkboxes()
{
    if (!main_)
        return;
    if (main_->columnCount() > 0 && !main_->isColumnHidden(0)) {
        // The position follows horizontal scrolling: with the grid scrolled 40 pixels to the right
        // it is -40, and the box slides out together with its column.
        header_all_->setGeometry(main_->horizontalHeader()->sectionViewportPosition(0), 0, main_->columnWidth(0),
                                 HEADER_BAND_HEIGHT);
        header_all_->show();
        header_all_->raise();
    } else {
        header_all_->hide();
    }
    if (frozen_shown()) {
        // The frozen table is held at horizontal position 0, so its box needs no scroll offset.
        frozen_all_->setGeometry(0, 0, frozen_->columnWidth(0), HEADER_BAND_HEIGHT);
        frozen_all_->show();
        frozen_all_->raise();
    } else {
        frozen_all_->hide();
    }
    // Sent after each placement, including the ones caused by horizontal scrolling and column
    // dragging, so connected slots run often and should be quick.
    emit header_widgets_placed();
}
