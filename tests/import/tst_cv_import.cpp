/*
 * Runs the CV import from the file dialog to the saved table against a fake host, and checks what
 * reaches the table, the prompts, the progress calls and the saves. The forms are written once
 * through openpyxl into a temporary folder, and a standard mapping is saved again before each
 * test. A typical test scripts the dialog's answer, starts run_import, waits until LongRuns has
 * nothing running, then reads the host. That wait must come first, since the reading goes on in
 * another thread. One test calls read_cv_files directly, without a host.
 */
#include "actions/long_run.h"
#include "import/cv_import.h"
#include "import/mapping_config.h"
#include "support/fake_host.h"
#include "support/temp_env.h"
#include "xlsx/package_reader.h"

#include <QDir>
#include <QTest>

#include <cerrno>

namespace {

// CV forms written by openpyxl: cv_an, cv_binh, cv_chi are good forms; the others each
// fail in their own way.
const char* const FORMS = R"PY(
import datetime, os, zipfile
folder = os.path.dirname(path)

def form(name, title="PHIẾU ỨNG VIÊN", sheet="CV", who="Nguyễn Văn An", born=datetime.datetime(1995, 3, 12)):
    book = Workbook()
    ws = book.active
    ws.title = sheet
    if title is not None:
        ws["A1"] = title
    ws["A2"] = "Đợt 3"
    ws["C3"] = "0901234567"
    ws["A8"] = who
    ws["B9"] = born
    ws["D8"] = "Đại học ABC/CNTT"
    ws["D9"] = 2024
    ws["D10"] = "Giỏi"
    book.save(os.path.join(folder, name))

form("cv_an.xlsx")
form("cv_binh.xlsx", title="phiếu ứng viên (mẫu 2)", who="Trần Thị Bình", born=datetime.datetime(2000, 12, 1, 7, 5, 0))
form("cv_chi.xlsx", who="Lê Chi")
form("hoso_dung.xlsx", who="Dũng")
form("cv_nosheet.xlsx", sheet="Sheet")
form("cv_empty_check.xlsx", title=None)
form("cv_wrong_check.xlsx", title="BẢNG LƯƠNG")
ole = bytes.fromhex("D0CF11E0A1B11AE1") + bytes(504)
open(os.path.join(folder, "cv_old.xls"), "wb").write(ole)
open(os.path.join(folder, "cv_locked.xlsx"), "wb").write(ole)
whole = open(os.path.join(folder, "cv_an.xlsx"), "rb").read()
open(os.path.join(folder, "cv_cut.xlsx"), "wb").write(whole[: len(whole) // 2])

# Row 1 reads well (so the check passes), row 9 holds a number that is no number.
form("cv_bad_cell.xlsx")
src = zipfile.ZipFile(os.path.join(folder, "cv_bad_cell.xlsx"))
parts = {n: src.read(n) for n in src.namelist()}
src.close()
xml = parts["xl/worksheets/sheet1.xml"].decode()
start = xml.index('<row r="9"')
end = xml.index("</row>", start) + len("</row>")
parts["xl/worksheets/sheet1.xml"] = (xml[:start] + '<row r="9"><c r="B9"><v>12abc</v></c></row>' + xml[end:]).encode()
with zipfile.ZipFile(os.path.join(folder, "cv_bad_cell.xlsx"), "w") as out:
    for n, data in parts.items():
        out.writestr(n, data)
)PY";

// The forms are read on a thread of its own; the import's end runs on this one.
bool run_ended(FakeHost& host) { return host.state.get<LongRuns>().running().isEmpty(); }

// "Khác" has no entry in cv_config's mapping, so imported rows must leave it blank. The mapping in
// turn names "Cột đã xóa", which this table lacks and which must not be added to it.
const QStringList TABLE_COLUMNS{"Họ tên", "Ngày sinh", "Học vấn", "Liên hệ", "Ghi chú", "Trường", "Khác"};

// The mapping saved before each test. It uses one spec of each shape the tests check: a plain
// cell, a joined list, a fallback, a formula with literal text and a split.
ordered_json cv_config()
{
    ordered_json config = import_mapping::default_config(MappingKind::Cv);
    // "cv" has to be found in the file name: cv_an.xlsx passes, hoso_dung.xlsx is refused although
    // its content is a good form.
    config["file_name"] = "cv";
    config["sheet_name"] = "CV";
    config["check_cell"] = "A1";
    // Lower case on purpose. A1 holds "PHIẾU ỨNG VIÊN" in cv_an and "phiếu ứng viên (mẫu 2)" in
    // cv_binh, and both must pass, so the check ignores case and accepts longer text around the
    // value.
    config["check_value"] = "phiếu ứng viên";
    ordered_json& m = config["mapping"];
    m["Họ tên"] = "A8";
    m["Ngày sinh"] = "B9";
    // The slashes join the three cells: "Đại học ABC/CNTT", 2024 and "Giỏi" become "Đại học
    // ABC/CNTT/2024/Giỏi".
    m["Học vấn"] = "D8/D9/D10";
    // The forms leave C2 empty, so the value has to come from C3, "0901234567".
    m["Liên hệ"] = "C2 OR C3";
    m["Ghi chú"] = "A2&\" - \"&A8";
    // Takes what stands left of the slash in D8: "Đại học ABC/CNTT" gives "Đại học ABC".
    m["Trường"] = mapping_engine::make_split_spec("D8", "/", "left");
    m["Cột đã xóa"] = "A8";
    return config;
}

} // namespace

// Qt Test runs the private slots in the order declared here, with init before each test. The
// folder of forms is shared by the tests and is only read after initTestCase, while every test
// builds its own FakeHost.
class TestCvImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void no_mapping_warns_before_asking_for_files();
    void cancelled_dialog_does_nothing();
    void mixed_batch_imports_good_forms_and_lists_the_rest();
    void every_file_failing_leaves_table_untouched();
    void empty_table_takes_mapped_columns_in_mapping_order();
    void same_form_twice_gives_two_rows();
    void locked_form_is_told_as_such();
    void excel_lock_files_are_refused_unread();
    void reading_stops_between_forms();

private:
    // Builds a path without asking whether the file exists. The tests rely on that for
    // cv_gone.xlsx, which is never written, and for the "~$" name.
    QString form(const char* name) const { return folder_ + QLatin1Char('/') + QString::fromUtf8(name); }
    void fill_table(FakeHost& host) const;

