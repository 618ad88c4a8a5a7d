/*
 * Drives the column mapping dialog through its named widgets and checks the prompts it raises and
 * the JSON file it writes. A new temporary environment precedes each test, and stored settings
 * must be in place before a dialog is constructed, since it reads them at that point. Edits stay
 * in the dialog until the save button writes them all at once. The mapping table shows text, yet a
 * split rule that was not touched has to come back from it as the object it was.
 */
#include "support/capturing_console.h"
#include "core/console.h"
#include "import/mapping_dialog.h"
#include "mapping/mapping_engine.h"
#include "mapping/split_assistant_dialog.h"
#include "support/fake_host.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// The table shows these in the given order, so rows 0, 1 and 2 in the tests are name, education
// and school.
const QStringList COLUMNS{"Họ tên", "Học vấn", "Trường"};

QString file_text(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Finds a button by its object name, so a renamed widget breaks the tests although its caption is
// unchanged. The result is null when there is no such button, and the callers use it unchecked.
QPushButton* button(QWidget* dialog, const char* name)
{
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}

QTableWidget* table_of(QWidget* dialog) { return dialog->findChild<QTableWidget*>(QStringLiteral("mapping_table")); }

// Reads what the user sees in the source column. For a split rule that is a description such as
// "[Tách] D8 · bên trái dấu "/"", not the stored object.
QString spec_text(QWidget* dialog, int row) { return table_of(dialog)->item(row, 1)->text(); }

// The operator and split buttons work on the current row. Making a source cell current also opens
// its editor, which the typing tests depend on.
void select_row(QWidget* dialog, int row) { table_of(dialog)->setCurrentCell(row, 1); }

// Clicks an operator button after typing the source to add.
void add(QWidget* dialog, const char* op, const QString& source)
{
    dialog->findChild<QLineEdit*>(QStringLiteral("source_to_add"))->setText(source);
    button(dialog, op)->click();
}

// Pictures are written only when the environment variable names a folder, so an ordinary run
// leaves none behind.
void save_shot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("VARNELLE_SHOTS");
    if (!folder.isEmpty())
        QVERIFY(widget->grab().save(folder + QLatin1Char('/') + name));
}

// Differs from a file the dialog would write in several ways: the mapping is not in table order,
// one of its columns is not in the table, and "ghi_chu_tay" is no known key. One source is a split
// object and one is plain text.
const char* const STORED_CV = R"({
  "file_name": "CV",
  "sheet_name": "Form",
  "check_cell": "A1",
  "check_value": "PHIẾU",
  "ghi_chu_tay": 1,
  "mapping": {
    "Trường": {"op": "split_delim", "source": "D8", "delimiter": "/", "side": "left"},
    "Cột đã xóa": "X1",
    "Học vấn": "D8/D9/D10"
  }
})";

} // namespace

class TestMappingDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cv_dialog_shows_settings_and_saves_them_in_table_order();
    void operator_buttons_build_specs();
    void split_assistant_fills_selected_row();
    void edited_split_row_becomes_text();
    void list_dialog_defaults_and_start_row_data();
    void list_dialog_defaults_and_start_row();
    void no_columns_shows_message_and_saves_empty_mapping_data();
    void no_columns_shows_message_and_saves_empty_mapping();
    void stored_columns_the_table_lacks_are_kept_data();
    void stored_columns_the_table_lacks_are_kept();
    void failed_save_keeps_dialog_open();
    void enter_ends_a_cell_and_saves_from_a_field();
    void run_shows_dialog_without_blocking();

private:
    std::unique_ptr<TempEnv> env_;
};

// Qt Test calls this before each test and again for each data row, so settings saved by one cannot
// show up in the next.
void TestMappingDialog::init()
{
    env_.reset(); // the old one restores the real folders, so it goes first
    env_ = std::make_unique<TempEnv>();
}

