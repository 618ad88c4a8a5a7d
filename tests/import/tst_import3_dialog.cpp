// The settings dialog of the interview-results import: what it shows, its checks, saving,
// the folder and time buttons and the test run.
#include "import/import3_config.h"
#include "import/import3_dialog.h"
#include "schedule/schedule_button.h"
#include "schedule/scheduled_check.h"
#include "schedule/time_picker.h"
#include "settings/settings_registry.h"
#include "support/fake_host.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>

using cauhinh13::BlockRow;
using cauhinh13::ImportKetQuaConfigDialog;
using import3::Block;
using import3::Import3Config;

namespace {

// The filtered view is refreshed after the columns are set, so that both describe the same table.
// Tests that need columns call this before they build the dialog.
void set_table(FakeHost& host, const QStringList& columns)
{
    host.main_table.set_columns(columns);
    host.filtered.show_all(host.main_table);
}

// An empty column name picks the "no column" entry. In a combo box that is not editable,
// setCurrentText does nothing when no entry matches, so the name has to be among the columns given
// to set_table.
void fill(BlockRow* row, const QString& column, const QString& letters)
{
    row->column_box()->setCurrentText(column.isEmpty() ? cauhinh13::NO_COLUMN : column);
    row->letters_edit()->setText(letters);
}

// Acts on the time picker once it has opened (it runs its own event loop).
void when_picker_opens(std::function<void(TimePickerDialog*)> act)
{
    // Has to be called before the click that opens the picker, because that click does not return
    // until the picker is closed. The zero timer then fires inside the picker's event loop. The
    // function is captured by value, since this call has long returned by then, and it must close
    // the picker itself or the test hangs.
    QTimer::singleShot(0, [act] {
        auto* picker = qobject_cast<TimePickerDialog*>(QApplication::activeModalWidget());
        // Null when no modal window is up or when it is of another type. The check leaves the
        // lambda, not the test that set the timer.
        QVERIFY(picker);
        act(picker);
    });
}

// Compares the whole caption and gives nullptr when none matches, so the captions used in the
// tests have to follow those of the picker.
QPushButton* button_named(QWidget* picker, const QString& text)
{
    for (QPushButton* b : picker->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QString config_path() { return settings_path(QStringLiteral("import_ketqua_config.json")); }

} // namespace

// The tests share one pattern. TempEnv is declared first and so is destroyed last, after the host
// and the dialog. The host's scripted_prompts stands in for message boxes and the folder chooser:
// answer_directory sets the reply to a chooser before the click that opens it, and last() and
// records() tell what the user would have seen. Settings are checked by loading them again or by
// looking at the file itself.
class TestImport3Dialog : public QObject {
    Q_OBJECT

private slots:
    void layout_and_texts()
    {
        TempEnv env;
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("Kết quả")});
        ImportKetQuaConfigDialog dialog(host, &host.window);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Cấu hình Import Kết quả phỏng vấn"));
        QCOMPARE(dialog.size(), QSize(720, 640));
        // findChildren follows the order in which the widgets were added to their parents, so
        // labels[0] is the introduction only as long as that label comes first.
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        QVERIFY(labels[0]->text().startsWith(QStringLiteral("Khớp từng dòng file nguồn với 1 dòng database")));
        QVERIFY(labels[0]->text().contains(QStringLiteral("\n• Nút '▶ Chạy thử'")));
        QVERIFY(labels[0]->wordWrap());
        QStringList groups;
        // Group headings are told from other labels by their object name. They are collected in
        // order, so the comparison below also fixes the order of the groups.
        for (const QLabel* l : labels)
            if (l->objectName() == QLatin1String("title"))
                groups << l->text();
        QCOMPARE(groups, (QStringList{QStringLiteral("🔗 Khối tham chiếu (khớp dòng database ↔ dòng nguồn)"),
                                      QStringLiteral("📥 Khối dữ liệu (lấy dữ liệu nguồn → điền vào cột đích database)"),
                                      QStringLiteral("⚙️ Cấu hình chung")}));
        QCOMPARE(dialog.findChild<QScrollArea*>()->frameShape(), QFrame::NoFrame);

        // No stored blocks: the lists hold only their add buttons.
        QVERIFY(dialog.references()->rows().empty());
        QVERIFY(dialog.data_maps()->rows().empty());
        QCOMPARE(dialog.references()->add_button()->text(), QStringLiteral("➕ Thêm khối tham chiếu"));
        QCOMPARE(dialog.data_maps()->add_button()->text(), QStringLiteral("➕ Thêm khối dữ liệu"));

        // The path cannot be typed, which is why the other tests set it through the folder button
        // and a scripted answer.
        QVERIFY(dialog.folder_edit()->isReadOnly());
        QCOMPARE(dialog.folder_button()->text(), QStringLiteral("📁 Chọn thư mục"));
        QCOMPARE(dialog.sheet_edit()->placeholderText(), QStringLiteral("Để trống = dùng sheet đang active của file nguồn"));
        QCOMPARE(dialog.start_row_box()->minimum(), 1);
        QCOMPARE(dialog.start_row_box()->maximum(), 1000000);
        // With nothing stored the box starts at 2, which skips one heading row; 1 is allowed for
        // files without one.
        QCOMPARE(dialog.start_row_box()->value(), 2);
        QCOMPARE(dialog.start_row_box()->toolTip(),
                 QStringLiteral("Dòng đầu tiên chứa DỮ LIỆU thật trong file nguồn (bỏ qua tiêu đề)"));
        QCOMPARE(dialog.schedule_button()->text(), QStringLiteral("⏰ Hẹn giờ chạy"));
        QCOMPARE(dialog.test_button()->text(), QStringLiteral("▶ Chạy thử"));
        QCOMPARE(dialog.test_button()->toolTip(),
                 QStringLiteral("Quét thư mục nguồn + import kết quả NGAY (bỏ qua giờ hẹn) — cập nhật database thật."));
        QCOMPARE(dialog.close_button()->text(), QStringLiteral("Đóng"));
        QCOMPARE(dialog.save_button()->text(), QStringLiteral("💾 Lưu cấu hình"));

        // A reference row: the column first; a data row: the letters first.
        dialog.show();
        BlockRow* reference = dialog.references()->add_row();
        BlockRow* data = dialog.data_maps()->add_row();
        // The rows were added after the dialog was shown, so their layout is still pending.
        // Without this call the positions and widths compared below would not be final.
        QApplication::processEvents();
        QVERIFY(reference->column_box()->x() < reference->letters_edit()->x());
        QVERIFY(data->letters_edit()->x() < data->column_box()->x());
        QCOMPARE(reference->letters_edit()->placeholderText(), QStringLiteral("Vị trí cột nguồn, VD: B"));
        QCOMPARE(data->letters_edit()->placeholderText(), QStringLiteral("Vị trí cột nguồn, VD: F"));
        QCOMPARE(reference->column_box()->itemText(0), QStringLiteral("— Chọn cột —"));
        // The "choose a column" entry plus the two columns of the table.
        QCOMPARE(reference->column_box()->count(), 3);
        QCOMPARE(reference->delete_button()->text(), QStringLiteral("🗑️"));
        QCOMPARE(reference->delete_button()->width(), 38);
        QCOMPARE(reference->delete_button()->toolTip(), QStringLiteral("Xóa dòng này"));
        // Both fields share the row equally; one pixel is allowed because an odd width cannot be
        // halved.
        QVERIFY(qAbs(reference->column_box()->width() - reference->letters_edit()->width()) <= 1);
        QVERIFY(dialog.close_button()->x() < dialog.save_button()->x());
        // At a width of 720 the limit is 540, so the button has to end in the right quarter of the
        // dialog.
        QVERIFY(dialog.save_button()->geometry().right() > dialog.width() * 3 / 4);
    }

