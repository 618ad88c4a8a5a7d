// Editing cells, adding and deleting rows, the row menu and moving rows by their
// handles, in the real main window.
#include "app/tervalis_app.h"
#include "core/console.h"
#include "support/scripted_prompts.h"
#include "support/temp_env.h"
#include "support/timers.h"
#include "grid/candidate_grid.h"
#include "table/database_store.h"
#include "grid/drag_handle_label.h"
#include "grid/excel_filter_combo.h"
#include "grid/grid_filters.h"
#include "grid/row_editing.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

const QString NAME = QStringLiteral("Họ tên");
const QString PHONE = QStringLiteral("SĐT");

QString database_path(const TempEnv& env)
{
    return env.appdata() + QStringLiteral("/PelmoraApp/database/database.xlsx");
}

// Rows "r0" (top) … "r{n-1}" with phone numbers "p0" …
void write_database(const QString& path, int rows, const QStringList& columns = {NAME, PHONE})
{
    CandidateTable t;
    std::vector<QStringList> data;
    for (int i = 0; i < rows; ++i)
        data.push_back({QStringLiteral("r%1").arg(i), QStringLiteral("p%1").arg(i)});
    t.insert_rows_at_top(columns, data);
    QDir().mkpath(QFileInfo(path).absolutePath());
    DatabaseStore store(path);
    QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
}

// What the workbook on disk holds, first column, top row first.
QStringList names_on_disk(const QString& path)
{
    CandidateTable t;
    DatabaseStore(path).init_database(t);
    QStringList out;
    for (int p = 0; p < t.row_count(); ++p)
        out << t.cell_at(p, 0);
    return out;
}

QStringList names_of(const CandidateTable& t)
{
    QStringList out;
    for (int p = 0; p < t.row_count(); ++p)
        out << t.cell_at(p, 0);
    return out;
}

QStringList r_names(std::initializer_list<int> numbers)
{
    QStringList out;
    for (int n : numbers)
        out << QStringLiteral("r%1").arg(n);
    return out;
}

struct Window {
    TempEnv env;
    ScriptedPrompts prompts;
    std::unique_ptr<TervalisApp> app;

    explicit Window(int rows = 6)
    {
        if (rows > 0)
            write_database(database_path(env), rows);
        app = std::make_unique<TervalisApp>(AppServices{&prompts});
        app->resize(1400, 800);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
    }

