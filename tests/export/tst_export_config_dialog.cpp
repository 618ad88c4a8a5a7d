/*
 * Drives the export settings dialog, the task picker and the progress window as a user would, with
 * a fake host in place of the real program. A case builds a Scene, optionally stores tasks, opens
 * a dialog, then fills tables and clicks buttons found by object name. Results are read from three
 * places: the recorded prompts, the widgets, and the settings file on disk. Answers to prompts
 * must be queued before the click that asks for them, and a modal window is handled by a timer set
 * before the click that opens it.
 */
#include "export/export2.h"
#include "actions/long_run.h"
#include "core/download_folders.h"
#include "export/export_config.h"
#include "export/export_config_dialog.h"
#include "export/task_picker_dialog.h"
#include "export/trigger_pairs_widget.h"
#include "mapping/split_assistant_dialog.h"
#include "schedule/schedule_button.h"
#include "schedule/time_picker.h"
#include "settings/settings_registry.h"
#include "support/fake_host.h"
#include "support/temp_env.h"
#include "xlsx/workbook_reader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Order matters, since the cases pick columns by index: 0 is the usual source, 1 a second source,
// 2 the trigger column and 3 the timestamp column.
const QStringList COLUMNS{QStringLiteral("Họ và tên"), QStringLiteral("Vòng"), QStringLiteral("Kết quả phỏng vấn"),
                          QStringLiteral("Ngày trình kết quả")};