void TestMappingDialog::cv_dialog_shows_settings_and_saves_them_in_table_order()
{
    const QString path = import_mapping::config_path(MappingKind::Cv);
    write_file(path, STORED_CV);
    ScriptedPrompts prompts;
    MappingDialog dialog(MappingKind::Cv, COLUMNS, prompts);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Cấu hình CV - Ánh xạ cột Import"));
    QCOMPARE(dialog.size(), QSize(580, 650));
    QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("sheet_name"))->text(), QStringLiteral("Form"));
    QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("check_value"))->text(), QStringLiteral("PHIẾU"));
    // The start row belongs to the list settings only, so the CV dialog must not offer a number
    // field.
    QVERIFY(!dialog.findChild<QSpinBox*>());
    QTableWidget* table = table_of(&dialog);
    QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Vị trí ô nguồn (Excel)"));
    // Three table columns plus the one stored column that the table lacks.
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("Học vấn"));
    // A stored column the table lacks comes after the table's own, marked missing.
    QCOMPARE(table->item(3, 0)->text(), QStringLiteral("Cột đã xóa (không có trong database)"));
    QVERIFY(!(table->item(3, 0)->flags() & Qt::ItemIsEditable));
    QCOMPARE(spec_text(&dialog, 3), QStringLiteral("X1"));
    QVERIFY(!(table->item(1, 0)->flags() & Qt::ItemIsEditable));
    // Nothing is stored for this column, so its source is blank. A blank source is left out when
    // saving, which is why "Họ tên" is absent from the file below.
    QCOMPARE(spec_text(&dialog, 0), QString());
    QCOMPARE(spec_text(&dialog, 1), QStringLiteral("D8/D9/D10"));
    QCOMPARE(spec_text(&dialog, 2), QStringLiteral("[Tách] D8 · bên trái dấu \"/\""));
    // The spaces around the name are dropped by the dialog. The save function of the settings
    // would have kept them.
    dialog.findChild<QLineEdit*>(QStringLiteral("file_name"))->setText(QStringLiteral("  DanhSachCV  "));
    dialog.show();
    save_shot(&dialog, QStringLiteral("cv_mapping_dialog.png"));

    button(&dialog, "save")->click();
    QCOMPARE(prompts.last().kind, QStringLiteral("information"));
    QCOMPARE(prompts.last().title, QStringLiteral("Đã lưu"));
    QCOMPARE(prompts.last().text, QStringLiteral("Đã lưu cấu hình ánh xạ cột thành công."));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Exactly the five keys; the mapping in table order, then the column the table
    // lacks; the split object as it was; the unknown key gone.
    QCOMPARE(file_text(path), QStringLiteral(R"({
  "file_name": "DanhSachCV",
  "sheet_name": "Form",
  "check_cell": "A1",
  "check_value": "PHIẾU",
  "mapping": {
    "Học vấn": "D8/D9/D10",
    "Trường": {
      "op": "split_delim",
      "source": "D8",
      "delimiter": "/",
      "side": "left"
    },
    "Cột đã xóa": "X1"
  }
})"));
}

