// The paged grid: rendering, page bar, header structure, ticks and the frozen column.
#include "core/candidate_table.h"
#include "grid/candidate_grid.h"
#include "grid/drag_handle_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The grid parts of the main window's style sheet, so the picture looks like the program.
const char* GRID_STYLE = R"(
QTableWidget { gridline-color: #e2e8f0; font-size: 12.5px; border: none; background: white;
  alternate-background-color: #f8fafc; selection-background-color: #dbeafe; selection-color: #1e293b; }
QTableWidget::item { padding: 4px; }
QHeaderView::section { background: #1e293b; color: #f1f5f9; padding: 6px; font-weight: 600; font-size: 12px;
  border: none; border-right: 1px solid #334155; border-bottom: 2px solid #22d3ee; }
#mainTable QHeaderView::section:horizontal, #frozenTable QHeaderView::section:horizontal { padding-bottom: 34px; }
#frozenTable { background: white; border-right: 2px solid #94a3b8; }
#bottomBar { background: #ffffff; border-top: 1px solid #e2e8f0; }
#pageSizeCombo { border: 1px solid #cbd5e1; border-radius: 6px; padding: 6px 10px; background: #f8fafc; font-size: 12.5px; }
#rowCountLabel { color: #64748b; font-size: 12px; font-style: italic; }
#headerAllCheckbox { color: #f1f5f9; font-weight: 700; font-size: 12px; padding-left: 4px; background: transparent; spacing: 4px; }
#headerAllCheckbox::indicator { width: 14px; height: 14px; border: 1px solid #cbd5e1; border-radius: 3px; background: #f8fafc; }
#headerAllCheckbox::indicator:checked { background: #4f46e5; border: 1px solid #4338ca; }
#dragHandle { color: #94a3b8; font-size: 13px; font-weight: 700; }
#pageBtn { background: #f1f5f9; border: 1px solid #cbd5e1; border-radius: 5px; min-width: 26px; padding: 4px; font-size: 12px; }
#pageBtnActive { background: #4f46e5; color: white; border: 1px solid #4338ca; border-radius: 5px; min-width: 26px;
  padding: 4px; font-weight: 700; font-size: 12px; }
)";

// A window-like host: the row-count label on top, the grid, the page bar below.
struct Fixture {
    // Top-level parent of the test's widgets; it stays off screen until show() is called, which
    // suffices for tests that read items and labels.
    QWidget host;
    CandidateTable table;
    FilteredView view;
    // The grid gets the address of this set and of the next one, so a test changes them in place
    // and then renders again or applies the visibility.
    QSet<QString> hidden;
    QSet<QString> readonly;
    // Owned by host through the Qt parent link, so it is not deleted here.
    CandidateGrid* grid;

    // Connects the data sources but renders nothing. A test has to fill the table and then call
    // display_page() or change_page() before it looks at items.
    Fixture()
    {
        grid = new CandidateGrid(&host);
        grid->set_data_sources(&table, &view);
        grid->set_hidden_columns_source(&hidden);
        grid->set_readonly_columns_source(&readonly);
        auto* layout = new QVBoxLayout(&host);
        // The label, the table and the page bar are separate widgets handed out by the grid;
        // adding them to this layout makes them children of host.
        layout->addWidget(grid->row_count_label());
        layout->addWidget(grid->table());
        layout->addWidget(grid->page_bar());
        host.resize(1000, 600);
    }

    // Rows named "r{i}" in the first column, the row's number in the others.
    void fill(const QStringList& columns, int rows)
    {
        table.set_columns(columns);
        for (int i = 0; i < rows; ++i) {
            QStringList texts{QStringLiteral("r%1").arg(i)};
            // Starts at 1 because column 0 already has its "r" text. Row 3 reads "r3", "3-1",
            // "3-2" and so on, which makes a misplaced cell easy to recognise.
            for (qsizetype c = 1; c < columns.size(); ++c)
                texts << QStringLiteral("%1-%2").arg(i).arg(c);
            table.append_row(texts);
        }
        // Comes after the rows are appended, so that the view lists them.
        view.show_all(table);
    }

    void show()
    {
        host.show();
        // On a timeout this QVERIFY leaves show() but not the test that called it.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }

    QTableWidget* main() const { return grid->table(); }
    QTableWidget* frozen() const { return grid->frozen_table(); }
    // Columns are counted as in the grid, where 0 is the tick cell, so data column n is n + 1. A
    // missing item reads as an empty text, the same as an empty cell.
    QString text(int row, int column) const
    {
        const QTableWidgetItem* item = main()->item(row, column);
        return item ? item->text() : QString();
    }
    // Translates a line on the current page into its index in the table, which is stored on the
    // item. The line must exist on the page, since the item is not checked for null.
    int row_index(int row) const { return main()->item(row, 1)->data(Qt::UserRole).toInt(); }

    // The page bar's entries in order: "1", "…", "[5]" for the active button.
    QString page_entries() const
    {
        QStringList out;
        // The page buttons sit in a nested layout that is the fourth entry of the bar. Putting
        // another entry before it means changing this index here and in page_button().
        auto* buttons = grid->page_bar()->layout()->itemAt(3)->layout();
        for (int i = 0; i < buttons->count(); ++i) {
            // Spacers have no widget; both casts then give null and the entry is skipped.
            QWidget* w = buttons->itemAt(i)->widget();
            if (auto* b = qobject_cast<QPushButton*>(w))
                out << (b->objectName() == QLatin1String("pageBtnActive") ? QStringLiteral("[%1]").arg(b->text())
                                                                           : b->text());
            else if (auto* l = qobject_cast<QLabel*>(w))
                out << l->text();
        }
        return out.join(QLatin1Char(' '));
    }
    // Finds an entry by its caption, the active page included, and gives nullptr when that number
    // is not on the bar. The pointer should not be kept across a page change, because the bar gets
    // new buttons.
    QPushButton* page_button(const QString& label) const
    {
        auto* buttons = grid->page_bar()->layout()->itemAt(3)->layout();
        for (int i = 0; i < buttons->count(); ++i)
            if (auto* b = qobject_cast<QPushButton*>(buttons->itemAt(i)->widget()); b && b->text() == label)
                return b;
        return nullptr;
    }
    // A real click toggles the box and emits its signals, so a second call on the same row takes
    // the tick away again.
    void tick(QTableWidget* t, int row) { CandidateGrid::row_checkbox(t, row)->click(); }
};

// Holds an identity column and a date column. fill() writes a different identity text on every
// row, such as "7-2" on row 7, so no duplicate warning gets into tests that are not about it.
const QStringList COLUMNS{"Họ tên", "Email", "Số CCCD", "Ngày sinh", "Ghi chú"};

} // namespace

