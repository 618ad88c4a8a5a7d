/*
 * Exercises the export settings layer without any window: loading and converting the stored JSON,
 * parsing mapping rows, validating drafts and writing a task back. The file cases put raw bytes at
 * the settings path inside a TempEnv, call the loader or saver, and compare the result or the
 * bytes left on disk. The rule cases start from one valid TaskDraft, spoil a single aspect and
 * compare the exact user message. TempEnv has to exist before the path helpers run, because
 * loader, saver and helpers meet only through that one file.
 */
#include "core/settings_folder.h"
#include "export/export_config.h"
#include "settings/default_configs.h"
#include "settings/settings_registry.h"
#include "support/capturing_console.h"
#include "support/temp_env.h"
#include "xlsx/package_editor.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using export2::TaskDraft;

namespace {

// Worked out at each call rather than kept in a constant, since the cases that touch the file each
// set up their own TempEnv.
QString config_path() { return settings_path(QStringLiteral("export2_sme_config.json")); }

// Puts exact bytes on disk, bypassing the saver, so that broken or older content can be tried. It
// returns void because QVERIFY expands to a bare return; a failed open therefore leaves this
// helper, not the calling case.
void write_raw(const QByteArray& bytes)
{
    // Opening a file for writing does not create its folder, and a fresh environment may not have
    // one yet.
    QDir().mkpath(QFileInfo(config_path()).absolutePath());
    QFile f(config_path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A missing file and an empty one both come back as an empty array, so callers compare against
// known content.
QByteArray read_raw()
{
    QFile f(config_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Inserts target_cell before source. ordered_json keeps insertion order, and the comparisons of
// dumped text depend on it.
ordered_json row(const char* cell, const char* source)
{
    return ordered_json{{"target_cell", cell}, {"source", source}};
}

// A draft that passes, changed by each case.
TaskDraft valid_draft()
{
    // Fields not set here keep their defaults, which must amount to no automatic rows, no triggers
    // and no time, or the "valid" case would fail. Nothing here creates the template file:
    // validation has to accept the path as text.
    TaskDraft d;
    d.name = QStringLiteral("Báo cáo");
    d.template_path = QStringLiteral("/tmp/mau.xlsx");
    d.manual_mapping = ordered_json::array({row("B17", "Họ và tên")});
    return d;
}

} // namespace

// Each slot pairs with the slot of the same name ending in _data, if there is one, and then runs
// once per row declared there.
class TestExportConfig : public QObject {
    Q_OBJECT

private slots:
    // Broken JSON must leave a line on the console, while well-formed JSON of the wrong shape is
    // dropped silently. Both end in an empty result.
    void unusable_files_give_no_tasks_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("console_line");
        QTest::newRow("broken JSON") << QByteArray("{\"a\": ") << true;
        QTest::newRow("top level not an object") << QByteArray("[1, 2]") << false;
    }
    void unusable_files_give_no_tasks()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, console_line);
        // The first load below expects no file although the previous data row wrote one, so the
        // environment must be new for each row.
        TempEnv env;
        CapturingConsole console;
        QVERIFY(export2::load_all_configs().empty()); // no file at all
        write_raw(content);
        QVERIFY(export2::load_all_configs().empty());
        QCOMPARE(console.contains(QStringLiteral("Lỗi đọc cấu hình export (") + config_path() + QStringLiteral("): ")),
                 console_line);
    }

    // Zeta stands before Alpha on purpose: a container sorting its keys would return Alpha first.
    // The "extra" key shows that settings unknown to the program survive loading.
    void tasks_come_in_file_order_unchanged()
    {
        TempEnv env;
        write_raw(R"({"Zeta": {"template_path": "z.xlsx", "extra": 1}, "Alpha": {"template_path": "a.xlsx"}})");
        const ordered_json tasks = export2::load_all_configs();
        QCOMPARE(tasks.size(), std::size_t(2));
        QCOMPARE(tasks.begin().key(), std::string("Zeta"));
        QCOMPARE(tasks["Zeta"]["extra"], ordered_json(1));
    }

    // The older layout holds one task directly at the top level. Loading wraps it under a fixed
    // task name and splits its single mapping list in two: automatic rows carry conditions, manual
    // rows drop them.
    void older_single_task_file_is_converted_and_rewritten()
    {
        TempEnv env;
        CapturingConsole console;
        // The second row has no condition, so its automatic copy gains two empty strings.
        // auto_number 1 turns into true, header_range disappears, and the absent timestamp_column
        // becomes an empty string.
        write_raw(R"({"template_path": "C:\\mau\\THKQTD.xlsm", "auto_number": 1, "header_range": "A1:K7",
            "mapping": [{"target_cell": "B8", "source": "Họ và tên", "condition_column": "Trạng thái",
                         "condition_value": "vòng 1"},
                        {"target_cell": "C8", "source": {"op": "split_delim", "source": "Ngày", "delimiter": " ",
                                                         "side": "left"}}]})");
        const ordered_json tasks = export2::load_all_configs();
        const ordered_json expected = ordered_json::parse(R"({"Tổng hợp kết quả tuyển dụng line SME": {
            "template_path": "C:\\mau\\THKQTD.xlsm",
            "auto_mapping": [
              {"target_cell": "B8", "source": "Họ và tên", "condition_column": "Trạng thái", "condition_value": "vòng 1"},
              {"target_cell": "C8", "source": {"op": "split_delim", "source": "Ngày", "delimiter": " ", "side": "left"},
               "condition_column": "", "condition_value": ""}],
            "manual_mapping": [
              {"target_cell": "B8", "source": "Họ và tên"},
              {"target_cell": "C8", "source": {"op": "split_delim", "source": "Ngày", "delimiter": " ", "side": "left"}}],
            "timestamp_column": "", "auto_number": true}})");
        // Comparing dumped text checks key order along with the values, and a mismatch prints
        // readable JSON.
        QCOMPARE(QString::fromStdString(tasks.dump()), QString::fromStdString(expected.dump()));
        // Written back at once in the new layout, which then reads as it is.
        QCOMPARE(QString::fromUtf8(read_raw()), QString::fromStdString(settings_file::dump(expected)));
        QCOMPARE(QString::fromStdString(export2::load_all_configs().dump()), QString::fromStdString(expected.dump()));
        // Converting is a normal step, so it must not report anything.
        QVERIFY(console.lines().isEmpty());
    }

    // "mapping" is also a top-level key of the older single-task layout, so a task of that name
    // would occupy the same place in the file.
    void reserved_names_are_never_written()
    {
        TempEnv env;
        write_raw(R"({"A": {"template_path": "a.xlsx"}})");
        QString error;
        ordered_json tasks = ordered_json::object();
        tasks["mapping"] = ordered_json::object();
        QVERIFY(!export2::save_all_configs(tasks, &error));
        QVERIFY(error.contains(QStringLiteral("mapping")));
        // The refusal has to come before the file is opened for writing; otherwise the task
        // already stored there would be lost.
        QCOMPARE(read_raw(), QByteArray(R"({"A": {"template_path": "a.xlsx"}})"));
    }

    void target_cells_data()
    {
        // Columns and rows count from 1, which leaves 0 free to mark text that must be refused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::newRow("plain") << "B17" << 2 << 17;
        // Letters are read as base 26 with A as 1, so "aa" gives 1 * 26 + 1 = 27.
        QTest::newRow("lower case, blanks around") << "  aa3 " << 27 << 3;
        QTest::newRow("dollars") << "$C$8" << 3 << 8;
        QTest::newRow("inner blank") << "B 17" << 0 << 0;
        QTest::newRow("row first") << "17B" << 0 << 0;
        QTest::newRow("row zero") << "B0" << 0 << 0;
        QTest::newRow("four letters") << "ABCD1" << 0 << 0;
        QTest::newRow("range") << "B17:C17" << 0 << 0;
    }
    void target_cells()
    {
        QFETCH(QString, text);
        QFETCH(int, col);
        QFETCH(int, row);
        const auto cell = export2::_parse_cell(text);
        // A refused text must give an empty optional, not a cell holding zeros; the numbers are
        // compared only when there is a cell.
        QCOMPARE(cell.has_value(), col > 0);
        if (cell) {
            QCOMPARE(cell->col, col);
            QCOMPARE(cell->row, row);
        }
    }

    // Turns what a user typed into one stored row, or into nothing when the cell or the source is
    // unusable. The flag decides whether the two condition keys are written.
    void collecting_mapping_rows()
    {
        // Blanks around all four texts are cut and the cell is put in capitals, while the blank
        // inside "vòng 1" stays.
        QCOMPARE(QString::fromStdString(
                     export2::collect_mapping_row(QStringLiteral(" b17 "), " Họ và tên ", true, QStringLiteral(" Cột "),
                                                  QStringLiteral(" vòng 1 "))
                         ->dump()),
                 QStringLiteral(R"({"target_cell":"B17","source":"Họ và tên","condition_column":"Cột","condition_value":"vòng 1"})"));
        QVERIFY(!export2::collect_mapping_row(QStringLiteral("B 17"), "Họ và tên", false));
        QVERIFY(!export2::collect_mapping_row(QStringLiteral("17B"), "Họ và tên", false));
        // A source made of blanks is empty once trimmed, so the row is refused even though its
        // cell is valid.
        QVERIFY(!export2::collect_mapping_row(QStringLiteral("B17"), "   ", false));
        // A structured source must pass through untouched. Its delimiter is a single blank, which
        // trimming would turn into an empty string.
        const ordered_json split = ordered_json::parse(R"({"op": "split_delim", "source": "Ngày", "delimiter": " ", "side": "left"})");
        QCOMPARE(export2::collect_mapping_row(QStringLiteral("c8"), split, false)->at("source"), split);
    }

    void validation_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("message");
        // An empty message means the draft is accepted.
        QTest::newRow("valid") << 0 << "";
        QTest::newRow("no rows at all") << 1 << "Hãy khai báo ít nhất 1 dòng cấu hình hợp lệ (tự động hoặc thủ công).";
        // The row numbers in the message are sorted as numbers: the cells arrive as 17, 18, 9 and
        // are listed as 9, 17, 18. Sorting them as text would put 9 last.
        QTest::newRow("automatic rows on two rows")
            << 2 << "Bảng TỰ ĐỘNG: Các Ô đích phải nằm CÙNG 1 DÒNG (đang có nhiều dòng khác nhau: [9, 17, 18]).";
        QTest::newRow("manual rows on two rows")
            << 3 << "Bảng THỦ CÔNG: Các Ô đích phải nằm CÙNG 1 DÒNG (đang có nhiều dòng khác nhau: [17, 18]).";
        QTest::newRow("half a trigger")
            << 4 << "Có điều kiện nhận diện chỉ điền 1 trong 2 ô - mỗi điều kiện phải điền ĐỦ cả Cột nhận diện và Ký "
                    "tự nhận diện (hoặc xóa điều kiện đó).";
        QTest::newRow("triggers without time")
            << 5 << "Tự động chạy tác vụ cần ĐỦ cả điều kiện nhận diện (≥1 cặp Cột+Ký tự) VÀ Hẹn giờ chạy - hãy điền đủ "
                    "cả 2 hoặc để trống cả 2.";
        QTest::newRow("time without triggers") << 6 << "Tự động chạy tác vụ cần ĐỦ cả điều kiện nhận diện (≥1 cặp "
                                                       "Cột+Ký tự) VÀ Hẹn giờ chạy - hãy điền đủ cả 2 hoặc để trống cả 2.";
        QTest::newRow("automation without manual rows")
            << 7 << "Tự động chạy tác vụ cần cấu hình bảng THỦ CÔNG (mỗi dòng khớp sẽ chạy như 1 dòng đang tick) - "
                    "hãy khai báo bảng thủ công trước.";
        QTest::newRow("row check comes before the triggers") << 8 << "Bảng THỦ CÔNG: Các Ô đích phải nằm CÙNG 1 DÒNG "
                                                                     "(đang có nhiều dòng khác nhau: [17, 18]).";
    }
    void validation()
    {
        QFETCH(int, variant);
        QFETCH(QString, message);
        TaskDraft d = valid_draft();
        const std::vector<trigger_pairs::TriggerPair> pairs{{QStringLiteral("Kết quả"), QStringLiteral("Đạt")}};
        switch (variant) {
        case 1: d.manual_mapping = ordered_json::array(); break;
        // "$D$9" counts as row 9, so dollar signs do not hide a row that differs.
        case 2: d.auto_mapping = ordered_json::array({row("B17", "a"), row("C18", "b"), row("$D$9", "c")}); break;
        case 3: d.manual_mapping.push_back(row("C18", "b")); break;
        // A half-filled pair is reported through this flag; the list of triggers itself stays
        // empty.
        case 4: d.partial_trigger = true; break;
        case 5: d.triggers = pairs; break;
        case 6: d.schedule_time = QStringLiteral("08:30"); break;
        // The rows move to the automatic table instead of vanishing. With both tables empty, the
        // "no rows at all" message would answer first and the automation rule would go untested.
        case 7:
            d.triggers = pairs;
            d.schedule_time = QStringLiteral("08:30");
            d.auto_mapping = d.manual_mapping;
            d.manual_mapping = ordered_json::array();
            break;
        // Two mistakes at once fix the order of the checks: the message about rows wins over the
        // one about the half-filled trigger.
        case 8:
            d.manual_mapping.push_back(row("C18", "b"));
            d.partial_trigger = true;
            break;
        }
        QCOMPARE(export2::validate_task(d), message);
    }

    // The second argument lists the tab titles in the order of the drafts. A title is needed where
    // a draft has no name to quote; the other messages quote the name itself.
    void checking_tabs_in_order()
    {
        TaskDraft a = valid_draft();
        TaskDraft b = valid_draft();
        b.name = QStringLiteral("Khác");
        TaskDraft unnamed = valid_draft();
        unnamed.name.clear();
        QVERIFY(!export2::check_drafts({a, b}, {a.name, b.name}));

        // The unnamed draft is second, so its title "Tác vụ 2" must appear in the text.
        auto problem = export2::check_drafts({a, unnamed}, {a.name, QStringLiteral("Tác vụ 2")});
        QCOMPARE(problem->title, QStringLiteral("Thiếu thông tin"));
        QCOMPARE(problem->text, QStringLiteral("Tab 'Tác vụ 2': thiếu Tên tác vụ hoặc File Excel mẫu."));

        problem = export2::check_drafts({a, a}, {a.name, a.name});
        QCOMPARE(problem->title, QStringLiteral("Trùng tên"));
        QCOMPARE(problem->text, QStringLiteral("Tên tác vụ 'Báo cáo' bị trùng - mỗi tác vụ cần 1 tên riêng biệt."));

        TaskDraft reserved = valid_draft();
        reserved.name = QStringLiteral("signature_range");
        problem = export2::check_drafts({reserved}, {reserved.name});
        QCOMPARE(problem->title, QStringLiteral("Tên không hợp lệ"));

        TaskDraft broken = valid_draft();
        broken.name = QStringLiteral("Hỏng");
        broken.manual_mapping = ordered_json::array();
        // Two tabs are faulty, and the earlier one is reported. The mapping of the second tab is
        // therefore checked before the missing name of the third.
        problem = export2::check_drafts({a, broken, unnamed}, {a.name, broken.name, QString()});
        QCOMPARE(problem->title, QStringLiteral("Sai cấu hình"));
        QVERIFY(problem->text.startsWith(QStringLiteral("Tác vụ 'Hỏng': Hãy khai báo")));
    }

    // The name is absent from the stored object because it serves as the key in the file. Empty
    // parts are still written, as [] or "", and key order is part of the expected text.
    void stored_form_of_a_task()
    {
        TaskDraft d = valid_draft();
        d.triggers = {{QStringLiteral("Kết quả"), QStringLiteral("Đạt")}};
        d.schedule_time = QStringLiteral("08:30");
        d.auto_number = true;
        QCOMPARE(QString::fromStdString(export2::task_json(d).dump()),
                 QStringLiteral(R"({"template_path":"/tmp/mau.xlsx","auto_mapping":[],"manual_mapping":[{"target_cell":"B17","source":"Họ và tên"}],"timestamp_column":"","auto_number":true,"triggers":[{"col":"Kết quả","text":"Đạt"}],"schedule_time":"08:30"})"));
    }

    void the_installed_default_task_names_the_shipped_template()
    {
        TempEnv env;
        // Taken before the defaults are installed, so that the loaded tasks are compared with an
        // independent value.
        const QString shipped = export2::default_template_path();
        QVERIFY2(!shipped.isEmpty(), "the default template is shipped in the resource folder");
        QVERIFY(QFileInfo(shipped).isAbsolute());
        // Creates the settings the loader reads next; without it the temporary environment would
        // give no tasks.
        install_default_configs();
        const ordered_json tasks = export2::load_all_configs();
        QVERIFY(!tasks.empty());
        for (const auto& [name, task] : tasks.items())
            QCOMPARE(json_text(task, "template_path"), shipped);
        // The shipped template opens and has the data row the default task fills.
        xlsx::PackageEditor editor;
        QVERIFY2(editor.open(shipped), qPrintable(editor.error()));
        // Comparing with a filled optional fails both when the row has another height and when it
        // has none of its own.
        QCOMPARE(editor.row_height(editor.active_sheet(), 7), std::optional<double>(30));
    }
};

// Starts a QCoreApplication without a GUI, so nothing in these cases may create a widget.
QTEST_GUILESS_MAIN(TestExportConfig)
#include "tst_export_config.moc"