void TestMappingDialog::operator_buttons_build_specs()
{
    ScriptedPrompts prompts;
    MappingDialog dialog(MappingKind::Cv, COLUMNS, prompts);
    dialog.show();

    // No row has been chosen yet, so the button may only warn. That comes first; the source text
    // is checked once a row is selected, and one made of spaces counts as missing.
    add(&dialog, "and", QStringLiteral("A1"));
    QCOMPARE(prompts.last().title, QStringLiteral("Chưa chọn dòng"));
    QCOMPARE(prompts.last().text, QStringLiteral("Hãy click chọn 1 dòng trong bảng ánh xạ trước."));

    select_row(&dialog, 0);
    add(&dialog, "or", QStringLiteral("   "));
    QCOMPARE(prompts.last().title, QStringLiteral("Thiếu ô"));
    QCOMPARE(prompts.last().text, QStringLiteral("Nhập vị trí ô cần thêm (VD: B1) trước khi bấm AND/OR."));

    // On an empty row the joining text is still asked for, and not used.
    prompts.answer_text(QStringLiteral(" x "));
    add(&dialog, "and", QStringLiteral(" A1 "));
    QCOMPARE(prompts.last().kind, QStringLiteral("get_text"));
    QCOMPARE(prompts.last().title, QStringLiteral("Ký tự nối chuỗi"));
    QCOMPARE(spec_text(&dialog, 0), QStringLiteral("A1"));
    // The field is emptied after a successful addition, ready for the next source.
    QVERIFY(dialog.findChild<QLineEdit*>(QStringLiteral("source_to_add"))->text().isEmpty());

    // The spec puts the joining text between double quotes, so quotes typed by the user would end
    // it too early. They are turned into apostrophes: "-" typed with its quotes becomes '-'.
    prompts.answer_text(QStringLiteral("\"-\""));
    add(&dialog, "and", QStringLiteral("B1"));
    QCOMPARE(spec_text(&dialog, 0), QStringLiteral("A1&\"'-'\"&B1"));
    // OR and newline need no joining text, so no answer is queued for them.
    add(&dialog, "or", QStringLiteral("C1"));
    add(&dialog, "newline", QStringLiteral("D1"));
    QCOMPARE(spec_text(&dialog, 0), QStringLiteral("A1&\"'-'\"&B1 OR C1&\"\n\"&D1"));

    // Cancelling the question must leave the spec as it was, which the unchanged text two lines
    // further down shows.
    prompts.answer_text(std::nullopt); // cancelled joining text
    add(&dialog, "and", QStringLiteral("E1"));
    QCOMPARE(spec_text(&dialog, 0), QStringLiteral("A1&\"'-'\"&B1 OR C1&\"\n\"&D1"));
    QVERIFY(prompts.verify());

    // The mapping the buttons built reads as intended.
    const std::map<QString, QString> cells{{"A1", "Nguyễn"}, {"B1", "An"}, {"D1", "Hà Nội"}};
    auto resolve = [&cells](QStringView token) {
        const auto it = cells.find(token.toString());
        return it == cells.end() ? mapping_engine::CellValue::empty() : mapping_engine::CellValue::of_text(it->second);
    };
    QCOMPARE(mapping_engine::resolve_cell_group(resolve, spec_text(&dialog, 0)), QStringLiteral("Nguyễn'-'An"));
}

void TestMappingDialog::split_assistant_fills_selected_row()
{
    ScriptedPrompts prompts;
    MappingDialog dialog(MappingKind::Cv, COLUMNS, prompts);
    dialog.show();
    button(&dialog, "split")->click();
    QCOMPARE(prompts.last().title, QStringLiteral("Chưa chọn dòng"));

    select_row(&dialog, 1);
    // The callback returns quietly when no assistant is open. Without this flag the test could not
    // tell that the assistant never appeared.
    bool seen = false;
    // The assistant is modal, so the click that opens it does not return until it closes. The
    // callback is queued beforehand and runs inside the assistant's own event loop.
    QTimer::singleShot(0, [&seen] {
        auto* assistant = qobject_cast<SplitAssistantDialog*>(QApplication::activeModalWidget());
        if (!assistant)
            return;
        seen = true;
        save_shot(assistant, QStringLiteral("split_assistant_over_mapping.png"));
        assistant->findChild<QLineEdit*>(QStringLiteral("source"))->setText(QStringLiteral(" D8 "));
        assistant->findChild<QLineEdit*>(QStringLiteral("delimiter"))->setText(QStringLiteral(" - "));
        assistant->findChild<QRadioButton*>(QStringLiteral("middle"))->click();
        assistant->findChild<QPushButton*>(QStringLiteral("apply"))->click();
    });
    button(&dialog, "split")->click();
    QVERIFY(seen);
    // The source is trimmed, but the spaces in the delimiter are part of it and stay.
    QCOMPARE(spec_text(&dialog, 1), QStringLiteral("[Tách] D8 · ở giữa dấu \" - \""));

    // An operator on a split row appends to its display text and makes it text.
    select_row(&dialog, 2);
    // Only the source is filled in, so the result also shows what the assistant starts with: the
    // slash as delimiter and the left part.
    QTimer::singleShot(0, [] {
        if (auto* assistant = qobject_cast<SplitAssistantDialog*>(QApplication::activeModalWidget())) {
            assistant->findChild<QLineEdit*>(QStringLiteral("source"))->setText(QStringLiteral("D8"));
            assistant->findChild<QPushButton*>(QStringLiteral("apply"))->click();
        }
    });
    button(&dialog, "split")->click();
    // The row then holds plain text that merely looks like a split rule, and it is saved as a
    // string, as the end of this test shows.
    add(&dialog, "or", QStringLiteral("Z9"));
    QCOMPARE(spec_text(&dialog, 2), QStringLiteral("[Tách] D8 · bên trái dấu \"/\" OR Z9"));

    // Closing the assistant changes nothing.
    select_row(&dialog, 0);
    QTimer::singleShot(0, [] {
        if (auto* assistant = qobject_cast<SplitAssistantDialog*>(QApplication::activeModalWidget()))
            assistant->findChild<QPushButton*>(QStringLiteral("close"))->click();
    });
    button(&dialog, "split")->click();
    QCOMPARE(spec_text(&dialog, 0), QString());

    button(&dialog, "save")->click();
    const ordered_json saved = cauhinh1::load_mapping_config();
    // Each row is saved in the form it reached: the untouched split rule as an object, the
    // extended one as a string, and the row whose assistant was closed not at all.
    QCOMPARE(QString::fromStdString(saved["mapping"].dump()),
             QStringLiteral(R"({"Học vấn":{"op":"split_delim","source":"D8","delimiter":" - ","side":"middle"},)"
                            R"("Trường":"[Tách] D8 · bên trái dấu \"/\" OR Z9"})"));
}