// Every slot builds its own Fixture, so no page, tick or width carries over from one test to the
// next. Throughout, grid column 0 is the tick cell and the data columns start at 1, while pages
// count from 1 and rows from 0.
class TestCandidateGrid : public QObject {
    Q_OBJECT
private slots:
    void pages_rows_and_label();
    void empty_view();
    void page_size_change_returns_to_first_page();
    void page_bar_buttons_and_clicks();
    void deleting_only_row_of_last_page();
    void date_display_keeps_stored_text();
    void duplicate_identity_warning();
    void identity_as_first_column_flags_nothing();
    void items_carry_row_index_tooltip_and_edit_flags();
    void rendering_is_not_an_edit();
    void header_rebuilt_only_when_columns_change();
    void widths_survive_rendering_and_reset_on_new_columns();
    void hidden_columns_follow_names();
    void tick_cells();
    void ticks_cleared_by_rendering();
    void all_boxes_tick_the_page();
    void frozen_table_copies_first_columns();
    void frozen_ticks_reach_the_grid_in_grid_order();
    void frozen_geometry_and_scrolling();
    void frozen_refilled_after_rendering_and_hidden_when_unpinned();
    void header_checkbox_placement();
    void database_empty_signal();
    void picture_of_a_large_table();
};

void TestCandidateGrid::pages_rows_and_label()
{
    Fixture f;
    f.fill(COLUMNS, 230);
    f.grid->display_page();
    // 230 rows at 50 a page make five pages, the last one holding the remaining 30.
    QCOMPARE(f.main()->rowCount(), 50);
    QCOMPARE(f.grid->row_count_label()->text(), QStringLiteral("Trang 1/5  •  Tổng 230 dòng"));

    // Page 5 starts at row (5 - 1) * 50 = 200.
    f.grid->change_page(5);
    QCOMPARE(f.main()->rowCount(), 30);
    QCOMPARE(f.text(0, 1), QStringLiteral("r200"));
    QCOMPARE(f.text(29, 1), QStringLiteral("r229"));
    QCOMPARE(f.grid->row_count_label()->text(), QStringLiteral("Trang 5/5  •  Tổng 230 dòng"));

    // A page number out of range is brought to the nearest valid page: 99 becomes 5 and -1 becomes
    // 1.
    f.grid->change_page(99);
    QCOMPARE(f.grid->current_page(), 5);
    f.grid->change_page(-1);
    QCOMPARE(f.grid->current_page(), 1);
    QCOMPARE(f.text(0, 1), QStringLiteral("r0"));

    // The view decides which rows and in which order.
    f.view.set_rows({7, 3, 150});
    // The three listed indexes are shown as given, unsorted, and the label counts the view and not
    // the 230 rows of the table.
    f.grid->display_page();
    QCOMPARE(f.main()->rowCount(), 3);
    QCOMPARE(f.text(0, 1), QStringLiteral("r7"));
    QCOMPARE(f.text(2, 1), QStringLiteral("r150"));
    QCOMPARE(f.grid->row_count_label()->text(), QStringLiteral("Trang 1/1  •  Tổng 3 dòng"));
}

void TestCandidateGrid::empty_view()
{
    Fixture f;
    f.fill(COLUMNS, 10);
    f.grid->change_page(1);
    f.view.clear();
    f.grid->display_page();
    QCOMPARE(f.main()->rowCount(), 0);
    // The header remains without rows: five data columns and the tick column.
    QCOMPARE(f.main()->columnCount(), 6);
    // The page count does not fall below one, so an empty view reads 1/1 and the bar still has a
    // button.
    QCOMPARE(f.grid->row_count_label()->text(), QStringLiteral("Trang 1/1  •  Tổng 0 dòng"));
    QCOMPARE(f.page_entries(), QStringLiteral("[1]"));
    QVERIFY(f.grid->get_checked_row_indexes().empty());

    // No table at all renders the same empty page.
    f.grid->set_data_sources(nullptr, nullptr);
    // With null sources there are no column names either, which leaves the tick column alone.
    f.grid->display_page();
    QCOMPARE(f.main()->columnCount(), 1);
    QCOMPARE(f.grid->row_count_label()->text(), QStringLiteral("Trang 1/1  •  Tổng 0 dòng"));
}

void TestCandidateGrid::page_size_change_returns_to_first_page()
{
    Fixture f;
    f.fill(COLUMNS, 230);
    QCOMPARE(f.grid->page_size_combo()->currentText(), QStringLiteral("50"));
    QCOMPARE(f.grid->page_size_combo()->count(), 4);
    f.grid->change_page(4);
    // Picking the entry in the combo box goes through its change signal, the same path as a choice
    // by the user.
    f.grid->page_size_combo()->setCurrentText(QStringLiteral("20"));
    QCOMPARE(f.grid->rows_per_page(), 20);
    QCOMPARE(f.grid->current_page(), 1);
    QCOMPARE(f.main()->rowCount(), 20);
    // 230 / 20 is 11.5, rounded up to 12 pages. The grid goes back to page 1 and does not look for
    // the page that holds the rows shown before.
    QCOMPARE(f.grid->row_count_label()->text(), QStringLiteral("Trang 1/12  •  Tổng 230 dòng"));

    f.grid->change_page(3);
    // From page 3, a size of 200 would leave two pages; going back to the first one gives a full
    // page of 200 rows, where clamping to the last would show 30.
    f.grid->page_size_combo()->setCurrentText(QStringLiteral("200"));
    QCOMPARE(f.grid->current_page(), 1);
    QCOMPARE(f.main()->rowCount(), 200);
}

