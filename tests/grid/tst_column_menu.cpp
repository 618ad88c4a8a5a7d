// The column menu of the grid's header on the real main window: its entries, each
// action with its refusals, column formats in the grid, in column_formats.json and in
// the database workbook (read back with openpyxl).
#include "support/capturing_console.h"
#include "app/tervalis_app.h"
#include "core/console.h"
#include "core/settings_file.h"
#include "settings/settings_registry.h"
#include "support/scripted_prompts.h"
#include "support/temp_env.h"
#include "grid/candidate_grid.h"
#include "grid/column_menu.h"
#include "table/database_store.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The three columns in table order. They are sections 1, 2 and 3 of the grid, since section 0 is
// the tick column, and A, B and C in the workbook.
const QString NAME = QStringLiteral("Họ tên");
const QString ID = QStringLiteral("Số CCCD");
const QString STATUS = QStringLiteral("Trạng thái");

QString formats_file() { return settings_path(QStringLiteral("column_formats.json")); }

// Reads the file afresh on every call, so a comparison with it proves that a change reached the
// disk and not just the app's memory.
ordered_json formats_on_disk() { return settings_file::read(formats_file()).value; }

// JSON written with single quotes, which read better in C++ literals.
ordered_json parse(QString text) { return ordered_json::parse(text.replace(u'\'', u'"').toStdString()); }

// The database: three columns, three rows; the top two rows share an identity number.
void write_database(const QString& path)
{
    // Row positions differ between the two places the tests look at. The grid counts from 0, while
    // the sheet has its headers in row 1, so "An" is grid row 0 and sheet row 2, and "Chi" is grid
    // row 2 and sheet row 4. The empty status of "Chi" is deliberate use of a cell with no value:
    // C4 must carry a format all the same.
    CandidateTable t;
    t.insert_rows_at_top({NAME, ID, STATUS}, {{QStringLiteral("An"), QStringLiteral("001"), QStringLiteral("Mới")},
                                              {QStringLiteral("Bình"), QStringLiteral("001"), QStringLiteral("Đạt")},
                                              {QStringLiteral("Chi"), QStringLiteral("002"), QString()}});
    QDir().mkpath(QFileInfo(path).absolutePath());
    DatabaseStore store(path);
    QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
}

// Cell looks of the first sheet as openpyxl sees them: ref -> {value, bold, color, fill, horizontal}.
QJsonObject workbook_looks(const QString& path)
{
    // A separate reader checks the saved file, so the test does not rely on the program's own
    // reading code. The path goes in as an argument and not as part of the script text, so it
    // needs no quoting. Colours come back with the opacity in front: "#fff2cc" is read as
    // "FFFFF2CC".
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral(R"(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
out = {}
for row in ws.iter_rows():
    for c in row:
        f = c.font
        out[c.coordinate] = {
            'value': c.value, 'bold': bool(f.b),
            'color': f.color.rgb if f.color is not None and f.color.type == 'rgb' else None,
            'fill': c.fill.fgColor.rgb if c.fill.fill_type == 'solid' else None,
            'horizontal': c.alignment.horizontal}
print(json.dumps(out))
)"),
             path});
    // A reader that fails or takes over a minute gives an empty object and prints its error text.
    // Look-ups in that object yield empty values, so a check that a cell is absent needs a second
    // check on a cell that must be there.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Everything one test needs: environment, scripted answers and the main window. The app is
// declared last so that it is destroyed first, while the prompts it points to and the environment
// still exist.
struct Window {
    TempEnv env;
    ScriptedPrompts prompts;
    std::unique_ptr<TervalisApp> app;

    // `formats` is written to column_formats.json before the window starts.
    explicit Window(const char* formats = nullptr)
    {
        write_database(DatabaseStore::default_db_path());
        // Formats are read when the window starts, so they have to be on disk before the app is
        // built. Without the argument no file is written and the test begins with no formats from
        // here.
        if (formats) {
            QDir().mkpath(QFileInfo(formats_file()).absolutePath());
            settings_file::write(formats_file(), parse(QString::fromUtf8(formats)));
        }
        app = std::make_unique<TervalisApp>(AppServices{&prompts});
    }
    // The accessors ask the app on each use and keep nothing, so they stay right after a change
    // that renders the grid again.
    QTableWidget* grid() const { return app->grid()->table(); }
    QHeaderView* header() const { return grid()->horizontalHeader(); }
    // The grid item of data column `column` in page row `row`.
    QTableWidgetItem* item(int row, const QString& column) const
    {
        // One is added for the tick column: "Trạng thái" is at data position 2 and at grid column
        // 3. Looking the column up by name keeps this right after a rename or an added column.
        return grid()->item(row, app->df_main().column_position(column) + 1);
    }
    // A point in the middle of the section, measured in the header's viewport, which is the form
    // the context menu handler and the simulated clicks expect. The height of 10 pixels lies
    // inside the header row.
    QPoint header_point(int section) const
    {
        return {header()->sectionViewportPosition(section) + header()->sectionSize(section) / 2, 10};
    }
};