    // Lives as long as the test object, so the forms written in initTestCase and the saved mapping
    // stay in place from one test to the next.
    TempEnv env_;
    QString folder_;
};

void TestCvImport::initTestCase()
{
    folder_ = env_.path(QStringLiteral("forms"));
    // The folder has to exist first, because the script saves its workbooks there and openpyxl
    // creates no folders.
    QVERIFY(QDir().mkpath(folder_));
    QString error;
    // The script takes its target folder from the path passed here, so unused.xlsx only says where
    // the forms go. No test imports it.
    QVERIFY2(write_with_openpyxl(form("unused.xlsx"), QString::fromUtf8(FORMS), &error), qPrintable(error));
}

// Saving the mapping again before each test undoes no_mapping_warns_before_asking_for_files, which
// leaves an empty mapping on disk.
void TestCvImport::init()
{
    QString error;
    QVERIFY2(cauhinh1::save_mapping_config(cv_config(), &error), qPrintable(error));
}

void TestCvImport::fill_table(FakeHost& host) const
{
    // Both rows give just the name, the first of the seven columns. They serve as markers:
    // imported rows must land above them and leave them as they are.
    host.main_table.insert_rows_at_top(TABLE_COLUMNS, {{"Cũ 1"}, {"Cũ 2"}});
}