void TestMappingDialog::edited_split_row_becomes_text()
{
    // Two split rules are stored, so that editing one can be compared with leaving the other
    // alone.
    ordered_json config = import_mapping::default_config(MappingKind::Cv);
    config["mapping"]["Trường"] = mapping_engine::make_split_spec("D8", "/", "right");
    config["mapping"]["Học vấn"] = mapping_engine::make_split_spec("D9", "/", "left");
    QVERIFY(cauhinh1::save_mapping_config(config, nullptr));
    ScriptedPrompts prompts;
    MappingDialog dialog(MappingKind::Cv, COLUMNS, prompts);
    dialog.show();
    // Type one character at the end of the description in the cell editor, then save
    // while the editor is still open.
    QTableWidget* table = table_of(&dialog);
    table->setCurrentCell(2, 1);
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(table->currentIndex()));
    QVERIFY(editor);
    // Puts the cursor at the end and drops any selection, so the typed letter is added to the
    // description and does not replace it.
    editor->end(false);
    QTest::keyClicks(editor, QStringLiteral("x"));
    // Calling click() does not move the focus, so the cell editor is still open here. The dialog
    // has to take over its text itself, or the last typed characters would be lost.
    button(&dialog, "save")->click();
    const ordered_json saved = cauhinh1::load_mapping_config();
    QCOMPARE(QString::fromStdString(saved["mapping"]["Trường"].dump()),
             QStringLiteral(R"("[Tách] D8 · bên phải dấu \"/\"x")"));
    // The untouched split row keeps its object.
    QVERIFY(saved["mapping"]["Học vấn"].is_object());
}

// A start row of 0 is replaced by 2, and keys the file lacks take their defaults, as the sheet
// name does in the third row. A broken file gives the same values as no file.
void TestMappingDialog::list_dialog_defaults_and_start_row_data()
{
    QTest::addColumn<QByteArray>("stored"); // empty: no file
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("start_row");
    QTest::newRow("no settings file") << QByteArray() << "DATA" << 2;
    QTest::newRow("start row zero") << QByteArray(R"({"sheet_name": "Sheet9", "start_row": 0})") << "Sheet9" << 2;
    QTest::newRow("start row kept") << QByteArray(R"({"start_row": 7})") << "DATA" << 7;
    QTest::newRow("unreadable file") << QByteArray("{not json") << "DATA" << 2;
}

