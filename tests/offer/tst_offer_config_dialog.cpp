/*
 * Drives the offer settings dialog through its widgets and checks what it shows, what it tells and
 * what it leaves in the settings file. A test builds a Scene, writes a configuration with store()
 * and only then creates the dialog, which takes its values from the file while it is constructed.
 * Message boxes and file choices go through the host's scripted prompts, so answers are queued
 * before the click that needs them. The conditions and time dialogs are real modal windows,
 * handled by a callback that when_modal queues before the click that opens them. Many tests end by
 * loading the settings again, or by comparing the bytes of the file with those from before.
 */
#include "export/trigger_pairs_widget.h"
#include "core/download_folders.h"
#include "offer/offer_common.h"
#include "offer/offer_config.h"
#include "offer/offer_config_dialog.h"
#include "schedule/schedule_button.h"
#include "schedule/time_picker.h"
#include "settings/settings_registry.h"
#include "support/capturing_console.h"
#include "support/fake_host.h"
#include "support/faulty_spreadsheet_app.h"
#include "support/temp_env.h"
#include "xlsx/workbook_kind.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

namespace {

// In the order of the shipped template's sheets. The dialog's lists put an empty entry in front,
// so "Offer HO", at index 5 here, is at index 6 there.
const QStringList SHIPPED_SHEETS{QStringLiteral("DS"), QStringLiteral("Offer Năng suất lao động"),
                                 QStringLiteral("Offer Hiệu quả"), QStringLiteral("Offer Trọn gói"),
                                 QStringLiteral("Offer Tập sự"), QStringLiteral("Offer HO")};
const QString RESULT = QStringLiteral("Kết quả phỏng vấn");

// With VARNELLE_SHOTS set, the dialog is saved there as a picture.
void save_shot(QWidget* widget, const QString& name)
{
    // An unset variable reads as an empty string, so ordinary runs take no picture.
    // QPixmap::save() does not create folders: the folder named here has to exist, or the check
    // fails.
    const QString folder = qEnvironmentVariable("VARNELLE_SHOTS");
    if (!folder.isEmpty())
        QVERIFY(widget->grab().save(folder + QLatin1Char('/') + name));
}

// Call this before the click that opens the dialog: the click does not return until the modal
// dialog closes, so act has to run from inside the dialog's own event loop. act must also close
// the dialog, or the click would never come back.
void when_modal(std::function<void(QWidget*)> act)
{
    // A zero timer fires once the event loop turns again, which here is the loop of the modal
    // dialog. act is captured by copy because this function has returned by then.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        act(modal);
    });
}

// Reads the entries of the list, not the text in the field, so a name that is only typed into an
// editable box does not appear.
QStringList items(QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// The host and its table as a test needs them. An empty column list gives a table without columns,
// which some cases use on purpose.
struct Scene {
    // Members are built in this order and destroyed in reverse, so the environment is there before
    // the host and stays until the host is gone.
    TempEnv env;
    FakeHost host;
    Scene(const QStringList& columns = {QStringLiteral("Mã"), QStringLiteral("Họ tên"), RESULT})
    {
        host.main_table.set_columns(columns);
    }
};

void store(const offer::OfferConfig& config) { QVERIFY(offer::save_offer_config(config)); }

} // namespace