void TestCvImport::no_mapping_warns_before_asking_for_files()
{
    ordered_json config = cv_config();
    // Only the mapping is emptied. The file name, sheet and check cell stay set, so the warning
    // must come from the missing mapping alone.
    config["mapping"] = ordered_json::object();
    QVERIFY(cauhinh1::save_mapping_config(config, nullptr));
    FakeHost host;
    import1::run_import(host);
    QTRY_VERIFY(run_ended(host));
    // The dialogs are recorded as prompts too, so a single record that is a warning proves that no
    // file dialog was opened.
    QCOMPARE(host.scripted_prompts.records().size(), 1);
    QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
    QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Chưa cấu hình"));
    QCOMPARE(host.scripted_prompts.last().text,
             QStringLiteral("Chưa có cấu hình ánh xạ cột.\nVào box CẤU HÌNH -> 'Cấu hình CV' để khai báo trước khi "
                            "Import."));
    QVERIFY(host.scripted_prompts.verify());
}

void TestCvImport::cancelled_dialog_does_nothing()
{
    FakeHost host;
    fill_table(host);
    // An empty list stands for Cancel in the file dialog.
    host.scripted_prompts.answer_open_files(QStringList());
    import1::run_import(host);
    QTRY_VERIFY(run_ended(host));
    QVERIFY(host.scripted_prompts.verify());
    // The dialog is still the last record, so no message followed the cancel.
    const auto dialog = host.scripted_prompts.last();
    QCOMPARE(dialog.title, QStringLiteral("Chọn file CV (Excel) - giữ Ctrl/Shift để chọn nhiều file"));
    // The home folder has no Downloads folder, so the dialog starts at home.
    QCOMPARE(dialog.text, QDir::homePath());
    QVERIFY(host.progress_calls.isEmpty());
    QVERIFY(host.saves.isEmpty());
    QCOMPARE(host.main_table.row_count(), 2);
}