void TestCandidateGrid::page_bar_buttons_and_clicks()
{
    Fixture f;
    f.fill(COLUMNS, 500); // 10 pages
    // The mouse clicks below are sent to buttons of a window that is on screen.
    f.show();
    f.grid->change_page(5);
    // The bar shows the first page, the last page and two neighbours on either side of the current
    // one. A gap is marked with an ellipsis: here 2 is left out on the left, 8 and 9 on the right.
    QCOMPARE(f.page_entries(), QStringLiteral("1 … 3 4 [5] 6 7 … 10"));
    QPushButton* seven = f.page_button(QStringLiteral("7"));
    QVERIFY(seven);
    QCOMPARE(seven->objectName(), QStringLiteral("pageBtn"));
    QCOMPARE(seven->width(), 30);
    QCOMPARE(seven->cursor().shape(), Qt::PointingHandCursor);

    // This click replaces the buttons, the clicked one among them, so seven is not used after it.
    QTest::mouseClick(seven, Qt::LeftButton);
    QCOMPARE(f.grid->current_page(), 7);
    // The neighbours reach 9, which touches 10, so no ellipsis stands between them.
    QCOMPARE(f.page_entries(), QStringLiteral("1 … 5 6 [7] 8 9 10"));
    QCOMPARE(f.text(0, 1), QStringLiteral("r300"));

    QTest::mouseClick(f.page_button(QStringLiteral("1")), Qt::LeftButton);
    QCOMPARE(f.page_entries(), QStringLiteral("[1] 2 3 … 10"));
    // Buttons removed from the bar wait for a deferred delete, and no event loop is running here
    // to carry it out. Without this line the old ones could still be found below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only the current entries remain in the bar.
    const auto buttons = f.grid->page_bar()->findChildren<QPushButton*>();
    // The buttons 1, 2, 3 and 10; the ellipsis is not a button.
    QCOMPARE(buttons.size(), 4);
}

void TestCandidateGrid::deleting_only_row_of_last_page()
{
    Fixture f;
    f.fill(COLUMNS, 101);
    // 101 rows make three pages, and the last one holds just row 100.
    f.grid->change_page(3);
    QCOMPARE(f.main()->rowCount(), 1);
    f.table.delete_rows({f.row_index(0)});

    // Even before the view is rebuilt the deleted row is not shown.
    f.grid->display_page();
    // The view still lists index 100, which the table no longer has. The grid leaves it out before
    // counting, so 100 rows make two pages and page 3 is brought back to 2.
    QCOMPARE(f.grid->current_page(), 2);
    QCOMPARE(f.main()->rowCount(), 50);
    QCOMPARE(f.grid->row_count_label()->text(), QStringLiteral("Trang 2/2  •  Tổng 100 dòng"));

    f.view.show_all(f.table);
    f.grid->display_page();
    QCOMPARE(f.grid->current_page(), 2);
    // The last line of page 2 is row 50 + 49 = 99.
    QCOMPARE(f.text(49, 1), QStringLiteral("r99"));
}

void TestCandidateGrid::date_display_keeps_stored_text()
{
    Fixture f;
    f.table.set_columns({"Họ tên", "Ngày sinh", "Năm sinh", "Ghi chú"});
    f.table.append_row({"An", "1995-03-12 00:00:00", "1995", "1995-03-12"});
    f.table.append_row({"Bình", "không nhớ", "199x", "12/03/1995"});
    f.view.show_all(f.table);
    f.grid->display_page();
    // The time part is dropped and the day comes first, in the tooltip as well as in the cell.
    QCOMPARE(f.text(0, 2), QStringLiteral("12/03/1995"));
    QCOMPARE(f.main()->item(0, 2)->toolTip(), QStringLiteral("12/03/1995"));
    // A bare year is shown as the first of January of that year.
    QCOMPARE(f.text(0, 3), QStringLiteral("01/01/1995"));
    QCOMPARE(f.text(0, 4), QStringLiteral("1995-03-12")); // not a date-named column
    // Text that cannot be read as a date is shown unchanged, so nothing the user typed disappears.
    QCOMPARE(f.text(1, 2), QStringLiteral("không nhớ"));
    QCOMPARE(f.text(1, 3), QStringLiteral("199x"));
    // The new format exists in the item alone; the table still returns the stored text, time part
    // included.
    QCOMPARE(f.table.cell(0, QStringLiteral("Ngày sinh")), QStringLiteral("1995-03-12 00:00:00"));
    QCOMPARE(f.table.cell(0, QStringLiteral("Năm sinh")), QStringLiteral("1995"));
}

void TestCandidateGrid::duplicate_identity_warning()
{
    Fixture f;
    f.table.set_columns({"Họ tên", "Email", "Số CCCD"});
    f.table.append_row({"An", "a@x.vn", "012345"});
    f.table.append_row({"Bình", "b@x.vn", "012345"});
    // Two empty and two blank identities follow. They are equal in pairs but count as not filled
    // in, so they raise no warning.
    f.table.append_row({"Chi", "c@x.vn", ""});
    f.table.append_row({"Dũng", "d@x.vn", ""});
    f.table.append_row({"Em", "e@x.vn", "   "});
    f.table.append_row({"Phong", "p@x.vn", "   "});
    // "099" and "099 " differ by a trailing blank and are taken as two values, since the
    // comparison does not trim.
    f.table.append_row({"Giang", "g@x.vn", "099"});
    f.table.append_row({"Hà", "h@x.vn", "099 "});
    f.view.show_all(f.table);
    // A column format's background loses to the warning.
    const QColor format_bg(QStringLiteral("#bfdbfe"));
    // The formatter is called with an item and the name of its column. It colours the whole first
    // column, which lets the rows below show both outcomes: the warning on top, or the format left
    // alone.
    f.grid->set_item_formatter([&](QTableWidgetItem& item, const QString& column) {
        if (column == QStringLiteral("Họ tên"))
            item.setBackground(format_bg);
    });
    f.grid->display_page();

    const QString warning = QStringLiteral("\n⚠️ Cảnh báo: giá trị 'Số CCCD' này đang bị trùng lặp!");
    // Rows 0 and 1 share "012345". The warning appears on the name, the first data column, and not
    // on the cell that holds the repeated value.
    for (int row : {0, 1}) {
        QCOMPARE(f.main()->item(row, 1)->background().color(), QColor(QStringLiteral("#fecaca")));
        QCOMPARE(f.main()->item(row, 1)->toolTip(), f.text(row, 1) + warning);
        // Only the first data column is tinted.
        QCOMPARE(f.main()->item(row, 3)->background().style(), Qt::NoBrush);
    }
    for (int row : {2, 3, 4, 5, 6, 7}) {
        QCOMPARE(f.main()->item(row, 1)->background().color(), format_bg);
        QCOMPARE(f.main()->item(row, 1)->toolTip(), f.text(row, 1));
    }

    // The duplicate is found over the whole table, not only the rows in view.
    f.view.set_rows({1, 6});
    f.grid->display_page();
    QCOMPARE(f.main()->item(0, 1)->toolTip(), QStringLiteral("Bình") + warning);
    QCOMPARE(f.main()->item(1, 1)->toolTip(), QStringLiteral("Giang"));
}

