/*
 * Checks how validate_source_file accepts or refuses a picked workbook, and how cell values turn
 * into text. Before the tests, initTestCase has openpyxl write the sample files once into a shared
 * folder, and the tests depend on what it leaves there. The identification rows take a file
 * through the name, opening, sheet, check cell and check value steps, and expect either an open
 * workbook or one refusal message. The value tests go past that check: they open a workbook with
 * the reader and pass cells through cell_value_of and cell_to_text. One of them needs LibreOffice
 * and is skipped where it cannot be started.
 */
#include "mapping/source_file.h"
#include "support/temp_env.h"
#include "xlsx/package_reader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cerrno>

using namespace mapping_engine;

namespace {

// Workbooks written by openpyxl (another program than ours) in one python run.
const char* const FIXTURES = R"PY(
import datetime, os
folder = os.path.dirname(path)

# DanhSach_CV.xlsx: first sheet "Thong tin", second sheet "DATA" active when saved.
ws = wb.active
ws.title = "Thong tin"
ws["A1"] = "DANH SÁCH ỨNG VIÊN đợt 3"
ws["B2"] = "   "
ws["C3"] = datetime.datetime(2024, 5, 1)
ws["D4"] = 5
ws["E5"] = 2.5
ws["F6"] = True
ws["B1"] = "first sheet"
data = wb.create_sheet("DATA")
data["B1"] = "second sheet"
wb.active = 1

# A chart sheet at the end, drawn from the first sheet.
from openpyxl.chart import BarChart, Reference
chart = BarChart()
chart.add_data(Reference(ws, min_col=4, min_row=4, max_row=5))
wb.create_chartsheet("Biểu đồ").add_chart(chart)

# A chart sheet in front of the only worksheet.
charted = Workbook()
cw = charted.active
cw["A1"] = "sau biểu đồ"
cw["A2"] = 3
front = BarChart()
front.add_data(Reference(cw, min_col=1, min_row=2, max_row=2))
charted.create_chartsheet("Tổng quan", 0).add_chart(front)
charted.save(os.path.join(folder, "chart_first.xlsx"))

# Every value kind on one sheet.
kinds = Workbook()
k = kinds.active
k["A1"] = "  chữ có khoảng trắng "
k["A2"] = 2024
k["A3"] = 5.0
k["A4"] = 3.25
k["A5"] = 0.00001
k["A6"] = True
k["A7"] = False
k["A8"] = datetime.datetime(2024, 5, 1)
k["A9"] = datetime.datetime(2024, 5, 1, 14, 30, 5)
k["A10"] = datetime.time(8, 30)
k["A11"] = datetime.date(1995, 3, 12)
k["A12"] = "#N/A"
k["A13"] = datetime.datetime(2024, 5, 1, 0, 0, 0, 500000)
k["A14"] = 123456789012
k["A15"] = -7
k["A16"] = "=1+2"
kinds.save(os.path.join(folder, "kinds.xlsx"))

# Not workbooks of ours: an old-format file, an encrypted one, a damaged one.
ole = bytes.fromhex("D0CF11E0A1B11AE1") + bytes(504)
open(os.path.join(folder, "old.xls"), "wb").write(ole)
open(os.path.join(folder, "locked.xlsx"), "wb").write(ole)
)PY";

// Set once in initTestCase, before the first test runs; the tests build their file paths from it.
QString fixture_folder;

} // namespace

class TestSourceFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void identification_data();
    void identification();
    void success_leaves_workbook_open_on_chosen_sheet();
    void damaged_package_fails_at_open();
    void missing_file_fails_at_open();
    void refused_file_fails_at_open_in_plain_words();
    void value_kinds_data();
    void value_kinds();
    void stored_formula_result_is_read();

private:
    // One environment for the whole class, not one per test, because the workbooks are written
    // once and then shared.
    TempEnv env_;
};

// Passes the script the path of the main workbook; the script puts the other files beside it
// through os.path.dirname(path), so one python run fills the folder. The script uses path, wb and
// Workbook without defining them, so the helper has to supply these names. When this function
// fails, Qt Test does not run the tests after it.
void TestSourceFile::initTestCase()
{
    fixture_folder = env_.path(QStringLiteral("fixtures"));
    // The folder has to exist first: python's open and a workbook's save create files, not
    // folders.
    QVERIFY(QDir().mkpath(fixture_folder));
    QString error;
    QVERIFY2(write_with_openpyxl(fixture_folder + QStringLiteral("/DanhSach_CV.xlsx"), QString::fromUtf8(FIXTURES),
                                 &error),
             qPrintable(error));
}