void TestMappingDialog::list_dialog_defaults_and_start_row()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, sheet);
    QFETCH(int, start_row);
    const QString path = import_mapping::config_path(MappingKind::List);
    if (!stored.isEmpty())
        write_file(path, stored);
    // Set up before the dialog, whose constructor loads the settings and prints the line about an
    // unreadable file.
    CapturingConsole console;
    ScriptedPrompts prompts;
    MappingDialog dialog(MappingKind::List, COLUMNS, prompts);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Cấu hình Danh sách Import"));
    QCOMPARE(dialog.size(), QSize(620, 700));
    QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("sheet_name"))->text(), sheet);
    auto* spin = dialog.findChild<QSpinBox*>(QStringLiteral("start_row"));
    QCOMPARE(spin->value(), start_row);
    QCOMPARE(spin->minimum(), 1);
    // The field stops at 100000, well below the 1048576 rows that the settings themselves accept.
    QCOMPARE(spin->maximum(), 100000);
    QCOMPARE(table_of(&dialog)->model()->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("Vị trí cột nguồn (Excel)"));
    QCOMPARE(console.lines().size(), stored.startsWith("{not") ? 1 : 0);
    if (stored.startsWith("{not"))
        QVERIFY(console.lines().first().startsWith(QStringLiteral("Lỗi đọc cấu hình import danh sách (%1): ").arg(path)));
    dialog.show();
    if (stored.isEmpty())
        save_shot(&dialog, QStringLiteral("list_mapping_dialog.png"));

    select_row(&dialog, 0);
    add(&dialog, "or", QString());
    QCOMPARE(prompts.last().title, QStringLiteral("Thiếu cột"));
    QCOMPARE(prompts.last().text, QStringLiteral("Nhập vị trí cột cần thêm (VD: B) trước khi bấm AND/OR."));
    // On an empty row OR has nothing to combine with, so the spec becomes just "B". The newline
    // button then joins C to it.
    add(&dialog, "or", QStringLiteral("B"));
    add(&dialog, "newline", QStringLiteral("C"));

    button(&dialog, "save")->click();
    QCOMPARE(prompts.last().text, QStringLiteral("Đã lưu cấu hình ánh xạ danh sách import thành công."));
    // Saving after a broken file replaces it with complete settings; in that case the sheet is
    // "DATA" and the start row 2.
    QCOMPARE(file_text(path), QStringLiteral(R"({
  "file_name": "",
  "sheet_name": "%1",
  "check_cell": "",
  "check_value": "",
  "start_row": %2,
  "mapping": {
    "Họ tên": "B&\"\n\"&C"
  }
})")
                                  .arg(sheet)
                                  .arg(start_row));

    // A cleared sheet name is stored empty, so the import reads the first sheet.
    MappingDialog again(MappingKind::List, COLUMNS, prompts);
    again.findChild<QLineEdit*>(QStringLiteral("sheet_name"))->clear();
    again.findChild<QSpinBox*>(QStringLiteral("start_row"))->setValue(4);
    button(&again, "save")->click();
    const ordered_json saved = cauhinh8::load_mapping_config();
    QCOMPARE(QString::fromStdString(saved["sheet_name"].get<std::string>()), QString());
    QCOMPARE(saved["start_row"].get<int>(), 4);
    QCOMPARE(QString::fromStdString(saved["mapping"]["Họ tên"].get<std::string>()), QStringLiteral("B&\"\n\"&C"));
}

void TestMappingDialog::no_columns_shows_message_and_saves_empty_mapping_data()
{
    QTest::addColumn<bool>("list");
    QTest::addColumn<QString>("message");
    QTest::newRow("cv") << false
                        << "Chưa có cột nào trong database. Hãy thêm cột (chuột phải vào tiêu đề bảng chính -> 'Thêm "
                           "cột tùy chỉnh mới') trước khi cấu hình ánh xạ.";
    QTest::newRow("list") << true
                          << "Chưa có cột nào trong database. Hãy dùng nút '📥 Import Database' trên giao diện chính "
                             "để lấy tiêu đề chuẩn trước khi cấu hình ánh xạ.";
}