void TestCandidateGrid::identity_as_first_column_flags_nothing()
{
    Fixture f;
    // Both CCCD and the last column repeat their values, but an identity column stands first here,
    // and in that case no cell is tinted and no tooltip carries a warning.
    f.table.set_columns({"CCCD", "Họ tên", "Mã ứng viên"});
    f.table.append_row({"1", "An", "UV1"});
    f.table.append_row({"1", "Bình", "UV1"});
    f.view.show_all(f.table);
    f.grid->display_page();
    for (int row : {0, 1})
        for (int column : {1, 2, 3}) {
            QCOMPARE(f.main()->item(row, column)->background().style(), Qt::NoBrush);
            QVERIFY(!f.main()->item(row, column)->toolTip().contains(QStringLiteral("Cảnh báo")));
        }
}

void TestCandidateGrid::items_carry_row_index_tooltip_and_edit_flags()
{
    Fixture f;
    f.fill(COLUMNS, 120);
    f.table.set_cell(62, QStringLiteral("Ghi chú"), QString());
    // The set names columns, not positions. Email is grid column 2, so that cell loses its
    // editable flag while the name in column 1 keeps it.
    f.readonly = {QStringLiteral("Email")};
    f.grid->change_page(2);
    QCOMPARE(f.row_index(0), 50);
    QCOMPARE(f.main()->item(10, 4)->data(Qt::UserRole).toInt(), 60);
    QCOMPARE(f.main()->item(0, 1)->toolTip(), QStringLiteral("r50"));
    QVERIFY(f.main()->item(12, 5)->toolTip().isEmpty());
    QVERIFY(f.main()->item(0, 1)->flags() & Qt::ItemIsEditable);
    QVERIFY(!(f.main()->item(0, 2)->flags() & Qt::ItemIsEditable));
    // Editing starts on moving to a cell, on the edit key or on typing; a double click is not
    // among the triggers.
    QCOMPARE(f.main()->editTriggers(), QAbstractItemView::CurrentChanged | QAbstractItemView::EditKeyPressed
                                           | QAbstractItemView::AnyKeyPressed);

    // The read-only set is read at each rendering.
    f.readonly.clear();
    // The flags are set while items are rendered, so a change to the set shows after the next
    // rendering.
    f.grid->display_page();
    QVERIFY(f.main()->item(0, 2)->flags() & Qt::ItemIsEditable);
}

void TestCandidateGrid::rendering_is_not_an_edit()
{
    Fixture f;
    f.fill(COLUMNS, 60);
    // Attached before the first rendering, so the filling of the first page is counted too. A slot
    // that stores edits on this signal would otherwise take every rendered cell for user input.
    QSignalSpy changes(f.main(), &QTableWidget::itemChanged);
    f.grid->display_page();
    f.grid->change_page(2);
    // A new column makes the next rendering rebuild the header as well, and that path has to stay
    // silent too.
    f.table.add_column(QStringLiteral("Mới"));
    f.grid->display_page();
    QCOMPARE(changes.count(), 0);
    // After rendering, a change to an item is reported again.
    f.main()->item(0, 1)->setText(QStringLiteral("sửa"));
    QCOMPARE(changes.count(), 1);
}

void TestCandidateGrid::header_rebuilt_only_when_columns_change()
{
    Fixture f;
    f.fill(COLUMNS, 120);
    QSignalSpy rebuilt(f.grid, &CandidateGrid::columns_rebuilt);
    f.grid->display_page();
    QCOMPARE(rebuilt.count(), 1);
    // The signal carries the data columns without the tick column, so a receiver has to add 1 to
    // reach the grid column.
    QCOMPARE(rebuilt.last().first().toStringList(), COLUMNS);
    QCOMPARE(f.main()->columnCount(), 6);
    QCOMPARE(f.main()->horizontalHeaderItem(0)->text(), QString());
    // The column letter counts data columns, so A belongs to grid column 1 and the tick column has
    // no text.
    QCOMPARE(f.main()->horizontalHeaderItem(1)->text(), QStringLiteral("A\nHọ tên"));
    QCOMPARE(f.main()->horizontalHeaderItem(5)->text(), QStringLiteral("E\nGhi chú"));
    QCOMPARE(f.main()->horizontalHeader()->height(), 78);

    // A filter box placed on the header by the window lives as long as the columns.
    auto* placeholder = new QWidget(f.main()->horizontalHeader());
    // QPointer turns null once the widget is deleted, which makes its lifetime visible to the
    // checks below.
    QPointer<QWidget> survivor(placeholder);
    QObject::connect(f.grid, &CandidateGrid::columns_rebuilt, placeholder, &QObject::deleteLater);
    // Kept for an address comparison: finding the same item object later means that the header was
    // left alone and not rebuilt with equal texts.
    const QTableWidgetItem* first_header = f.main()->horizontalHeaderItem(1);
    // A page change, a page size change and a cell edit follow. They replace rows but leave the
    // column names as they were, so none of them may trigger a rebuild.
    f.grid->change_page(2);
    f.grid->change_page_size(QStringLiteral("20"));
    f.table.set_cell(3, QStringLiteral("Email"), QStringLiteral("changed"));
    f.grid->display_page();
    // Runs any delete that is already pending, so the survival check cannot pass merely because
    // the widget is waiting to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(rebuilt.count(), 1);
    QVERIFY(survivor);
    QCOMPARE(f.main()->horizontalHeaderItem(1), first_header);

    // One changed name is enough for a rebuild, even though the number of columns stays at five.
    f.table.rename_column(QStringLiteral("Email"), QStringLiteral("E-mail"));
    f.grid->display_page();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(rebuilt.count(), 2);
    QVERIFY(!survivor);
    QCOMPARE(f.main()->horizontalHeaderItem(2)->text(), QStringLiteral("B\nE-mail"));

    // A grid cleared from outside is rebuilt although the column list is the same.
    f.main()->setRowCount(0);
    // The names still equal those of the last rendering, so the grid also has to notice that its
    // own columns are gone.
    f.main()->setColumnCount(0);
    f.grid->display_page();
    QCOMPARE(rebuilt.count(), 3);
    QCOMPARE(f.main()->columnCount(), 6);
    // The page size of 20 chosen earlier outlives the rebuild.
    QCOMPARE(f.main()->rowCount(), 20);
}