// No file gives an empty array, which one case uses to prove that nothing has been saved yet.
QByteArray read_config()
{
    QFile f(settings_path(QStringLiteral("export2_sme_config.json")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The search goes through all descendants, and both mapping tables of a tab have buttons such as
// "add_row". Pass the table editor itself to reach the right one; the dialog is enough for names
// like "save". An unknown name gives null.
QPushButton* button(QWidget* parent, const char* name)
{
    return parent->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Writes to the item directly, without opening an editor. The cell must already have an item, so
// the row has to be added first.
void set_cell(QTableWidget* table, int row, int col, const QString& text)
{
    table->item(row, col)->setText(text);
}

// The source is taken from the last column instead of a fixed index, so that columns placed before
// it do not matter.
QString source_of(MappingTableEditor* editor, int row)
{
    QTableWidget* table = editor->table();
    return table->item(row, table->columnCount() - 1)->text();
}

// Selects the row as well as the column because the operation buttons act on the current row. The
// source stays as it was until one of those buttons is clicked.
void choose(MappingTableEditor* editor, int row, const QString& column)
{
    editor->table()->setCurrentCell(row, 0);
    editor->column_choice()->setCurrentText(column);
}

// A tab whose manual table targets the given cell with one column.
void fill_manual(TaskTabContent* tab, const QString& name, const QString& cell)
{
    // Uses row 0, which a new tab already has. The click on "op_add" comes last, as it writes the
    // column chosen just before into the selected row.
    tab->name_field()->setText(name);
    set_cell(tab->manual_table()->table(), 0, 0, cell);
    choose(tab->manual_table(), 0, COLUMNS[0]);
    button(tab->manual_table(), "op_add")->click();
}

void save_shot(QWidget* widget, const QString& name)
{
    // Pictures are taken only when the variable names a folder, so a normal run writes none. The
    // folder must exist already, because saving an image does not create it.
    const QString folder = qEnvironmentVariable("VARNELLE_SHOTS");
    if (!folder.isEmpty())
        QVERIFY(widget->grab().save(folder + QLatin1Char('/') + name));
}

// Members are built in this order and destroyed in reverse, so the host lives entirely within the
// temporary environment. Create dialogs after the Scene: the columns must be in the table before
// the dialog offers them.
struct Scene {
    TempEnv env;
    FakeHost host;
    Scene() { host.main_table.set_columns(COLUMNS); }
};

} // namespace

class TestExportConfigDialog : public QObject {
    Q_OBJECT

private slots:
    // Opens two stored tasks, a full one and a nearly empty one, and checks what each control
    // shows. The first mixes in a column the table lacks and the older trigger keys.
    void stored_tasks_become_tabs()
    {
        Scene s;
        QString error;
        // "Cột đã xóa" is not among the Scene's columns, so both boxes naming it must show the
        // suffix for a missing column. trigger_col and trigger_text are the older form of a single
        // trigger pair.
        ordered_json tasks = ordered_json::parse(R"({
            "Báo cáo SME": {"template_path": "/mau/a.xlsm", "manual_mapping": [{"target_cell": "B8", "source": "Họ và tên"}],
                            "auto_mapping": [{"target_cell": "C8", "source": "Vòng", "condition_column": "Cột đã xóa",
                                              "condition_value": "x"}],
                            "timestamp_column": "Cột đã xóa", "auto_number": true,
                            "trigger_col": "Kết quả phỏng vấn", "trigger_text": "đạt", "schedule_time": "08:30"},
            "Khác": {"template_path": ""}})");
        QVERIFY(export2::save_all_configs(tasks, &error));
        ExportConfigDialog dialog(s.host);
        dialog.show();
        // The scroll range and the pictures depend on a finished layout, which is settled once the
        // window is on screen and pending events are handled.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        save_shot(&dialog, QStringLiteral("export_config_dialog.png"));
        // The page in the tab widget is a scroll area around the content, so the content itself is
        // fetched through dialog.tab() further down.
        auto* scroll = qobject_cast<QScrollArea*>(dialog.tabs()->widget(0));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        save_shot(&dialog, QStringLiteral("export_config_dialog_bottom.png"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Cấu hình Export"));
        QCOMPARE(dialog.tabs()->count(), 2);
        QCOMPARE(dialog.tabs()->tabText(0), QStringLiteral("Báo cáo SME"));
        TaskTabContent* first = dialog.tab(0);
        QCOMPARE(first->template_field()->text(), QStringLiteral("/mau/a.xlsm"));
        // The path is not typed; it changes through the button that chooses a template.
        QVERIFY(first->template_field()->isReadOnly());
        QCOMPARE(first->timestamp_box()->currentText(), QStringLiteral("Cột đã xóa (không có trong database)"));
        QVERIFY(first->auto_number_box()->isChecked());
        QCOMPARE(first->schedule_button()->text(), QStringLiteral("⏰ 08:30"));
        QCOMPARE(first->triggers()->collect().size(), std::size_t(1)); // read from the older keys
        // Column 0 of the automatic table holds a combo box for the condition, not an item with
        // text, hence the cast of the cell widget.
        auto* condition = qobject_cast<QComboBox*>(first->automatic_table()->table()->cellWidget(0, 0));
        QCOMPARE(condition->currentText(), QStringLiteral("Cột đã xóa (không có trong database)"));
        QCOMPARE(source_of(first->manual_table(), 0), QStringLiteral("Họ và tên"));
        // A stored task keeps its empty template path; its tables start with one empty row.
        QCOMPARE(dialog.tab(1)->template_field()->text(), QString());
        QCOMPARE(dialog.tab(1)->manual_table()->table()->rowCount(), 1);
        // Without a stored time the button shows its invitation instead of a clock time.
        QCOMPARE(dialog.tab(1)->schedule_button()->text(), QStringLiteral("⏰ Hẹn giờ chạy"));
    }

    // Columns the settings name that the table lacks (renamed, or not made yet) are
    // shown as missing and written back unchanged, by the save button and by the save
    // that starts a test run, unless the user picks another column.
    void stored_columns_the_table_lacks_are_kept()
    {
        Scene s;
        // One data row is needed so that the test run below is not refused for an empty database.
        // The fourth value is left empty.
        s.host.main_table.append_row({QStringLiteral("An"), QStringLiteral("vòng 1"), QStringLiteral("Đạt"), {}});
        const QString gone = QStringLiteral("Tổng hợp kết quả tuyển dụng");
        const QString shown = QStringLiteral("Tổng hợp kết quả tuyển dụng (không có trong database)");
        QString error;
        // The missing column is named in three places: a row condition, the timestamp and the
        // second trigger pair. Each is kept by a different control, so each has to preserve it.
        QVERIFY(export2::save_all_configs(ordered_json::parse(R"({"Báo cáo": {"template_path": "/mau/a.xlsm",
            "auto_mapping": [{"target_cell": "C8", "source": "Vòng", "condition_column": "Tổng hợp kết quả tuyển dụng",
                              "condition_value": "Cần trình"}],
            "manual_mapping": [{"target_cell": "B8", "source": "Họ và tên"}],
            "timestamp_column": "Tổng hợp kết quả tuyển dụng", "auto_number": false,
            "triggers": [{"col": "Kết quả phỏng vấn", "text": "Đạt"}, {"col": "Tổng hợp kết quả tuyển dụng",
                          "text": "Cần trình kết quả"}],
            "schedule_time": "08:30"}})"), &error));
        // Read back after the first save, so the later comparisons are byte for byte against the
        // program's own formatting.
        const QByteArray before = read_config();

        ExportConfigDialog dialog(s.host);
        dialog.show();
        TaskTabContent* tab = dialog.tab(0);
        QCOMPARE(tab->timestamp_box()->currentText(), shown);
        QCOMPARE(qobject_cast<QComboBox*>(tab->automatic_table()->table()->cellWidget(0, 0))->currentText(), shown);
        // Index 1 is the box of the second pair, the one naming the missing column; the first pair
        // names a column that exists.
        QCOMPARE(tab->triggers()->findChildren<QComboBox*>()[1]->currentText(), shown);

        // A test run saves first, then finds the table lacks the column and runs nothing.
        button(tab, "test_run")->click();
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Thiếu cột"));
        // The message quotes the bare column name. The suffix shown in the boxes belongs to the
        // display and must not leak into the settings or into this text.
        QCOMPARE(s.host.scripted_prompts.last().text, QStringLiteral("Database không có cột: %1.").arg(gone));
        QVERIFY(s.host.dialogs.isEmpty());
        // The test run has saved by now, so equal bytes mean that saving changed nothing, not that
        // it was skipped.
        QCOMPARE(read_config(), before);

        button(&dialog, "save")->click();
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QCOMPARE(read_config(), before);

        // Another column picked is saved instead.
        ExportConfigDialog again(s.host);
        again.tab(0)->timestamp_box()->setCurrentText(COLUMNS[3]);
        // The other two uses of the missing column are still in place, and saving succeeds all the
        // same.
        QVERIFY(again.save_all(false));
        QCOMPARE(QString::fromStdString(export2::load_all_configs()["Báo cáo"]["timestamp_column"].get<std::string>()),
                 COLUMNS[3]);
    }

    // Follows a tab title through naming, clearing and removal. An unnamed tab is titled by its
    // position, counted from 1.
    void new_tabs_and_their_titles()
    {
        Scene s;
        ExportConfigDialog dialog(s.host);
        // With nothing stored the dialog still opens with one tab, ready to fill in and pointing
        // at the default template.
        QCOMPARE(dialog.tabs()->count(), 1);
        QCOMPARE(dialog.tabs()->tabText(0), QStringLiteral("Tác vụ 1"));
        QCOMPARE(dialog.tab(0)->template_field()->text(), export2::default_template_path());
        QCOMPARE(dialog.tab(0)->name_field()->placeholderText(),
                 QStringLiteral("VD: Tổng hợp kết quả tuyển dụng line SME"));
        button(&dialog, "add_task")->click();
        // The added tab becomes the current one, and the removals below act on it.
        QCOMPARE(dialog.tabs()->currentIndex(), 1);
        QCOMPARE(dialog.tabs()->tabText(1), QStringLiteral("Tác vụ 2"));
        // The title drops the blanks around the name, just as the name is trimmed when the tabs
        // are checked.
        dialog.tab(1)->name_field()->setText(QStringLiteral("  Báo cáo  "));
        QCOMPARE(dialog.tabs()->tabText(1), QStringLiteral("Báo cáo"));
        dialog.tab(1)->name_field()->setText(QStringLiteral("R&D"));
        // Qt takes a single & in a tab title as the mark of a shortcut key, so it has to be
        // doubled to appear as one.
        QCOMPARE(dialog.tabs()->tabText(1), QStringLiteral("R&&D")); // shown as typed, no shortcut
        dialog.tab(1)->name_field()->clear();
        QCOMPARE(dialog.tabs()->tabText(1), QStringLiteral("Tác vụ 2"));

        // Removing: a question first; the last tab stays.
        s.host.scripted_prompts.answer_question(false);
        button(&dialog, "remove_task")->click();
        QCOMPARE(dialog.tabs()->count(), 2);
        // The question names the tab by its title, which is the numbered one here because the name
        // was cleared. Refusing leaves both tabs in place.
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Xóa hẳn tab 'Tác vụ 2' khỏi cấu hình đang sửa (chưa lưu xuống file cho tới khi bấm "
                                "'Lưu cấu hình')?"));
        s.host.scripted_prompts.answer_question(true);
        button(&dialog, "remove_task")->click();
        QCOMPARE(dialog.tabs()->count(), 1);
        // One tab is left, so the click ends in a refusal and the queued answers play no part.
        button(&dialog, "remove_task")->click();
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Không thể xóa"));
        QCOMPARE(s.host.scripted_prompts.last().text, QStringLiteral("Phải còn ít nhất 1 tác vụ."));
    }

    // Builds one source step by step; each check depends on the text left by the click before it,
    // so the order of the steps cannot be changed.
    void building_sources_with_the_buttons()
    {
        Scene s;
        ExportConfigDialog dialog(s.host);
        dialog.show();
        MappingTableEditor* table = dialog.tab(0)->manual_table();
        // No row has been selected yet, so the button has nothing to act on and must say so
        // instead of choosing a row by itself.
        button(table, "op_or")->click();
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Chưa chọn dòng"));
        QCOMPARE(s.host.scripted_prompts.last().text, QStringLiteral("Hãy click chọn 1 dòng trong bảng trước."));

        choose(table, 0, COLUMNS[0]);
        button(table, "op_and")->click(); // on an empty source: just the column, no question
        QCOMPARE(source_of(table, 0), COLUMNS[0]);
        // The displayed source puts separators in double quotes, so double quotes typed by the
        // user become single ones: " \"-\" " is shown as " '-' ". The blanks around the dash are
        // kept.
        s.host.scripted_prompts.answer_text(QStringLiteral(" \"-\" "));
        table->column_choice()->setCurrentText(COLUMNS[1]);
        button(table, "op_and")->click();
        QCOMPARE(source_of(table, 0), QStringLiteral("Họ và tên&\" '-' \"&Vòng"));
        // The separator question is prefilled with one blank, the usual gap between two values.
        QCOMPARE(s.host.scripted_prompts.last().initial, QStringLiteral(" "));
        // An empty optional stands for a cancelled question, which differs from accepting an empty
        // separator.
        s.host.scripted_prompts.answer_text(std::nullopt);
        button(table, "op_and")->click(); // cancelled: unchanged
        QCOMPARE(source_of(table, 0), QStringLiteral("Họ và tên&\" '-' \"&Vòng"));
        table->column_choice()->setCurrentText(COLUMNS[2]);
        button(table, "op_or")->click();
        QCOMPARE(source_of(table, 0), QStringLiteral("Họ và tên&\" '-' \"&Vòng OR Kết quả phỏng vấn"));
        // Column 2 is still chosen from the step before, so it is appended a second time, now
        // after a line break.
        button(table, "op_newline")->click();
        QVERIFY(source_of(table, 0).endsWith(QStringLiteral("&\"\n\"&Kết quả phỏng vấn")));
        // Unlike the joining buttons, this one replaces the whole chain with the chosen column.
        button(table, "op_add")->click();
        QCOMPARE(source_of(table, 0), COLUMNS[2]);
        // The source cell cannot be typed into.
        QVERIFY(!(table->table()->item(0, 1)->flags() & Qt::ItemIsEditable));
    }

    // A split source is an object, while its cell shows only a description. The case checks that
    // the object follows its row when rows are removed, and is dropped once the source is rebuilt.
    void split_specs_stay_with_their_rows()
    {
        Scene s;
        ExportConfigDialog dialog(s.host);
        dialog.show();
        TaskTabContent* tab = dialog.tab(0);
        tab->name_field()->setText(QStringLiteral("T"));
        MappingTableEditor* table = tab->manual_table();
        // One row exists from the start, so two clicks make three. Row 1 stays empty and is
        // removed later, which moves the split source from row 2 to row 1.
        button(table, "add_row")->click();
        button(table, "add_row")->click();
        QCOMPARE(table->table()->rowCount(), 3);
        set_cell(table->table(), 0, 0, QStringLiteral("B8"));
        choose(table, 0, COLUMNS[0]);
        button(table, "op_add")->click();
        set_cell(table->table(), 2, 0, QStringLiteral("C8"));
        table->table()->setCurrentCell(2, 1);
        bool seen = false;
        // The click on "op_split" does not return while the assistant is open, so the timer is set
        // first and fires inside the assistant's own event loop.
        QTimer::singleShot(0, [&seen] {
            auto* assistant = qobject_cast<SplitAssistantDialog*>(QApplication::activeModalWidget());
            // If no assistant is open the flag stays false, and the check after the click fails
            // the case.
            if (!assistant)
                return;
            seen = true;
            assistant->findChild<QComboBox*>(QStringLiteral("source"))->setCurrentText(QStringLiteral("Họ và tên"));
            assistant->findChild<QLineEdit*>(QStringLiteral("delimiter"))->setText(QStringLiteral(" "));
            assistant->findChild<QPushButton*>(QStringLiteral("apply"))->click();
        });
        button(table, "op_split")->click();
        QVERIFY(seen);
        // The cell shows readable text, with the delimiter in quotes so that a blank can be seen.
        QCOMPARE(source_of(table, 2), QStringLiteral("[Tách] Họ và tên · bên trái dấu \" \""));
        // A row added after a column appeared in the table offers it.
        s.host.main_table.add_column(QStringLiteral("Cột mới"));
        button(tab->automatic_table(), "add_row")->click();
        // The automatic table also starts with one row, so the added row has index 1.
        auto* fresh = qobject_cast<QComboBox*>(tab->automatic_table()->table()->cellWidget(1, 0));
        QCOMPARE(fresh->itemText(fresh->count() - 1), QStringLiteral("Cột mới"));
        QCOMPARE(qobject_cast<QComboBox*>(tab->automatic_table()->table()->cellWidget(0, 0))->count(), 5);
        // Removing the row above moves the mapping up with its row.
        table->table()->setCurrentCell(1, 0);
        button(table, "remove_row")->click();
        QCOMPARE(table->table()->rowCount(), 2);
        // The empty rows of the automatic table do not stand in the way of saving.
        QVERIFY(dialog.save_all(false));
        const ordered_json saved = export2::load_all_configs();
        // The second entry must be the full object, not the text shown in the cell. That proves it
        // was found at its new row index after the removal.
        QCOMPARE(QString::fromStdString(saved["T"]["manual_mapping"].dump()),
                 QStringLiteral(R"([{"target_cell":"B8","source":"Họ và tên"},)"
                                R"({"target_cell":"C8","source":{"op":"split_delim","source":"Họ và tên","delimiter":" ","side":"left"}}])"));
        // A button rebuilding that source drops the mapping.
        choose(table, 1, COLUMNS[1]);
        button(table, "op_or")->click();
        // The description is not used as the left side of OR: the button starts from an empty
        // source and leaves just the column.
        QCOMPARE(source_of(table, 1), COLUMNS[1]);
    }

    // Both cells belong to the second tab; the first tab is valid in every row. An empty title
    // marks the row that must save.
    void saving_checks_every_tab_data()
    {
        QTest::addColumn<QString>("first_cell");
        QTest::addColumn<QString>("second_cell");
        QTest::addColumn<QString>("second_name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("lower case cells on one row pass") << "b17" << "C17" << "B" << "" << "";
        QTest::newRow("two rows") << "B17" << "C18" << "B" << "Sai cấu hình"
                                  << "Tác vụ 'B': Bảng THỦ CÔNG: Các Ô đích phải nằm CÙNG 1 DÒNG (đang có nhiều dòng "
                                     "khác nhau: [17, 18]).";
        // Rows with an unreadable cell are left out before the check, so two of them count as no
        // rows at all, and the message asks for rows instead of pointing at the cells.
        QTest::newRow("only invalid cells") << "B 17" << "17B" << "B" << "Sai cấu hình"
                                            << "Tác vụ 'B': Hãy khai báo ít nhất 1 dòng cấu hình hợp lệ (tự động hoặc "
                                               "thủ công).";
        // "A " and "A" would become the same key in the file, so they are compared after trimming.
        QTest::newRow("names equal once trimmed") << "B17" << "C17" << "A " << "Trùng tên"
                                                  << "Tên tác vụ 'A' bị trùng - mỗi tác vụ cần 1 tên riêng biệt.";
        QTest::newRow("reserved name") << "B17" << "C17" << "mapping" << "Tên không hợp lệ"
                                       << "Tên tác vụ 'mapping' là tên dành riêng của chương trình (mapping, "
                                          "data_range, header_range, signature_range) - hãy đặt tên khác.";
        QTest::newRow("missing name") << "B17" << "C17" << "" << "Thiếu thông tin"
                                      << "Tab 'Tác vụ 2': thiếu Tên tác vụ hoặc File Excel mẫu.";
    }
    void saving_checks_every_tab()
    {
        QFETCH(QString, first_cell);
        QFETCH(QString, second_cell);
        QFETCH(QString, second_name);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Scene s;
        // Starts from a known file, so that a failed save can be told from one that wrote
        // something. The folder has to be made first, and closing flushes the bytes before the
        // dialog reads them.
        QFile old(settings_path(QStringLiteral("export2_sme_config.json")));
        QDir().mkpath(QFileInfo(old).absolutePath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("{}");
        old.close();

        ExportConfigDialog dialog(s.host);
        dialog.show();
        fill_manual(dialog.tab(0), QStringLiteral("A"), QStringLiteral("B17"));
        button(&dialog, "add_task")->click();
        // The second tab can be fetched only after the click that creates it.
        TaskTabContent* second = dialog.tab(1);
        fill_manual(second, second_name, first_cell);
        button(second->manual_table(), "add_row")->click();
        set_cell(second->manual_table()->table(), 1, 0, second_cell);
        // Takes another column than row 0, so the saved list shows which source belongs to which
        // cell.
        choose(second->manual_table(), 1, COLUMNS[1]);
        button(second->manual_table(), "op_add")->click();

        button(&dialog, "save")->click();
        if (title.isEmpty()) {
            QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
            QCOMPARE(s.host.scripted_prompts.last().text, QStringLiteral("Đã lưu 2 tác vụ cấu hình export."));
            // A successful save closes the dialog; a refused one, checked below, leaves it open so
            // the input can be corrected.
            QVERIFY(!dialog.isVisible());
            const ordered_json saved = export2::load_all_configs();
            // "b17" was typed and "B17" is stored, so cells are put in capitals on the way to the
            // file.
            QCOMPARE(QString::fromStdString(saved["B"]["manual_mapping"].dump()),
                     QStringLiteral(R"([{"target_cell":"B17","source":"Họ và tên"},{"target_cell":"C17","source":"Vòng"}])"));
            // Tasks are written in the order of their tabs.
            QCOMPARE(saved.begin().key(), std::string("A"));
            return;
        }
        QCOMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(s.host.scripted_prompts.last().title, title);
        QCOMPARE(s.host.scripted_prompts.last().text, text);
        QVERIFY(dialog.isVisible());
        QCOMPARE(read_config(), QByteArray("{}")); // nothing written when a tab fails
    }

    // Triggers and a time must come together. The case first saves with triggers alone and is
    // refused, then sets the time through the picker and saves again.
    void automation_settings_of_a_tab()
    {
        Scene s;
        ExportConfigDialog dialog(s.host);
        dialog.show();
        TaskTabContent* tab = dialog.tab(0);
        fill_manual(tab, QStringLiteral("T"), QStringLiteral("B8"));
        tab->timestamp_box()->setCurrentText(COLUMNS[3]);
        tab->triggers()->add_pair(COLUMNS[2], QStringLiteral("đạt"));
        button(&dialog, "save")->click();
        QVERIFY(s.host.scripted_prompts.last().text.endsWith(QStringLiteral("Hẹn giờ chạy - hãy điền đủ cả 2 hoặc để trống cả 2.")));

        // The schedule button opens the time picker; cancelling keeps the time.
        QTimer::singleShot(0, [] {
            auto* picker = qobject_cast<TimePickerDialog*>(QApplication::activeModalWidget());
            QVERIFY(picker);
            QCOMPARE(picker->windowTitle(), QStringLiteral("Hẹn giờ chạy"));
            picker->time_box()->setCurrentText(QStringLiteral("08:30"));
            // Accepting closes the picker and lets the click that opened it return.
            picker->accept();
        });
        tab->schedule_button()->click();
        QCOMPARE(tab->schedule_button()->text(), QStringLiteral("⏰ 08:30"));
        // The second picker is dismissed without choosing, so the time from the first must remain.
        QTimer::singleShot(0, [] {
            if (auto* picker = qobject_cast<TimePickerDialog*>(QApplication::activeModalWidget()))
                picker->reject();
        });
        tab->schedule_button()->click();
        QCOMPARE(tab->schedule_time(), QStringLiteral("08:30"));

        button(&dialog, "save")->click();
        const ordered_json saved = export2::load_all_configs();
        // The automatic table still shows its one empty row, yet the list is stored as []. The
        // template path is pasted in without escaping, so it has to be text that JSON writes
        // unchanged.
        QCOMPARE(QString::fromStdString(saved["T"].dump()),
                 QStringLiteral(R"({"template_path":")") + export2::default_template_path()
                     + QStringLiteral(R"(","auto_mapping":[],"manual_mapping":[{"target_cell":"B8","source":"Họ và tên"}],)"
                                      R"("timestamp_column":"Ngày trình kết quả","auto_number":false,)"
                                      R"("triggers":[{"col":"Kết quả phỏng vấn","text":"đạt"}],"schedule_time":"08:30"})"));
    }

    // Enter in a table cell only ends that cell's editing; Enter in a field saves every
    // tab, never adding a tab or a row or starting a test run.
    void enter_in_a_field_saves()
    {
        Scene s;
        ExportConfigDialog dialog(s.host);
        dialog.show();
        // Key presses need a window that is on screen, and the focus set below has no reliable
        // effect before that.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        TaskTabContent* tab = dialog.tab(0);
        tab->name_field()->setText(QStringLiteral("T"));
        QTableWidget* manual = tab->manual_table()->table();
        manual->setFocus();
        manual->setCurrentCell(0, 0);
        // Making a cell current opens its editor at once, and the view returns that editor as the
        // widget of the index. The keys must go to the editor, not to the table.
        QWidget* editor = manual->indexWidget(manual->currentIndex());
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("b8"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The item delegate commits the text through a queued call after Enter, so the cell still
        // holds its old text until events are handled.
        QCoreApplication::processEvents();
        // The grid keeps the text as typed; capitals appear only in the stored row at the end of
        // the case.
        QCOMPARE(manual->item(0, 0)->text(), QStringLiteral("b8"));
        QVERIFY(dialog.isVisible());
        QVERIFY(s.host.scripted_prompts.records().isEmpty());
        // No file exists yet, which proves that Enter in the cell did not reach the save button.
        QVERIFY(read_config().isEmpty());

        choose(tab->manual_table(), 0, COLUMNS[0]);
        button(tab->manual_table(), "op_add")->click();
        tab->name_field()->setFocus();
        QTest::keyClick(tab->name_field(), Qt::Key_Return);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QVERIFY(!dialog.isVisible());
        // The counts of tabs and rows rule out that Enter pressed one of the adding buttons, and
        // the empty dialog list below rules out a test run.
        QCOMPARE(dialog.tabs()->count(), 1);
        QCOMPARE(manual->rowCount(), 1);
        QVERIFY(s.host.dialogs.isEmpty());
        QCOMPARE(QString::fromStdString(export2::load_all_configs()["T"]["manual_mapping"].dump()),
                 QStringLiteral(R"([{"target_cell":"B8","source":"Họ và tên"}])"));
    }

    // Enter in the task picker runs the chosen task (here refused: its template is gone);
    // Enter in the progress window presses nothing.
    void enter_in_the_picker_and_the_progress_window()
    {
        Scene s;
        QString error;
        // Neither template exists, so the run ends with a message before any work starts, and that
        // message proves that Enter did start it.
        QVERIFY(export2::save_all_configs(ordered_json::parse(R"({"A": {"template_path": "/không/có.xlsm"},
                                                                 "B": {"template_path": "/không/có.xlsm"}})"),
                                          &error));
        TaskPickerDialog picker(s.host, {QStringLiteral("A"), QStringLiteral("B")});
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        picker.task_box()->setFocus();
        picker.task_box()->setCurrentIndex(1);
        QTest::keyClick(picker.task_box(), Qt::Key_Return);
        // The picker closes even though the run is refused.
        QVERIFY(!picker.isVisible());
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Thiếu file mẫu"));

        // In an ordinary dialog Enter can press a default button. Here that could interrupt or
        // hide a running export, so the window must stay as it is.
        RunProgressDialog progress(QStringLiteral("Đang xuất file 'B'"), nullptr);
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        QTest::keyClick(&progress, Qt::Key_Return);
        QVERIFY(progress.isVisible());
    }

    void choosing_a_template()
    {
        Scene s;
        ExportConfigDialog dialog(s.host);
        // The path does not have to exist: the dialog takes what the file question returns and
        // puts it in the field.
        s.host.scripted_prompts.answer_open_file(QStringLiteral("/mau/khac.xls"));
        button(dialog.tab(0), "choose_template")->click();
        QCOMPARE(dialog.tab(0)->template_field()->text(), QStringLiteral("/mau/khac.xls"));
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Chọn file Excel mẫu"));
        // For a file question the recorded text is the folder it opens in.
        QCOMPARE(s.host.scripted_prompts.last().text, download_folders::registered());
        // An empty answer means the question was cancelled, and the earlier path must survive it.
        s.host.scripted_prompts.answer_open_file({});
        button(dialog.tab(0), "choose_template")->click();
        QCOMPARE(dialog.tab(0)->template_field()->text(), QStringLiteral("/mau/khac.xls"));
    }

    // Removing a tab changes only what is being edited. The removal is confirmed and then
    // abandoned with "cancel", so both tasks must still be on disk.
    void cancelling_after_removing_a_tab_leaves_the_file()
    {
        Scene s;
        QString error;
        QVERIFY(export2::save_all_configs(ordered_json::parse(R"({"A": {"template_path": "a"}, "B": {"template_path": "b"}})"),
                                          &error));
        const QByteArray before = read_config();
        ExportConfigDialog dialog(s.host);
        dialog.show();
        s.host.scripted_prompts.answer_question(true);
        button(&dialog, "remove_task")->click();
        button(&dialog, "cancel")->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(read_config(), before);
    }

    // Each variant leaves out or breaks one requirement of a test run and names the message that
    // must stop it.
    void test_run_refusals_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no name") << 0 << "Thiếu thông tin" << "Tab này thiếu Tên tác vụ hoặc File Excel mẫu.";
        QTest::newRow("no pairs") << 1 << "Chưa có điều kiện"
                                  << "Tác vụ này chưa có điều kiện nhận diện nào để chạy thử.\nBấm '➕ Thêm điều kiện "
                                     "nhận diện' để khai báo trước.";
        QTest::newRow("no manual table") << 2 << "Thiếu bảng thủ công"
                                         << "Chạy thử tự động cần cấu hình bảng THỦ CÔNG (mỗi dòng khớp chạy như 1 dòng "
                                            "đang tick) - hãy khai báo bảng thủ công trước.";
        // The empty text means that just the title is compared; the wording of this message is
        // checked in the automation case.
        QTest::newRow("no schedule: cannot be saved") << 3 << "Sai cấu hình" << "";
        QTest::newRow("empty database") << 4 << "Chưa có dữ liệu" << "Database đang trống — không có dòng nào để chạy thử.";
        QTest::newRow("trigger column deleted meanwhile") << 5 << "Thiếu cột" << "Database không có cột: Kết quả phỏng vấn.";
        QTest::newRow("no matching row") << 6 << "Không có dòng khớp"
                                         << "Không có dòng dữ liệu nào khớp đủ điều kiện nhận diện của tác vụ này.";
    }
    void test_run_refusals()
    {
        QFETCH(int, variant);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Scene s;
        // "Chờ" does not match the trigger "đạt", so variant 6, which has everything else in
        // order, ends with no matching row. Variant 4 leaves the table empty.
        if (variant != 4)
            s.host.main_table.append_row({QStringLiteral("An"), QStringLiteral("vòng 1"), QStringLiteral("Chờ"), {}});
        ExportConfigDialog dialog(s.host);
        dialog.show();
        TaskTabContent* tab = dialog.tab(0);
        // Without this step the tab has no name, although its default template is already filled
        // in.
        if (variant != 0)
            fill_manual(tab, QStringLiteral("T"), QStringLiteral("B8"));
        // Loading an empty list undoes the row just filled in, while the name stays, so the
        // refusal is about the table and not about the name.
        if (variant == 2)
            tab->manual_table()->load(ordered_json::array());
        if (variant != 1)
            tab->triggers()->add_pair(COLUMNS[2], QStringLiteral("đạt"));
        // The pair is added first, while its column still exists. Deleting the column afterwards
        // leaves the open dialog with a trigger the table no longer knows.
        if (variant == 5) // deleted in the grid while the dialog is open
            QVERIFY(s.host.main_table.delete_column(COLUMNS[2]));
        // Variant 3 has triggers but no time, a combination that cannot be saved, so the run stops
        // at the save before it.
        if (variant != 3)
            tab->set_schedule_time(QStringLiteral("08:30"));
        button(tab, "test_run")->click();
        QCOMPARE(s.host.scripted_prompts.last().title, title);
        if (!text.isEmpty())
            QCOMPARE(s.host.scripted_prompts.last().text, text);
        QVERIFY(s.host.dialogs.isEmpty()); // nothing started
    }

    void a_test_run_exports_the_matching_rows()
    {
        Scene s;
        // The trigger is "đạt" in small letters. "Đạt" and "ĐẠT" match it regardless of case and
        // "Chờ" does not, so An and Chi are exported and Bình is left out.
        s.host.main_table.append_row({QStringLiteral("An"), QStringLiteral("vòng 1"), QStringLiteral("Đạt"), {}});
        s.host.main_table.append_row({QStringLiteral("Bình"), QStringLiteral("vòng 1"), QStringLiteral("Chờ"), {}});
        s.host.main_table.append_row({QStringLiteral("Chi"), QStringLiteral("vòng 2"), QStringLiteral("ĐẠT"), {}});
        ExportConfigDialog dialog(s.host);
        dialog.show();
        TaskTabContent* tab = dialog.tab(0);
        fill_manual(tab, QStringLiteral("Thử"), QStringLiteral("B8"));
        tab->triggers()->add_pair(COLUMNS[2], QStringLiteral("đạt"));
        tab->set_schedule_time(QStringLiteral("08:30"));
        button(tab, "test_run")->click();
        // The export goes on after the click returns, so the case keeps handling events until no
        // run is left, for at most 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(s.host.feature_state().get<LongRuns>().running().isEmpty(), 60000);
        // Two matching rows give one file holding both, not a file per row.
        QCOMPARE(s.host.shell_double.opened.size(), 1);
        QVERIFY(QFileInfo(s.host.shell_double.opened[0]).fileName().startsWith(QStringLiteral("Thử_")));
        // The ending follows the shipped template.
        QVERIFY(s.host.shell_double.opened[0].endsWith(QStringLiteral(".xlsm")));
        // The shipped template, filled in its data row 8 and the row inserted below it.
        xlsx::WorkbookReader reader;
        QVERIFY(reader.open(s.host.shell_double.opened[0]));
        const std::optional<xlsx::Sheet> sheet = reader.read_sheet(reader.active_sheet());
        // The reader counts rows and columns from 0, so (7, 1) is B8, the cell the tab targets.
        // Chi follows in B9.
        QCOMPARE(sheet->cell(7, 1)->text, QStringLiteral("An"));
        QCOMPARE(sheet->cell(8, 1)->text, QStringLiteral("Chi"));
        // A11 holds the total line, which must still stand below the data after a row was
        // inserted.
        QCOMPARE(sheet->cell(10, 0)->text, QStringLiteral("Tổng số ứng viên"));
        QVERIFY(dialog.isVisible()); // saved without a message, still open
        QVERIFY(s.host.scripted_prompts.records().isEmpty());
        // The test run stored the tab under its name without the save button being clicked.
        QVERIFY(export2::load_all_configs().contains("Thử"));
        // The timed check's memory is not touched by a test run.
        QCOMPARE(s.host.feature_state().get<export2::ExportState>().fired.size(), 0);
    }
};

// These cases create widgets, so they need a full QApplication.
QTEST_MAIN(TestExportConfigDialog)
#include "tst_export_config_dialog.moc"
