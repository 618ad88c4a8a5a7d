// Droplists: resolving column_droplists.json (the older flat form and hand-edited files
// included), the drop-down cell editor, the droplist dialog with its validation, and
// the editors in the real main window.
#include "support/capturing_console.h"
#include "app/tervalis_app.h"
#include "core/console.h"
#include "core/settings_file.h"
#include "settings/settings_registry.h"
#include "support/fake_host.h"
#include "support/scripted_prompts.h"
#include "support/temp_env.h"
#include "grid/candidate_grid.h"
#include "table/database_store.h"
#include "grid/droplist_delegate.h"
#include "grid/droplist_dialog.h"
#include "table/droplists.h"

#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QtTest>

#include <memory>

namespace {

// JSON written with single quotes, which read better in C++ literals.
ordered_json parse(QString text) { return ordered_json::parse(text.replace(u'\'', u'"').toStdString()); }

// Computed on each call instead of being kept in a constant, so the path is resolved at the moment
// a test asks for it.
QString droplists_file() { return settings_path(QStringLiteral("column_droplists.json")); }

// Takes raw text, so a test can store JSON that is cut off, which the ordered_json overload below
// cannot express. The folder is created first because QFile::open() does not create missing
// directories. The return type must stay void: QVERIFY leaves the function with a plain return.
void write_droplists(const QString& json)
{
    QDir().mkpath(QFileInfo(droplists_file()).absolutePath());
    QFile f(droplists_file());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The local QFile flushes and closes when the function returns, so the complete text is on
    // disk before a loader reads it.
    f.write(json.toUtf8());
}

// Chosen when the argument comes from parse(); a QString goes to the raw overload above.
void write_droplists(const ordered_json& value) { QVERIFY(settings_file::write(droplists_file(), value)); }

// Keeps the order and any repeated entries, so a comparison also catches a wrong position or a
// lost duplicate.
QStringList combo_items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemText(i));
    return out;
}

// Built from the label constant, so checks on the unassigned entry follow a changed label. The
// expected question texts further down spell the label out and have to be edited by hand.
const QString NONE = QString::fromUtf8(NO_DROPLIST_LABEL);

} // namespace