void TestMappingDialog::no_columns_shows_message_and_saves_empty_mapping()
{
    QFETCH(bool, list);
    QFETCH(QString, message);
    const MappingKind kind = list ? MappingKind::List : MappingKind::Cv;
    ScriptedPrompts prompts;
    MappingDialog dialog(kind, {}, prompts);
    dialog.show();
    QTableWidget* table = table_of(&dialog);
    // The message takes the place of the column rows and stretches over both table columns.
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->columnSpan(0, 0), 2);
    QCOMPARE(table->item(0, 0)->text(), message);
    QVERIFY(!(table->item(0, 0)->flags() & (Qt::ItemIsEditable | Qt::ItemIsSelectable)));
    // A click on the message must not count as choosing a row, or the operator button would try to
    // write a source into it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 0)).center());
    add(&dialog, "or", QStringLiteral("B"));
    QCOMPARE(prompts.last().title, QStringLiteral("Chưa chọn dòng"));
    button(&dialog, "save")->click();
    QVERIFY(import_mapping::load(kind)["mapping"].empty());
}

// Mappings of columns the table lacks are listed, marked missing, and saved back as
// they were; clearing a row's source drops that mapping.
void TestMappingDialog::stored_columns_the_table_lacks_are_kept_data()
{
    // A table without columns is tested as well, because then the stored mappings have to be shown
    // where the message would otherwise stand.
    QTest::addColumn<bool>("list");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("cv, other columns") << false << QStringList{QStringLiteral("Họ tên")};
    QTest::newRow("list, other columns") << true << QStringList{QStringLiteral("Họ tên")};
    QTest::newRow("cv, no columns") << false << QStringList{};
    QTest::newRow("list, no columns") << true << QStringList{};
}

void TestMappingDialog::stored_columns_the_table_lacks_are_kept()
{
    QFETCH(bool, list);
    QFETCH(QStringList, columns);
    const MappingKind kind = list ? MappingKind::List : MappingKind::Cv;
    ordered_json config = import_mapping::default_config(kind);
    config["mapping"]["Tổng hợp kết quả tuyển dụng"] = "A8";
    config["mapping"]["Trường"] = ordered_json::parse(R"({"op": "split_delim", "source": "D8", "delimiter": "/",
                                                          "side": "left"})");
    QVERIFY(import_mapping::save(kind, config, nullptr));
    const QString before = file_text(import_mapping::config_path(kind));
    ScriptedPrompts prompts;
    MappingDialog dialog(kind, columns, prompts);
    dialog.show();
    QTableWidget* table = table_of(&dialog);
    const int first = int(columns.size());
    // The two stored columns follow the table's own, so their rows start at the number of columns
    // given: row 1 with one column, row 0 with none.
    QCOMPARE(table->rowCount(), first + 2);
    QCOMPARE(table->item(first, 0)->text(), QStringLiteral("Tổng hợp kết quả tuyển dụng (không có trong database)"));
    QCOMPARE(table->item(first + 1, 0)->text(), QStringLiteral("Trường (không có trong database)"));
    button(&dialog, "save")->click();
    QCOMPARE(prompts.last().title, QStringLiteral("Đã lưu"));
    // Saving without an edit must reproduce the file exactly. The note about the missing column is
    // display text only and must not get into the key.
    QCOMPARE(file_text(import_mapping::config_path(kind)), before);

    MappingDialog again(kind, columns, prompts);
    again.show();
    // Clearing the source is how the user gets rid of such a mapping. The other one keeps its
    // split object.
    table_of(&again)->item(first, 1)->setText(QString());
    button(&again, "save")->click();
    const ordered_json saved = import_mapping::load(kind)["mapping"];
    QCOMPARE(QString::fromStdString(saved.dump()),
             QStringLiteral(R"({"Trường":{"op":"split_delim","source":"D8","delimiter":"/","side":"left"}})"));
}