    void stored_settings_are_shown()
    {
        TempEnv env;
        Import3Config cfg;
        cfg.source_folder = QStringLiteral("/kết quả");
        cfg.sheet_name = QStringLiteral("KQ");
        cfg.start_row = 4;
        // The second reference names a column that set_table leaves out below, as if it had been
        // removed from the database after the settings were saved.
        cfg.references = {{QStringLiteral("Mã"), QStringLiteral("B")}, {QStringLiteral("Cột đã xóa"), QStringLiteral("C")}};
        cfg.data_maps = {{QStringLiteral("Kết quả"), QStringLiteral("F")}};
        cfg.schedule_time = QStringLiteral("08:30");
        QVERIFY(import3::save_import3_config(cfg));
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("Kết quả")});
        ImportKetQuaConfigDialog dialog(host, &host.window);
        QCOMPARE(dialog.references()->rows().size(), std::size_t(2));
        QCOMPARE(dialog.references()->rows()[0]->column_box()->currentText(), QStringLiteral("Mã"));
        QCOMPARE(dialog.references()->rows()[0]->letters_edit()->text(), QStringLiteral("B"));
        // A column the table lacks is kept, shown as missing.
        QCOMPARE(dialog.references()->rows()[1]->column_box()->currentText(),
                 QStringLiteral("Cột đã xóa (không có trong database)"));
        // The note about the missing column is for display only. value() gives back the stored
        // name, otherwise the next save would write the note into the settings.
        QCOMPARE(dialog.references()->rows()[1]->value(), (Block{QStringLiteral("Cột đã xóa"), QStringLiteral("C")}));
        QCOMPARE(dialog.data_maps()->rows()[0]->value(), (Block{QStringLiteral("Kết quả"), QStringLiteral("F")}));
        QCOMPARE(dialog.folder_edit()->text(), QStringLiteral("/kết quả"));
        QCOMPARE(dialog.sheet_edit()->text(), QStringLiteral("KQ"));
        QCOMPARE(dialog.start_row_box()->value(), 4);
        QCOMPARE(dialog.schedule_button()->text(), QStringLiteral("⏰ 08:30"));

        // Saved without touching: the file stays as it was.
        const QByteArray before = [] {
            // Opened inside the lambda so that the file is closed again before save() writes to
            // it.
            QFile f(config_path());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(dialog.save());
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QFile saved(config_path());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Compared byte for byte, so an untouched dialog may neither lose the block with the
        // missing column nor reorder or reformat anything.
        QCOMPARE(saved.readAll(), before);
        QCOMPARE(import3::load_import3_config(), cfg);

        // Picking "— Chọn cột —" on it leaves half a block, which is refused.
        ImportKetQuaConfigDialog again(host, &host.window);
        // Entry 0 is the "choose a column" entry. The letters "C" stay in the row, which makes the
        // block half-filled rather than empty; an empty one would be ignored and the save would go
        // through.
        again.references()->rows()[1]->column_box()->setCurrentIndex(0);
        QVERIFY(!again.save());
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Chưa hợp lệ"));
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Có khối tham chiếu chỉ điền 1 trong 2 ô — mỗi khối phải đủ cả Cột database và Vị trí "
                                "cột nguồn."));
    }

    // Enter in a field saves: never the folder chooser, built first, an added block or
    // the test run.
    void enter_in_a_field_saves()
    {
        TempEnv env;
        // Complete blocks are stored beforehand so that the save started by Enter gets past the
        // checks.
        Import3Config cfg;
        cfg.references = {{QStringLiteral("Mã"), QStringLiteral("B")}};
        cfg.data_maps = {{QStringLiteral("Kết quả"), QStringLiteral("F")}};
        QVERIFY(import3::save_import3_config(cfg));
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("Kết quả")});
        ImportKetQuaConfigDialog dialog(host, &host.window);
        dialog.show();
        // Focus and key presses need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.sheet_edit()->setFocus();
        QTest::keyClicks(dialog.sheet_edit(), QStringLiteral("KQ"));
        // In a QDialog, Enter presses the default button, and push buttons are candidates for that
        // role unless told otherwise. A button added to the dialog later can therefore change what
        // happens here.
        QTest::keyClick(dialog.sheet_edit(), Qt::Key_Return);
        // Exactly one prompt: a folder chooser opened by mistake would have left a record as well.
        QCOMPARE(host.scripted_prompts.records().size(), 1);
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QVERIFY(!dialog.isVisible());
        // Unchanged row counts show that Enter did not press one of the add buttons.
        QCOMPARE(dialog.references()->rows().size(), std::size_t(1));
        QCOMPARE(dialog.data_maps()->rows().size(), std::size_t(1));
        cfg.sheet_name = QStringLiteral("KQ");
        QCOMPARE(import3::load_import3_config(), cfg);
    }

    // Each row breaks one rule and keeps the others, so the expected message has a single cause.
    // The lists are flat pairs in the order shown on screen: column first for references, letters
    // first for data.
    void checks_before_saving_data()
    {
        QTest::addColumn<QStringList>("references"); // column, letters, column, letters ...
        QTest::addColumn<QStringList>("data");       // letters, column, ...
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<QString>("message");
        QTest::newRow("partial reference") << QStringList{"Mã", "B", "", "C"} << QStringList{"F", "KQ"} << false
                                           << "Có khối tham chiếu chỉ điền 1 trong 2 ô — mỗi khối phải đủ cả Cột "
                                              "database và Vị trí cột nguồn.";
        QTest::newRow("partial data") << QStringList{"Mã", "B"} << QStringList{"F", "KQ", "G", ""} << false
                                      << "Có khối dữ liệu chỉ điền 1 trong 2 ô — mỗi khối phải đủ cả Vị trí cột nguồn "
                                         "và Cột đích.";
        // The blanks are typed as they are; the check must see them as an empty field.
        QTest::newRow("letters of blanks only") << QStringList{"Mã", "   "} << QStringList{"F", "KQ"} << false
                                                << "Có khối tham chiếu chỉ điền 1 trong 2 ô — mỗi khối phải đủ cả Cột "
                                                   "database và Vị trí cột nguồn.";
        // This adds a row with nothing filled in, which counts as no block at all and not as a
        // half-filled one.
        QTest::newRow("no reference") << QStringList{"", ""} << QStringList{"F", "KQ"} << false
                                      << "Hãy khai báo ít nhất 1 khối tham chiếu (để khớp dòng database với dòng nguồn).";
        QTest::newRow("no data") << QStringList{"Mã", "B"} << QStringList{} << false
                                 << "Hãy khai báo ít nhất 1 khối dữ liệu (lấy dữ liệu nguồn điền vào cột đích).";
        // The blocks are fine here. The time comes from the settings stored before the dialog
        // opens, and no folder goes with it.
        QTest::newRow("time without folder") << QStringList{"Mã", "B"} << QStringList{"F", "KQ"} << true
                                             << "Đã hẹn giờ chạy tự động nhưng chưa chọn thư mục nguồn.";
    }
    void checks_before_saving()
    {
        QFETCH(QStringList, references);
        QFETCH(QStringList, data);
        QFETCH(bool, scheduled);
        QFETCH(QString, message);
        TempEnv env;
        // The dialog has no field to type a time into, so it is stored beforehand instead of going
        // through the picker.
        if (scheduled) {
            Import3Config cfg;
            cfg.schedule_time = QStringLiteral("07:00");
            QVERIFY(import3::save_import3_config(cfg));
        }
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")});
        ImportKetQuaConfigDialog dialog(host, &host.window);
        dialog.show();
        // Takes two items per step: "Mã", "B", "", "C" gives the rows (Mã, B) and (no column, C).
        // The bound i + 1 keeps the second index inside the list, also for an empty one.
        for (int i = 0; i + 1 < references.size(); i += 2)
            fill(dialog.references()->add_row(), references[i], references[i + 1]);
        // The data list has the letters first, while fill wants the column first, hence the
        // swapped indexes.
        for (int i = 0; i + 1 < data.size(); i += 2)
            fill(dialog.data_maps()->add_row(), data[i + 1], data[i]);
        // Notes whether a file is there, not what it holds. It is there in the scheduled case
        // alone; in the others a refused save must not create one.
        const QByteArray before = QFile(config_path()).exists() ? QByteArray("exists") : QByteArray();
        dialog.save_button()->click();
        // One click gives one warning: the checks stop at the first problem and no success message
        // follows.
        QCOMPARE(host.scripted_prompts.records().size(), 1);
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Chưa hợp lệ"));
        QCOMPARE(host.scripted_prompts.last().text, message);
        QVERIFY(dialog.isVisible());
        QCOMPARE(QFile(config_path()).exists() ? QByteArray("exists") : QByteArray(), before);
    }

    void saving_collects_the_complete_blocks()
    {
        TempEnv env;
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("Họ tên"), QStringLiteral("KQ")});
        ImportKetQuaConfigDialog dialog(host, &host.window);
        dialog.show();
        // The blanks are trimmed when saving, but the letter is not turned into a capital: "b" is
        // expected below.
        fill(dialog.references()->add_row(), QStringLiteral("Mã"), QStringLiteral(" b "));
        fill(dialog.references()->add_row(), QString(), QString()); // ignored
        fill(dialog.references()->add_row(), QStringLiteral("Họ tên"), QStringLiteral("C"));
        fill(dialog.data_maps()->add_row(), QStringLiteral("KQ"), QStringLiteral("F"));
        // Half-filled on purpose. If deleting merely hid the row, the save below would be refused
        // because of it.
        BlockRow* removed = dialog.data_maps()->add_row();
        fill(removed, QStringLiteral("Mã"), QString());
        removed->delete_button()->click();
        // The row has left the list as soon as the click returns, without waiting for the event
        // loop.
        QCOMPARE(dialog.data_maps()->rows().size(), std::size_t(1));
        // The answer has to be in place before the click that asks for it. Its blanks are there to
        // be trimmed.
        host.scripted_prompts.answer_directory(QStringLiteral("  /kết quả  "));
        dialog.folder_button()->click();
        dialog.sheet_edit()->setText(QStringLiteral(" KQ "));
        dialog.start_row_box()->setValue(3);
        dialog.save_button()->click();

        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Đã lưu"));
        QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Đã lưu cấu hình Import Kết quả phỏng vấn."));
        QVERIFY(!dialog.isVisible());
        // Besides closing, the dialog has to report acceptance, so that success can be told from a
        // plain close.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Loading keeps blanks around the folder and the sheet name, so the trimmed values
        // expected here show that they were trimmed before being written.
        Import3Config expected;
        expected.source_folder = QStringLiteral("/kết quả");
        expected.sheet_name = QStringLiteral("KQ");
        expected.start_row = 3;
        expected.references = {{QStringLiteral("Mã"), QStringLiteral("b")}, {QStringLiteral("Họ tên"), QStringLiteral("C")}};
        expected.data_maps = {{QStringLiteral("KQ"), QStringLiteral("F")}};
        QCOMPARE(import3::load_import3_config(), expected);
        QVERIFY(host.scripted_prompts.verify());
    }

    void a_failed_save_keeps_the_dialog_open()
    {
        TempEnv env;
        // Makes the write itself fail while the content is valid.
        QVERIFY(QDir().mkpath(config_path())); // a folder where the file should go
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")});
        ImportKetQuaConfigDialog dialog(host, &host.window);
        dialog.show();
        // Complete blocks are needed here: without them the save would stop at the checks and
        // never try to write.
        fill(dialog.references()->add_row(), QStringLiteral("Mã"), QStringLiteral("A"));
        fill(dialog.data_maps()->add_row(), QStringLiteral("KQ"), QStringLiteral("B"));
        QVERIFY(!dialog.save());
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Lỗi"));
        QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Không thể lưu cấu hình."));
        QVERIFY(dialog.isVisible());

        // The test run says it in its own words and runs nothing.
        host.scripted_prompts.answer_directory(env.root());
        // The chosen folder exists, so the test run gets past its folder check and reaches the
        // save that fails.
        dialog.folder_button()->click();
        dialog.test_button()->click();
        QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Không thể lưu cấu hình để chạy thử."));
        // No progress was shown, so the run ended at the failed save and did not start on the
        // files.
        QVERIFY(host.progress_calls.isEmpty());
    }

    void folder_button()
    {
        TempEnv env;
        FakeHost host;
        ImportKetQuaConfigDialog dialog(host, &host.window);
        host.scripted_prompts.answer_directory(QStringLiteral("/kq"));
        dialog.folder_button()->click();
        QCOMPARE(dialog.folder_edit()->text(), QStringLiteral("/kq"));
        // An empty path is also what Qt's own folder chooser returns when the user cancels. It
        // must not wipe the folder already shown.
        host.scripted_prompts.answer_directory(QString()); // cancelled
        dialog.folder_button()->click();
        QCOMPARE(dialog.folder_edit()->text(), QStringLiteral("/kq"));
        // This is the record of the cancelled chooser. Its text is the folder it started in, here
        // the one picked by the first click.
        const ScriptedPrompts::Record asked = host.scripted_prompts.last();
        QCOMPARE(asked.title, QStringLiteral("Chọn thư mục chứa file nguồn"));
        QCOMPARE(asked.text, QStringLiteral("/kq")); // opens at the current folder
    }

    void schedule_button()
    {
        TempEnv env;
        FakeHost host;
        ImportKetQuaConfigDialog dialog(host, &host.window);
        dialog.show();

        // The timer is set first and the button clicked afterwards; the checks in the lambda run
        // while that click is still waiting for the picker to close.
        when_picker_opens([](TimePickerDialog* picker) {
            QCOMPARE(picker->windowTitle(), QStringLiteral("Hẹn giờ chạy"));
            QCOMPARE(picker->findChild<QLabel*>()->text(), QStringLiteral("Giờ tự động chạy import kết quả phỏng vấn:"));
            // No time is stored, so the picker opens at its "no schedule" entry.
            QCOMPARE(picker->time_box()->currentText(), NO_SCHEDULE);
            picker->time_box()->setCurrentText(QStringLiteral("17:30"));
            button_named(picker, QStringLiteral("Chọn"))->click();
        });
        dialog.schedule_button()->click();
        // The click returned only after the picker had closed, so the chosen time can be read at
        // once.
        QCOMPARE(dialog.schedule_time(), QStringLiteral("17:30"));
        QCOMPARE(dialog.schedule_button()->text(), QStringLiteral("⏰ 17:30"));

        // Cancel keeps the time; the picker opens at it.
        when_picker_opens([](TimePickerDialog* picker) {
            QCOMPARE(picker->time_box()->currentText(), QStringLiteral("17:30"));
            // Another time is selected before cancelling, so that taking over the selection
            // regardless of the button pressed would show up below.
            picker->time_box()->setCurrentText(QStringLiteral("06:00"));
            button_named(picker, QStringLiteral("Hủy"))->click();
        });
        dialog.schedule_button()->click();
        QCOMPARE(dialog.schedule_button()->text(), QStringLiteral("⏰ 17:30"));

        when_picker_opens([](TimePickerDialog* picker) {
            // The first entry means no schedule. Choosing it clears the time to an empty text, and
            // the button returns to its first caption.
            picker->time_box()->setCurrentIndex(0);
            button_named(picker, QStringLiteral("Chọn"))->click();
        });
        dialog.schedule_button()->click();
        QCOMPARE(dialog.schedule_time(), QString());
        QCOMPARE(dialog.schedule_button()->text(), QStringLiteral("⏰ Hẹn giờ chạy"));
        QVERIFY(!QFile::exists(config_path())); // nothing is stored before saving
    }

    void test_run()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("kq"));
        QVERIFY(QDir().mkpath(folder));
        // Row 1 holds the headings and row 2 the data, which fits the default start row 2, so the
        // test does not touch that box.
        QVERIFY(write_with_openpyxl(folder + QStringLiteral("/a.xlsx"),
                                    QStringLiteral("ws = wb.active\nfor r in [['Mã', 'KQ'], ['UV1', 'Đạt']]:\n    ws.append(r)\n")));
        Import3Config cfg;
        // A time without a folder would be refused by an ordinary save. Here it must not get in
        // the way, and it has to survive the save that the test run makes.
        cfg.schedule_time = QStringLiteral("07:00");
        QVERIFY(import3::save_import3_config(cfg));
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")});
        // The table row to be matched: its key equals the one in the workbook, and its result cell
        // is empty and waits to be filled.
        host.main_table.append_row({QStringLiteral("UV1"), QString()});
        ImportKetQuaConfigDialog dialog(host, &host.window);
        dialog.show();

        // Blocks first; then a folder (a time without a folder is not the test run's concern).
        dialog.test_button()->click();
        // No blocks have been added yet, so the block check answers before the folder is looked
        // at.
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Chưa hợp lệ"));
        // Column A of the workbook is matched against "Mã", and column B supplies the value for
        // "KQ".
        fill(dialog.references()->add_row(), QStringLiteral("Mã"), QStringLiteral("A"));
        fill(dialog.data_maps()->add_row(), QStringLiteral("KQ"), QStringLiteral("B"));
        dialog.test_button()->click();
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Thiếu thư mục nguồn"));
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Hãy chọn thư mục chứa file nguồn hợp lệ trước khi chạy thử."));
        // Choosing a folder that does not exist is accepted by the button but refused by the test
        // run, with the same warning as for no folder.
        host.scripted_prompts.answer_directory(env.path(QStringLiteral("nowhere")));
        dialog.folder_button()->click();
        dialog.test_button()->click();
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Thiếu thư mục nguồn"));
        // The refused attempts must leave the stored settings alone: saving comes after the
        // checks.
        QCOMPARE(import3::load_import3_config(), cfg); // nothing saved yet

        host.scripted_prompts.answer_directory(folder);
        dialog.folder_button()->click();
        dialog.test_button()->click();
        // The files are read on a thread of its own; the summary comes at the end.
        QTRY_COMPARE(host.scripted_prompts.last().title, QStringLiteral("Import xong"));
        // To be read only after the wait above, which keeps the event loop going until the summary
        // appears. "UV1" in column A matched table row 0, so "Đạt" from column B landed in its
        // second cell.
        QCOMPARE(host.main_table.cell_at(0, 1), QStringLiteral("Đạt"));
        // The whole run saves the table once.
        QCOMPARE(host.saves, QList<bool>{true});
        QVERIFY(dialog.isVisible());
        // The test run stored what the dialog showed, folder and blocks included, although the
        // dialog was never saved by hand and is still open.
        const Import3Config saved = import3::load_import3_config();
        QCOMPARE(saved.source_folder, folder);
        QCOMPARE(saved.schedule_time, QStringLiteral("07:00"));
        QCOMPARE(saved.references.size(), std::size_t(1));
    }

    void opens_without_blocking_the_window()
    {
        TempEnv env;
        FakeHost host;
        // Returns while the dialog is still open, so the checks that follow can look at it through
        // the host's list.
        cauhinh13::run_cauhinh(host);
        QCOMPARE(host.dialogs.size(), 1);
        auto* dialog = qobject_cast<ImportKetQuaConfigDialog*>(host.dialogs[0].data());
        QVERIFY(dialog);
        QVERIFY(!dialog->isModal());
        // Nobody waits for this dialog to finish, so it has to delete itself when closed.
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dialog->parentWidget(), &host.window);
        dialog->close_button()->click();
        // Deletion on close is posted as an event. A test function does not return to the event
        // loop in between, so the pending deletions are carried out here by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The host's entry is a guarded pointer that turns null when the dialog is destroyed, so
        // this shows that it is really gone and not just hidden.
        QVERIFY(host.dialogs[0].isNull());
    }
};

// Widgets need a full QApplication, unlike the config tests, which do without a GUI. The include
// below brings in the moc output that a Q_OBJECT class defined in a .cpp file requires.
QTEST_MAIN(TestImport3Dialog)
#include "tst_import3_dialog.moc"