// Each row names a file, its four criteria and the expected message. The rows also pin the order
// of the steps: where a file would fail at two of them, the message tells which one came first.
void TestSourceFile::identification_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("criteria"); // file_name, sheet_name, check_cell, check_value
    QTest::addColumn<QString>("message");      // empty: valid; ends with "…": prefix

    const QString cv = QStringLiteral("DanhSach_CV.xlsx");
    // Turns plain literals into the four criteria in their fixed order; fromUtf8 is needed because
    // many of them hold Vietnamese letters.
    auto crit = [](const char* f, const char* s, const char* c, const char* v) {
        return QStringList{QString::fromUtf8(f), QString::fromUtf8(s), QString::fromUtf8(c), QString::fromUtf8(v)};
    };
    QTest::newRow("no criteria") << cv << crit("", "", "", "") << "";
    QTest::newRow("name contained, any case") << cv << crit("danhsach", "", "", "") << "";
    QTest::newRow("extension is part of the name") << cv << crit("xlsx", "", "", "") << "";
    // Trimmed to "_cv", then found in "DanhSach_CV.xlsx" without regard to case.
    QTest::newRow("name trimmed") << cv << crit("  _cv ", "", "", "") << "";
    QTest::newRow("wrong name") << cv << crit("KetQua", "", "", "")
                                << "Wrong file (tên file không khớp cấu hình 'Tên file').";
    // This file cannot be opened either, so getting the name message shows that the name is
    // compared before anything is read.
    QTest::newRow("name test comes before opening") << "old.xls" << crit("KetQua", "", "", "")
                                                    << "Wrong file (tên file không khớp cấu hình 'Tên file').";
    // This file and locked.xlsx hold the same 512 bytes (8 + 504), so the refusal rests on the
    // content and not on the extension.
    QTest::newRow("old xls format") << "old.xls" << crit("", "", "", "") << "Không mở được file Excel: …";
    QTest::newRow("encrypted workbook") << "locked.xlsx" << crit("", "", "", "") << "Không mở được file Excel: …";
    QTest::newRow("sheet found") << cv << crit("", "DATA", "", "") << "";
    QTest::newRow("sheet name is case-sensitive") << cv << crit("", "data", "", "")
                                                  << "Wrong file (không tìm thấy sheet đúng tên cấu hình 'Tên sheet').";
    // The workbook does have a sheet of this name, but a chart sheet has no cells to read and so
    // does not count as found.
    QTest::newRow("chart sheet of that name") << cv << crit("", "Biểu đồ", "", "")
                                              << "Wrong file (không tìm thấy sheet đúng tên cấu hình 'Tên sheet').";
    // The sheet message comes back even with a check cell set, so the sheet is settled before the
    // cell is looked at.
    QTest::newRow("chart sheet of that name, check cell set")
        << cv << crit("", "Biểu đồ", "A1", "") << "Wrong file (không tìm thấy sheet đúng tên cấu hình 'Tên sheet').";
    // The chart sheet is at index 0 here, and the worksheet behind it holds "sau biểu đồ" in A1.
    // The row passes only if the first worksheet is chosen, not simply the first sheet.
    QTest::newRow("chart sheet in front passed over")
        << "chart_first.xlsx" << crit("", "", "A1", "biểu đồ") << "";
    QTest::newRow("check cell with data") << cv << crit("", "", "A1", "") << "";
    QTest::newRow("check cell with dollars and lower case") << cv << crit("", "", " $a$1 ", "") << "";
    // The message quotes the address trimmed, without the spaces typed around it.
    QTest::newRow("check cell is a range") << cv << crit("", "", " A1:B2 ", "")
                                           << "Wrong file (ô nhận dạng 'A1:B2' không hợp lệ).";
    QTest::newRow("check cell is a word") << cv << crit("", "", "Họ tên", "")
                                          << "Wrong file (ô nhận dạng 'Họ tên' không hợp lệ).";
    QTest::newRow("check cell on another sheet") << cv << crit("", "", "DATA!A1", "")
                                                 << "Wrong file (ô nhận dạng 'DATA!A1' không hợp lệ).";
    QTest::newRow("check cell empty") << cv << crit("", "", "Z99", "")
                                      << "Wrong file (ô nhận dạng 'Z99' đang trống, không khớp cấu hình).";
    // B2 holds three spaces, which count as empty. The message is about the empty cell although a
    // check value is set, so emptiness is tested before the value.
    QTest::newRow("check cell only spaces") << cv << crit("", "", "B2", "x")
                                            << "Wrong file (ô nhận dạng 'B2' đang trống, không khớp cấu hình).";
    QTest::newRow("check value contained, Vietnamese case") << cv << crit("", "", "A1", " danh sách ứng viên ")
                                                            << "";
    QTest::newRow("check value missing") << cv << crit("", "", "A1", " KẾT QUẢ ")
                                         << "Wrong file (ô 'A1' không chứa chuỗi bắt buộc 'KẾT QUẢ').";
    // B1 reads "first sheet" on the first sheet and "second sheet" on DATA, so looking at the
    // wrong one would fail this row.
    QTest::newRow("check value on the chosen sheet") << cv << crit("", "DATA", "B1", "second") << "";
    // The check compares a date as "2024-05-01 00:00:00", while cell_to_text gives "01/05/2024"
    // for the same moment. The two forms serve different uses, and the next row makes sure they
    // are not swapped.
    QTest::newRow("date compared in its plain form") << cv << crit("", "", "C3", "2024-05-01 00:00:00") << "";
    QTest::newRow("date not in day/month form") << cv << crit("", "", "C3", "01/05/2024")
                                                << "Wrong file (ô 'C3' không chứa chuỗi bắt buộc '01/05/2024').";
    QTest::newRow("whole number") << cv << crit("", "", "D4", "5") << "";
    QTest::newRow("boolean") << cv << crit("", "", "F6", "true") << "";
    QTest::newRow("check value ignored without check cell") << cv << crit("", "", "", "anything") << "";
}