    RowEditor& editor() const { return *app->row_editor(); }
    QTableWidget* grid() const { return app->table(); }
    QStringList shown() const
    {
        QStringList out;
        for (int r = 0; r < grid()->rowCount(); ++r)
            out << grid()->item(r, 1)->text();
        return out;
    }
    QString path() const { return app->db_path(); }
    QDateTime written() const { return QFileInfo(path()).lastModified(); }
    // Dates the workbook an hour back, so that any later write shows in its time
    // whatever the file system's time resolution.
    QDateTime backdate_workbook() const
    {
        QFile f(path());
        const QDateTime hour_ago = QDateTime::currentDateTime().addSecs(-3600);
        if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(hour_ago, QFileDevice::FileModificationTime))
            return {};
        f.close();
        return written();
    }
    // A user's edit: the item's text changes with notifications on.
    void edit(int row, int column, const QString& text) { grid()->item(row, column)->setText(text); }
    void tick(int row) { CandidateGrid::row_checkbox(grid(), row)->setChecked(true); }
    QPushButton* tool_button(const QString& text) const
    {
        for (QPushButton* b : app->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

// Presses the handle of `row` in `table`, moves to the middle of `target_y` (viewport
// coordinates) and releases there, as the mouse does.
void drag_handle(QTableWidget* table, int row, int target_y, QPointer<QLabel>* ghost_seen = nullptr)
{
    auto* handle = table->cellWidget(row, 0)->findChild<DragHandleLabel*>();
    QVERIFY(handle);
    const QPoint on_handle = handle->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, on_handle, handle->mapToGlobal(on_handle), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QCOMPARE(handle->cursor().shape(), Qt::ClosedHandCursor);
    QVERIFY(table->selectionModel()->isRowSelected(row, {}));
    if (ghost_seen)
        *ghost_seen = handle->ghost();

    const QPoint target_global = table->viewport()->mapToGlobal(QPoint(20, target_y));
    QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(target_global), target_global, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    // The row under the pointer is the selected one.
    if (const int under = table->rowAt(target_y); under >= 0)
        QVERIFY(table->selectionModel()->isRowSelected(under, {}));
    QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(target_global), target_global,
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

int row_middle(QTableWidget* table, int row) { return table->rowViewportPosition(row) + table->rowHeight(row) / 2; }

} // namespace

class TestRowEditing : public QObject {
    Q_OBJECT
private slots:
    void cell_edit_goes_to_table_view_and_tooltip();
    void burst_of_edits_is_written_once();
    void edit_in_first_column_refreshes_frozen_copy();
    void the_pinned_copy_edits_selects_and_keeps_editors_in_sight();
    void add_row_while_a_filter_shows_nothing();
    void add_row_without_columns();
    void add_row_with_the_first_column_pinned_edits_the_visible_copy();
    void delete_ticked_rows_on_page_two();
    void delete_with_nothing_ticked_or_declined();
    void context_menu_deletes_one_row();
    void move_rows_data();
    void move_rows();
    void move_by_dragging_the_handle();
    void move_by_the_frozen_handle();
    void move_while_filtered_shows_whole_table();
};

void TestRowEditing::cell_edit_goes_to_table_view_and_tooltip()
{
    Window w;
    w.edit(2, 2, QStringLiteral("0909 123 456"));
    QCOMPARE(w.app->df_main().cell(2, PHONE), QStringLiteral("0909 123 456"));
    QCOMPARE(w.grid()->item(2, 2)->toolTip(), QStringLiteral("0909 123 456"));
    QVERIFY(w.app->save_pending());
    // The filtered view names the same rows of the same table: a rendering shows the edit.
    w.app->display_page();
    QCOMPARE(w.grid()->item(2, 2)->text(), QStringLiteral("0909 123 456"));
    // The tick column is not a cell of the table.
    w.grid()->setItem(0, 0, new QTableWidgetItem(QStringLiteral("x")));
    w.edit(0, 0, QStringLiteral("y"));
    QCOMPARE(names_of(w.app->df_main()), r_names({0, 1, 2, 3, 4, 5}));
    // A row deleted behind the grid's back is not written to, nor brought back.
    w.app->df_main().delete_rows({4});
    w.edit(4, 1, QStringLiteral("ghost"));
    QCOMPARE(names_of(w.app->df_main()), r_names({0, 1, 2, 3, 5}));
    QVERIFY(w.prompts.records().isEmpty());
}

void TestRowEditing::burst_of_edits_is_written_once()
{
    Window w;
    const QDateTime before = w.backdate_workbook();
    QVERIFY(before.isValid());
    QTimer& delay = w.app->save_delay_timer();
    w.edit(0, 1, QStringLiteral("một"));
    QCOMPARE(delay.interval(), 700);
    // Each edit starts the delay again (here 400 ms of it have passed before the next
    // edit comes): the timer runs out 700 ms after the last one.
    delay.start(300);
    w.edit(1, 1, QStringLiteral("hai"));
    QVERIFY(delay.remainingTime() > 300);
    delay.start(300);
    w.edit(2, 1, QStringLiteral("ba"));
    QVERIFY(delay.remainingTime() > 300);
    QCOMPARE(w.written(), before);
    QVERIFY(w.app->is_modified());
    QVERIFY(fire_timer(delay));
    QVERIFY(!w.app->save_pending());
    QVERIFY(!w.app->is_modified());
    const QDateTime after = w.written();
    QVERIFY(after != before);
    QCOMPARE(names_on_disk(w.path()).mid(0, 3), (QStringList{"một", "hai", "ba"}));
    // One write: nothing follows it.
    QVERIFY(!delay.isActive());
}

void TestRowEditing::edit_in_first_column_refreshes_frozen_copy()
{
    Window w;
    w.app->action_toggle_freeze(true);
    QTableWidget* frozen = w.app->grid()->frozen_table();
    QCOMPARE(frozen->item(1, 1)->text(), QStringLiteral("r1"));
    w.edit(1, 1, QStringLiteral("Tên mới"));
    QCOMPARE(frozen->item(1, 1)->text(), QStringLiteral("Tên mới"));
    QCOMPARE(frozen->item(1, 1)->toolTip(), QStringLiteral("Tên mới"));
}

void TestRowEditing::add_row_while_a_filter_shows_nothing()
{
    Window w(60);
    w.app->grid_filters()->filter_widget(NAME)->setEditText(QStringLiteral("không ai"));
    QVERIFY(fire_timer(w.app->filter_delay_timer()));
    QCOMPARE(w.grid()->rowCount(), 0);
    w.app->change_page(1);
    const QDateTime written_before = w.backdate_workbook();
    QVERIFY(written_before.isValid());
    QTest::mouseClick(w.tool_button(QStringLiteral("➕  Thêm dòng")), Qt::LeftButton);

    QVERIFY(w.app->grid_filters()->column_filters().empty());
    QCOMPARE(w.app->grid()->current_page(), 1);
    QCOMPARE(w.app->grid()->total_rows(), 61);
    QCOMPARE(w.shown().mid(0, 2), (QStringList{QString(), "r0"}));
    QCOMPARE(w.app->df_main().row_indexes().front(), 0);
    QCOMPARE(w.app->df_main().cell(1, NAME), QStringLiteral("r0")); // renumbered from the top
    // Saved at once (an all-empty last sheet row is not kept by a reader, so the
    // workbook shows the row once it holds something).
    QVERIFY(!w.app->save_pending());
    QVERIFY(w.written() > written_before);
    // The first cell of the new row is being edited: typing goes into the new row.
    QCOMPARE(w.grid()->currentRow(), 0);
    QCOMPARE(w.grid()->currentColumn(), 1);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QVERIFY(w.grid()->viewport()->isAncestorOf(editor));
    QTest::keyClicks(editor, QStringLiteral("Moi"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits the editor's text once the key is handled.
    QTRY_COMPARE(w.app->df_main().cell(0, NAME), QStringLiteral("Moi"));
    QVERIFY(fire_timer(w.app->save_delay_timer()));
    QCOMPARE(names_on_disk(w.path()).size(), 61);
    QCOMPARE(names_on_disk(w.path()).first(), QStringLiteral("Moi"));
    QVERIFY(w.prompts.records().isEmpty());
}

void TestRowEditing::add_row_without_columns()
{
    Window w(0);
    QVERIFY(w.app->df_main().is_empty());
    w.editor().action_add_row();
    QCOMPARE(w.prompts.records().size(), 1);
    QCOMPARE(w.prompts.last().kind, QStringLiteral("warning"));
    QCOMPARE(w.prompts.last().title, QStringLiteral("Chưa có cột"));
    QCOMPARE(w.prompts.last().text, QStringLiteral("Database chưa có cột nào. Hãy Import dữ liệu hoặc thêm cột trước."));
    QVERIFY(w.app->df_main().is_empty());
}

void TestRowEditing::add_row_with_the_first_column_pinned_edits_the_visible_copy()
{
    Window w(5);
    w.app->action_toggle_freeze(true);
    QTableWidget* frozen = w.app->grid()->frozen_table();
    QTest::mouseClick(w.tool_button(QStringLiteral("➕  Thêm dòng")), Qt::LeftButton);
    // The editor is the pinned copy's, on top, not the grid's hidden beneath it.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QVERIFY(frozen->viewport()->isAncestorOf(editor));
    QVERIFY(editor->isVisible());
    QTest::keyClicks(editor, QStringLiteral("Moi"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(w.app->df_main().cell(0, NAME), QStringLiteral("Moi"));
    QCOMPARE(w.grid()->item(0, 1)->text(), QStringLiteral("Moi"));
}

void TestRowEditing::delete_ticked_rows_on_page_two()
{
    Window w(120);
    w.app->change_page(2);
    w.app->grid()->header_all_checkbox()->click();
    w.prompts.answer_question(true);
    QTest::mouseClick(w.tool_button(QStringLiteral("🗑️  Xóa dòng")), Qt::LeftButton);
    QVERIFY(w.prompts.verify());
    QCOMPARE(w.prompts.last().kind, QStringLiteral("question"));
    QCOMPARE(w.prompts.last().title, QStringLiteral("Xóa dòng"));
    QCOMPARE(w.prompts.last().text, QStringLiteral("Bạn có chắc muốn XÓA VĨNH VIỄN 50 dòng đang tick?"));
    QCOMPARE(w.prompts.last().safe, Prompts::SafeAnswer::No);

    // Exactly rows 50..99 are gone; the others keep their indexes.
    const CandidateTable& t = w.app->df_main();
    QCOMPARE(t.row_count(), 70);
    QVERIFY(!t.has_row(50));
    QVERIFY(!t.has_row(99));
    QCOMPARE(t.cell(49, NAME), QStringLiteral("r49"));
    QCOMPARE(t.cell(100, NAME), QStringLiteral("r100"));
    QCOMPARE(names_on_disk(w.path()).size(), 70);
    QCOMPARE(names_on_disk(w.path())[50], QStringLiteral("r100"));
    // Saved with refresh: page 2 now shows what came after.
    QCOMPARE(w.shown().first(), QStringLiteral("r100"));
}

void TestRowEditing::delete_with_nothing_ticked_or_declined()
{
    Window w;
    w.editor().action_delete_checked_rows();
    QCOMPARE(w.prompts.last().kind, QStringLiteral("information"));
    QCOMPARE(w.prompts.last().title, QStringLiteral("Xóa dòng"));
    QCOMPARE(w.prompts.last().text, QStringLiteral("Chưa tick chọn dòng nào.\nHãy tick vào ô vuông ở đầu các dòng cần "
                                                   "xóa (hoặc ô 'ALL')."));
    // A ticked row that left the table meanwhile counts as not ticked.
    w.tick(3);
    w.app->df_main().delete_rows({3});
    w.editor().action_delete_checked_rows();
    QCOMPARE(w.prompts.last().kind, QStringLiteral("information"));

    w.tick(1);
    w.tick(2);
    w.prompts.answer_question(false);
    w.editor().action_delete_checked_rows();
    QCOMPARE(w.prompts.last().text, QStringLiteral("Bạn có chắc muốn XÓA VĨNH VIỄN 2 dòng đang tick?"));
    QCOMPARE(w.app->df_main().row_count(), 5);
    QVERIFY(w.prompts.verify());
}

// Runs `context_menu` and gives the entries of the menu it opened ("none" when it
// opened none), choosing the first entry when `choose` is set.
QStringList run_context_menu(const std::function<void()>& context_menu, bool choose)
{
    QStringList entries{QStringLiteral("none")};
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        entries.clear();
        for (QAction* a : menu->actions())
            entries << a->text();
        if (choose) {
            menu->setActiveAction(menu->actions().first());
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    poll.start();
    // Whatever happens, nothing stays open after a while.
    QTimer::singleShot(3000, &poll, [&] { poll.stop(); });
    context_menu();
    return entries;
}

void TestRowEditing::context_menu_deletes_one_row()
{
    Window w;
    w.prompts.answer_question(true);
    const QStringList entries =
        run_context_menu([&] { w.editor().table_context_menu(QPoint(30, row_middle(w.grid(), 2))); }, true);
    QCOMPARE(entries, (QStringList{"❌  Xóa dòng này"}));
    QCOMPARE(w.prompts.last().title, QStringLiteral("Xóa dòng"));
    QCOMPARE(w.prompts.last().text, QStringLiteral("Bạn có chắc muốn xóa dòng này vĩnh viễn?"));
    QCOMPARE(names_of(w.app->df_main()), r_names({0, 1, 3, 4, 5}));
    QCOMPARE(names_on_disk(w.path()), r_names({0, 1, 3, 4, 5}));

    // Closed without choosing: nothing asked, nothing deleted.
    QCOMPARE(run_context_menu([&] { w.editor().table_context_menu(QPoint(30, row_middle(w.grid(), 0))); }, false),
             entries);
    // Below the last row: no menu at all.
    QCOMPARE(run_context_menu([&] { w.editor().table_context_menu(QPoint(30, w.grid()->viewport()->height() - 2)); },
                              false),
             QStringList{QStringLiteral("none")});
    // With the pin on, the same menu over the pinned copy, for the row under the pointer.
    w.app->action_toggle_freeze(true);
    QTableWidget* frozen = w.app->grid()->frozen_table();
    w.prompts.answer_question(true);
    const QPoint on_frozen(frozen->columnWidth(0) + 10, row_middle(frozen, 1));
    QCOMPARE(run_context_menu([&] { emit frozen->customContextMenuRequested(on_frozen); }, true), entries);
    QCOMPARE(names_of(w.app->df_main()), r_names({0, 3, 4, 5}));
    w.app->action_toggle_freeze(false);

    // Declined: nothing changes.
    w.prompts.answer_question(false);
    w.editor().delete_row_at(0);
    QCOMPARE(w.app->df_main().row_count(), 4);
    QVERIFY(w.prompts.verify());
}

void TestRowEditing::move_rows_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("third onto first: above it") << 2 << 0 << r_names({2, 0, 1, 3, 4, 5});
    QTest::newRow("first onto third: below it") << 0 << 2 << r_names({1, 2, 0, 3, 4, 5});
    QTest::newRow("up by one") << 4 << 3 << r_names({0, 1, 2, 4, 3, 5});
    QTest::newRow("down by one") << 3 << 4 << r_names({0, 1, 2, 4, 3, 5});
    QTest::newRow("onto itself") << 2 << 2 << r_names({0, 1, 2, 3, 4, 5});
    QTest::newRow("negative target") << 2 << -1 << r_names({0, 1, 2, 3, 4, 5});
    QTest::newRow("target past the page: to the bottom") << 1 << 40 << r_names({0, 2, 3, 4, 5, 1});
}

void TestRowEditing::move_rows()
{
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(QStringList, order);
    Window w;
    w.editor().handle_row_drag_move(source, target);
    QCOMPARE(names_of(w.app->df_main()), order);
    QCOMPARE(w.shown(), order);
    // Indexes go with their rows.
    for (int p = 0; p < 6; ++p)
        QCOMPARE(w.app->df_main().cell_at(w.app->df_main().position_of(p), 0), QStringLiteral("r%1").arg(p));
    const bool moved = order != r_names({0, 1, 2, 3, 4, 5});
    QCOMPARE(w.app->save_pending(), moved);
    if (moved) {
        QCOMPARE(w.app->save_delay_timer().interval(), 400);
        QVERIFY(fire_timer(w.app->save_delay_timer()));
        QCOMPARE(names_on_disk(w.path()), order);
    }
}

void TestRowEditing::move_by_dragging_the_handle()
{
    Window w(120);
    w.app->resize(1400, 1100); // room below the page's rows
    w.app->change_page_size(QStringLiteral("20"));
    w.app->change_page(2); // r20 … r39
    QTableWidget* grid = w.grid();
    // Third row of the page dropped on the first: above it.
    QPointer<QLabel> ghost;
    drag_handle(grid, 2, row_middle(grid, 0), &ghost);
    QVERIFY(ghost);
    QCOMPARE(ghost->styleSheet(), QStringLiteral("border: 1px solid #4f46e5; background: white;"));
    QVERIFY(ghost->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(ghost->width(), grid->viewport()->width());
    QCOMPARE(w.app->grid()->current_page(), 2);
    QCOMPARE(w.shown().mid(0, 3), r_names({22, 20, 21}));
    // The ghost is gone after the release.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!ghost);

    // Released below the page's rows: right after the page's last row.
    QVERIFY(grid->rowAt(grid->viewport()->height() - 2) < 0);
    drag_handle(grid, 0, grid->viewport()->height() - 2);
    QCOMPARE(w.shown().last(), QStringLiteral("r22"));
    QCOMPARE(w.shown().mid(0, 3), r_names({20, 21, 23}));
    QCOMPARE(names_of(w.app->df_main()).mid(38, 3), r_names({39, 22, 40}));
    QVERIFY(w.app->save_pending());

    // Other buttons do not drag.
    auto* handle = grid->cellWidget(1, 0)->findChild<DragHandleLabel*>();
    QTest::mouseClick(handle, Qt::RightButton);
    QCOMPARE(handle->cursor().shape(), Qt::OpenHandCursor);
    QVERIFY(!handle->ghost());
}

void TestRowEditing::move_by_the_frozen_handle()
{
    Window w;
    w.app->action_toggle_freeze(true);
    QTableWidget* frozen = w.app->grid()->frozen_table();
    drag_handle(frozen, 0, row_middle(frozen, 3));
    QCOMPARE(w.shown(), r_names({1, 2, 3, 0, 4, 5}));
    QCOMPARE(frozen->item(3, 1)->text(), QStringLiteral("r0"));
}

void TestRowEditing::move_while_filtered_shows_whole_table()
{
    Window w(120);
    w.app->change_page_size(QStringLiteral("20"));
    w.app->grid_filters()->filter_widget(PHONE)->setEditText(QStringLiteral("p1"));
    // p1, p10…p19, p100…p119: 31 rows on two pages.
    QVERIFY(fire_timer(w.app->filter_delay_timer()));
    QCOMPARE(w.app->grid()->total_rows(), 31);
    w.app->change_page(2);
    QCOMPARE(w.shown().mid(0, 2), r_names({109, 110}));
    w.editor().handle_row_drag_move(1, 0); // r110 above r109
    QCOMPARE(w.app->grid()->total_rows(), 120);
    QCOMPARE(w.app->grid()->current_page(), 2);
    QCOMPARE(w.shown().first(), QStringLiteral("r20"));
    QCOMPARE(names_of(w.app->df_main()).mid(108, 4), r_names({108, 110, 109, 111}));
    // The box keeps its text, and the filter is still kept for the next filter edit.
    QCOMPARE(w.app->grid_filters()->filter_widget(PHONE)->currentText(), QStringLiteral("p1"));
    QCOMPARE(w.app->grid_filters()->column_filters().at(PHONE), QStringLiteral("p1"));
}

QTEST_MAIN(TestRowEditing)
#include "tst_row_editing.moc"

void TestRowEditing::the_pinned_copy_edits_selects_and_keeps_editors_in_sight()
{
    Window w;
    w.app->action_toggle_freeze(true);
    QTableWidget* frozen = w.app->grid()->frozen_table();
    QTableWidget* grid = w.grid();

    // An edit made in the pinned copy reaches the table and waits for the save delay.
    QVERIFY(frozen->item(2, 1)->flags() & Qt::ItemIsEditable);
    frozen->item(2, 1)->setText(QStringLiteral("Sửa qua cột ghim"));
    QCOMPARE(w.app->df_main().cell_at(2, 0), QStringLiteral("Sửa qua cột ghim"));
    QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("Sửa qua cột ghim"));
    QVERIFY(w.app->save_pending());
    QVERIFY(fire_timer(w.app->save_delay_timer()));
    QCOMPARE(names_on_disk(w.path()).value(2), QStringLiteral("Sửa qua cột ghim"));

    // Moving into the first column from the keyboard lands in the copy, not under it.
    grid->setFocus();
    grid->setCurrentCell(3, 2);
    QTest::keyClick(grid, Qt::Key_Left);
    QCOMPARE(frozen->currentRow(), 3);
    QCOMPARE(frozen->currentColumn(), 1);
    QVERIFY(frozen->hasFocus());

    // A click on the copy's header selects the column as the grid's header does; the
    // tick column's header selects nothing.
    frozen->horizontalHeader()->sectionClicked(1);
    QVERIFY(grid->selectionModel()->isColumnSelected(1, {}));
    QVERIFY(frozen->selectionModel()->isColumnSelected(1, {}));
    grid->clearSelection();
    frozen->clearSelection();
    frozen->horizontalHeader()->sectionClicked(0);
    QVERIFY(grid->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(w.prompts.records().isEmpty());
}