void TestCvImport::mixed_batch_imports_good_forms_and_lists_the_rest()
{
    FakeHost host;
    fill_table(host);
    // Fifteen entries: three good forms and twelve that fail. Three failing names come twice,
    // which takes the failures past the ten that the message lists by name.
    const QStringList files{form("cv_an.xlsx"),        form("hoso_dung.xlsx"),    form("cv_old.xls"),
                            form("cv_locked.xlsx"),    form("cv_nosheet.xlsx"),   form("cv_binh.xlsx"),
                            form("cv_empty_check.xlsx"), form("cv_wrong_check.xlsx"), form("cv_cut.xlsx"),
                            form("cv_gone.xlsx"),      form("cv_bad_cell.xlsx"),  form("hoso_dung.xlsx"),
                            form("cv_old.xls"),        form("cv_nosheet.xlsx"),   form("cv_chi.xlsx")};
    host.scripted_prompts.answer_open_files(files);
    import1::run_import(host);
    QTRY_VERIFY(run_ended(host));
    QVERIFY(host.scripted_prompts.records().first().read_only);
    QVERIFY(host.scripted_prompts.verify());

    // Three new rows on top, in file order, over the old ones; everything renumbered.
    const CandidateTable& t = host.main_table;
    QCOMPARE(t.columns(), TABLE_COLUMNS);
    QCOMPARE(t.row_count(), 5);
    // A birth date at midnight is written without a time, as here. The last value is the unmapped
    // "Khác", which stays empty.
    QCOMPARE(t.row_texts(0), (QStringList{"Nguyễn Văn An", "12/03/1995", "Đại học ABC/CNTT/2024/Giỏi", "0901234567",
                                          "Đợt 3 - Nguyễn Văn An", "Đại học ABC", ""}));
    QCOMPARE(t.row_texts(1)[0], QStringLiteral("Trần Thị Bình"));
    // This form's date carries the time 07:05:00, so the time is kept in the text.
    QCOMPARE(t.row_texts(1)[1], QStringLiteral("01/12/2000 07:05:00"));
    QCOMPARE(t.row_texts(2)[0], QStringLiteral("Lê Chi"));
    QCOMPARE(t.row_texts(3)[0], QStringLiteral("Cũ 1"));
    QCOMPARE(t.row_texts(4)[0], QStringLiteral("Cũ 2"));
    QCOMPARE(t.row_indexes(), (std::vector<int>{0, 1, 2, 3, 4}));
    // One save for the whole batch, not one for each form.
    QCOMPARE(host.saves, QList<bool>{true});

    // One opening call, one for each of the 15 files and one at the end make 17.
    QCOMPARE(host.progress_calls.size(), 17);
    QCOMPARE(host.progress_calls[0].text, QStringLiteral("Đang import CV"));
    for (int i = 1; i <= 15; ++i) {
        // The value counts the files finished before file i, in whole percent: i = 1 gives 0, i =
        // 2 gives 100 / 15 = 6, i = 15 gives 1400 / 15 = 93. Files that fail move it on as well.
        QCOMPARE(host.progress_calls[i].value, double((i - 1) * 100 / 15));
        QCOMPARE(host.progress_calls[i].text, QStringLiteral("File %1/15: %2").arg(i).arg(QFileInfo(files[i - 1]).fileName()));
    }
    QCOMPARE(host.progress_calls[16].value, 100.0);
    QCOMPARE(host.progress_calls[16].text, QStringLiteral("Hoàn tất"));

    const auto summary = host.scripted_prompts.last();
    QCOMPARE(summary.kind, QStringLiteral("warning"));
    QCOMPARE(summary.title, QStringLiteral("Import hoàn tất (có lỗi)"));
    const QStringList lines = summary.text.split(QLatin1Char('\n'));
    // The success line, a blank line, the heading, ten files and the line about the rest make 14.
    QCOMPARE(lines.size(), 14);
    QCOMPARE(lines[0], QStringLiteral("Đã import thành công 3/15 file."));
    QCOMPARE(lines[1], QString());
    QCOMPARE(lines[2], QStringLiteral("Các file bị bỏ qua:"));
    QCOMPARE(lines[3], QStringLiteral("- hoso_dung.xlsx: Wrong file (tên file không khớp cấu hình 'Tên file')."));
    // Only the start is compared, since the reason after the prefix comes from the workbook
    // reader.
    QVERIFY(lines[4].startsWith(QStringLiteral("- cv_old.xls: Không mở được file Excel: ")));
    QVERIFY(lines[5].startsWith(QStringLiteral("- cv_locked.xlsx: Không mở được file Excel: ")));
    QCOMPARE(lines[6],
             QStringLiteral("- cv_nosheet.xlsx: Wrong file (không tìm thấy sheet đúng tên cấu hình 'Tên sheet')."));
    QCOMPARE(lines[7], QStringLiteral(
                           "- cv_empty_check.xlsx: Wrong file (ô nhận dạng 'A1' đang trống, không khớp cấu hình)."));
    QCOMPARE(lines[8], QStringLiteral(
                           "- cv_wrong_check.xlsx: Wrong file (ô 'A1' không chứa chuỗi bắt buộc 'phiếu ứng viên')."));
    // This file is the first half of cv_an.xlsx. A ZIP keeps its directory at the end, so the half
    // cannot be opened as a package.
    QVERIFY(lines[9].startsWith(QStringLiteral("- cv_cut.xlsx: Không mở được file Excel: ")));
    QVERIFY(lines[10].startsWith(QStringLiteral("- cv_gone.xlsx: Không mở được file Excel: ")));
    // A1 is intact here, so the form passes the check and fails later, at the number "12abc" in
    // B9. That is why its prefix speaks of reading data and not of opening the file.
    QVERIFY2(lines[11].startsWith(QStringLiteral("- cv_bad_cell.xlsx: Lỗi đọc dữ liệu: ")), qPrintable(lines[11]));
    QCOMPARE(lines[12], QStringLiteral("- hoso_dung.xlsx: Wrong file (tên file không khớp cấu hình 'Tên file')."));
    // Twelve failures less the ten listed leave two.
    QCOMPARE(lines[13], QStringLiteral("… và 2 mục khác (xem danh sách đầy đủ bên dưới)"));
    // Every skipped file, the two past the first ten included, is in the full list.
    const QStringList detail = summary.detail.split(QLatin1Char('\n'));
    // The heading and the twelve failures. The success line and the line about the rest are not
    // part of the detail.
    QCOMPARE(detail.size(), 13);
    QCOMPARE(detail[0], QStringLiteral("Các file bị bỏ qua:"));
    QCOMPARE(detail.mid(1, 10), lines.mid(3, 10));
}

