// The global search box and the filter row in the real main window.
#include "app/tervalis_app.h"
#include "support/scripted_prompts.h"
#include "support/temp_env.h"
#include "support/timers.h"
#include "grid/candidate_grid.h"
#include "table/database_store.h"
#include "grid/excel_filter_combo.h"
#include "grid/grid_filters.h"
#include "grid/row_editing.h"

#include <QCompleter>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

namespace {

const QString NAME = QStringLiteral("Họ tên");
const QString RESULT = QStringLiteral("Kết quả");
const QString HOME_TOWN = QStringLiteral("Quê quán");

// Rows top to bottom as the grid shows them.
const std::vector<QStringList> ROWS{
    {"Nguyễn Thị Hà", "Đạt", "Hà Nội"}, {"Lan Anh", "Không đạt", "Huế"}, {"An", "Đạt", ""},
    {"TRẦN HÀ", "Vắng", "Đà Nẵng"},     {"Bình", "Đạt", "Cần Thơ"},       {"hà my", "", "Huế"},
};

void write_database(const QString& path, const QStringList& columns, const std::vector<QStringList>& rows)
{
    CandidateTable t;
    t.insert_rows_at_top(columns, rows);
    QDir().mkpath(QFileInfo(path).absolutePath());
    DatabaseStore store(path);
    QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
}

QString database_path(const TempEnv& env)
{
    return env.appdata() + QStringLiteral("/PelmoraApp/database/database.xlsx");
}

// The real window over a small database, shown so that the header has its geometry.
struct Window {
    TempEnv env;
    ScriptedPrompts prompts;
    std::unique_ptr<TervalisApp> app;

    explicit Window(const std::vector<QStringList>& rows = ROWS,
                    const QStringList& columns = {NAME, RESULT, HOME_TOWN})
    {
        write_database(database_path(env), columns, rows);
        app = std::make_unique<TervalisApp>(AppServices{&prompts});
        app->resize(1400, 800);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
    }

    GridFilters& filters() const { return *app->grid_filters(); }
    QTableWidget* grid() const { return app->table(); }
    QLineEdit* search_box() const { return app->findChild<QLineEdit*>(QStringLiteral("searchInput")); }
    ExcelFilterCombo* box(const QString& column) const { return filters().filter_widget(column); }

    // First-column texts of the page, top to bottom.
    QStringList shown() const
    {
        QStringList out;
        for (int r = 0; r < grid()->rowCount(); ++r)
            out << grid()->item(r, 1)->text();
        return out;
    }
    QString label() const { return app->grid()->row_count_label()->text(); }