void TestCandidateGrid::widths_survive_rendering_and_reset_on_new_columns()
{
    Fixture f;
    f.fill(COLUMNS, 60);
    f.grid->display_page();
    // Starting widths: 54 for the tick column, 195 for the first data column and 130 for the
    // others.
    QCOMPARE(f.main()->columnWidth(0), 54);
    QCOMPARE(f.main()->columnWidth(1), 195);
    QCOMPARE(f.main()->columnWidth(2), 130);
    QCOMPARE(f.main()->horizontalHeader()->sectionResizeMode(3), QHeaderView::Interactive);

    // The user drags widths.
    f.main()->horizontalHeader()->resizeSection(0, 70);
    f.main()->horizontalHeader()->resizeSection(1, 300);
    f.main()->horizontalHeader()->resizeSection(3, 222);
    f.grid->change_page(2);
    QCOMPARE(f.main()->columnWidth(0), 70);
    QCOMPARE(f.main()->columnWidth(1), 300);
    QCOMPARE(f.main()->columnWidth(3), 222);

    // A new column list sets grid columns 0 and 1 back to their starting widths. Column 3 keeps
    // its 222, and the added column 6 starts at 130.
    f.table.add_column(QStringLiteral("Điểm"));
    f.grid->display_page();
    QCOMPARE(f.main()->columnWidth(0), 54);
    QCOMPARE(f.main()->columnWidth(1), 195);
    QCOMPARE(f.main()->columnWidth(3), 222);
    QCOMPARE(f.main()->columnWidth(6), 130);
}

void TestCandidateGrid::hidden_columns_follow_names()
{
    Fixture f;
    f.fill(COLUMNS, 5);
    // The second name is in no table and must simply have no effect.
    f.hidden = {QStringLiteral("Email"), QStringLiteral("Không có")};
    QSignalSpy placed(f.grid, &CandidateGrid::header_widgets_placed);
    f.grid->display_page();
    QVERIFY(!f.main()->isColumnHidden(0));
    QVERIFY(!f.main()->isColumnHidden(1));
    // Email is the second data column, hence grid column 2.
    QVERIFY(f.main()->isColumnHidden(2));
    QVERIFY(!f.main()->isColumnHidden(3));

    // A new column list re-applies by name: "Email" moved one place right.
    f.table.delete_column(QStringLiteral("Email"));
    f.table.add_column(QStringLiteral("Email"));
    f.grid->display_page();
    QVERIFY(!f.main()->isColumnHidden(2));
    QVERIFY(f.main()->isColumnHidden(5));

    // The window changes the set and applies it.
    f.hidden = {QStringLiteral("Họ tên")};
    placed.clear();
    // Applies the set at once, without rendering the page. The header widgets are placed again,
    // since hiding a column moves the sections to its right.
    f.grid->apply_column_visibility();
    QVERIFY(f.main()->isColumnHidden(1));
    QVERIFY(!f.main()->isColumnHidden(5));
    QVERIFY(placed.count() >= 1);
}

void TestCandidateGrid::tick_cells()
{
    Fixture f;
    f.fill(COLUMNS, 3);
    f.grid->display_page();
    for (int r = 0; r < 3; ++r) {
        QWidget* cell = f.main()->cellWidget(r, 0);
        QVERIFY(cell);
        // The order within the cell is fixed: the drag handle first, the check box second.
        auto* layout = qobject_cast<QHBoxLayout*>(cell->layout());
        QVERIFY(layout);
        QCOMPARE(layout->spacing(), 2);
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(layout->alignment(), Qt::AlignCenter);
        auto* handle = qobject_cast<DragHandleLabel*>(layout->itemAt(0)->widget());
        QVERIFY(handle);
        QCOMPARE(handle->text(), QStringLiteral("⠿"));
        QCOMPARE(handle->objectName(), QStringLiteral("dragHandle"));
        // The handle stores its line and its table, so both have to be right for each cell that is
        // built.
        QCOMPARE(handle->row(), r);
        QCOMPARE(handle->table(), f.main());
        QCOMPARE(handle->cursor().shape(), Qt::OpenHandCursor);
        auto* box = qobject_cast<QCheckBox*>(layout->itemAt(1)->widget());
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("row_checkbox"));
        QVERIFY(!box->isChecked());
    }
    QCOMPARE(f.main()->verticalHeader()->defaultSectionSize(), 30);
    QVERIFY(f.main()->verticalHeader()->isVisible() || !f.host.isVisible());
    QVERIFY(f.main()->alternatingRowColors());
}

void TestCandidateGrid::ticks_cleared_by_rendering()
{
    Fixture f;
    f.fill(COLUMNS, 150);
    f.grid->change_page(2);
    // Ticked in the order 4, 0, 9 but reported from top to bottom, as 50, 54 and 59.
    f.tick(f.main(), 4);
    f.tick(f.main(), 0);
    f.tick(f.main(), 9);
    QCOMPARE(f.grid->get_checked_row_indexes(), (std::vector<int>{50, 54, 59}));
    f.grid->change_page(3);
    // Rendering starts with empty boxes, so a tick does not follow its line number to other rows
    // of the next page.
    QVERIFY(f.grid->get_checked_row_indexes().empty());

    f.tick(f.main(), 1);
    f.grid->display_page(); // a save with refresh renders the same page again
    QVERIFY(f.grid->get_checked_row_indexes().empty());

    // Order follows the grid, not the row indexes.
    f.view.set_rows({90, 10, 40});
    f.grid->display_page();
    f.tick(f.main(), 2);
    f.tick(f.main(), 0);
    QCOMPARE(f.grid->get_checked_row_indexes(), (std::vector<int>{90, 40}));
}