void TestMappingDialog::failed_save_keeps_dialog_open()
{
    // A folder where the settings file should be: the write cannot replace it.
    const QString path = import_mapping::config_path(MappingKind::Cv);
    QVERIFY(QDir().mkpath(path));
    ScriptedPrompts prompts;
    MappingDialog dialog(MappingKind::Cv, COLUMNS, prompts);
    dialog.show();
    select_row(&dialog, 0);
    add(&dialog, "or", QStringLiteral("A8"));
    button(&dialog, "save")->click();
    QCOMPARE(prompts.last().kind, QStringLiteral("critical"));
    QCOMPARE(prompts.last().title, QStringLiteral("Lỗi"));
    QVERIFY2(prompts.last().text.startsWith(QStringLiteral("Không thể lưu cấu hình:\n")), qPrintable(prompts.last().text));
    // Some reason has to follow the fixed first line of the message.
    QVERIFY(prompts.last().text.size() > QStringLiteral("Không thể lưu cấu hình:\n").size());
    // The dialog stays open with the typed source, so the user can try again without entering
    // everything anew.
    QVERIFY(dialog.isVisible());
    QCOMPARE(spec_text(&dialog, 0), QStringLiteral("A8"));
    QVERIFY(QFileInfo(path).isDir());
}

// Enter in a spec cell only ends its editing; Enter in a field is the save button's.
void TestMappingDialog::enter_ends_a_cell_and_saves_from_a_field()
{
    ScriptedPrompts prompts;
    MappingDialog dialog(MappingKind::Cv, COLUMNS, prompts);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = table_of(&dialog);
    // The table gets the focus before the cell becomes current, so that the editor opened there
    // receives the keys.
    table->setFocus();
    select_row(&dialog, 1);
    QWidget* editor = table->indexWidget(table->currentIndex());
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("D8"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt closes a cell editor through a queued call after Return, so the events have to run before
    // the cell text is checked.
    QCoreApplication::processEvents();
    QCOMPARE(spec_text(&dialog, 1), QStringLiteral("D8"));
    QVERIFY(dialog.isVisible());
    // No prompt means that the key did not also reach the save button, which would have reported a
    // result and closed the dialog.
    QVERIFY(prompts.records().isEmpty());

    auto* check_cell = dialog.findChild<QLineEdit*>(QStringLiteral("check_cell"));
    check_cell->setFocus();
    QTest::keyClicks(check_cell, QStringLiteral("A1"));
    QTest::keyClick(check_cell, Qt::Key_Return);
    QCOMPARE(prompts.last().title, QStringLiteral("Đã lưu"));
    QVERIFY(!dialog.isVisible());
    const ordered_json saved = import_mapping::load(MappingKind::Cv);
    QCOMPARE(QString::fromStdString(saved["check_cell"].get<std::string>()), QStringLiteral("A1"));
    QCOMPARE(QString::fromStdString(saved["mapping"].dump()), QStringLiteral(R"({"Học vấn":"D8"})"));
}

void TestMappingDialog::run_shows_dialog_without_blocking()
{
    FakeHost host;
    host.main_table.set_columns(COLUMNS);
    cauhinh1::run(host);
    cauhinh8::run(host);
    // Both calls have returned while their dialogs are still open, so neither one waits for the
    // user.
    QCOMPARE(host.dialogs.size(), 2);
    QDialog* cv = host.dialogs[0];
    QVERIFY(cv->isVisible());
    QVERIFY(!cv->isModal());
    QCOMPARE(cv->windowTitle(), QStringLiteral("Cấu hình CV - Ánh xạ cột Import"));
    QCOMPARE(host.dialogs[1]->windowTitle(), QStringLiteral("Cấu hình Danh sách Import"));
    // Three rows and no more, since the columns come from the host's table and nothing is stored
    // yet.
    QCOMPARE(table_of(cv)->rowCount(), 3);
    button(cv, "cancel")->click();
    // The dialog is deleted some time after it closes, so the check is repeated until that
    // happens. From then on cv points to a deleted object and must not be used.
    QTRY_VERIFY(host.dialogs[0].isNull()); // gone once closed
    // Cancelling writes nothing, not even the defaults.
    QVERIFY(!QFile::exists(import_mapping::config_path(MappingKind::Cv)));
    button(host.dialogs[1], "cancel")->click();
}

// The dialogs are widgets, so this program needs the full GUI application object, unlike the tests
// of the settings alone.
QTEST_MAIN(TestMappingDialog)
#include "tst_mapping_dialog.moc"