void TestSourceFile::identification()
{
    QFETCH(QString, file);
    QFETCH(QStringList, criteria);
    QFETCH(QString, message);
    // The braces fill the criteria by position: file name, sheet name, check cell, check value.
    const SourceCheck r = validate_source_file(fixture_folder + QLatin1Char('/') + file,
                                               {criteria[0], criteria[1], criteria[2], criteria[3]});
    if (message.isEmpty()) {
        QVERIFY2(r.valid, qPrintable(r.message));
        QVERIFY(r.message.isEmpty());
        QVERIFY(r.workbook && r.workbook->is_open());
        return;
    }
    QVERIFY(!r.valid);
    QVERIFY(!r.workbook); // nothing is left open on a refusal
    // A trailing "…" in the expected message stands for a reason worded elsewhere. chopped(1)
    // removes it before the prefix is compared, and the size test then asks for at least two
    // characters of reason after the prefix.
    if (message.endsWith(QChar(u'…'))) {
        QVERIFY2(r.message.startsWith(message.chopped(1)), qPrintable(r.message));
        QVERIFY(r.message.size() > message.size()); // the reader's reason follows
    } else {
        QCOMPARE(r.message, message);
    }
}

void TestSourceFile::success_leaves_workbook_open_on_chosen_sheet()
{
    const QString path = fixture_folder + QStringLiteral("/DanhSach_CV.xlsx");
    // Without a sheet name the first sheet is read, not the one active when saved.
    SourceCheck first = validate_source_file(path, {});
    QVERIFY(first.valid);
    QCOMPARE(first.workbook->sheets()[std::size_t(first.sheet)].name, QStringLiteral("Thong tin"));
    // The workbook still reports DATA (index 1) as active while the chosen sheet is index 0, so
    // the choice did not follow the active tab.
    QCOMPARE(first.workbook->active_sheet(), 1);
    SourceCheck named = validate_source_file(path, {{}, QStringLiteral(" DATA "), {}, {}});
    QVERIFY(named.valid);
    QCOMPARE(named.workbook->sheets()[std::size_t(named.sheet)].name, QStringLiteral("DATA"));
    const auto sheet = named.workbook->read_sheet(named.sheet);
    QVERIFY(sheet);
    // Rows and columns count from zero, so cell(0, 1) is B1.
    QCOMPARE(sheet->cell(0, 1)->text, QStringLiteral("second sheet"));
}