void TestCandidateGrid::all_boxes_tick_the_page()
{
    Fixture f;
    f.fill(COLUMNS, 120);
    f.grid->change_page(2);
    // Reaches the rows of the current page and no others: 50 to 99 out of 120.
    f.grid->header_all_checkbox()->click();
    std::vector<int> page2(50);
    std::iota(page2.begin(), page2.end(), 50);
    QCOMPARE(f.grid->get_checked_row_indexes(), page2);
    // The two "ALL" boxes follow each other even while the frozen table is hidden.
    QVERIFY(f.grid->frozen_all_checkbox()->isChecked());

    // The "ALL" boxes keep their state; the row ticks do not.
    f.grid->change_page(3);
    QVERIFY(f.grid->header_all_checkbox()->isChecked());
    QVERIFY(f.grid->get_checked_row_indexes().empty());

    // The box is still ticked from the page before, so this click unticks it.
    f.grid->header_all_checkbox()->click();
    QVERIFY(!f.grid->frozen_all_checkbox()->isChecked());
    QVERIFY(f.grid->get_checked_row_indexes().empty());

    // The frozen table's "ALL" ticks both tables.
    f.grid->action_toggle_freeze(true);
    f.grid->frozen_all_checkbox()->click();
    QVERIFY(f.grid->header_all_checkbox()->isChecked());
    QCOMPARE(f.grid->get_checked_row_indexes().size(), std::size_t(20));
    for (int r = 0; r < f.frozen()->rowCount(); ++r)
        QVERIFY(CandidateGrid::row_checkbox(f.frozen(), r)->isChecked());
}