// Every test builds its own scene, stored settings and dialog; nothing is carried from one slot to
// the next, so each can be run alone.
class TestOfferConfigDialog : public QObject {
    Q_OBJECT

private slots:
    // The stored settings as the dialog shows them; the template's sheets read at once.
    void shows_the_stored_settings()
    {
        Scene s;
        offer::OfferConfig config;
        config.template_path = offer::default_offer_template();
        // The second name is not a sheet of the template; the dialog must still show it rather
        // than drop it.
        config.sheet_map = {{QStringLiteral("offer1"), QStringLiteral("Offer HO")},
                            {QStringLiteral("offer2"), QStringLiteral("Sheet đã xóa")}};
        config.automation = {{QStringLiteral("offer1"), {{{RESULT, QStringLiteral("Đạt")}}, QStringLiteral("08:30")}}};
        store(config);
        // An older entry and an off-grid time, as a file of an earlier version has them.
        QFile file(settings_path(QStringLiteral("offer_config.json")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray text = file.readAll();
        // The entry is slipped in right after the opening brace. This relies on the exact spacing
        // save_offer_config writes: with other spacing nothing would be replaced, and the checks
        // on row 2 would fail.
        text.replace("\"automation\": {", "\"automation\": {\n    \"offer3\": {\"trigger_col\": \"Kết quả phỏng vấn\", "
                                          "\"trigger_text\": \"Đạt\", \"schedule_time\": \"08:15\"},");
        // readAll() left the position at the end. Cutting the file to nothing also moves it back
        // to the start, so the new text replaces the old instead of following it.
        file.resize(0);
        file.write(text);
        // Closing flushes the text, so the dialog below reads the changed file.
        file.close();

        OfferConfigDialog dialog(s.host, &s.host.window);
        dialog.show();
        save_shot(&dialog, QStringLiteral("offer_config_dialog.png"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Cấu hình offer"));
        QCOMPARE(dialog.template_edit()->text(), offer::default_offer_template());
        // No name column is stored here; the box falls back to "Họ tên" because the table has it.
        QCOMPARE(dialog.name_box()->currentText(), QStringLiteral("Họ tên"));
        // Row n belongs to button offer(n+1): row 0 is offer1 and row 9 is offer10.
        QCOMPARE(dialog.table()->rowCount(), 10);
        QCOMPARE(dialog.table()->item(0, 0)->text(), QStringLiteral("🎁 Offer Năng suất lao động"));
        QCOMPARE(dialog.table()->item(9, 0)->text(), QStringLiteral("🎁 Offer 10"));
        // The empty entry in front is what a row without a sheet shows, as row 2 does below.
        QCOMPARE(items(dialog.sheet_box(0)), QStringList{QString()} + SHIPPED_SHEETS);
        QCOMPARE(dialog.sheet_box(0)->currentText(), QStringLiteral("Offer HO"));
        QCOMPARE(dialog.sheet_box(1)->currentText(), QStringLiteral("Sheet đã xóa"));
        QCOMPARE(dialog.sheet_box(2)->currentText(), QString());
        QCOMPARE(dialog.condition_button(0)->text(), QStringLiteral("⚙️ Điều kiện (1)"));
        QCOMPARE(dialog.schedule_button(0)->text(), QStringLiteral("⏰ 08:30"));
        // The older trigger_col and trigger_text keys count as one pair.
        QCOMPARE(dialog.condition_button(2)->text(), QStringLiteral("⚙️ Điều kiện (1)"));
        // 08:15 was read as no time, so the button shows the same label as one that was never set.
        QCOMPARE(dialog.schedule_button(2)->text(), QStringLiteral("⏰ Hẹn giờ tạo"));
        QCOMPARE(dialog.condition_button(4)->text(), QStringLiteral("⚙️ Thêm điều kiện"));
        QVERIFY(dialog.test_button(0)->toolTip().startsWith(QStringLiteral("Chạy thử tự động tạo offer NGAY")));
    }

    // Headers, labels and sheet names show whole, without a sideways scroll.
    void nothing_is_cut()
    {
        Scene s;
        offer::OfferConfig config;
        config.template_path = offer::default_offer_template();
        config.sheet_map = {{QStringLiteral("offer1"), QStringLiteral("Offer Năng suất lao động")},
                            {QStringLiteral("offer2"), QStringLiteral("Offer Hiệu quả")}};
        store(config);
        OfferConfigDialog dialog(s.host, &s.host.window);
        dialog.show();
        // Column widths and the scroll range are compared only once the window is on screen and
        // laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        save_shot(&dialog, QStringLiteral("offer_config_fit.png"));

        QTableWidget* table = dialog.table();
        // sizeHintForColumn() is protected in QTableView but public in QAbstractItemView, so it is
        // called through the base class.
        QAbstractItemView* view = table;
        for (int column = 0; column < table->columnCount(); ++column) {
            // A column has to fit both its header and its widest cell, so the larger of the two
            // hints counts.
            const int wanted = std::max(table->horizontalHeader()->sectionSizeHint(column), view->sizeHintForColumn(column));
            QVERIFY2(table->columnWidth(column) >= wanted,
                     qPrintable(QStringLiteral("column %1: %2 < %3").arg(column).arg(table->columnWidth(column)).arg(wanted)));
        }
        // Only these two rows have a stored sheet name. The field is measured itself, because the
        // column also has to leave room for the box's frame and arrow.
        for (int row : {0, 1}) {
            QLineEdit* field = dialog.sheet_box(row)->lineEdit();
            // The field keeps 2 px each side of its text.
            QVERIFY2(field->width() >= field->fontMetrics().horizontalAdvance(field->text()) + 4, qPrintable(field->text()));
        }
        // A maximum of 0 means the scroll bar has no range: all columns fit the width of the view.
        QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    }

    // "stored" goes into the settings file, "shown" is the text expected in the box, and "saved"
    // is what the file holds after saving without a change.
    void name_column_shown_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("saved");
        QTest::newRow("stored") << QStringList{QStringLiteral("A"), QStringLiteral("Họ tên"), QStringLiteral("B")}
                                << QStringLiteral("B") << QStringLiteral("B") << QStringLiteral("B");
        QTest::newRow("none stored, Họ tên there") << QStringList{QStringLiteral("A"), QStringLiteral("Họ tên")}
                                                   << QString() << QStringLiteral("Họ tên") << QStringLiteral("Họ tên");
        // With nothing stored and no "Họ tên" the first column is taken, and saving stores it.
        QTest::newRow("none stored, no Họ tên") << QStringList{QStringLiteral("A"), QStringLiteral("B")} << QString()
                                               << QStringLiteral("A") << QStringLiteral("A");
        // The note in brackets is for display only; the bare name is saved.
        QTest::newRow("stored column not in the table")
            << QStringList{QStringLiteral("A"), QStringLiteral("Họ tên")} << QStringLiteral("Tên cũ")
            << QStringLiteral("Tên cũ (không có trong database)") << QStringLiteral("Tên cũ");
        // A stored name is enough to save even when the table has no columns. With nothing stored
        // the same table is refused, as saving_refusals checks.
        QTest::newRow("stored column, table without columns")
            << QStringList{} << QStringLiteral("Tên cũ") << QStringLiteral("Tên cũ (không có trong database)")
            << QStringLiteral("Tên cũ");
    }
    // Saving without touching the name box stores what it stands for.
    void name_column_shown()
    {
        QFETCH(QStringList, columns);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        Scene s(columns);
        offer::OfferConfig config;
        config.template_path = offer::default_offer_template();
        config.name_col = stored;
        store(config);
        OfferConfigDialog dialog(s.host, &s.host.window);
        QCOMPARE(dialog.name_box()->currentText(), shown);
        // Saving with false brings up no message box on success, which the next line checks.
        QVERIFY(dialog.save(false));
        QVERIFY(s.host.scripted_prompts.records().isEmpty());
        QCOMPARE(offer::load_offer_config().name_col, saved);
    }

    // Trigger columns the table lacks stay as they were: saved back unchanged, and
    // shown as missing (not as half pairs) when the conditions are opened.
    void trigger_columns_the_table_lacks_are_kept()
    {
        Scene s;
        const QString gone = QStringLiteral("Tổng hợp kết quả tuyển dụng");
        // The first pair names a column of the table, the second one does not.
        store({offer::default_offer_template(), {{QStringLiteral("offer1"), QStringLiteral("Offer HO")}},
               QStringLiteral("Họ tên"),
               {{QStringLiteral("offer1"),
                 {{{RESULT, QStringLiteral("Đạt")}, {gone, QStringLiteral("Cần trình kết quả")}}, QStringLiteral("08:30")}}}});
        // Taken after store(), so these are the bytes save_offer_config writes for this
        // configuration.
        const QByteArray before = [] {
            QFile f(settings_path(QStringLiteral("offer_config.json")));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        OfferConfigDialog dialog(s.host, &s.host.window);
        dialog.show();
        QString shown;
        // The callback fills shown by reference. This works because the click below returns only
        // after the callback has closed the dialog.
        when_modal([&](QWidget* modal) {
            auto* pairs = qobject_cast<TriggerPairsDialog*>(modal);
            QVERIFY(pairs);
            // Index 1 is the column box of the second pair, the one whose column is missing.
            shown = pairs->editor()->findChildren<QComboBox*>()[1]->currentText();
            pairs->findChild<QPushButton*>(QStringLiteral("done"))->click();
        });
        dialog.condition_button(0)->click();
        QCOMPARE(shown, gone + QStringLiteral(" (không có trong database)"));
        QVERIFY(s.host.scripted_prompts.records().isEmpty()); // no "Điều kiện chưa đủ"
        // Both pairs are still counted after "done", so the missing column was not taken for a
        // half-filled pair.
        QCOMPARE(dialog.condition_button(0)->text(), QStringLiteral("⚙️ Điều kiện (2)"));
        dialog.save_button()->click();
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QFile f(settings_path(QStringLiteral("offer_config.json")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The whole file is compared byte for byte: a changed order, a lost pair or the "không có
        // trong database" note in a name would show here.
        QCOMPARE(f.readAll(), before);
    }

    // A template whose sheets cannot be read keeps the typed sheet names and can be saved.
    void unreadable_template_keeps_the_sheet_names()
    {
        Scene s;
        const QString broken = s.env.path(QStringLiteral("broken.xlsm"));
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Plain text in a file named .xlsm: the kind is told from the content, not from the
        // ending.
        f.write("not a workbook");
        f.close();
        offer::OfferConfig config;
        config.template_path = broken;
        config.sheet_map = {{QStringLiteral("offer5"), QStringLiteral("Offer HO")}};
        store(config);
        OfferConfigDialog dialog(s.host, &s.host.window);
        // The warning comes while the dialog is being constructed; nothing has been clicked yet.
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Lỗi đọc file mẫu"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Không đọc được danh sách sheet của file mẫu:\n")
                     + xlsx::workbook_kind_text(xlsx::WorkbookKind::Unknown, broken));
        // Row 4 is offer5. Its name is shown although there is no sheet list to pick it from.
        QCOMPARE(dialog.sheet_box(4)->currentText(), QStringLiteral("Offer HO"));

        // Choosing the shipped template then fills the lists, keeping the typed name.
        s.host.scripted_prompts.answer_open_file(offer::default_offer_template());
        dialog.choose_button()->click();
        QCOMPARE(dialog.template_edit()->text(), offer::default_offer_template());
        QCOMPARE(items(dialog.sheet_box(4)), QStringList{QString()} + SHIPPED_SHEETS);
        // The typed name is now a chosen entry of the list: index 0 is empty, 1 is "DS" and 6 is
        // "Offer HO".
        QCOMPARE(dialog.sheet_box(4)->currentIndex(), 6);

        dialog.save_button()->click();
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QCOMPARE(offer::load_offer_config().sheet_for(QStringLiteral("offer5")), QStringLiteral("Offer HO"));
        QVERIFY(!dialog.isVisible());
    }

    // Excel's lock file next to an open template is refused by its name; the template in
    // use stays.
    void an_excel_lock_file_is_no_template()
    {
        Scene s;
        store({offer::default_offer_template(), {{QStringLiteral("offer2"), QStringLiteral("Offer HO")}},
               QStringLiteral("Họ tên"), {}});
        OfferConfigDialog dialog(s.host, &s.host.window);
        // No such file is written; the path alone is enough for the refusal, so the name is
        // checked without opening anything.
        s.host.scripted_prompts.answer_open_file(s.env.path(QStringLiteral("~$mẫu.xlsm")));
        dialog.choose_button()->click();
        QCOMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("warning"));
        // The message gives the file name without its folder.
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("Đây là file khóa tạm của Excel, không phải file mẫu offer:\n- ~$mẫu.xlsm"));
        QCOMPARE(dialog.template_edit()->text(), offer::default_offer_template());
    }

    void choosing_a_template_checks_its_sheets_data()
    {
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QString>("missing"); // the lines of the warning; none: the template is taken
        // A sheet that no row uses does no harm; it is simply offered in the lists.
        QTest::newRow("every sheet there") << QStringList{QStringLiteral("DS"), QStringLiteral("Offer HO"),
                                                          QStringLiteral("Khác")}
                                           << QString();
        // "DS" is required whatever the rows use, since it receives the candidate's name.
        QTest::newRow("no DS") << QStringList{QStringLiteral("Danh sách"), QStringLiteral("Offer HO")}
                               << QStringLiteral("• 'DS' (sheet nhận tên ứng viên)");
        // The only sheet assigned is that of offer2, so the warning names the sheet and that
        // button's label.
        QTest::newRow("no sheet of a row") << QStringList{QStringLiteral("DS"), QStringLiteral("Offer A")}
                                           << QStringLiteral("• 'Offer HO' (đã gán cho nút '🎁 Offer Hiệu quả')");
        // Sheet names are compared with their case, so "ds" does not stand for "DS". Each missing
        // sheet has its own line, "DS" first.
        QTest::newRow("sheets in another case") << QStringList{QStringLiteral("ds"), QStringLiteral("offer HO")}
                                                << QStringLiteral("• 'DS' (sheet nhận tên ứng viên)\n"
                                                                  "• 'Offer HO' (đã gán cho nút '🎁 Offer Hiệu quả')");
    }
    // A template the offers would refuse for every candidate is refused when chosen:
    // a warning names the missing sheets and the template in use stays, with its lists.
    void choosing_a_template_checks_its_sheets()
    {
        QFETCH(QStringList, sheets);
        QFETCH(QString, missing);
        Scene s;
        store({offer::default_offer_template(), {{QStringLiteral("offer2"), QStringLiteral("Offer HO")}},
               QStringLiteral("Họ tên"), {}});
        const QString chosen = s.env.path(QStringLiteral("mới.xlsm"));
        QString error;
        // A new openpyxl workbook already has one sheet, so the first name renames it and the
        // others are added in order. The list is pasted into the script as text: DS and Offer HO
        // become ['DS', 'Offer HO'], so a sheet name in the data must not hold a single quote.
        QVERIFY2(write_with_openpyxl(chosen, QStringLiteral("names = ['%1']\nwb.active.title = names[0]\n"
                                                            "for n in names[1:]:\n    wb.create_sheet(n)\n")
                                                 .arg(sheets.join(QStringLiteral("', '"))),
                                     &error),
                 qPrintable(error));
        OfferConfigDialog dialog(s.host, &s.host.window);
        s.host.scripted_prompts.answer_open_file(chosen);
        dialog.choose_button()->click();
        // No expected line means the template is accepted; the checks after this block are for
        // refusals only.
        if (missing.isEmpty()) {
            QVERIFY(s.host.scripted_prompts.records_of(QStringLiteral("warning")).isEmpty());
            QCOMPARE(dialog.template_edit()->text(), chosen);
            QCOMPARE(items(dialog.sheet_box(1)), QStringList{QString()} + sheets);
            return;
        }
        QCOMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("File mẫu thiếu sheet"));
        QCOMPARE(s.host.scripted_prompts.last().text,
                 QStringLiteral("File mẫu 'mới.xlsm' không có sheet:\n%1\nĐã giữ nguyên file mẫu đang dùng.").arg(missing));
        QCOMPARE(dialog.template_edit()->text(), offer::default_offer_template());
        QCOMPARE(items(dialog.sheet_box(1)), QStringList{QString()} + SHIPPED_SHEETS);
        // Saving after the refusal proves that the refused path was not kept behind the field.
        QVERIFY(dialog.save(false));
        QCOMPARE(offer::load_offer_config().template_path, offer::default_offer_template());
    }

    // Enter in a sheet name saves: never the file chooser, built first, nor a test run.
    void enter_in_a_sheet_name_saves()
    {
        Scene s;
        store({offer::default_offer_template(), {}, QStringLiteral("Họ tên"),
               {{QStringLiteral("offer1"), {{{RESULT, QStringLiteral("Đạt")}}, QStringLiteral("08:30")}}}});
        // This row meets the condition of offer1, so a test run set off by Enter would find a
        // candidate to work on.
        s.host.main_table.append_row({QStringLiteral("1"), QStringLiteral("An"), QStringLiteral("Đạt")});
        auto app = std::make_unique<FaultySpreadsheetApp>();
        FaultySpreadsheetApp& spreadsheet = *app;
        s.host.spreadsheet = std::move(app);
        OfferConfigDialog dialog(s.host, &s.host.window);
        dialog.show();
        // The window has to be up before the field can take the focus and the keys.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit* field = dialog.sheet_box(1)->lineEdit();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("Offer HO"));
        QTest::keyClick(field, Qt::Key_Return);
        // Exactly one prompt, the one about saving; a refusal from a test run would add a second.
        QCOMPARE(s.host.scripted_prompts.records().size(), 1);
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(offer::load_offer_config().sheet_for(QStringLiteral("offer2")), QStringLiteral("Offer HO"));
        QCOMPARE(spreadsheet.starts, 0);
    }

    void saving_refusals_data()
    {
        QTest::addColumn<QString>("case_name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no template") << "no template" << QStringLiteral("Thiếu file mẫu")
                                     << QStringLiteral("Hãy chọn file mẫu (.xlsm) hợp lệ trước khi lưu.");
        QTest::newRow("no columns") << "no columns" << QStringLiteral("Thiếu cột tên ứng viên")
                                    << QStringLiteral("Hãy chọn cột lấy tên ứng viên (dùng làm tên file) trước khi lưu.");
        // One text serves both halves: pairs without a time and a time without pairs are the same
        // fault, told with the label of the row.
        const QString half = QStringLiteral("Dòng '🎁 Offer Hiệu quả' cần ĐỦ cả điều kiện nhận diện (≥1 cặp Cột+Ký tự) VÀ "
                                            "Hẹn giờ tạo — hãy điền đủ cả 2 hoặc để trống cả 2.");
        QTest::newRow("pairs without time") << "pairs without time" << QStringLiteral("Thiếu điều kiện tự động tạo") << half;
        QTest::newRow("time without pairs") << "time without pairs" << QStringLiteral("Thiếu điều kiện tự động tạo") << half;
    }
    // The first problem is told and nothing is written.
    void saving_refusals()
    {
        QFETCH(QString, case_name);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // Only the "no columns" case has an empty table. No name column is stored in any case, so
        // there the name box has nothing to fall back on.
        Scene s(case_name == QLatin1String("no columns") ? QStringList{} : QStringList{QStringLiteral("Họ tên"), RESULT});
        offer::OfferConfig config;
        // An empty stored path stays empty when loaded; it is not replaced by the shipped
        // template.
        config.template_path = case_name == QLatin1String("no template") ? QString() : offer::default_offer_template();
        // save_offer_config accepts an entry without a time; the rule that both halves are needed
        // is checked by the dialog.
        if (case_name == QLatin1String("pairs without time"))
            config.automation = {{QStringLiteral("offer2"), {{{RESULT, QStringLiteral("Đạt")}}, QString()}}};
        store(config);
        const QByteArray before = [] {
            QFile f(settings_path(QStringLiteral("offer_config.json")));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        OfferConfigDialog dialog(s.host, &s.host.window);
        dialog.show();
        // Set through the button and not stored, so this case also shows that an edit made in the
        // dialog is not written when saving is refused.
        if (case_name == QLatin1String("time without pairs"))
            dialog.schedule_button(1)->set_time(QStringLiteral("09:00"));
        dialog.save_button()->click();
        QCOMPARE(s.host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(s.host.scripted_prompts.last().title, title);
        QCOMPARE(s.host.scripted_prompts.last().text, text);
        // The dialog stays open so that the user can put the problem right.
        QVERIFY(dialog.isVisible());
        QFile f(settings_path(QStringLiteral("offer_config.json")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // Conditions through their dialog: a half-filled pair is dropped with a warning;
    // closing the dialog otherwise changes nothing. A time through the picker.
    void conditions_and_time()
    {
        Scene s;
        store({offer::default_offer_template(), {}, QStringLiteral("Họ tên"), {}});
        OfferConfigDialog dialog(s.host, &s.host.window);
        dialog.show();
        when_modal([](QWidget* modal) {
            auto* pairs = qobject_cast<TriggerPairsDialog*>(modal);
            QVERIFY(pairs);
            QCOMPARE(pairs->windowTitle(), QStringLiteral("Điều kiện tự động tạo offer — offer3"));
            // One full pair and one without text. Only the first may survive when the dialog is
            // closed.
            pairs->editor()->add_pair(RESULT, QStringLiteral("Phỏng vấn đạt"));
            pairs->editor()->add_pair(RESULT, QString());
            save_shot(pairs, QStringLiteral("offer_conditions_dialog.png"));
            // The button is found by its label here.
            for (QPushButton* b : pairs->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Xong"))
                    b->click();
        });
        dialog.condition_button(2)->click();
        // The half pair is told once the conditions dialog has closed, and the count below shows
        // that the full pair was kept.
        QCOMPARE(s.host.scripted_prompts.last().title, QStringLiteral("Điều kiện chưa đủ"));
        QCOMPARE(dialog.condition_button(2)->text(), QStringLiteral("⚙️ Điều kiện (1)"));

        // Closing the window without touching anything must leave the pair from the first visit in
        // place.
        when_modal([](QWidget* modal) { modal->close(); });
        dialog.condition_button(2)->click();
        QCOMPARE(dialog.pairs(2).size(), std::size_t(1));

        when_modal([](QWidget* modal) {
            auto* picker = qobject_cast<TimePickerDialog*>(modal);
            QVERIFY(picker);
            QCOMPARE(picker->windowTitle(), QStringLiteral("Hẹn giờ tạo"));
            // A full hour, so the time lies on the grid that loading accepts and comes back
            // unchanged below.
            picker->time_box()->setCurrentText(QStringLiteral("14:00"));
            picker->accept();
        });
        dialog.schedule_button(2)->click();
        QCOMPARE(dialog.schedule_button(2)->text(), QStringLiteral("⏰ 14:00"));

        s.host.scripted_prompts.clear_records();
        // offer3 has a condition and a time but no sheet; this does not stop the save.
        dialog.save_button()->click();
        const offer::OfferConfig saved = offer::load_offer_config();
        // Rows without a condition and a time get no entry, so offer3 is the only one of the ten.
        QCOMPARE(saved.automation.size(), std::size_t(1));
        QCOMPARE(saved.automation[0].first, QStringLiteral("offer3"));
        QCOMPARE(saved.automation[0].second.schedule_time, QStringLiteral("14:00"));
        QCOMPARE(saved.automation[0].second.triggers,
                 (std::vector<trigger_pairs::TriggerPair>{{RESULT, QStringLiteral("Phỏng vấn đạt")}}));
    }

    void test_run_refusals_data()
    {
        QTest::addColumn<QString>("case_name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no pairs") << "no pairs" << QStringLiteral("Chưa có điều kiện")
                                  << QStringLiteral("Nút này chưa có điều kiện nhận diện nào để chạy thử.\nBấm '⚙️ Thêm "
                                                    "điều kiện' để khai báo trước.");
        // The same text as when saving is refused, now with the label of row 0: a test run has to
        // pass the check for half-filled rows too.
        QTest::newRow("no time") << "no time" << QStringLiteral("Thiếu điều kiện tự động tạo")
                                 << QStringLiteral("Dòng '🎁 Offer Năng suất lao động' cần ĐỦ cả điều kiện nhận diện (≥1 "
                                                   "cặp Cột+Ký tự) VÀ Hẹn giờ tạo — hãy điền đủ cả 2 hoặc để trống cả 2.");
        QTest::newRow("empty table") << "empty table" << QStringLiteral("Chưa có dữ liệu")
                                     << QStringLiteral("Database đang trống — không có dòng nào để chạy thử.");
        // Both missing columns are named in one message, in the order of the pairs.
        QTest::newRow("missing column") << "missing column" << QStringLiteral("Thiếu cột")
                                        << QStringLiteral("Database không có cột: Vòng, Ghi chú.");
        QTest::newRow("no matching row") << "no matching row" << QStringLiteral("Không có dòng khớp")
                                         << QStringLiteral("Không có dòng dữ liệu nào khớp đủ điều kiện nhận diện của "
                                                           "nút này.");
    }
    // Each case leaves one thing wrong, and the test run must stop with a single box, the program
    // not started and the dialog still open.
    void test_run_refusals()
    {
        QFETCH(QString, case_name);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Scene s;
        auto app = std::make_unique<FaultySpreadsheetApp>();
        FaultySpreadsheetApp& spreadsheet = *app;
        s.host.spreadsheet = std::move(app);
        // "Không đạt" does not contain "phỏng vấn đạt", so this row never matches. It still has to
        // be there, or the other cases would have an empty table as well.
        if (case_name != QLatin1String("empty table"))
            s.host.main_table.append_row({QStringLiteral("1"), QStringLiteral("An"), QStringLiteral("Không đạt")});
        std::vector<trigger_pairs::TriggerPair> pairs{{RESULT, QStringLiteral("phỏng vấn đạt")}};
        // Two columns the table lacks, so that the message has a list to show.
        if (case_name == QLatin1String("missing column"))
            pairs = {{QStringLiteral("Vòng"), QStringLiteral("2")}, {QStringLiteral("Ghi chú"), QStringLiteral("x")}};
        // The sheet and name column are given in every case, so neither can be the reason for a
        // refusal.
        offer::OfferConfig config{offer::default_offer_template(), {{QStringLiteral("offer1"), QStringLiteral("Offer HO")}},
                                  QStringLiteral("Họ tên"), {}};
        if (case_name != QLatin1String("no pairs"))
            config.automation = {{QStringLiteral("offer1"),
                                  {pairs, case_name == QLatin1String("no time") ? QString() : QStringLiteral("08:00")}}};
        store(config);
        OfferConfigDialog dialog(s.host, &s.host.window);
        dialog.show();
        dialog.test_button(0)->click();
        // A single message, also where two columns are missing.
        QCOMPARE(s.host.scripted_prompts.records().size(), 1);
        QCOMPARE(s.host.scripted_prompts.last().title, title);
        QCOMPARE(s.host.scripted_prompts.last().text, text);
        QCOMPARE(spreadsheet.starts, 0);
        QVERIFY(dialog.isVisible());
    }

    // A test run saves without a message and makes the offers of the matching rows at
    // once, in automatic mode: console lines only, the dialog stays open, no fired key.
    void test_run_makes_offers_for_matching_rows()
    {
        Scene s;
        CapturingConsole console;
        // This row matches although the stored condition begins with a small letter; the row of
        // Bình does not contain the text.
        s.host.main_table.append_row({QStringLiteral("1"), QStringLiteral("An"), QStringLiteral("Phỏng vấn đạt")});
        s.host.main_table.append_row({QStringLiteral("2"), QStringLiteral("Bình"), QStringLiteral("Không đạt")});
        // The stored time is 10:00, but a test run does not wait for it and starts at the click.
        store({offer::default_offer_template(), {{QStringLiteral("offer5"), QStringLiteral("Offer HO")}},
               QStringLiteral("Họ tên"),
               {{QStringLiteral("offer5"), {{{RESULT, QStringLiteral("phỏng vấn đạt")}}, QStringLiteral("10:00")}}}});
        OfferConfigDialog dialog(s.host, &s.host.window);
        dialog.show();
        dialog.test_button(4)->click();
        // The click has returned while the run is still going, so it can be looked up here. A null
        // pointer would mean that no run was started.
        LongRun* run = s.host.feature_state().get<LongRuns>().running_of_kind(QStringLiteral("offer"));
        QVERIFY(run);
        QSignalSpy ended(run, &LongRun::ended);
        QVERIFY(ended.wait(180000));
        QVERIFY(s.host.scripted_prompts.records().isEmpty());
        QVERIFY(dialog.isVisible());
        // The same line a run started by the clock prints, so both report their results in the
        // same way.
        QCOMPARE(console.lines(), QStringList{QStringLiteral("[offer tự động] Đã tạo 1 file offer trong Downloads.")});
        const QDir downloads(download_folders::registered());
        // The files carry the name from the "Họ tên" column; each candidate gets a workbook and a
        // PDF.
        QVERIFY(downloads.exists(QStringLiteral("An.xlsm")));
        QVERIFY(downloads.exists(QStringLiteral("An.pdf")));
        QVERIFY(!downloads.exists(QStringLiteral("Bình.xlsm")));
        // Without a fired key the row stays due, so a test run does not use up the offer that the
        // timed check makes on the same day.
        QCOMPARE(s.host.feature_state().get<offer_common::OfferState>().fired.size(), 0);
    }
};

QTEST_MAIN(TestOfferConfigDialog)
#include "tst_offer_config_dialog.moc"