// Opens the header menu at `position` and hands the open menu to `pick`, which gives
// the entry to choose (null to close it). False when no menu opened.
bool with_menu(const std::function<void()>& open, const std::function<QAction*(ColumnMenu*)>& pick)
{
    bool opened = false;
    // An open menu runs its own event loop and holds up the call that opened it, so the choice
    // must be queued beforehand. The timer fires inside that loop, when the menu is the active
    // popup. If nothing opened, the cast gives null and `opened` stays false.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<ColumnMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        opened = true;
        QAction* action = pick(menu);
        if (!action) {
            // The menu must be closed here, or its loop would go on and the call to open() would
            // not return.
            menu->close();
            return;
        }
        // Return is sent to the highlighted entry, so the choice takes the same route as a user's
        // keyboard and not a direct trigger of the action.
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    open();
    // When no menu opened, the timer has not fired yet. It is made to run here, while the locals
    // it refers to are still alive; left pending, it would fire later with references to a
    // finished function.
    QCoreApplication::processEvents();
    return opened;
}

// The usual case of with_menu: the menu is asked for at a point of the main header. Other sources,
// such as the pinned table's header, pass their own opening call.
bool with_header_menu(Window& w, const QPoint& position, const std::function<QAction*(ColumnMenu*)>& pick)
{
    return with_menu([&] { w.app->header_context_menu(position); }, pick);
}