void TestSourceFile::damaged_package_fails_at_open()
{
    QFile good(fixture_folder + QStringLiteral("/DanhSach_CV.xlsx"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    const QString damaged = fixture_folder + QStringLiteral("/damaged.xlsx");
    QFile out(damaged);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // A zip package keeps its directory at the end, so the first half of the file has lost it and
    // cannot be read as a package.
    out.write(bytes.left(bytes.size() / 2));
    // Closing writes out the buffered bytes before the file is checked.
    out.close();
    const SourceCheck r = validate_source_file(damaged, {{}, {}, QStringLiteral("A1"), {}});
    QVERIFY(!r.valid);
    QVERIFY(!r.workbook);
    QVERIFY2(r.message.startsWith(QStringLiteral("Không mở được file Excel: ")), qPrintable(r.message));
}

void TestSourceFile::missing_file_fails_at_open()
{
    // Picked, then moved away before it was read.
    const SourceCheck r = validate_source_file(fixture_folder + QStringLiteral("/gone.xlsx"), {});
    QVERIFY(!r.valid);
    QVERIFY(!r.workbook);
    QVERIFY2(r.message.startsWith(QStringLiteral("Không mở được file Excel: ")), qPrintable(r.message));
}

// Another program holds the file locked, or the user may not read it (made by the test:
// root reads every file).
void TestSourceFile::refused_file_fails_at_open_in_plain_words()
{
    const QString path = fixture_folder + QStringLiteral("/DanhSach_CV.xlsx");
    // Kept in a named variable so that it lives through the check below; a temporary would be gone
    // at the end of its own statement.
    const xlsx::detail::InjectedOpenError refused(EACCES);
    const SourceCheck r = validate_source_file(path, {{}, QStringLiteral("DATA"), {}, {}});
    QVERIFY(!r.valid);
    QVERIFY(!r.workbook);
    QCOMPARE(r.message, QStringLiteral("Không mở được file Excel: không có quyền đọc file '%1' hoặc file đang bị một "
                                       "chương trình khác mở và khóa. Hãy đóng file trong chương trình đó hoặc "
                                       "kiểm tra quyền truy cập rồi thử lại.")
                            .arg(QDir::toNativeSeparators(path)));
}

// The rows count from zero: row 0 is A1 of kinds.xlsx and row 15 is A16.
void TestSourceFile::value_kinds_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("text kept as is") << 0 << "  chữ có khoảng trắng ";
    QTest::newRow("whole number") << 1 << "2024";
    QTest::newRow("whole fractional") << 2 << "5";
    QTest::newRow("fraction") << 3 << "3.25";
    QTest::newRow("tiny fraction") << 4 << "1e-05";
    QTest::newRow("true") << 5 << "True";
    QTest::newRow("false") << 6 << "False";
    QTest::newRow("midnight date-time") << 7 << "01/05/2024";
    // Only a time other than midnight is shown after the date; the row above gets the date alone.
    QTest::newRow("date-time") << 8 << "01/05/2024 14:30:05";
    QTest::newRow("time of day") << 9 << "08:30:00";
    QTest::newRow("date") << 10 << "12/03/1995";
    QTest::newRow("error value as its code") << 11 << "#N/A";
    // Half a second does not make this a date-time: the text stays the bare date.
    QTest::newRow("half a second past midnight") << 12 << "01/05/2024";
    // Twelve digits do not fit a 32-bit integer, and the default six-digit number format would
    // give 1.23457e+11.
    QTest::newRow("big whole number in full") << 13 << "123456789012";
    QTest::newRow("negative") << 14 << "-7";
    // openpyxl stores the formula "=1+2" without a result. The cell is there but its text is
    // empty; the LibreOffice test reads the same cell as 3.
    QTest::newRow("formula without stored result") << 15 << "";
}

void TestSourceFile::value_kinds()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    xlsx::WorkbookReader workbook;
    QVERIFY(workbook.open(fixture_folder + QStringLiteral("/kinds.xlsx")));
    const auto sheet = workbook.read_sheet(0);
    QVERIFY(sheet);
    const xlsx::Cell* cell = sheet->cell(row, 0);
    QVERIFY(cell);
    // Excel stores dates as day counts, and date1904 tells from which starting day this workbook
    // counts them.
    QCOMPARE(cell_to_text(cell_value_of(*cell, workbook.date1904())), text);
}

void TestSourceFile::stored_formula_result_is_read()
{
    // LibreOffice computes the formulas and stores their results, as Excel does.
    const QString out_dir = env_.path(QStringLiteral("calc"));
    QProcess soffice;
    // A profile folder of its own keeps this run apart from a LibreOffice the user may have open,
    // which could otherwise take over the request.
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("--headless"),
                   QStringLiteral("-env:UserInstallation=file://") + env_.path(QStringLiteral("lo-profile")),
                   QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"), out_dir,
                   fixture_folder + QStringLiteral("/kinds.xlsx")});
    if (!soffice.waitForStarted())
        QSKIP("LibreOffice is not installed");
    // True only means that the process ended in time; a failed conversion shows up when the result
    // is opened below.
    QVERIFY(soffice.waitForFinished(120000));
    xlsx::WorkbookReader workbook;
    QVERIFY2(workbook.open(out_dir + QStringLiteral("/kinds.xlsx")), qPrintable(workbook.error()));
    const auto sheet = workbook.read_sheet(0);
    QVERIFY(sheet);
    // Row 15 is A16, where "=1+2" now has its stored result. Row 8 is A9, a date-time that must
    // come through the conversion unchanged.
    QCOMPARE(cell_to_text(cell_value_of(*sheet->cell(15, 0), workbook.date1904())), QStringLiteral("3"));
    QCOMPARE(cell_to_text(cell_value_of(*sheet->cell(8, 0), workbook.date1904())),
             QStringLiteral("01/05/2024 14:30:05"));
}

// No widgets are used here, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSourceFile)
#include "tst_source_file.moc"