// Follows a droplist from the JSON file to the cell: resolving and loading first, then cleaning
// and validation, the cell editor, the dialog and finally the main window. Slots ending in _data
// supply the rows for the slot of the same name. Tests that touch the settings file create a
// TempEnv as their first local, so it is also destroyed last, after the dialogs and windows that
// use it.
class TestDroplists : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a whole settings text and the expected map from column name to values. A
    // column that should get no editor is simply absent from that map.
    void resolving_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<DroplistColumns>("expected");
        const QStringList sex{QStringLiteral("Nam"), QStringLiteral("Nữ")};
        // Two columns may share one droplist: both 'Giới tính' and 'GT' receive the full Nam/Nữ
        // list.
        QTest::newRow("assigned columns")
            << "{'sets': [{'name': 'Giới tính', 'values': ['Nam', 'Nữ']}, {'name': 'KQ', 'values': ['Đạt']}],"
               " 'column_map': {'Giới tính': 'Giới tính', 'GT': 'Giới tính', 'Kết quả': 'KQ'}}"
            << DroplistColumns{{QStringLiteral("Giới tính"), sex},
                               {QStringLiteral("GT"), sex},
                               {QStringLiteral("Kết quả"), {QStringLiteral("Đạt")}}};
        // The flat form keeps droplists as top-level keys. Without a 'sets' array there is nothing
        // to look up, so even the column_map entry here resolves to nothing.
        QTest::newRow("older flat form counts as empty")
            << "{'Giới tính': ['Nam', 'Nữ'], 'column_map': {'Giới tính': 'Giới tính'}}" << DroplistColumns{};
        QTest::newRow("not an object") << "[{'name': 'a', 'values': ['x']}]" << DroplistColumns{};
        // C1 points to an empty list, C2 to a droplist with no 'values' key and C3 to an unknown
        // name, so all three are left out. The stray string inside 'sets' is skipped without
        // ending the reading: 'A' comes after it and C4 still resolves.
        QTest::newRow("droplist without values or unknown name: no editor")
            << "{'sets': [{'name': 'Rỗng', 'values': []}, {'name': 'Không giá trị'}, 'lạc', {'name': 'A', 'values': ['1']}],"
               " 'column_map': {'C1': 'Rỗng', 'C2': 'Không giá trị', 'C3': 'Không có', 'C4': 'A'}}"
            << DroplistColumns{{QStringLiteral("C4"), {QStringLiteral("1")}}};
        // C gets '3' because the second 'A' replaces the first. D gets '2' because letter case
        // counts, and E is dropped because 'A ' with its trailing space matches no name.
        QTest::newRow("a later droplist of the same name wins, exact names")
            << "{'sets': [{'name': 'A', 'values': ['1']}, {'name': 'a', 'values': ['2']}, {'name': 'A', 'values': ['3']}],"
               " 'column_map': {'C': 'A', 'D': 'a', 'E': 'A '}}"
            << DroplistColumns{{QStringLiteral("C"), {QStringLiteral("3")}}, {QStringLiteral("D"), {QStringLiteral("2")}}};
        // Numbers and booleans are turned into text on both sides of the lookup: the name 5 and
        // the map value 5 both become "5" and meet, and true is offered as "true".
        QTest::newRow("texts of other kinds")
            << "{'sets': [{'name': 5, 'values': [1, true, 'x']}], 'column_map': {'Số': 5}}"
            << DroplistColumns{{QStringLiteral("Số"), {QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("x")}}};
        QTest::newRow("no column_map") << "{'sets': [{'name': 'A', 'values': ['1']}]}" << DroplistColumns{};
    }
    void resolving()
    {
        QFETCH(QString, settings);
        QFETCH(DroplistColumns, expected);
        // Compares the complete map, so a column that wrongly gains an editor fails the row just
        // as a missing one does.
        QCOMPARE(resolve_droplist_columns(parse(settings)), expected);
    }

    // Takes one settings file through its states: missing, cut off, flat, and partly of the wrong
    // kind. Two loaders read it: one gives the resolved columns for the grid, the other the raw
    // sets and assignments for editing.
    void loading_from_the_file()
    {
        TempEnv env;
        CapturingConsole console;
        QVERIFY(load_droplist_columns().isEmpty());
        QVERIFY(load_droplist_sets_config().sets.empty());
        // A missing file is the normal first start, so neither loader may print anything about it.
        QVERIFY(console.lines().isEmpty());

        write_droplists(QStringLiteral("{\"sets\": ["));
        QVERIFY(load_droplist_columns().isEmpty());
        // The two loaders report a broken file with different messages, so each check shows which
        // of them noticed it. Both still return an empty result instead of failing.
        QVERIFY(console.contains(QStringLiteral("Không đọc được cấu hình droplist, bỏ qua: ")));
        const DroplistSetsConfig broken = load_droplist_sets_config();
        QVERIFY(broken.sets.empty() && broken.column_map.empty());
        QVERIFY(console.contains(QStringLiteral("Lỗi đọc cấu hình Data droplist: ")));

        // The older flat form opens as nothing to edit.
        write_droplists(parse("{'Giới tính': ['Nam', 'Nữ']}"));
        const DroplistSetsConfig flat = load_droplist_sets_config();
        QVERIFY(flat.sets.empty() && flat.column_map.empty());

        write_droplists(parse("{'sets': [{'name': 'A', 'values': ['1', 2]}, 'lạc', {'values': ['x']}],"
                              " 'column_map': {'C': 'A', 'D': 3}}"));
        const DroplistSetsConfig read = load_droplist_sets_config();
        // Three entries give two sets: the stray string is dropped, but the object without a name
        // is kept with an empty one.
        QCOMPARE(read.sets.size(), std::size_t(2));
        QCOMPARE(read.sets[0].name, QStringLiteral("A"));
        QCOMPARE(read.sets[0].values, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(read.sets[1].name, QString());
        QCOMPARE(read.column_map.size(), std::size_t(2));
        // The assignments are an ordered list of pairs, so position 1 is D. It is kept as "3"
        // although no droplist has that name; resolving would leave such a column out.
        QCOMPARE(read.column_map[1], std::make_pair(QStringLiteral("D"), QStringLiteral("3")));
    }

    void cleaning_values()
    {
        // Values are trimmed, blanks dropped and the first of equal texts kept in its place. " Nam
        // " becomes a repeat of "Nam" and goes, while "nam" stays because letter case counts here.
        // Six inputs leave three.
        QCOMPARE(clean_droplist_values({QStringLiteral("Nam"), QStringLiteral(" Nam "), QString(), QStringLiteral("Nữ"),
                                        QStringLiteral("  "), QStringLiteral("nam")}),
                 (QStringList{QStringLiteral("Nam"), QStringLiteral("Nữ"), QStringLiteral("nam")}));
    }

    // value_counts[i] is the number of values given to names[i], so both lists need the same
    // length. An empty error text means the droplists are accepted.
    void validation_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("value_counts");
        QTest::addColumn<QString>("error");
        QTest::newRow("fine") << QStringList{QStringLiteral("A"), QStringLiteral("B")} << QList<int>{1, 2} << QString();
        QTest::newRow("no droplists") << QStringList{} << QList<int>{} << QString();
        QTest::newRow("empty name")
            << QStringList{QStringLiteral("A"), QString()} << QList<int>{1, 1}
            << QStringLiteral("Lỗi ở '(chưa đặt tên)': Tiêu đề không được để trống.");
        QTest::newRow("no values") << QStringList{QStringLiteral("Kết quả")} << QList<int>{0}
                                   << QStringLiteral("Lỗi ở 'Kết quả': Phải nhập ít nhất 1 giá trị (mỗi dòng 1 giá trị).");
        // Names are compared without regard to letter case, unlike values. The message quotes the
        // later of the two names, as that is the one found to repeat.
        QTest::newRow("same name in other letter case")
            << QStringList{QStringLiteral("Kết quả"), QStringLiteral("KẾT QUẢ")} << QList<int>{1, 1}
            << QStringLiteral("Tên 'KẾT QUẢ' bị trùng - mỗi Data droplist phải có tên riêng.");
        // The second droplist has two problems: it repeats "A" and has no values. The missing
        // values are reported, not the repeated name, and the unnamed third droplist is not
        // mentioned.
        QTest::newRow("first failure in tab order wins")
            << QStringList{QStringLiteral("A"), QStringLiteral("a"), QString()} << QList<int>{1, 0, 1}
            << QStringLiteral("Lỗi ở 'a': Phải nhập ít nhất 1 giá trị (mỗi dòng 1 giá trị).");
    }
    void validation()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, value_counts);
        QFETCH(QString, error);
        std::vector<DroplistSet> sets;
        for (qsizetype i = 0; i < names.size(); ++i) {
            QStringList values;
            // The values are just "0", "1" and so on; they need only be distinct and not blank.
            for (int v = 0; v < value_counts[i]; ++v)
                values.append(QString::number(v));
            sets.push_back({names[i], values});
        }
        const std::optional<QString> found = droplist_sets_error(sets);
        // A missing error is flattened to an empty string so that it can be compared with the data
        // column.
        QCOMPARE(found.value_or(QString()), error);
    }

    // Calls createEditor(), setEditorData() and setModelData() by hand, in the order in which a
    // view uses them, so no window or focus is needed.
    void delegate_editor_takes_typed_text()
    {
        QTableWidget grid(1, 2);
        grid.setItem(0, 1, new QTableWidgetItem(QStringLiteral("Ngoài danh sách")));
        DroplistDelegate delegate({QStringLiteral("Nam"), QStringLiteral("Nữ")});
        // The view does not take ownership of a delegate set this way; it stays a local of the
        // test.
        grid.setItemDelegateForColumn(1, &delegate);
        const QModelIndex index = grid.model()->index(0, 1);

        // The editor is a child of the viewport but is deleted here first, since it was declared
        // after the grid. A QWidget leaves its parent when destroyed, so it is not deleted twice.
        std::unique_ptr<QWidget> editor(delegate.createEditor(grid.viewport(), {}, index));
        auto* box = qobject_cast<QComboBox*>(editor.get());
        QVERIFY(box);
        QVERIFY(box->isEditable());
        // With the default policy, Return would append the typed text to the drop-down list.
        QCOMPARE(box->insertPolicy(), QComboBox::NoInsert);
        // An editable QComboBox gets a completer by itself, which ignores letter case and could
        // turn a typed "nam" into the listed "Nam".
        QVERIFY(!box->completer());
        QCOMPARE(combo_items(box), (QStringList{QStringLiteral("Nam"), QStringLiteral("Nữ")}));

        // Filled with the cell's text even when it is not a value.
        delegate.setEditorData(box, index);
        QCOMPARE(box->currentText(), QStringLiteral("Ngoài danh sách"));

        // Typing a new text and committing writes it, without adding it to the list.
        box->lineEdit()->selectAll();
        // The old text was selected just before, so these keys replace it instead of being added
        // to it.
        QTest::keyClicks(box->lineEdit(), QStringLiteral("Other"));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        delegate.setModelData(box, grid.model(), index);
        QCOMPARE(grid.item(0, 1)->text(), QStringLiteral("Other"));
        QCOMPARE(box->count(), 2);

        // Choosing from the list goes through the same setModelData() call as typed text.
        box->setCurrentIndex(1);
        delegate.setModelData(box, grid.model(), index);
        QCOMPARE(grid.item(0, 1)->text(), QStringLiteral("Nữ"));
    }

    // The longer text is the second value, so measuring just the first one would fail. The column
    // and the box are both 60 pixels wide, which shows that the list does not take its width from
    // the cell.
    void editor_list_is_as_wide_as_its_longest_value()
    {
        QTableWidget grid(1, 2);
        grid.setColumnWidth(1, 60);
        const QString longest = QStringLiteral("Phỏng vấn vòng 2 - Không đạt");
        DroplistDelegate delegate({QStringLiteral("Phỏng vấn vòng 2 - Đạt"), longest});
        std::unique_ptr<QWidget> editor(delegate.createEditor(grid.viewport(), {}, grid.model()->index(0, 1)));
        auto* box = qobject_cast<QComboBox*>(editor.get());
        box->resize(60, 24);
        // Strictly greater than the bare text width, so some room is left around the longest
        // value.
        QVERIFY(box->view()->minimumWidth() > QFontMetrics(box->view()->font()).horizontalAdvance(longest));
    }

    // The names passed in start at grid column 1, so the name at index i belongs to grid column i
    // + 1. That is why three names need four columns, and column 0 belongs to none of them.
    void attaching_editors_follows_the_columns()
    {
        QTableWidget grid(1, 4);
        const DroplistColumns droplists{{QStringLiteral("B"), {QStringLiteral("1")}},
                                        {QStringLiteral("Z"), {QStringLiteral("9")}}};
        // "B" has index 1 and gets its editor in grid column 2. "Z" has a droplist but is not
        // among these names, so nothing is attached for it yet.
        attach_droplist_delegates(grid, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, droplists);
        QVERIFY(!grid.itemDelegateForColumn(1));
        auto* b = qobject_cast<DroplistDelegate*>(grid.itemDelegateForColumn(2));
        QVERIFY(b);
        QCOMPARE(b->values(), QStringList{QStringLiteral("1")});
        QVERIFY(!grid.itemDelegateForColumn(3));

        // Columns renamed and moved: the editor goes with the name, old ones are removed.
        attach_droplist_delegates(grid, {QStringLiteral("B"), QStringLiteral("Y"), QStringLiteral("Z")}, droplists);
        QCOMPARE(qobject_cast<DroplistDelegate*>(grid.itemDelegateForColumn(1))->values(), QStringList{QStringLiteral("1")});
        QVERIFY(!grid.itemDelegateForColumn(2));
        QCOMPARE(qobject_cast<DroplistDelegate*>(grid.itemDelegateForColumn(3))->values(), QStringList{QStringLiteral("9")});
        // Objects given to deleteLater() are destroyed once their event is delivered, and no event
        // loop runs here. Delivering those events first lets the next line count just the current
        // delegates, one for "B" and one for "Z".
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(grid.findChildren<DroplistDelegate*>().size(), 2);
    }

    // A fresh host has an empty table. The user gets a message, and no dialog is opened.
    void dialog_refuses_a_table_without_columns()
    {
        TempEnv env;
        FakeHost host;
        cauhinh5::run(host);
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Cấu hình Droplist"));
        QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Chưa có dữ liệu (chưa có cột nào) để cấu hình."));
        QVERIFY(host.dialogs.isEmpty());
    }

    void dialog_shows_the_saved_droplists()
    {
        TempEnv env;
        // The second and third droplists have the same title once trimmed, 'Khác' is assigned to a
        // droplist that does not exist, and 'Mất' is a column the table does not have.
        write_droplists(parse("{'sets': [{'name': 'Giới tính', 'values': ['Nam', 'Nữ']}, {'name': ' KQ ', 'values': ['Đạt']},"
                              " {'name': 'KQ', 'values': ['x']}],"
                              " 'column_map': {'GT': 'Giới tính', 'Kết quả': 'KQ', 'Khác': 'Không có', 'Mất': 'KQ'}}"));
        FakeHost host;
        host.main_table.set_columns({QStringLiteral("GT"), QStringLiteral("Kết quả"), QStringLiteral("Khác")});
        cauhinh5::run(host);
        QCOMPARE(host.dialogs.size(), 1);
        auto* dialog = qobject_cast<DroplistDialog*>(host.dialogs.first().data());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Cấu hình Droplist theo cột"));
        QCOMPARE(dialog->size(), QSize(560, 620));
        QTabWidget* tabs = dialog->tabs();
        // "Main" plus the three saved droplists: titles that are equal after trimming are not
        // merged on loading.
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Main"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Giới tính"));
        QCOMPARE(tabs->tabText(2), QStringLiteral(" KQ "));
        QVERIFY(tabs->tabsClosable());
        // The style decides on which side the close button sits, so both sides are checked.
        QVERIFY(!tabs->tabBar()->tabButton(0, QTabBar::RightSide) && !tabs->tabBar()->tabButton(0, QTabBar::LeftSide));
        QCOMPARE(tabs->cornerWidget(Qt::TopRightCorner), dialog->add_button());
        QCOMPARE(dialog->add_button()->text(), QStringLiteral("➕ Thêm Data droplist"));

        // This list leaves out "Main", so its index 0 is tab 1.
        DroplistTab* first = dialog->droplist_tabs()[0];
        QCOMPARE(first->values_field()->toPlainText(), QStringLiteral("Nam\nNữ"));
        QCOMPARE(first->title_field()->placeholderText(), QStringLiteral("VD: Giới tính"));
        QCOMPARE(first->values_field()->placeholderText(), QStringLiteral("VD:\nNam\nNữ\nKhác"));

        // Entries show trimmed titles; a column goes to the first tab whose trimmed title matches.
        QComboBox* gt = dialog->choice_box(QStringLiteral("GT"));
        QCOMPARE(combo_items(gt), (QStringList{NONE, QStringLiteral("Giới tính"), QStringLiteral("KQ"), QStringLiteral("KQ")}));
        // Entry 0 stands for no droplist, so entry n of a choice box matches tab n.
        QCOMPARE(gt->currentIndex(), 1);
        // 'KQ' fits both entry 2 (" KQ " trimmed) and entry 3; the first one is taken.
        QCOMPARE(dialog->choice_box(QStringLiteral("Kết quả"))->currentIndex(), 2);
        // An assignment to an unknown droplist falls back to entry 0.
        QCOMPARE(dialog->choice_box(QStringLiteral("Khác"))->currentIndex(), 0);
        QVERIFY(!dialog->choice_box(QStringLiteral("Mất")));
    }

    void renaming_adding_and_closing_tabs()
    {
        TempEnv env;
        write_droplists(parse("{'sets': [{'name': 'KQ', 'values': ['Đạt']}, {'name': 'GT', 'values': ['Nam']}],"
                              " 'column_map': {'A': 'KQ', 'B': 'KQ', 'C': 'GT'}}"));
        FakeHost host;
        host.main_table.set_columns({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        DroplistDialog dialog(host, nullptr);
        // These pointers are used until the end of the test, so the dialog has to update its
        // choice boxes in place; rebuilding them would leave the pointers dangling.
        QComboBox* a = dialog.choice_box(QStringLiteral("A"));
        QComboBox* c = dialog.choice_box(QStringLiteral("C"));

        // Renaming keeps the columns that use the droplist; the tab shows the title as typed.
        DroplistTab* kq = dialog.droplist_tabs()[0];
        kq->title_field()->setText(QStringLiteral(" Kết quả"));
        QCOMPARE(dialog.tabs()->tabText(1), QStringLiteral(" Kết quả"));
        QCOMPARE(a->currentText(), QStringLiteral("Kết quả"));
        QCOMPARE(dialog.choice_box(QStringLiteral("B"))->currentText(), QStringLiteral("Kết quả"));
        kq->title_field()->clear();
        QCOMPARE(a->currentText(), QStringLiteral("(chưa đặt tên)"));
        kq->title_field()->setText(QStringLiteral("Kết quả"));

        // Adding: an empty, unnamed tab, chosen at once, offered to every column.
        QTest::mouseClick(dialog.add_button(), Qt::LeftButton);
        QCOMPARE(dialog.tabs()->count(), 4);
        QCOMPARE(dialog.tabs()->currentIndex(), 3);
        QCOMPARE(dialog.tabs()->tabText(3), QString());
        // The tab itself has an empty label, but the choice boxes name the new droplist so that it
        // can be told apart and picked.
        QCOMPARE(combo_items(c), (QStringList{NONE, QStringLiteral("Kết quả"), QStringLiteral("GT"),
                                              QStringLiteral("(chưa đặt tên)")}));
        QCOMPARE(c->currentText(), QStringLiteral("GT"));

        // Closing asks; No keeps the tab.
        host.scripted_prompts.answer_question(false);
        // Sent by hand in place of a click on the close button. The answer must be queued
        // beforehand because the question is asked while the signal is handled. The index counts
        // "Main", so 3 is the tab just added.
        emit dialog.tabs()->tabCloseRequested(3);
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Xóa Data droplist"));
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Xóa '(chưa đặt tên)'? Cột nào đang dùng bộ này sẽ tự về '— Không dùng —'."));
        QCOMPARE(dialog.tabs()->count(), 4);
        // The question names the droplist as typed, "&" and all.
        dialog.droplist_tabs()[2]->title_field()->setText(QStringLiteral("R&D"));
        host.scripted_prompts.answer_question(false);
        emit dialog.tabs()->tabCloseRequested(3);
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Xóa 'R&D'? Cột nào đang dùng bộ này sẽ tự về '— Không dùng —'."));
        dialog.droplist_tabs()[2]->title_field()->clear();
        // Yes removes it; its columns fall back to free typing, the others keep theirs.
        host.scripted_prompts.answer_question(true);
        // Tab 1 is 'Kết quả'. Removing it moves GT from entry 2 to entry 1, so column C keeps its
        // droplist only if the choice follows the droplist and not the old position.
        emit dialog.tabs()->tabCloseRequested(1);
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Xóa 'Kết quả'? Cột nào đang dùng bộ này sẽ tự về '— Không dùng —'."));
        QCOMPARE(dialog.tabs()->count(), 3);
        QCOMPARE(a->currentText(), NONE);
        QCOMPARE(c->currentText(), QStringLiteral("GT"));
        // "Main" is never closed.
        emit dialog.tabs()->tabCloseRequested(0);
        QCOMPARE(dialog.tabs()->count(), 3);
        QVERIFY(host.scripted_prompts.verify());
    }

    // Starts without a settings file, lets a save be refused for a repeated name, removes the
    // repeat and saves again.
    void saving_cleans_validates_and_writes()
    {
        TempEnv env;
        FakeHost host;
        host.main_table.set_columns({QStringLiteral("Giới tính"), QStringLiteral("Ghi chú"), QStringLiteral("KQ PV")});
        DroplistDialog dialog(host, nullptr);
        QCOMPARE(dialog.tabs()->count(), 1);

        DroplistTab* sex = dialog.add_droplist_tab();
        sex->title_field()->setText(QStringLiteral(" Giới tính "));
        // Four lines give two values: the trimmed " Nam " repeats the first and the blank line is
        // dropped.
        sex->values_field()->setPlainText(QStringLiteral("Nam\n Nam \n\nNữ"));
        DroplistTab* result = dialog.add_droplist_tab();
        result->title_field()->setText(QStringLiteral("Kết quả"));
        result->values_field()->setPlainText(QStringLiteral("Đạt"));
        DroplistTab* again = dialog.add_droplist_tab();
        // Differs from "Kết quả" in letter case and a trailing space, and still counts as the same
        // name.
        again->title_field()->setText(QStringLiteral("kết quả "));
        again->values_field()->setPlainText(QStringLiteral("x"));
        dialog.choice_box(QStringLiteral("Giới tính"))->setCurrentIndex(1);
        // "Ghi chú" is left unassigned on purpose; it must not appear in the saved column_map.
        dialog.choice_box(QStringLiteral("KQ PV"))->setCurrentIndex(2);

        // Duplicate names are refused, the dialog keeps the input.
        QVERIFY(!dialog.save());
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Lỗi cấu hình"));
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Tên 'kết quả' bị trùng - mỗi Data droplist phải có tên riêng."));
        // Validation comes before writing, so a refused save does not even create the file.
        QVERIFY(!QFile::exists(droplists_file()));
        QCOMPARE(again->values_field()->toPlainText(), QStringLiteral("x"));

        host.scripted_prompts.answer_question(true);
        dialog.close_droplist_tab(3);
        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Đã lưu cấu hình Data droplist.\nTừ giờ khi sửa ô ở các cột đã chọn droplist sẽ hiện "
                                "danh sách xổ xuống."));
        // Exactly one reload after two attempts: the refused save did not trigger one.
        QCOMPARE(host.droplist_reloads, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // ordered_json compares the order of keys as well, so this also fixes the layout: 'sets'
        // before 'column_map', and the columns in table order.
        QCOMPARE(settings_file::read(droplists_file()).value,
                 parse("{'sets': [{'name': 'Giới tính', 'values': ['Nam', 'Nữ']}, {'name': 'Kết quả', 'values': ['Đạt']}],"
                       " 'column_map': {'Giới tính': 'Giới tính', 'KQ PV': 'Kết quả'}}"));
    }

    // There are no droplists in this dialog, which validation accepts, so the save gets as far as
    // writing.
    void failed_write_keeps_the_dialog_open()
    {
        TempEnv env;
        CapturingConsole console;
        QVERIFY(QDir().mkpath(droplists_file())); // a folder where the file should be
        FakeHost host;
        host.main_table.set_columns({QStringLiteral("A")});
        DroplistDialog dialog(host, nullptr);
        // A dialog that was not shown is not visible anyway, so without this the visibility check
        // below could not succeed.
        dialog.show();
        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        QVERIFY(console.contains(QStringLiteral("Lỗi lưu cấu hình Data droplist: ")));
        QVERIFY(dialog.isVisible());
        QCOMPARE(host.droplist_reloads, 0);
        // The failure is reported on the console; neither a success message nor an error prompt
        // appears.
        QVERIFY(host.scripted_prompts.records().isEmpty());
    }

    // Runs the real window on a saved database and settings file. Both are written before the
    // window is created, so that its first rendering already has columns and droplists to work
    // with.
    void main_window_editors()
    {
        TempEnv env;
        write_droplists(parse("{'sets': [{'name': 'GT', 'values': ['Nam', 'Nữ']}, {'name': 'Rỗng', 'values': []}],"
                              " 'column_map': {'Giới tính': 'GT', 'Ghi chú': 'Rỗng'}}"));
        CandidateTable t;
        t.insert_rows_at_top({QStringLiteral("Họ tên"), QStringLiteral("Giới tính"), QStringLiteral("Ghi chú")},
                             {{QStringLiteral("An"), QStringLiteral("Nam"), QString()}});
        QDir().mkpath(QFileInfo(DatabaseStore::default_db_path()).absolutePath());
        QVERIFY(DatabaseStore(DatabaseStore::default_db_path()).write_database_to_disk(t, ordered_json::object()));
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        QTableWidget* grid = app.grid()->table();

        // Read before the first rendering: the editors are there from the start.
        QVERIFY(!grid->itemDelegateForColumn(1));
        // 'Giới tính' is the second data column and so sits in grid column 2. 'Ghi chú' in column
        // 3 is assigned too, but to a droplist without values, so it gets no editor.
        QVERIFY(qobject_cast<DroplistDelegate*>(grid->itemDelegateForColumn(2)));
        QVERIFY(!grid->itemDelegateForColumn(3));
        // The pinned copy of the first column gets its column's editor too.
        QVERIFY(!app.grid()->frozen_table()->itemDelegateForColumn(1));

        // Editing through the drop-down: a typed text not in the list reaches the cell.
        app.show();
        // Waits until the window is really on screen before an editor is opened and sent keys.
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        grid->setCurrentCell(0, 2);
        grid->editItem(grid->item(0, 2));
        auto* box = grid->viewport()->findChild<QComboBox*>();
        QVERIFY(box);
        QCOMPARE(box->currentText(), QStringLiteral("Nam"));
        box->setEditText(QStringLiteral("Không rõ"));
        QTest::keyClick(box, Qt::Key_Return);
        // The delegate commits on Return through a queued call, after the editor has handled the
        // key, so the cell's text is polled instead of being checked at once.
        QTRY_COMPARE(grid->item(0, 2)->text(), QStringLiteral("Không rõ"));

        // A new assignment shows after a reload; a renamed column loses its editor.
        write_droplists(parse("{'sets': [{'name': 'GT', 'values': ['Nam', 'Nữ']}], 'column_map': {'Ghi chú': 'GT'}}"));
        app.reload_droplist_config();
        // 'Giới tính' is no longer in the map, so reloading must also remove the editor attached
        // earlier.
        QVERIFY(!grid->itemDelegateForColumn(2));
        QVERIFY(qobject_cast<DroplistDelegate*>(grid->itemDelegateForColumn(3)));
        // Queued before the rename is started, because the new name is asked for while the menu
        // choice runs.
        prompts.answer_text(QStringLiteral("Lưu ý"));
        app.run_column_menu_choice(ColumnMenuChoice::Rename, QStringLiteral("Ghi chú"));
        QCOMPARE(app.df_main().columns().last(), QStringLiteral("Lưu ý"));
        QVERIFY(!grid->itemDelegateForColumn(3));
        // The loaded assignment stays under the old name. The editor disappears because the lookup
        // goes by column name and "Lưu ý" has no entry.
        QCOMPARE(app.column_droplists().value(QStringLiteral("Ghi chú")), (QStringList{QStringLiteral("Nam"), QStringLiteral("Nữ")}));
    }
};

// Widgets need a QApplication, which this macro creates before running the slots.
QTEST_MAIN(TestDroplists)
#include "tst_droplists.moc"