    // End the typing pause now: what the search box or the filter boxes hold is applied.
    bool end_search_pause() const { return fire_timer(app->search_delay_timer()); }
    bool end_filter_pause() const { return fire_timer(app->filter_delay_timer()); }
};

// Types `text` key by key (QTest::keyClicks knows ASCII only).
void type_text(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

const QStringList ALL_NAMES{"Nguyễn Thị Hà", "Lan Anh", "An", "TRẦN HÀ", "Bình", "hà my"};

} // namespace

class TestGridFilters : public QObject {
    Q_OBJECT
private slots:
    void search_waits_for_a_pause_and_ignores_case();
    void search_with_pattern_and_invalid_pattern();
    void search_and_filters_whichever_applied_last();
    void filters_and_together_picking_keeps_longer_texts();
    void filter_boxes_and_their_lists();
    void value_lists_refresh_only_with_the_columns();
    void boxes_sit_in_the_lower_header_band();
    void a_wide_sheet_makes_boxes_only_for_the_columns_in_view();
    void hiding_the_filter_row_keeps_filters();
    void frozen_box_mirrors_the_first_column();
    void reload_and_new_row_forget_filters();
};

void TestGridFilters::search_waits_for_a_pause_and_ignores_case()
{
    Window w;
    w.app->change_page_size(QStringLiteral("20"));
    type_text(w.search_box(), QStringLiteral("hà"));
    // Nothing happens while typing goes on.
    QCOMPARE(w.shown(), ALL_NAMES);
    QVERIFY(w.end_search_pause());
    QCOMPARE(w.shown(), (QStringList{"Nguyễn Thị Hà", "TRẦN HÀ", "hà my"}));
    QCOMPARE(w.label(), QStringLiteral("Trang 1/1  •  Tổng 3 dòng"));

    // Capitals typed find small letters; another column's text counts too.
    w.search_box()->setText(QStringLiteral("HUẾ"));
    QVERIFY(w.end_search_pause());
    QCOMPARE(w.shown(), (QStringList{"Lan Anh", "hà my"}));

    // Each search starts at page 1.
    w.search_box()->clear();
    QVERIFY(w.end_search_pause());
    QCOMPARE(w.shown(), ALL_NAMES);
    QVERIFY(w.prompts.records().isEmpty());
}

void TestGridFilters::search_with_pattern_and_invalid_pattern()
{
    std::vector<QStringList> rows = ROWS;
    rows.push_back({"Ghi chú (cũ)", "", ""});
    rows.push_back({"C++ và Java", "", ""});
    Window w(rows);
    w.search_box()->setText(QStringLiteral("^(an|bình)$"));
    QVERIFY(w.end_search_pause());
    QCOMPARE(w.shown(), (QStringList{"An", "Bình"}));
    // Not a valid pattern: the grid still answers, as with plain text.
    w.search_box()->setText(QStringLiteral("("));
    QVERIFY(w.end_search_pause());
    QCOMPARE(w.shown(), (QStringList{"Ghi chú (cũ)"}));
    w.search_box()->setText(QStringLiteral("c++"));
    QVERIFY(w.end_search_pause());
    QCOMPARE(w.shown(), (QStringList{"C++ và Java"}));
}

void TestGridFilters::search_and_filters_whichever_applied_last()
{
    Window w;
    w.search_box()->setText(QStringLiteral("hà"));
    QVERIFY(w.end_search_pause());
    QCOMPARE(w.shown().size(), 3);

    // A filter after the search: the search's effect is gone.
    w.box(RESULT)->setEditText(QStringLiteral("ĐẠT"));
    QVERIFY(w.end_filter_pause());
    QCOMPARE(w.shown(), (QStringList{"Nguyễn Thị Hà", "Lan Anh", "An", "Bình"}));
    QCOMPARE(w.filters().column_filters().at(RESULT), QStringLiteral("đạt"));
    QCOMPARE(w.search_box()->text(), QStringLiteral("hà"));

    // A search after the filter: the filter's effect is gone, though it is still kept.
    w.search_box()->setText(QStringLiteral("huế"));
    QVERIFY(w.end_search_pause());
    QCOMPARE(w.shown(), (QStringList{"Lan Anh", "hà my"}));
    QCOMPARE(w.filters().column_filters().at(RESULT), QStringLiteral("đạt"));

    // The next filter edit applies every kept filter again.
    w.box(HOME_TOWN)->setEditText(QStringLiteral("huế"));
    QVERIFY(w.end_filter_pause());
    QCOMPARE(w.shown(), (QStringList{"Lan Anh"}));
}

void TestGridFilters::filters_and_together_picking_keeps_longer_texts()
{
    Window w;
    ExcelFilterCombo* names = w.box(NAME);
    // Picking An from the list keeps Lan Anh as well.
    names->setCurrentIndex(names->findText(QStringLiteral("An")));
    QCOMPARE(names->currentText(), QStringLiteral("An"));
    QVERIFY(w.end_filter_pause());
    QCOMPARE(w.shown(), (QStringList{"Lan Anh", "An"}));

    // Two boxes with texts: rows that match both.
    w.box(RESULT)->setEditText(QStringLiteral("không"));
    QVERIFY(w.end_filter_pause());
    QCOMPARE(w.shown(), (QStringList{"Lan Anh"}));

    // Texts typed in two boxes within one pause are applied together.
    names->setCurrentIndex(0);
    w.box(RESULT)->setEditText(QStringLiteral("đạt"));
    w.box(HOME_TOWN)->setEditText(QStringLiteral("n"));
    QVERIFY(w.end_filter_pause());
    QCOMPARE(w.shown(), (QStringList{"Nguyễn Thị Hà", "Bình"}));
    // Clearing with the list's empty entry lifts a filter.
    w.box(RESULT)->setCurrentIndex(0);
    w.box(HOME_TOWN)->setEditText(QString());
    QVERIFY(w.end_filter_pause());
    QCOMPARE(w.shown(), ALL_NAMES);
}

void TestGridFilters::filter_boxes_and_their_lists()
{
    Window w;
    ExcelFilterCombo* box = w.box(HOME_TOWN);
    QVERIFY(box);
    QVERIFY(box->isEditable());
    QCOMPARE(box->insertPolicy(), QComboBox::NoInsert);
    QVERIFY(!box->completer());
    QCOMPARE(box->lineEdit()->placeholderText(), QStringLiteral("Lọc / gõ tìm..."));
    QVERIFY(box->lineEdit()->isClearButtonEnabled());
    QCOMPARE(box->parentWidget(), w.grid()->horizontalHeader());
    // Its own empty entry, then the column's distinct texts by character code, the
    // column's empty text included.
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    QCOMPARE(items, (QStringList{"", "", "Cần Thơ", "Huế", "Hà Nội", "Đà Nẵng"}));

    // Typed text never joins the list.
    QTest::keyClicks(box->lineEdit(), QStringLiteral("Vinh"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(box->count(), 6);
    QCOMPARE(box->currentText(), QStringLiteral("Vinh"));

    // New values keep the text shown and report nothing.
    QSignalSpy changes(box, &QComboBox::editTextChanged);
    box->set_values({QStringLiteral("Vinh Long"), QStringLiteral("Vũng Tàu")});
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->currentText(), QStringLiteral("Vinh"));
    QCOMPARE(changes.count(), 0);

    // At most 500 values.
    std::vector<QStringList> many;
    for (int i = 0; i < 600; ++i)
        many.push_back({QStringLiteral("UV%1").arg(i, 4, 10, QLatin1Char('0'))});
    Window big(many, {QStringLiteral("Mã")});
    QCOMPARE(big.box(QStringLiteral("Mã"))->count(), 501);
    QCOMPARE(big.box(QStringLiteral("Mã"))->itemText(500), QStringLiteral("UV0499"));
}

void TestGridFilters::value_lists_refresh_only_with_the_columns()
{
    Window w;
    w.app->df_main().set_cell_at(0, 0, QStringLiteral("Mới sửa"));
    w.app->save_database(true);
    QCOMPARE(w.box(NAME)->findText(QStringLiteral("Mới sửa")), -1);
    // The same boxes survive a rendering, text included.
    ExcelFilterCombo* before = w.box(NAME);
    before->set_text_quietly(QStringLiteral("giữ"));
    w.app->display_page();
    QCOMPARE(w.box(NAME), before);
    QCOMPARE(w.box(NAME)->currentText(), QStringLiteral("giữ"));

    // A new column list makes new boxes with fresh lists and the kept filter texts.
    w.box(RESULT)->setEditText(QStringLiteral("ĐẠT"));
    QVERIFY(w.end_filter_pause());
    QCOMPARE(w.shown().size(), 4);
    w.app->df_main().add_column(QStringLiteral("Ghi chú"));
    w.app->save_database(true);
    QVERIFY(w.box(QStringLiteral("Ghi chú")));
    QVERIFY(w.box(NAME)->findText(QStringLiteral("Mới sửa")) > 0);
    QCOMPARE(w.box(RESULT)->currentText(), QStringLiteral("đạt"));
}

void TestGridFilters::boxes_sit_in_the_lower_header_band()
{
    Window w;
    QTableWidget* grid = w.grid();
    const QHeaderView* header = grid->horizontalHeader();
    // A box shows over its column while the column is in view, and is hidden (or not
    // made yet) while it is scrolled away.
    const auto check_places = [&] {
        for (int j = 0; j < 3; ++j) {
            const QString column = w.app->df_main().columns()[j];
            const int left = header->sectionViewportPosition(j + 1);
            const bool in_view = left < grid->viewport()->width() && left + grid->columnWidth(j + 1) > 0;
            ExcelFilterCombo* box = w.box(column);
            QCOMPARE(box->isVisible(), in_view);
            if (in_view)
                QCOMPARE(box->geometry(), QRect(left + 1, 46, std::max(grid->columnWidth(j + 1) - 2, 10), 30));
        }
    };
    check_places();
    QCOMPARE(w.box(NAME)->width(), 195 - 2);

    // They follow column widths and sideways scrolling.
    grid->setColumnWidth(2, 300);
    check_places();
    grid->horizontalHeader()->setMinimumSectionSize(1);
    grid->setColumnWidth(3, 5);
    QCOMPARE(w.box(HOME_TOWN)->width(), 10);
    grid->setColumnWidth(2, 3000);
    QTRY_VERIFY(grid->horizontalScrollBar()->maximum() > 0);
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    check_places();
    QVERIFY(!w.box(NAME)->isVisible());
    grid->horizontalScrollBar()->setValue(0);
    check_places();

    // A hidden column hides its box.
    w.app->hidden_columns().insert(RESULT);
    w.app->apply_column_visibility();
    QVERIFY(!w.box(RESULT)->isVisible());
    QVERIFY(w.box(NAME)->isVisible());
}

void TestGridFilters::a_wide_sheet_makes_boxes_only_for_the_columns_in_view()
{
    QStringList columns;
    for (int c = 0; c < 3000; ++c)
        columns.append(QStringLiteral("Cột %1").arg(c));
    Window w({{QStringLiteral("An")}}, columns);
    QHeaderView* header = w.grid()->horizontalHeader();
    const qsizetype made = header->findChildren<ExcelFilterCombo*>().size();
    QVERIFY2(made > 0 && made < 40, qPrintable(QString::number(made)));
    // Scrolling to the far end makes the boxes there, and they take filter texts.
    w.grid()->horizontalScrollBar()->setValue(w.grid()->horizontalScrollBar()->maximum());
    ExcelFilterCombo* last = w.box(columns.last());
    QVERIFY(last->isVisible());
    QVERIFY(header->findChildren<ExcelFilterCombo*>().size() < 80);
    last->setEditText(QStringLiteral("x"));
    QVERIFY(w.end_filter_pause());
    QVERIFY(w.shown().isEmpty());
}

void TestGridFilters::hiding_the_filter_row_keeps_filters()
{
    Window w;
    w.box(NAME)->setEditText(QStringLiteral("hà"));
    QVERIFY(w.end_filter_pause());
    QCOMPARE(w.shown().size(), 3);
    QPushButton* toggle = nullptr;
    for (QPushButton* b : w.app->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("🧰  Bật/Tắt Dòng Lọc"))
            toggle = b;
    QVERIFY(toggle);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!w.filters().filter_bar_visible());
    for (const QString& column : {NAME, RESULT, HOME_TOWN})
        QVERIFY(!w.box(column)->isVisible());
    QCOMPARE(w.shown().size(), 3);
    QCOMPARE(w.grid()->horizontalHeader()->height(), 78);
    // Renderings and paging keep them hidden and keep the filter.
    w.app->change_page(1);
    QVERIFY(!w.box(NAME)->isVisible());
    QCOMPARE(w.shown().size(), 3);

    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(w.box(NAME)->isVisible());
    QCOMPARE(w.box(NAME)->currentText(), QStringLiteral("hà"));
}

void TestGridFilters::frozen_box_mirrors_the_first_column()
{
    Window w;
    ExcelFilterCombo* frozen = w.filters().frozen_filter_combo();
    QVERIFY(!frozen->isVisible());
    w.app->action_toggle_freeze(true);
    QVERIFY(frozen->isVisible());
    QCOMPARE(frozen->parentWidget(), w.app->grid()->frozen_table()->horizontalHeader());
    QCOMPARE(frozen->count(), w.box(NAME)->count());
    QCOMPARE(frozen->itemText(1), w.box(NAME)->itemText(1));
    QCOMPARE(frozen->geometry(), QRect(54 + 1, 46, 195 - 2, 30));

    // Typing in it fills the first column's box, which filters.
    type_text(frozen->lineEdit(), QStringLiteral("Hà"));
    QCOMPARE(w.box(NAME)->currentText(), QStringLiteral("Hà"));
    QVERIFY(w.end_filter_pause());
    QCOMPARE(w.shown(), (QStringList{"Nguyễn Thị Hà", "TRẦN HÀ", "hà my"}));
    QCOMPARE(frozen->currentText(), QStringLiteral("Hà"));

    // And the other way: what the first box shows, it shows after the next placing.
    w.box(NAME)->setEditText(QStringLiteral("an"));
    QVERIFY(w.end_filter_pause());
    QCOMPARE(w.shown(), (QStringList{"Lan Anh", "An"}));
    QCOMPARE(frozen->currentText(), QStringLiteral("an"));

    // Hidden with the filter row, with the first column, and with the pin.
    w.filters().toggle_filter_row();
    QVERIFY(!frozen->isVisible());
    w.filters().toggle_filter_row();
    QVERIFY(frozen->isVisible());
    w.app->hidden_columns().insert(NAME);
    w.app->apply_column_visibility();
    QVERIFY(!frozen->isVisible());
    w.app->hidden_columns().clear();
    w.app->apply_column_visibility();
    QVERIFY(frozen->isVisible());
    w.app->action_toggle_freeze(false);
    QVERIFY(!frozen->isVisible());
}

void TestGridFilters::reload_and_new_row_forget_filters()
{
    Window w;
    w.box(NAME)->setEditText(QStringLiteral("zzz"));
    QVERIFY(w.end_filter_pause());
    QCOMPARE(w.shown().size(), 0);
    w.app->reload_from_disk();
    QVERIFY(w.filters().column_filters().empty());
    QCOMPARE(w.shown(), ALL_NAMES);

    w.box(NAME)->setEditText(QStringLiteral("yyy"));
    w.search_box()->setText(QStringLiteral("hà"));
    // A new row comes before either pause is over: nothing is applied afterwards.
    w.app->row_editor()->action_add_row();
    QVERIFY(w.filters().column_filters().empty());
    QCOMPARE(w.search_box()->text(), QString());
    QVERIFY(!w.app->search_delay_timer().isActive());
    QVERIFY(!w.app->filter_delay_timer().isActive());
    QCOMPARE(w.shown().size(), 7);
    QCOMPARE(w.shown().first(), QString());
}

QTEST_MAIN(TestGridFilters)
#include "tst_grid_filters.moc"