void TestCvImport::every_file_failing_leaves_table_untouched()
{
    FakeHost host;
    fill_table(host);
    host.scripted_prompts.answer_open_files(QStringList{form("hoso_dung.xlsx"), form("cv_wrong_check.xlsx")});
    import1::run_import(host);
    QTRY_VERIFY(run_ended(host));
    QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("critical"));
    QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Import thất bại"));
    QCOMPARE(host.scripted_prompts.last().text,
             QStringLiteral("Không import được file nào (2 file đều lỗi):\n"
                            "- hoso_dung.xlsx: Wrong file (tên file không khớp cấu hình 'Tên file').\n"
                            "- cv_wrong_check.xlsx: Wrong file (ô 'A1' không chứa chuỗi bắt buộc 'phiếu ứng viên')."));
    // The bar goes back to 0 when nothing was imported, instead of ending at 100.
    QCOMPARE(host.progress_calls.last().value, 0.0);
    QVERIFY(host.saves.isEmpty());
    QCOMPARE(host.main_table.row_count(), 2);
    QCOMPARE(host.main_table.row_texts(0)[0], QStringLiteral("Cũ 1"));
}

// With no columns in the table, the mapping decides them: "Cột đã xóa" appears because it is
// mapped, and "Khác" is absent because it is not.
void TestCvImport::empty_table_takes_mapped_columns_in_mapping_order()
{
    FakeHost host;
    host.scripted_prompts.answer_open_files(QStringList{form("cv_chi.xlsx")});
    import1::run_import(host);
    QTRY_VERIFY(run_ended(host));
    QCOMPARE(host.main_table.columns(),
             (QStringList{"Họ tên", "Ngày sinh", "Học vấn", "Liên hệ", "Ghi chú", "Trường", "Cột đã xóa"}));
    QCOMPARE(host.main_table.row_count(), 1);
    QCOMPARE(host.main_table.row_texts(0).last(), QStringLiteral("Lê Chi"));
    QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("information"));
    QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Import CV"));
    QCOMPARE(host.scripted_prompts.last().text,
             QStringLiteral("Đã import thành công 1/1 file vào các hàng trên cùng của database."));
}

// The import does not look for duplicates: a form picked twice is read twice and counted twice,
// and both rows are equal.
void TestCvImport::same_form_twice_gives_two_rows()
{
    FakeHost host;
    fill_table(host);
    host.scripted_prompts.answer_open_files(QStringList{form("cv_an.xlsx"), form("cv_an.xlsx")});
    import1::run_import(host);
    QTRY_VERIFY(run_ended(host));
    QCOMPARE(host.main_table.row_count(), 4);
    QCOMPARE(host.main_table.row_texts(0), host.main_table.row_texts(1));
    QCOMPARE(host.scripted_prompts.last().text,
             QStringLiteral("Đã import thành công 2/2 file vào các hàng trên cùng của database."));
}

// A form another program holds locked (made by the test: root reads every file) is
// listed as locked, not as a damaged file.
void TestCvImport::locked_form_is_told_as_such()
{
    FakeHost host;
    fill_table(host);
    host.scripted_prompts.answer_open_files(QStringList{form("cv_an.xlsx")});
    {
        // The injected error holds while this object lives. The wait for the end stands in the
        // same block because the form is opened on the run's own thread, and leaving the block
        // earlier could lift the error before that.
        const xlsx::detail::InjectedOpenError locked(EACCES);
        import1::run_import(host);
        QTRY_VERIFY(run_ended(host));
    }
    QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Import thất bại"));
    QCOMPARE(host.scripted_prompts.last().text,
             QStringLiteral("Không import được file nào (1 file đều lỗi):\n"
                            "- cv_an.xlsx: Không mở được file Excel: không có quyền đọc file '%1' hoặc file đang bị "
                            "một chương trình khác mở và khóa. Hãy đóng file trong chương trình đó hoặc kiểm tra "
                            "quyền truy cập rồi thử lại.")
                 .arg(QDir::toNativeSeparators(form("cv_an.xlsx"))));
    QVERIFY(host.saves.isEmpty());
    QCOMPARE(host.main_table.row_count(), 2);
}