QStringList entry_texts(const QMenu* menu)
{
    QStringList out;
    // Separators become "---", so one comparison of lists checks the texts, their order and the
    // grouping together.
    for (const QAction* a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

} // namespace

// Three levels are tested: the menu object alone, the menu as opened from the headers, and the
// actions behind it through run_column_menu_choice. That direct call spares most tests the popup
// handling and lets them reach choices the menu would disable. After an action the tests compare
// the table, the grid, the formats file and the workbook, since one change has to arrive in all
// the places it concerns.
class TestColumnMenu : public QObject {
    Q_OBJECT

private slots:
    void menu_entries_in_order()
    {
        // The two flags after the name are locked and bold. Here the column is not locked and is
        // bold, so deleting is possible and the bold entry starts ticked; the `locked` menu below
        // has them the other way round.
        const ColumnMenu menu(STATUS, false, true);
        QCOMPARE(entry_texts(&menu),
                 (QStringList{QStringLiteral("✏️  Đổi tên 'Trạng thái'"), QStringLiteral("❌  Xóa cột 'Trạng thái'"),
                              QStringLiteral("---"), QStringLiteral("➕  Thêm cột tùy chỉnh mới"),
                              QStringLiteral("🖱️  Chọn cả cột"), QStringLiteral("---"),
                              QStringLiteral("🎨  Định dạng cột")}));
        QCOMPARE(entry_texts(menu.format_menu()),
                 (QStringList{QStringLiteral("In đậm"), QStringLiteral("Màu chữ..."), QStringLiteral("Màu nền..."),
                              QStringLiteral("---"), QStringLiteral("Căn trái"), QStringLiteral("Căn giữa"),
                              QStringLiteral("Căn phải"), QStringLiteral("---"),
                              QStringLiteral("Xóa định dạng cột này")}));
        QVERIFY(menu.action_for(ColumnMenuChoice::Bold)->isCheckable());
        QVERIFY(menu.action_for(ColumnMenuChoice::Bold)->isChecked());
        QVERIFY(menu.action_for(ColumnMenuChoice::Delete)->isEnabled());

        const ColumnMenu locked(STATUS, true, false);
        QCOMPARE(locked.action_for(ColumnMenuChoice::Delete)->text(),
                 QStringLiteral("❌  Xóa cột 'Trạng thái'  (bị khóa)"));
        QVERIFY(!locked.action_for(ColumnMenuChoice::Delete)->isEnabled());
        QVERIFY(!locked.action_for(ColumnMenuChoice::Bold)->isChecked());

        // An "&" of the name shows as itself, not as a shortcut mark.
        const ColumnMenu ampersand(QStringLiteral("Lương & thưởng"), false, false);
        // Qt shows a doubled "&" as a single one, so the text of the action holds two where the
        // user sees one.
        QCOMPARE(ampersand.action_for(ColumnMenuChoice::Rename)->text(), QStringLiteral("✏️  Đổi tên 'Lương && thưởng'"));
        QCOMPARE(ampersand.action_for(ColumnMenuChoice::Delete)->text(), QStringLiteral("❌  Xóa cột 'Lương && thưởng'"));
    }

    void header_menu_opens_only_over_data_columns()
    {
        Window w("{'Trạng thái': {'bold': true}}");
        // Locking is set before the menu opens and the bold format came from the file, so this
        // menu has to pick up both from the window's state.
        w.app->set_locked_columns({STATUS});
        w.app->show();
        // The header needs its final layout before positions in it can be computed, and a popup
        // needs a shown window, hence the wait.
        QVERIFY(QTest::qWaitForWindowExposed(w.app.get()));

        QStringList seen;
        // What is to be checked is copied out while the menu is open, because the menu object need
        // not outlive the call. The two states are added at the end as "1" or "0": bold ticked and
        // deleting enabled.
        QVERIFY(with_header_menu(w, w.header_point(3), [&](ColumnMenu* menu) {
            seen = entry_texts(menu);
            seen.append(QString::number(menu->action_for(ColumnMenuChoice::Bold)->isChecked()));
            seen.append(QString::number(menu->action_for(ColumnMenuChoice::Delete)->isEnabled()));
            return nullptr;
        }));
        QCOMPARE(seen.first(), QStringLiteral("✏️  Đổi tên 'Trạng thái'"));
        QCOMPARE(seen[1], QStringLiteral("❌  Xóa cột 'Trạng thái'  (bị khóa)"));
        QCOMPARE(seen.mid(seen.size() - 2), (QStringList{QStringLiteral("1"), QStringLiteral("0")}));

        // The tick column and the empty space right of the last column open nothing.
        const auto never = [](ColumnMenu*) -> QAction* { return nullptr; };
        QVERIFY(!with_header_menu(w, w.header_point(0), never));
        const int right_end = w.header()->sectionViewportPosition(3) + w.header()->sectionSize(3);
        // A precondition of the next check. If the columns filled the header, the point 10 pixels
        // past the last one would not lie in empty space and the test would prove nothing.
        QVERIFY(right_end + 20 < w.header()->viewport()->width());
        QVERIFY(!with_header_menu(w, QPoint(right_end + 10, 10), never));
        // Closing the menu without a choice changed nothing.
        QVERIFY(w.prompts.records().isEmpty());
        QCOMPARE(formats_on_disk(), parse("{'Trạng thái': {'bold': true}}"));
    }

    // With the freeze on, a second table with its own header lies over the first columns. A right
    // click there must lead to the same menu, and its tick column must open none.
    void pinned_copy_opens_the_first_columns_menu()
    {
        Window w;
        w.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.app.get()));
        w.app->action_toggle_freeze(true);
        QHeaderView* frozen = w.app->grid()->frozen_table()->horizontalHeader();
        // Returns a function because with_menu decides when the opening takes place. The signal is
        // emitted directly at a point 10 pixels inside the section, which stands in for a right
        // click on the pinned header.
        const auto right_click = [frozen](int section) {
            return [frozen, section] {
                emit frozen->customContextMenuRequested(QPoint(frozen->sectionViewportPosition(section) + 10, 10));
            };
        };
        QString first;
        QVERIFY(with_menu(right_click(1), [&](ColumnMenu* m) {
            first = m->actions().first()->text();
            return nullptr;
        }));
        QCOMPARE(first, QStringLiteral("✏️  Đổi tên 'Họ tên'"));
        QVERIFY(!with_menu(right_click(0), [](ColumnMenu*) -> QAction* { return nullptr; }));
    }

    void menu_choices_reach_their_actions()
    {
        Window w;
        w.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.app.get()));

        // A top-level entry: select the column.
        QVERIFY(with_header_menu(w, w.header_point(2),
                                 [](ColumnMenu* m) { return m->action_for(ColumnMenuChoice::Select); }));
        // Three rows and one selected column give three indexes. The loop after it makes sure they
        // all lie in the column whose header was used.
        QCOMPARE(w.grid()->selectionModel()->selectedIndexes().size(), 3);
        for (const QModelIndex& i : w.grid()->selectionModel()->selectedIndexes())
            QCOMPARE(i.column(), 2);

        // "In đậm" in the sub-menu, ticked by choosing it.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<ColumnMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            menu->setActiveAction(menu->format_menu()->menuAction());
            QTest::keyClick(menu, Qt::Key_Right);
            QTimer::singleShot(0, [menu] {
                QCOMPARE(QApplication::activePopupWidget(), menu->format_menu());
                menu->format_menu()->setActiveAction(menu->action_for(ColumnMenuChoice::Bold));
                QTest::keyClick(menu->format_menu(), Qt::Key_Return);
            });
        });
        w.app->header_context_menu(w.header_point(1));
        // The checks can follow the call directly: it returns after the menu has closed and the
        // choice has been carried out. Section 1 is "Họ tên", so that is the name in the file.
        QCOMPARE(formats_on_disk(), parse("{'Họ tên': {'bold': true}}"));
        QVERIFY(w.item(0, NAME)->font().bold());
    }

    void header_click_selects_a_data_column_only()
    {
        Window w;
        w.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.app.get()));
        // The tick column's header (under the "ALL" box) as the header reports a click on it.
        emit w.header()->sectionPressed(0);
        emit w.header()->sectionClicked(0);
        QVERIFY(w.grid()->selectionModel()->selectedIndexes().isEmpty());
        // A real click this time, on the section of "Trạng thái", in contrast to the signals sent
        // for the tick column. One click has to select all three rows of that column.
        QTest::mouseClick(w.header()->viewport(), Qt::LeftButton, {}, w.header_point(3));
        const QModelIndexList selected = w.grid()->selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 3);
        for (const QModelIndex& i : selected)
            QCOMPARE(i.column(), 3);
        // Selecting does not start editing a cell.
        QVERIFY(w.grid()->viewport()->findChildren<QLineEdit*>().isEmpty());
    }

    // An invalid variant stands for a cancelled box and a valid one with an empty string for OK on
    // an empty field. The two are different answers to the app and must both change nothing.
    void rename_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("expected_name"); // empty: nothing changes
        QTest::addColumn<bool>("refused");
        QTest::newRow("cancel") << QVariant() << QString() << false;
        QTest::newRow("empty") << QVariant(QString()) << QString() << false;
        QTest::newRow("same name") << QVariant(STATUS) << QString() << false;
        // Taking a name that another column has is the one case with a warning. Keeping the same
        // name is no conflict and passes in silence.
        QTest::newRow("another column's name") << QVariant(NAME) << QString() << true;
        // With a blank at the end the name differs from the old one, so this counts as a rename,
        // and the blank has to be kept everywhere the name is stored.
        QTest::newRow("taken as typed, no trimming") << QVariant(STATUS + QStringLiteral(" ")) << STATUS + QStringLiteral(" ")
                                                      << false;
        QTest::newRow("new name") << QVariant(QStringLiteral("Kết quả")) << QStringLiteral("Kết quả") << false;
    }
    void rename()
    {
        QFETCH(QVariant, answer);
        QFETCH(QString, expected_name);
        QFETCH(bool, refused);
        Window w("{'Trạng thái': {'bg': '#fff2cc'}, 'Họ tên': {'bold': true}}");
        // Two names are locked and one of them is renamed, so the check at the end shows that the
        // other stays as it was. It also shows that a lock stops deleting but not renaming.
        w.app->set_locked_columns({STATUS, NAME});
        w.app->set_readonly_columns({STATUS});
        const QFileInfo before(w.app->db_path());
        // The time is noted before the action, so the cases that change nothing can prove that the
        // workbook was not written again. A new QFileInfo is used for the later reading, since
        // this one keeps what it has read.
        const QDateTime written = before.lastModified();

        w.prompts.answer_text(answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt);
        w.app->run_column_menu_choice(ColumnMenuChoice::Rename, STATUS);
        QVERIFY(w.prompts.verify());
        const ScriptedPrompts::Record ask = w.prompts.records().first();
        QCOMPARE(ask.kind, QStringLiteral("get_text"));
        QCOMPARE(ask.title, QStringLiteral("Đổi tên cột"));
        QCOMPARE(ask.text, QStringLiteral("Tên mới:"));
        QCOMPARE(ask.initial, STATUS);
        if (refused) {
            QCOMPARE(w.prompts.last().kind, QStringLiteral("warning"));
            QCOMPARE(w.prompts.last().title, QStringLiteral("Trùng tên"));
            QCOMPARE(w.prompts.last().text, QStringLiteral("Tên cột này đã tồn tại."));
        } else {
            // The name box is the sole record, so neither a cancel nor a success brings up a
            // message.
            QCOMPARE(w.prompts.records().size(), 1);
        }
        if (expected_name.isEmpty()) {
            QCOMPARE(w.app->df_main().columns(), (QStringList{NAME, ID, STATUS}));
            QCOMPARE(formats_on_disk(), parse("{'Trạng thái': {'bg': '#fff2cc'}, 'Họ tên': {'bold': true}}"));
            QCOMPARE(QFileInfo(w.app->db_path()).lastModified(), written);
            return;
        }
        // Same place, same cells; locked, read-only and format follow the name.
        QCOMPARE(w.app->df_main().columns(), (QStringList{NAME, ID, expected_name}));
        QCOMPARE(w.app->df_main().cell_at(1, 2), QStringLiteral("Đạt"));
        QCOMPARE(w.app->locked_columns(), (QSet<QString>{expected_name, NAME}));
        QCOMPARE(w.app->readonly_columns(), QSet<QString>{expected_name});
        // The format has moved as a whole: the old key is gone and the new one holds the same
        // background.
        const ordered_json on_disk = formats_on_disk();
        QVERIFY(!on_disk.contains(STATUS.toStdString()));
        QCOMPARE(on_disk[expected_name.toStdString()], parse("{'bg': '#fff2cc'}"));
        // Saved with refresh: the workbook and the grid show the new name and keep the look.
        const QJsonObject looks = workbook_looks(w.app->db_path());
        QCOMPARE(looks[QStringLiteral("C1")].toObject()[QStringLiteral("value")].toString(), expected_name);
        QCOMPARE(looks[QStringLiteral("C2")].toObject()[QStringLiteral("fill")].toString(), QStringLiteral("FFFFF2CC"));
        // Compared by its ending, so header text in front of the name does not matter.
        QVERIFY(w.grid()->horizontalHeaderItem(3)->text().endsWith(expected_name));
        // Grid row 1 is one of the two rows that share "001". Its status cell still has the
        // column's own background, so the duplicate warning does not cover this cell.
        QCOMPARE(w.item(1, expected_name)->background().color(), QColor(QStringLiteral("#fff2cc")));
        QVERIFY(!(w.item(1, expected_name)->flags() & Qt::ItemIsEditable));
    }

    void delete_column_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no keeps everything") << false;
        QTest::newRow("yes drops column and format") << true;
    }
    void delete_column()
    {
        QFETCH(bool, yes);
        // Both columns have a format, so the test can tell the removal of one entry from the loss
        // of the whole file.
        Window w("{'Trạng thái': {'align': 'right'}, 'Họ tên': {'bold': true}}");
        w.prompts.answer_question(yes);
        w.app->run_column_menu_choice(ColumnMenuChoice::Delete, STATUS);
        QVERIFY(w.prompts.verify());
        QCOMPARE(w.prompts.last().kind, QStringLiteral("question"));
        QCOMPARE(w.prompts.last().title, QStringLiteral("Xóa cột"));
        QCOMPARE(w.prompts.last().text, QStringLiteral("Xóa cột 'Trạng thái'?"));
        // The question has to be asked with "No" as its safe answer, because deleting takes the
        // cells of the column along.
        QCOMPARE(w.prompts.last().safe, Prompts::SafeAnswer::No);
        if (!yes) {
            QCOMPARE(w.app->df_main().columns(), (QStringList{NAME, ID, STATUS}));
            QCOMPARE(formats_on_disk(), parse("{'Trạng thái': {'align': 'right'}, 'Họ tên': {'bold': true}}"));
            return;
        }
        QCOMPARE(w.app->df_main().columns(), (QStringList{NAME, ID}));
        QCOMPARE(formats_on_disk(), parse("{'Họ tên': {'bold': true}}"));
        // Two data columns and the tick column.
        QCOMPARE(w.grid()->columnCount(), 3);
        const QJsonObject looks = workbook_looks(w.app->db_path());
        // An absent C1 would also be the result of a reader that failed, so the next line makes
        // sure that A1 was read.
        QVERIFY(!looks.contains(QStringLiteral("C1")));
        QCOMPARE(looks[QStringLiteral("A1")].toObject()[QStringLiteral("value")].toString(), NAME);
    }

    void locked_column_is_never_deleted()
    {
        Window w;
        w.app->set_locked_columns({STATUS});
        // The menu disables this entry for a locked column; calling the action directly shows that
        // the action checks the lock itself. It stops before the question, so no answer is
        // prepared and no prompt may be recorded.
        w.app->run_column_menu_choice(ColumnMenuChoice::Delete, STATUS);
        QVERIFY(w.prompts.records().isEmpty());
        QVERIFY(w.app->df_main().has_column(STATUS));
    }

    // The same kinds of answer as for a rename: an invalid variant is a cancel, an empty string is
    // an empty field, and a name already in the table is refused with a warning.
    void add_column_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("added");
        QTest::addColumn<bool>("refused");
        QTest::newRow("cancel") << QVariant() << false << false;
        QTest::newRow("empty") << QVariant(QString()) << false << false;
        QTest::newRow("existing name") << QVariant(ID) << false << true;
        QTest::newRow("new name") << QVariant(QStringLiteral("Ghi chú")) << true << false;
    }
    void add_column()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, added);
        QFETCH(bool, refused);
        // A format of a column that is gone comes back with a column of that name.
        Window w("{'Ghi chú': {'color': '#c00000'}}");
        w.prompts.answer_text(answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt);
        // The column name is empty because adding does not act on the column whose menu was open.
        w.app->run_column_menu_choice(ColumnMenuChoice::Add, QString());
        QVERIFY(w.prompts.verify());
        QCOMPARE(w.prompts.records().first().title, QStringLiteral("Thêm cột"));
        QCOMPARE(w.prompts.records().first().text, QStringLiteral("Nhập tên cột mới:"));
        if (refused) {
            QCOMPARE(w.prompts.last().title, QStringLiteral("Trùng tên"));
            QCOMPARE(w.prompts.last().text, QStringLiteral("Tên cột này đã tồn tại."));
        }
        // Covers cancel, empty and refused alike: the table keeps its three columns.
        if (!added) {
            QCOMPARE(w.app->df_main().column_count(), 3);
            return;
        }
        QCOMPARE(w.app->df_main().columns(), (QStringList{NAME, ID, STATUS, QStringLiteral("Ghi chú")}));
        // The new column goes to the end, and the rows that were there get empty cells. Four data
        // columns and the tick column then make five in the grid.
        QCOMPARE(w.app->df_main().cell_at(0, 3), QString());
        QCOMPARE(w.grid()->columnCount(), 5);
        // The colour was never chosen in this test. It was waiting in the formats file under this
        // name and takes effect in the grid and on the new header cell D1.
        QCOMPARE(w.item(0, QStringLiteral("Ghi chú"))->foreground().color(), QColor(QStringLiteral("#c00000")));
        const QJsonObject looks = workbook_looks(w.app->db_path());
        QCOMPARE(looks[QStringLiteral("D1")].toObject()[QStringLiteral("value")].toString(), QStringLiteral("Ghi chú"));
        QCOMPARE(looks[QStringLiteral("D1")].toObject()[QStringLiteral("color")].toString(), QStringLiteral("FFC00000"));
    }

    void bold_twice_keeps_the_entry()
    {
        Window w;
        // The last argument is the new state of the tick, so the action is told what to set and
        // does not have to toggle what it finds.
        w.app->run_column_menu_choice(ColumnMenuChoice::Bold, STATUS, true);
        QCOMPARE(formats_on_disk(), parse("{'Trạng thái': {'bold': true}}"));
        QVERIFY(w.item(0, STATUS)->font().bold());
        QJsonObject looks = workbook_looks(w.app->db_path());
        // C4 is the status of "Chi", a cell without a value. Its bold font shows that the format
        // covers the whole column down to the last row.
        QVERIFY(looks[QStringLiteral("C4")].toObject()[QStringLiteral("bold")].toBool());

        w.app->run_column_menu_choice(ColumnMenuChoice::Bold, STATUS, false);
        // Switching bold off stores false and keeps the entry, unlike clearing the format, which
        // removes it. In the workbook the body cell C4 is then plain while the header cell C1 is
        // bold.
        QCOMPARE(formats_on_disk(), parse("{'Trạng thái': {'bold': false}}"));
        QVERIFY(!w.item(0, STATUS)->font().bold());
        looks = workbook_looks(w.app->db_path());
        QVERIFY(!looks[QStringLiteral("C4")].toObject()[QStringLiteral("bold")].toBool());
        // The header was replaced too: not bold any more, still centred.
        QVERIFY(looks[QStringLiteral("C1")].toObject()[QStringLiteral("bold")].toBool());
        QVERIFY(w.prompts.records().isEmpty());
    }

    void colours_alignment_and_clearing()
    {
        Window w;
        // Colour dialogs start at the format's colour or at black / white.
        w.prompts.answer_color(QStringLiteral("#1a2b3c"));
        w.app->run_column_menu_choice(ColumnMenuChoice::TextColour, STATUS);
        QCOMPARE(w.prompts.last().kind, QStringLiteral("color"));
        QCOMPARE(w.prompts.last().title, QStringLiteral("Chọn màu chữ"));
        QCOMPARE(w.prompts.last().text, QStringLiteral("#000000"));
        w.prompts.answer_color(QStringLiteral("#e2efda"));
        w.app->run_column_menu_choice(ColumnMenuChoice::Background, STATUS);
        QCOMPARE(w.prompts.last().title, QStringLiteral("Chọn màu nền"));
        QCOMPARE(w.prompts.last().text, QStringLiteral("#ffffff"));
        // A closed dialog must leave the colour as it is. The same call shows the starting colour
        // for a column that already has one: "#1a2b3c" and no longer black.
        w.prompts.answer_color(std::nullopt); // closed without a choice
        w.app->run_column_menu_choice(ColumnMenuChoice::TextColour, STATUS);
        QCOMPARE(w.prompts.last().text, QStringLiteral("#1a2b3c"));
        w.app->run_column_menu_choice(ColumnMenuChoice::AlignLeft, STATUS);
        // The second alignment replaces the first, so the file holds a single "align" with the
        // value "right", next to the two colours.
        w.app->run_column_menu_choice(ColumnMenuChoice::AlignRight, STATUS);
        QVERIFY(w.prompts.verify());
        QCOMPARE(formats_on_disk(), parse("{'Trạng thái': {'color': '#1a2b3c', 'bg': '#e2efda', 'align': 'right'}}"));

        QTableWidgetItem* item = w.item(1, STATUS);
        QCOMPARE(item->foreground().color(), QColor(QStringLiteral("#1a2b3c")));
        QCOMPARE(item->background().color(), QColor(QStringLiteral("#e2efda")));
        // The format names only the horizontal side; the grid adds vertical centring to it.
        QCOMPARE(Qt::Alignment(item->textAlignment()), Qt::AlignRight | Qt::AlignVCenter);
        QVERIFY(!item->font().bold());
        const QJsonObject looks = workbook_looks(w.app->db_path());
        // One header cell and one body cell, C3 being the status of "Bình" in grid row 1. The
        // column format has to reach both kinds.
        for (const QString& ref : {QStringLiteral("C1"), QStringLiteral("C3")}) {
            const QJsonObject cell = looks[ref].toObject();
            QCOMPARE(cell[QStringLiteral("color")].toString(), QStringLiteral("FF1A2B3C"));
            QCOMPARE(cell[QStringLiteral("fill")].toString(), QStringLiteral("FFE2EFDA"));
            QCOMPARE(cell[QStringLiteral("horizontal")].toString(), QStringLiteral("right"));
            // A colour without bold replaces the header's bold font.
            QVERIFY(!cell[QStringLiteral("bold")].toBool());
        }

        w.app->run_column_menu_choice(ColumnMenuChoice::ClearFormat, STATUS);
        QCOMPARE(formats_on_disk(), ordered_json::object());
        // Fetched again, since clearing the format may have rendered the grid anew and replaced
        // the item held above.
        item = w.item(1, STATUS);
        QCOMPARE(item->background(), QBrush());
        QCOMPARE(item->data(Qt::TextAlignmentRole), QVariant());
        // With the format gone, the header is bold again in the workbook, which it was not while
        // the colour applied.
        QVERIFY(workbook_looks(w.app->db_path())[QStringLiteral("C1")].toObject()[QStringLiteral("bold")].toBool());
    }

    // The expected look for single formats, tested on one item without a window. An empty colour
    // and an alignment of 0 both mean that the item keeps Qt's default for that property.
    void item_format_rules_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("color"); // "" for the default brush
        QTest::addColumn<QString>("bg");
        QTest::addColumn<int>("alignment"); // 0 for the default
        QTest::newRow("center both ways") << "{'align': 'center'}" << false << "" << "" << int(Qt::AlignCenter);
        QTest::newRow("left centred vertically")
            << "{'align': 'left'}" << false << "" << "" << int(Qt::AlignLeft | Qt::AlignVCenter);
        // An alignment outside the known names sets nothing at all, not even the vertical centring
        // that the known ones bring.
        QTest::newRow("unknown alignment left alone") << "{'align': 'justify'}" << false << "" << "" << 0;
        QTest::newRow("bold false") << "{'bold': false, 'color': '#ff0000'}" << false << "#ff0000" << "" << 0;
        QTest::newRow("empty colours change nothing") << "{'bold': true, 'color': '', 'bg': ''}" << true << "" << "" << 0;
        // "#12" has too few digits for a colour. It must leave the default brush and not paint the
        // cell black.
        QTest::newRow("a broken colour is left out") << "{'bg': '#12'}" << false << "" << "" << 0;
    }
    void item_format_rules()
    {
        QFETCH(QString, format);
        QFETCH(bool, bold);
        QFETCH(QString, color);
        QFETCH(QString, bg);
        QFETCH(int, alignment);
        ColumnFormats formats = ordered_json::object();
        formats["Cột"] = parse(format);
        QTableWidgetItem item(QStringLiteral("x"));
        QFont was = item.font();
        // The item starts with the opposite of the expected weight, so a call that did nothing
        // would fail. In the first data row, for example, it starts bold, and a format with
        // nothing but an alignment has to turn that off.
        was.setBold(!bold);
        item.setFont(was);
        apply_item_format(item, formats, QStringLiteral("Cột"));
        QCOMPARE(item.font().bold(), bold);
        QCOMPARE(item.foreground(), color.isEmpty() ? QBrush() : QBrush(QColor(color)));
        QCOMPARE(item.background(), bg.isEmpty() ? QBrush() : QBrush(QColor(bg)));
        // Asks whether an alignment was stored at all; the value by itself would not tell an unset
        // one from a default.
        QCOMPARE(item.data(Qt::TextAlignmentRole).isValid(), alignment != 0);
        if (alignment)
            QCOMPARE(item.textAlignment(), alignment);

        // A column without a format is left as it was.
        QTableWidgetItem other(QStringLiteral("y"));
        other.setFont(was);
        apply_item_format(other, formats, QStringLiteral("Khác"));
        QCOMPARE(other.font().bold(), !bold);
    }

    void duplicate_warning_wins_over_background()
    {
        Window w("{'Họ tên': {'bg': '#e2efda'}}");
        // The top two rows share "001" in "Số CCCD", a column that is not the first.
        QCOMPARE(w.item(0, NAME)->background().color(), QColor(QStringLiteral("#fecaca")));
        QCOMPARE(w.item(1, NAME)->background().color(), QColor(QStringLiteral("#fecaca")));
        QCOMPARE(w.item(2, NAME)->background().color(), QColor(QStringLiteral("#e2efda")));
    }

    // Each item is looked up again directly after the setter, without a reload, so the setter
    // itself has to bring the grid up to date. The empty set at the end makes the column editable
    // again.
    void readonly_columns_render_at_once()
    {
        Window w;
        QVERIFY(w.item(0, ID)->flags() & Qt::ItemIsEditable);
        w.app->set_readonly_columns({ID});
        QVERIFY(!(w.item(0, ID)->flags() & Qt::ItemIsEditable));
        QVERIFY(w.item(0, NAME)->flags() & Qt::ItemIsEditable);
        w.app->set_readonly_columns({});
        QVERIFY(w.item(0, ID)->flags() & Qt::ItemIsEditable);
    }

    // Window is not used because its format text is parsed before it is written, and broken JSON
    // would not get through. The console is also set up before the app, so that it catches the
    // line printed during the start.
    void unreadable_format_file_is_replaced_by_the_next_change()
    {
        TempEnv env;
        CapturingConsole console;
        write_database(DatabaseStore::default_db_path());
        QFile f(formats_file());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The text breaks off after the colon, so there is a file with something in it but no
        // complete JSON to read.
        f.write("{\"Họ tên\": ");
        f.close();
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        QVERIFY(console.contains(QStringLiteral("Không đọc được file định dạng cột, dùng mặc định: ")));
        // Starting with no formats is the fallback. The next change then writes a whole new file
        // that holds that one entry and nothing of the broken text.
        QVERIFY(app.column_formats().empty());
        app.run_column_menu_choice(ColumnMenuChoice::AlignCenter, ID);
        QCOMPARE(formats_on_disk(), parse("{'Số CCCD': {'align': 'center'}}"));
    }

    void failed_format_write_is_a_console_line()
    {
        Window w;
        CapturingConsole console;
        // A folder where the file should be makes the write fail.
        QFile::remove(formats_file());
        QVERIFY(QDir().mkpath(formats_file()));
        // The order of the effects matters here: the write of the formats file fails, and the
        // change must go on to the grid and to the workbook instead of stopping there.
        w.app->run_column_menu_choice(ColumnMenuChoice::Bold, NAME, true);
        QVERIFY(console.contains(QStringLiteral("Không lưu được file định dạng cột: ")));
        // The grid and the workbook still follow the change.
        QVERIFY(w.item(0, NAME)->font().bold());
        QVERIFY(workbook_looks(w.app->db_path())[QStringLiteral("A2")].toObject()[QStringLiteral("bold")].toBool());
    }
};

// Supplies main with the QApplication that menus and key events need. The moc file is included
// after it because the test class is declared in this source file and not in a header.
QTEST_MAIN(TestColumnMenu)
#include "tst_column_menu.moc"