void TestCandidateGrid::frozen_table_copies_first_columns()
{
    Fixture f;
    f.table.set_columns({"Họ tên", "Số CCCD", "Email"});
    f.table.append_row({"An", "1", "a@x"});
    f.table.append_row({"Bình", "1", "b@x"});
    f.table.append_row({"Chi", "2", "c@x"});
    f.view.show_all(f.table);
    // Gives the first column a font, a text colour and an alignment that differ from the defaults;
    // otherwise the comparisons below could pass without anything being copied.
    f.grid->set_item_formatter([](QTableWidgetItem& item, const QString& column) {
        if (column == QStringLiteral("Họ tên")) {
            QFont bold = item.font();
            bold.setBold(true);
            item.setFont(bold);
            item.setForeground(QColor(QStringLiteral("#dc2626")));
            item.setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    });
    // As a child of the grid, the copy floats over it and uses its coordinates.
    QCOMPARE(f.frozen()->parent(), f.main());
    QVERIFY(f.frozen()->isHidden());
    f.grid->display_page();
    QCOMPARE(f.frozen()->rowCount(), 0); // not filled while hidden

    // Showing the frozen table also fills it from the page already rendered; no further
    // display_page() is needed.
    f.grid->action_toggle_freeze(true);
    QVERIFY(f.grid->is_frozen());
    QVERIFY(!f.frozen()->isHidden());
    // The tick column and the first data column.
    QCOMPARE(f.frozen()->columnCount(), 2);
    QCOMPARE(f.frozen()->rowCount(), 3);
    QCOMPARE(f.frozen()->horizontalHeaderItem(1)->text(), QStringLiteral("A\nHọ tên"));
    QCOMPARE(f.frozen()->columnWidth(0), 54);
    QCOMPARE(f.frozen()->columnWidth(1), 195);
    QCOMPARE(f.frozen()->horizontalHeader()->height(), 78);
    QVERIFY(f.frozen()->verticalHeader()->isHidden());
    // The copy has no bars of its own, as its scroll position is tied to the grid's.
    QCOMPARE(f.frozen()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(f.frozen()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (int r = 0; r < 3; ++r) {
        const QTableWidgetItem* source = f.main()->item(r, 1);
        const QTableWidgetItem* copy = f.frozen()->item(r, 1);
        QCOMPARE(copy->text(), source->text());
        QCOMPARE(copy->background(), source->background());
        QCOMPARE(copy->foreground(), source->foreground());
        QCOMPARE(copy->font(), source->font());
        QCOMPARE(copy->data(Qt::TextAlignmentRole), source->data(Qt::TextAlignmentRole));
        QCOMPARE(copy->flags(), source->flags()); // editable where the grid is
        // Row heights have to agree, or the copied lines would drift away from the lines beside
        // them.
        QCOMPARE(f.frozen()->rowHeight(r), f.main()->rowHeight(r));
        auto* handle = f.frozen()->cellWidget(r, 0)->findChild<DragHandleLabel*>();
        // A handle in the copy names the frozen table as its own, not the grid it was copied from.
        QCOMPARE(handle->table(), f.frozen());
        QCOMPARE(handle->row(), r);
    }
    // An and Bình share the identity "1", so the duplicate tint is copied with the rest.
    QCOMPARE(f.frozen()->item(0, 1)->background().color(), QColor(QStringLiteral("#fecaca")));

    // The ticks already made in the grid show in the copy.
    f.grid->action_toggle_freeze(false);
    f.tick(f.main(), 2);
    f.grid->action_toggle_freeze(true);
    QVERIFY(CandidateGrid::row_checkbox(f.frozen(), 2)->isChecked());
    QVERIFY(!CandidateGrid::row_checkbox(f.frozen(), 0)->isChecked());

    // Without a data column there is nothing to copy.
    f.table.clear();
    f.view.clear();
    // The frozen table is still switched on here, so a rendering without data columns has to empty
    // it.
    f.grid->display_page();
    QCOMPARE(f.main()->columnCount(), 1);
    QCOMPARE(f.frozen()->rowCount(), 0); // no stale copy over the emptied grid
}

void TestCandidateGrid::frozen_ticks_reach_the_grid_in_grid_order()
{
    Fixture f;
    f.fill(COLUMNS, 120);
    f.grid->change_page(2);
    f.grid->action_toggle_freeze(true);
    QSignalSpy grid_box(CandidateGrid::row_checkbox(f.main(), 7), &QCheckBox::toggled);
    f.tick(f.frozen(), 7);
    f.tick(f.frozen(), 2);
    f.tick(f.frozen(), 30);
    QCOMPARE(f.grid->get_checked_row_indexes(), (std::vector<int>{52, 57, 80}));
    // The grid's box changes without emitting toggled, which keeps the two boxes from setting each
    // other off.
    QCOMPARE(grid_box.count(), 0); // carried silently
    // A second click shows that removing a tick is carried over too.
    f.tick(f.frozen(), 7);
    QCOMPARE(f.grid->get_checked_row_indexes(), (std::vector<int>{52, 80}));

    // Still carried after renderings that shrink and grow the page.
    f.grid->change_page(3);
    QCOMPARE(f.frozen()->rowCount(), 20);
    f.tick(f.frozen(), 5);
    QCOMPARE(f.grid->get_checked_row_indexes(), (std::vector<int>{105}));
    f.grid->change_page(1);
    f.tick(f.frozen(), 45);
    f.tick(f.frozen(), 3);
    QCOMPARE(f.grid->get_checked_row_indexes(), (std::vector<int>{3, 45}));
    for (int r = 0; r < 50; ++r)
        QCOMPARE(f.frozen()->cellWidget(r, 0)->findChild<DragHandleLabel*>()->row(), r);
}

void TestCandidateGrid::frozen_geometry_and_scrolling()
{
    Fixture f;
    // Twenty columns are 54 + 195 + 19 * 130 = 2719 pixels wide, far beyond the host's 1000, so
    // there is something to scroll sideways.
    QStringList many;
    for (int c = 0; c < 20; ++c)
        many << QStringLiteral("Cột %1").arg(c);
    f.fill(many, 200);
    // A hundred lines of 30 pixels do not fit into the host's height, so the vertical bar has a
    // range.
    f.grid->change_page_size(QStringLiteral("100"));
    f.show();
    f.grid->action_toggle_freeze(true);
    // Lets pending layout work finish before positions are compared.
    QApplication::processEvents();

    // Computed afresh at each call, because widths, header and viewport change during the test.
    const auto expected = [&] {
        // Inside the grid's frame, right of its row header.
        const int frame = f.main()->frameWidth();
        // Relative to the grid. The height is the header plus the viewport, so the copy ends above
        // the horizontal scroll bar and does not cover it.
        return QRect(frame + f.main()->verticalHeader()->width(), frame,
                     f.main()->columnWidth(0) + f.main()->columnWidth(1),
                     f.main()->horizontalHeader()->height() + f.main()->viewport()->height());
    };
    QVERIFY(f.main()->verticalHeader()->width() > 0);
    QCOMPARE(f.frozen()->geometry(), expected());

    // Sideways scrolling leaves the frozen columns where they are.
    f.main()->horizontalScrollBar()->setValue(f.main()->horizontalScrollBar()->maximum());
    // Makes sure that scrolling took place, as the next check would prove nothing without it.
    QVERIFY(f.main()->horizontalScrollBar()->value() > 0);
    QCOMPARE(f.frozen()->geometry(), expected());
    QCOMPARE(f.frozen()->horizontalScrollBar()->value(), 0);

    // Vertical scrolling drives both ways.
    f.main()->verticalScrollBar()->setValue(40);
    QCOMPARE(f.frozen()->verticalScrollBar()->value(), 40);
    // The value set in the copy has to arrive in the grid without the grid pushing its old 40
    // back.
    f.frozen()->verticalScrollBar()->setValue(12);
    QCOMPARE(f.main()->verticalScrollBar()->value(), 12);

    // Column resizing and window resizing move the edges.
    f.main()->horizontalHeader()->resizeSection(1, 260);
    QCOMPARE(f.frozen()->columnWidth(1), 260);
    QCOMPARE(f.frozen()->geometry(), expected());
    f.host.resize(900, 450);
    QApplication::processEvents();
    QCOMPARE(f.frozen()->geometry(), expected());

    // A width dragged on the frozen header goes to the grid.
    f.frozen()->horizontalHeader()->resizeSection(1, 210);
    QCOMPARE(f.main()->columnWidth(1), 210);
    // The tick column's 54 and the new 210: the frozen table narrows to fit after a width dragged
    // in its own header.
    QCOMPARE(f.frozen()->geometry().width(), 54 + 210);
}

void TestCandidateGrid::frozen_refilled_after_rendering_and_hidden_when_unpinned()
{
    Fixture f;
    f.fill(COLUMNS, 120);
    f.grid->display_page();
    f.grid->action_toggle_freeze(true);
    QCOMPARE(f.frozen()->item(0, 1)->text(), QStringLiteral("r0"));
    // This tick has to be gone after the page change, in the copy as in the grid.
    f.tick(f.frozen(), 0);
    f.grid->change_page(3);
    QCOMPARE(f.frozen()->rowCount(), 20);
    QCOMPARE(f.frozen()->item(0, 1)->text(), QStringLiteral("r100"));
    QVERIFY(!CandidateGrid::row_checkbox(f.frozen(), 0)->isChecked());

    // A first-column edit is shown after the window asks for a refill.
    f.main()->item(1, 1)->setText(QStringLiteral("đã sửa"));
    // The copy holds items of its own, so a text changed in the grid does not reach it until it is
    // filled again.
    f.grid->update_frozen_table_content();
    QCOMPARE(f.frozen()->item(1, 1)->text(), QStringLiteral("đã sửa"));

    f.grid->action_toggle_freeze(false);
    QVERIFY(f.frozen()->isHidden());
    QVERIFY(f.grid->frozen_all_checkbox()->isHidden());
    f.grid->change_page(1);
    // The grid is on page 1 with "r0" in this line, while the hidden copy still has the row of
    // page 3.
    QCOMPARE(f.frozen()->item(0, 1)->text(), QStringLiteral("r100")); // not refilled while unpinned
}

void TestCandidateGrid::header_checkbox_placement()
{
    Fixture f;
    QStringList many;
    // Wide enough for the header to scroll, which the checks on negative positions need.
    for (int c = 0; c < 20; ++c)
        many << QStringLiteral("Cột %1").arg(c);
    f.fill(many, 10);
    f.show();
    f.grid->display_page();
    QCheckBox* all = f.grid->header_all_checkbox();
    QCOMPARE(all->objectName(), QStringLiteral("headerAllCheckbox"));
    QCOMPARE(all->text(), QStringLiteral("ALL"));
    QCOMPARE(all->parentWidget(), f.main()->horizontalHeader());
    // As wide as the tick column but lower than the header's 78 pixels, so it does not fill the
    // whole height.
    QCOMPARE(all->geometry(), QRect(0, 0, 54, 46));
    QVERIFY(!all->isHidden());
    QVERIFY(f.grid->frozen_all_checkbox()->isHidden());

    QSignalSpy placed(f.grid, &CandidateGrid::header_widgets_placed);
    // The box is a child widget of the header and not part of a section, so scrolling does not
    // carry it along; the grid has to place it again.
    f.main()->horizontalScrollBar()->setValue(2);
    QVERIFY(placed.count() >= 1);
    QCOMPARE(all->x(), f.main()->horizontalHeader()->sectionViewportPosition(0));
    // Negative means that it slid out to the left with its section and did not stay over another
    // column.
    QVERIFY(all->x() < 0);

    placed.clear();
    f.main()->horizontalScrollBar()->setValue(0);
    // The box takes the new width of its section, 80 instead of 54.
    f.main()->horizontalHeader()->resizeSection(0, 80);
    QVERIFY(placed.count() >= 1);
    QCOMPARE(all->geometry(), QRect(0, 0, 80, 46));

    // The copy takes over the width of 80, so its own "ALL" box gets the same rectangle.
    f.grid->action_toggle_freeze(true);
    QCOMPARE(f.grid->frozen_all_checkbox()->parentWidget(), f.frozen()->horizontalHeader());
    QCOMPARE(f.grid->frozen_all_checkbox()->geometry(), QRect(0, 0, 80, 46));
    QVERIFY(!f.grid->frozen_all_checkbox()->isHidden());
}

void TestCandidateGrid::database_empty_signal()
{
    Fixture f;
    QSignalSpy empty(f.grid, &CandidateGrid::database_empty_checked);
    f.grid->display_page();
    // Takes the oldest recorded emission off the list, so each of the three checks reads the one
    // from its own rendering.
    QCOMPARE(empty.takeFirst().first().toBool(), true);
    // A table whose single column has this name counts as empty, the same as one without columns.
    f.table.set_columns({"Unnamed: 0"});
    f.grid->display_page();
    QCOMPARE(empty.takeFirst().first().toBool(), true);
    // Column names without rows are enough for a database that is not empty.
    f.fill(COLUMNS, 0);
    f.grid->display_page();
    QCOMPARE(empty.takeFirst().first().toBool(), false);
}

void TestCandidateGrid::picture_of_a_large_table()
{
    Fixture f;
    const QStringList columns{"Họ tên", "Số điện thoại", "Email", "Số CCCD", "Ngày sinh", "Vị trí", "Ghi chú"};
    f.table.set_columns(columns);
    // The identity is 1 on rows 0, 400 and 800 and 5000 + i on the others, so those three are the
    // only duplicates. The day runs from 01 to 28, which keeps every date valid for March.
    for (int i = 0; i < 1000; ++i)
        f.table.append_row({QStringLiteral("Nguyễn Văn %1").arg(i), QStringLiteral("09%1").arg(10000000 + i),
                            QStringLiteral("uv%1@congty.vn").arg(i), QString::number(i % 400 == 0 ? 1 : 5000 + i),
                            QStringLiteral("1995-03-%1 00:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                            QStringLiteral("Kỹ sư"), QString()});
    f.view.show_all(f.table);
    // Set before the window is shown and sized, since paddings and fonts take part in the layout.
    f.host.setStyleSheet(QString::fromUtf8(GRID_STYLE));
    f.host.resize(900, 640);
    f.show();
    f.grid->change_page(9); // rows 400..449: row 400 shares its CCCD with rows 0 and 800
    f.grid->action_toggle_freeze(true);
    f.main()->horizontalScrollBar()->setValue(2);
    QVERIFY(f.main()->horizontalScrollBar()->value() > 0);
    f.tick(f.frozen(), 1);
    QApplication::processEvents();

    const QImage shot = f.host.grab().toImage();
    // Kept for looking at by eye; /tmp has to be writable for the test to pass.
    QVERIFY(shot.save(QStringLiteral("/tmp/varnelle_grid.png")));
    // Translates a point of the widget into the host's coordinates, since the picture shows the
    // host. This takes one picture pixel for one widget unit, so a scaled display would shift the
    // samples.
    const auto pixel = [&](QWidget* w, QPoint p) { return QColor(shot.pixel(w->mapTo(&f.host, p))); };

    QHeaderView* header = f.main()->horizontalHeader();
    // Header band: dark sections, texts kept above the filter band.
    QCOMPARE(pixel(header, QPoint(header->sectionViewportPosition(4) + 3, 60)), QColor(QStringLiteral("#1e293b")));
    // The duplicated identity tints the first column (here the frozen copy on top).
    const QRect dup = f.frozen()->visualItemRect(f.frozen()->item(0, 1));
    // Sampled 6 pixels from the right edge and 4 from the top, to hit the background and miss the
    // name, which starts at the left.
    QCOMPARE(pixel(f.frozen()->viewport(), dup.topLeft() + QPoint(dup.width() - 6, 4)), QColor(QStringLiteral("#fecaca")));
    // The active page button.
    QPushButton* active = f.grid->page_bar()->findChild<QPushButton*>(QStringLiteral("pageBtnActive"));
    QVERIFY(active);
    QCOMPARE(active->text(), QStringLiteral("9"));
    // Three pixels in lies past the border, and at half height it stays left of the digit and
    // clear of the rounded corners.
    QCOMPARE(pixel(active, QPoint(3, active->height() / 2)), QColor(QStringLiteral("#4f46e5")));
    // Row 400 has day 1 + 400 % 28 = 9, since 28 * 14 is 392.
    QCOMPARE(f.text(0, 5), QStringLiteral("09/03/1995"));
}

QTEST_MAIN(TestCandidateGrid)
#include "tst_candidate_grid.moc"