// Asked to stop before the third form: the two read keep their rows, the rest is not
// touched; a form that fails still counts as taken up.
void TestCvImport::reading_stops_between_forms()
{
    const ordered_json config = cv_config();
    std::vector<mapping_engine::MappingSpec> specs;
    // The specs keep the order of the mapping, and each result's values follow it, so values[0]
    // below is "Họ tên".
    for (const auto& [column, spec] : import_mapping::mapping_of(config).items())
        specs.push_back(mapping_engine::MappingSpec::from_json(spec));
    QStringList taken;
    const std::vector<import1::CvFileResult> read = import1::read_cv_files(
        {form("cv_an.xlsx"), form("hoso_dung.xlsx"), form("cv_binh.xlsx"), form("cv_chi.xlsx")},
        import_mapping::identification_criteria(config), specs, [&](int number, int total, const QString& name) {
            // The callback runs before a form is read, and its answer decides whether reading goes
            // on. The third form is therefore announced, then left unread.
            taken << QStringLiteral("%1/%2 %3").arg(number).arg(total).arg(name);
            return number < 3;
        });
    QCOMPARE(taken, (QStringList{"1/4 cv_an.xlsx", "2/4 hoso_dung.xlsx", "3/4 cv_binh.xlsx"}));
    // One result for each form taken up: cv_an succeeded and hoso_dung was refused by its name.
    // The stopped third form has none.
    QCOMPARE(int(read.size()), 2);
    QVERIFY(read[0].ok);
    QCOMPARE(read[0].values[0], QStringLiteral("Nguyễn Văn An"));
    QVERIFY(!read[1].ok);
}

// The slot defined below main runs like the others, since moc takes the slots from the class
// declaration.
QTEST_MAIN(TestCvImport)
// Excel's "~$" lock files among the picked forms are refused by their names; the other
// forms are imported as usual.
void TestCvImport::excel_lock_files_are_refused_unread()
{
    FakeHost host;
    fill_table(host);
    const int rows = host.main_table.row_count();
    // The lock file's path leads to no file on disk, so the refusal can rest on nothing but its
    // name.
    host.scripted_prompts.answer_open_files(QStringList{form("~$cv_an.xlsx"), form("cv_an.xlsx")});
    import1::run_import(host);
    QTRY_VERIFY(run_ended(host));
    const QList<ScriptedPrompts::Record> told = host.scripted_prompts.records();
    // The dialog, the warning about the lock file and the closing summary. The summary counts 1/1,
    // so a refused lock file is left out of the total.
    QCOMPARE(told.size(), 3);
    QCOMPARE(told[1].kind, QStringLiteral("warning"));
    QCOMPARE(told[1].text, QStringLiteral("Đây là file khóa tạm của Excel, không phải file CV:\n- ~$cv_an.xlsx"));
    QCOMPARE(told[2].text, QStringLiteral("Đã import thành công 1/1 file vào các hàng trên cùng của database."));
    QCOMPARE(host.main_table.row_count(), rows + 1);

    host.scripted_prompts.clear_records();
    host.scripted_prompts.answer_open_files(QStringList{form("~$cv_an.xlsx")});
    import1::run_import(host);
    QTRY_VERIFY(run_ended(host));
    // With nothing else picked, the dialog and one more message are all there is: no summary
    // follows.
    QCOMPARE(host.scripted_prompts.records().size(), 2);
    QCOMPARE(host.main_table.row_count(), rows + 1);
}

#include "tst_cv_import.moc"
