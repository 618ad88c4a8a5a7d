/*
 * Writes Excel candidate lists with a Python script, runs the list import on them, and compares
 * the table, prompts, progress calls and saves recorded by a fake host. The workbooks are made
 * once, before the first test, and shared by the tests; the host is new in each test. The mapping
 * reaches the import through the settings file, so it must be saved before the import starts, and
 * the answer to the file dialog must be queued before it too. Successful runs end with the new
 * rows above the old one, while refused or unreadable files must leave both the table and the
 * database as they were.
 */
#include "import/list_import.h"
#include "import/mapping_config.h"
#include "mapping/mapping_engine.h"
#include "support/fake_host.h"
#include "support/temp_env.h"
#include "xlsx/package_reader.h"
#include "xlsx/table_writer.h"
#include "xlsx/workbook_kind.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <cerrno>

namespace {

// Candidate lists written by openpyxl; some are patched afterwards the way other
// programs leave them (a stale used range, a damaged cell).
const char* const LISTS = R"PY(
import datetime, os, re, zipfile
folder = os.path.dirname(path)

def patch(name, part, change):
    f = os.path.join(folder, name)
    src = zipfile.ZipFile(f)
    parts = {n: src.read(n) for n in src.namelist()}
    src.close()
    parts[part] = change(parts[part].decode()).encode()
    with zipfile.ZipFile(f, "w") as out:
        for n, data in parts.items():
            out.writestr(n, data)

def set_range(ref):
    return lambda xml: re.sub(r'<dimension ref="[^"]*"/>', '<dimension ref="%s"/>' % ref, xml)

# A guide sheet first, the list on "DATA".
book = Workbook()
book.active.title = "Hướng dẫn"
book.active["A1"] = "Điền từ dòng 2"
ws = book.create_sheet("DATA")
ws.append(["Họ", "Tên", "Ngày sinh", "SĐT", "Học vấn", "Liên hệ khác"])
ws.append(["Nguyễn", "An", datetime.datetime(1995, 3, 12), None, "Đại học ABC/CNTT/2024"])
ws.append(["Trần", "Bình", None, "0902", "Cao đẳng XYZ/Kế toán"])
ws.append([])
ws.append(["   "])
ws.append([None, None, None, None, None, "zalo 0906"])
ws.append(["Lê", "Chi"])
book.save(os.path.join(folder, "list.xlsx"))

# The same list, but its recorded used range stops at row 2.
book.save(os.path.join(folder, "list_small_range.xlsx"))
patch("list_small_range.xlsx", "xl/worksheets/sheet2.xml", set_range("A1:C2"))

# The same list with no recorded range at all.
book.save(os.path.join(folder, "list_no_range.xlsx"))
patch("list_no_range.xlsx", "xl/worksheets/sheet2.xml", lambda xml: re.sub(r'<dimension ref="[^"]*"/>', "", xml))

# A batch name in B1 for every row, a closing note in C8, a used range down to row 10.
batch = Workbook()
s = batch.active
s.title = "DATA"
s["A1"] = "Danh sách"
s["B1"] = "Đợt 5"
s["A2"] = "Họ tên"
s["A3"] = "An"
s["A4"] = "Bình"
s["A6"] = "Chi"
s["C8"] = "hết"
batch.save(os.path.join(folder, "batch.xlsx"))
patch("batch.xlsx", "xl/worksheets/sheet1.xml", set_range("A1:C10"))

# Row 5 holds a number that is no number.
broken = Workbook()
b = broken.active
b.title = "DATA"
for i in range(1, 8):
    b.append(["dòng %d" % i])
broken.save(os.path.join(folder, "broken.xlsx"))
patch("broken.xlsx", "xl/worksheets/sheet1.xml",
      lambda xml: re.sub(r'<row r="5".*?</row>', '<row r="5"><c r="A5"><v>x1</v></c></row>', xml))

many = Workbook()
m = many.active
m.title = "DATA"
m.append(["Họ tên"])
for i in range(450):
    m.append(["ứng viên %d" % i])
many.save(os.path.join(folder, "many.xlsx"))

# The list on "Danh sách", a chart of it on "DATA".
from openpyxl.chart import BarChart, Reference
charted = Workbook()
c = charted.active
c.title = "Danh sách"
c.append(["Họ", "Tên", "Điểm"])
c.append(["Nguyễn", "An", 7])
chart = BarChart()
chart.add_data(Reference(c, min_col=3, min_row=1, max_row=2), titles_from_data=True)
charted.create_chartsheet("DATA").add_chart(chart)
charted.save(os.path.join(folder, "chart.xlsx"))

open(os.path.join(folder, "list.xls"), "wb").write(bytes.fromhex("D0CF11E0A1B11AE1") + bytes(504))
)PY";

// The tests address these columns by index: 0 is the name, 3 the school and 6 the note. Reordering
// them breaks those checks and the expected rows below.
const QStringList TABLE_COLUMNS{"Họ tên", "Ngày sinh", "Liên hệ", "Trường", "Ngành", "Sai", "Ghi chú"};

// One source form per column, read against the generated list. The lower-case "c" must work like
// "C", and "D OR F" takes F only where D is blank, as for "zalo 0906". "Đại học ABC/CNTT/2024"
// splits into "Đại học ABC" on the left and "CNTT" in the middle; with a single slash, "Cao đẳng
// XYZ/Kế toán" still gives "Kế toán" as the middle. None of the alternatives for "Sai" is a usable
// column, so it stays blank. The last key names a column the table lacks, and the import must not
// add it.
ordered_json list_mapping()
{
    ordered_json m = ordered_json::object();
    m["Họ tên"] = "A&\" \"&B";
    m["Ngày sinh"] = "c";
    m["Liên hệ"] = "D OR F";
    m["Trường"] = mapping_engine::make_split_spec("E", "/", "left");
    m["Ngành"] = mapping_engine::make_split_spec("E", "/", "middle");
    m["Sai"] = "B:B OR $B OR ABCD OR A1B OR B 2";
    m["Không có cột"] = "A";
    return m;
}

// Starts from the list defaults, so the file name and the check cell stay empty and no
// identification applies unless a test sets it. Row 2 is the first row below a one-line heading.
ordered_json config_with(const ordered_json& mapping, const char* sheet = "DATA", int start_row = 2)
{
    ordered_json config = import_mapping::default_config(MappingKind::List);
    config["sheet_name"] = sheet;
    config["start_row"] = start_row;
    config["mapping"] = mapping;
    return config;
}

// Sheet rows 2, 3, 6 and 7 in sheet order. Row 4 is empty and row 5 holds only spaces, so neither
// is imported. A joined name with both parts blank comes out empty, not as the lone space between
// them, and the date 1995-03-12 is written day first.
const std::vector<QStringList> LIST_ROWS{
    {"Nguyễn An", "12/03/1995", "", "Đại học ABC", "CNTT", "", ""},
    {"Trần Bình", "", "0902", "Cao đẳng XYZ", "Kế toán", "", ""},
    {"", "", "zalo 0906", "", "", "", ""},
    {"Lê Chi", "", "", "", "", "", ""},
};

} // namespace

// The settings folder is shared by all the tests in this class, so a mapping saved by one test is
// still there for the next. Each test therefore saves its own settings before it starts an import.
class TestListImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void imports_non_blank_rows_at_top_data();
    void imports_non_blank_rows_at_top();
    void fixed_cells_fill_every_row_of_the_used_range();
    void range_ending_above_start_row_finds_nothing();
    void progress_every_200_rows();
    void refused_file_data();
    void refused_file();
    void locked_file_is_told_as_such();
    void password_protected_file_is_told_as_such();
    void excel_lock_file_is_refused_unread();
    void damaged_row_inserts_nothing();
    void empty_database_warns_before_mapping_data();
    void empty_database_warns_before_mapping();
    void missing_mapping_warns();
    void cancelled_dialog_does_nothing();
    void failed_save_is_the_imports_error();
    void own_workbook_imported_twice_adds_rows_twice();

private:
    QString file(const QString& name) const { return folder_ + QLatin1Char('/') + name; }
    // Runs the import of `path` with `config` on a table holding one old row.
    void run(FakeHost& host, const ordered_json& config, const QString& path);

    // Lives as long as the test object, which keeps the generated workbooks available to every
    // test. The folder path below is empty until initTestCase fills it.
    TempEnv env_;
    QString folder_;
};

// Runs once before the tests. The script derives its output folder from the path handed over and
// saves its workbooks there under their own names, so the folder has to exist first. A failure
// here stops the whole run with the helper's error text.
void TestListImport::initTestCase()
{
    folder_ = env_.path(QStringLiteral("lists"));
    QVERIFY(QDir().mkpath(folder_));
    QString error;
    QVERIFY2(write_with_openpyxl(file(QStringLiteral("unused.xlsx")), QString::fromUtf8(LISTS), &error),
             qPrintable(error));
}

// Goes through the saved settings because run_import takes nothing but the host. A failed QVERIFY
// in here returns from this helper only, so the calling test still runs on to its own checks.
void TestListImport::run(FakeHost& host, const ordered_json& config, const QString& path)
{
    QString error;
    QVERIFY2(cauhinh8::save_mapping_config(config, &error), qPrintable(error));
    // Only a host without columns gets the headings and the old row "Cũ". A second run on the same
    // host keeps what the first one imported, which the test of repeated imports relies on.
    if (host.main_table.column_count() == 0)
        host.main_table.insert_rows_at_top(TABLE_COLUMNS, {{"Cũ"}});
    // Queued before the import starts, since run_import asks for the file while it runs. An empty
    // path plays the cancelled dialog.
    host.scripted_prompts.answer_open_file(path);
    import2::run_import(host);
    QVERIFY(host.scripted_prompts.verify());
}

// The same list with four different range records or writers, all expected to give the same rows.
// In the small-range file the record ends at row 2 although the data goes on to row 7, so a reader
// that stopped at the record would lose three of the four candidates.
void TestListImport::imports_non_blank_rows_at_top_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("written by openpyxl") << "list.xlsx";
    QTest::newRow("recorded range too small") << "list_small_range.xlsx";
    QTest::newRow("no recorded range") << "list_no_range.xlsx";
    QTest::newRow("written by LibreOffice") << "libreoffice/list.xlsx";
}

void TestListImport::imports_non_blank_rows_at_top()
{
    QFETCH(QString, source);
    // Only the LibreOffice row needs this conversion, and only when its result is not there yet.
    // It converts the list made by openpyxl, so both files hold the same data.
    if (source.startsWith(QStringLiteral("libreoffice/")) && !QFile::exists(file(source))) {
        QProcess soffice;
        // The private profile keeps the conversion apart from the user's own LibreOffice settings
        // and from an instance that is already running.
        soffice.start(QStringLiteral("soffice"),
                      {QStringLiteral("--headless"),
                       QStringLiteral("-env:UserInstallation=file://") + env_.path(QStringLiteral("lo-profile")),
                       QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"),
                       file(QStringLiteral("libreoffice")), file(QStringLiteral("list.xlsx"))});
        // Without the program only this data row is skipped; the three others are still tested.
        if (!soffice.waitForStarted())
            QSKIP("LibreOffice is not installed");
        QVERIFY(soffice.waitForFinished(120000));
        QVERIFY(QFile::exists(file(source)));
    }
    ordered_json config = config_with(list_mapping());
    // A1 holds "Họ" while the expected value is "họ", so the identification has to match without
    // regard to case for the file to be accepted.
    config["check_cell"] = "A1";
    config["check_value"] = "họ";
    FakeHost host;
    run(host, config, file(source));

    const CandidateTable& t = host.main_table;
    QCOMPARE(t.columns(), TABLE_COLUMNS);
    // Four imported rows plus the old one make five. The new rows come first in file order, the
    // old row moves to the bottom, and the row indexes run from 0 to 4 without a gap.
    QCOMPARE(t.row_count(), int(LIST_ROWS.size()) + 1);
    for (int i = 0; i < int(LIST_ROWS.size()); ++i)
        QCOMPARE(t.row_texts(i), LIST_ROWS[std::size_t(i)]);
    QCOMPARE(t.row_texts(int(LIST_ROWS.size()))[0], QStringLiteral("Cũ"));
    QCOMPARE(t.row_indexes(), (std::vector<int>{0, 1, 2, 3, 4}));
    // Exactly one save for the whole import, not one for each row.
    QCOMPARE(host.saves, QList<bool>{true});
    QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("information"));
    QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Thành công"));
    QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Đã Import 4 dòng thành công!"));
    QCOMPARE(host.progress_calls.first().text, QStringLiteral("Đang kiểm tra file nguồn"));
    QCOMPARE(host.progress_calls.last().value, 100.0);
    QCOMPARE(host.progress_calls.last().text, QStringLiteral("Hoàn tất"));
}

// A source with a row number, such as B1, names one cell whose value goes into every imported row.
// C8 lies below rows 3 to 7, so its value must be known before those rows can be completed.
void TestListImport::fixed_cells_fill_every_row_of_the_used_range()
{
    ordered_json mapping = ordered_json::object();
    mapping["Họ tên"] = "A";
    mapping["Trường"] = "B1";  // above the rows
    mapping["Ghi chú"] = "c8"; // below most of them
    FakeHost host;
    run(host, config_with(mapping, "DATA", 3), file(QStringLiteral("batch.xlsx")));
    // Rows 3 to 10, the recorded range's end, blank ones included.
    const QStringList names{"An", "Bình", "", "Chi", "", "", "", ""};
    // Rows 3 to 10 are eight rows, and the old one makes nine. Rows 5 and 7 to 10 have no name but
    // still count, because the fixed cells give them content. The last cell written is C8, so rows
    // 9 and 10 exist only through the recorded range: it can extend the rows read, while the
    // small-range file shows that it must not cut them short.
    QCOMPARE(host.main_table.row_count(), 9);
    for (int i = 0; i < 8; ++i) {
        const QStringList row = host.main_table.row_texts(i);
        QCOMPARE(row[0], names[i]);
        QCOMPARE(row[3], QStringLiteral("Đợt 5"));
        QCOMPARE(row[6], QStringLiteral("hết"));
    }
    QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Đã Import 8 dòng thành công!"));
}

// The data ends at row 7 and the import starts at row 50. That is a warning and not an error, but
// the progress still goes back to 0 and nothing is saved or inserted.
void TestListImport::range_ending_above_start_row_finds_nothing()
{
    FakeHost host;
    run(host, config_with(list_mapping(), "DATA", 50), file(QStringLiteral("list.xlsx")));
    QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
    QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Thông báo"));
    QCOMPARE(host.scripted_prompts.last().text,
             QStringLiteral("Không tìm thấy dòng dữ liệu nào (từ dòng bắt đầu đã cấu hình)."));
    QCOMPARE(host.progress_calls.last().value, 0.0);
    QVERIFY(host.saves.isEmpty());
    QCOMPARE(host.main_table.row_count(), 1);
}

// The sheet has a heading and 450 names, so the data fills rows 2 to 451, and the order has to
// hold from the first name to the last.
void TestListImport::progress_every_200_rows()
{
    ordered_json mapping = ordered_json::object();
    mapping["Họ tên"] = "A";
    FakeHost host;
    run(host, config_with(mapping), file(QStringLiteral("many.xlsx")));
    QCOMPARE(host.main_table.row_count(), 451);
    QCOMPARE(host.main_table.row_texts(0)[0], QStringLiteral("ứng viên 0"));
    QCOMPARE(host.main_table.row_texts(449)[0], QStringLiteral("ứng viên 449"));
    // 450 rows from row 2: updates at rows 2, 202 and 402.
    QList<QPair<double, QString>> calls;
    for (const auto& c : host.progress_calls)
        calls.append({c.value, c.text});
    // The reading steps fit a scale that starts at 10 and spans 70 over the 450 rows: after 200
    // rows 10 + 70 * 200 / 450 is 41.1, shown as 41, and after 400 rows it is 72.2, shown as 72.
    // The update step follows at 85.
    const QList<QPair<double, QString>> expected{
        {5, "Đang kiểm tra file nguồn"}, {10, "Đang đọc dòng 2"},         {41, "Đang đọc dòng 202"},
        {72, "Đang đọc dòng 402"},       {85, "Đang cập nhật database"}, {100, "Hoàn tất"}};
    QCOMPARE(calls, expected);
}

// The reasons for which a chosen file is turned down before its rows are read. The old-format file
// is just the OLE signature followed by zeros, and "gone.xlsx" is never created. A chart sheet
// called "DATA" has no cells, so it must be reported like a missing sheet. "A:A" is a column range
// and not a single cell.
void TestListImport::refused_file_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("check_cell");
    QTest::addColumn<QString>("message"); // ends with "…": prefix
    QTest::newRow("old xls") << "list.xls" << "DATA" << "" << "Không mở được file Excel: …";
    QTest::newRow("missing sheet") << "batch.xlsx" << "Sheet1" << ""
                                   << "Wrong file (không tìm thấy sheet đúng tên cấu hình 'Tên sheet').";
    QTest::newRow("chart sheet of that name") << "chart.xlsx" << "DATA" << ""
                                              << "Wrong file (không tìm thấy sheet đúng tên cấu hình 'Tên sheet').";
    QTest::newRow("check cell not an address") << "list.xlsx" << "DATA" << "A:A"
                                               << "Wrong file (ô nhận dạng 'A:A' không hợp lệ).";
    QTest::newRow("file gone") << "gone.xlsx" << "DATA" << "" << "Không mở được file Excel: …";
}

void TestListImport::refused_file()
{
    QFETCH(QString, source);
    QFETCH(QString, sheet);
    QFETCH(QString, check_cell);
    QFETCH(QString, message);
    // The converted bytes live until the end of this statement, which is long enough because
    // config_with puts the text into the JSON value before it returns.
    ordered_json config = config_with(list_mapping(), sheet.toUtf8().constData());
    config["check_cell"] = to_std(check_cell);
    FakeHost host;
    run(host, config, file(source));
    const auto box = host.scripted_prompts.last();
    QCOMPARE(box.kind, QStringLiteral("critical"));
    QCOMPARE(box.title, QStringLiteral("File không hợp lệ"));
    // The closing "…" marks a message whose end depends on the reader. It is cut off and the rest
    // compared as a prefix; other messages must match in full.
    if (message.endsWith(QChar(u'…')))
        QVERIFY2(box.text.startsWith(message.chopped(1)), qPrintable(box.text));
    else
        QCOMPARE(box.text, message);
    // Two calls only, the check at 5 and the reset to 0, which shows that the import gave up
    // before it reported a data row.
    QCOMPARE(host.progress_calls.size(), 2);
    QCOMPARE(host.progress_calls[0].value, 5.0);
    QCOMPARE(host.progress_calls[1].value, 0.0);
    QVERIFY(host.saves.isEmpty());
    QCOMPARE(host.main_table.row_count(), 1);
}

// A list another program holds locked (made by the test: root reads every file) is
// refused as locked, not as a damaged file.
void TestListImport::locked_file_is_told_as_such()
{
    FakeHost host;
    {
        // The open error applies while this object lives. The inner block limits it to the import,
        // so nothing opened later in the test is affected.
        const xlsx::detail::InjectedOpenError locked(EACCES);
        run(host, config_with(list_mapping()), file(QStringLiteral("list.xlsx")));
    }
    const auto box = host.scripted_prompts.last();
    QCOMPARE(box.title, QStringLiteral("File không hợp lệ"));
    QCOMPARE(box.text, QStringLiteral("Không mở được file Excel: không có quyền đọc file '%1' hoặc file đang bị một "
                                      "chương trình khác mở và khóa. Hãy đóng file trong chương trình đó hoặc kiểm "
                                      "tra quyền truy cập rồi thử lại.")
                           .arg(QDir::toNativeSeparators(file(QStringLiteral("list.xlsx")))));
    QCOMPARE(host.progress_calls.last().value, 0.0);
    QVERIFY(host.saves.isEmpty());
    QCOMPARE(host.main_table.row_count(), 1);
}

// A list saved with a password is an OLE container holding the encrypted package.
void TestListImport::password_protected_file_is_told_as_such()
{
    const QString path = file(QStringLiteral("mật khẩu.xlsx"));
    // Builds the smallest container the check needs: a 512-byte header with the signature, then a
    // directory entry at offset 512. The name takes two bytes per character with the low byte
    // first; writing just the low byte is enough for this ASCII name because the buffer starts out
    // as zeros.
    QByteArray container(1536, '\0');
    container.replace(0, 8, QByteArray::fromHex("d0cf11e0a1b11ae1"));
    const QString stream = QStringLiteral("EncryptedPackage");
    for (int i = 0; i < stream.size(); ++i)
        container[512 + 2 * i] = char(stream[i].unicode());
    // The entry stores its name length in bytes, with the closing zero character included: 16
    // characters give 2 * 17 = 34.
    container[512 + 64] = char(2 * (stream.size() + 1));
    container[512 + 66] = 2; // a stream
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(container);
    // Closed before the import so that the whole container is on disk when the reader opens it.
    f.close();
    FakeHost host;
    run(host, config_with(list_mapping()), path);
    const auto box = host.scripted_prompts.last();
    QCOMPARE(box.title, QStringLiteral("File không hợp lệ"));
    QCOMPARE(box.text, QStringLiteral("Không mở được file Excel: ")
                           + xlsx::workbook_kind_text(xlsx::WorkbookKind::EncryptedOle, path));
    // The comparison above takes its text from the same function as the import, so it would follow
    // any change there. This line pins the words the user has to see.
    QVERIFY(box.text.contains(QStringLiteral("File được đặt mật khẩu")));
    QVERIFY(host.saves.isEmpty());
    QCOMPARE(host.main_table.row_count(), 1);
}

// Excel's "~$" lock file next to an open list is refused by its name: nothing is read.
void TestListImport::excel_lock_file_is_refused_unread()
{
    // No file of this name exists in the folder. If the import tried to open it, the message would
    // be that of a missing file; the warning and the empty progress list show that the name alone
    // decided.
    FakeHost host;
    run(host, config_with(list_mapping()), file(QStringLiteral("~$list.xlsx")));
    const auto box = host.scripted_prompts.last();
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QCOMPARE(box.title, QStringLiteral("File không hợp lệ"));
    QCOMPARE(box.text,
             QStringLiteral("Đây là file khóa tạm của Excel, không phải file danh sách ứng viên:\n- ~$list.xlsx"));
    QVERIFY(host.progress_calls.isEmpty());
    QVERIFY(host.saves.isEmpty());
}

// The damage is in row 5, after three good rows have been read from row 2 on. The table must still
// hold its one old row at the end, so rows may be inserted only after the whole sheet has been
// read.
void TestListImport::damaged_row_inserts_nothing()
{
    ordered_json mapping = ordered_json::object();
    mapping["Họ tên"] = "A";
    FakeHost host;
    run(host, config_with(mapping), file(QStringLiteral("broken.xlsx")));
    const auto box = host.scripted_prompts.last();
    QCOMPARE(box.kind, QStringLiteral("critical"));
    QCOMPARE(box.title, QStringLiteral("Lỗi"));
    QVERIFY2(box.text.startsWith(QStringLiteral("Có lỗi xảy ra trong quá trình Import:\n")), qPrintable(box.text));
    // The fixed beginning is 38 characters long, so this demands that some reason follows it.
    QVERIFY(box.text.size() > 40);
    QCOMPARE(host.progress_calls.last().value, 0.0);
    QVERIFY(host.saves.isEmpty());
    QCOMPARE(host.main_table.row_count(), 1);
}

// A heading called "Unnamed: 0" is the name pandas gives a blank header. A table with nothing else
// counts as empty, just like one without columns.
void TestListImport::empty_database_warns_before_mapping_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("no columns") << QStringList();
    QTest::newRow("blank header only") << QStringList{"Unnamed: 0"};
}

// The saved mapping is empty too, so both warnings would apply. The missing database has to be
// reported first, and alone: a single prompt also means that no file dialog was opened.
void TestListImport::empty_database_warns_before_mapping()
{
    QFETCH(QStringList, columns);
    QVERIFY(cauhinh8::save_mapping_config(config_with(ordered_json::object()), nullptr));
    FakeHost host;
    host.main_table.set_columns(columns);
    import2::run_import(host);
    QCOMPARE(host.scripted_prompts.records().size(), 1);
    QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
    QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Chưa có database"));
    QCOMPARE(host.scripted_prompts.last().text,
             QStringLiteral("Database đang trống.\nBấm nút '📥 Import Database' trên thanh công cụ để thiết lập tiêu "
                            "đề chuẩn trước, sau đó vào ⚙️ CẤU HÌNH -> '📋 Cấu hình Danh sách Import' để khai báo ánh "
                            "xạ cột."));
}

void TestListImport::missing_mapping_warns()
{
    // With headings in place the empty mapping is the only obstacle left. The single prompt shows
    // that the user is told before being asked for a file.
    QVERIFY(cauhinh8::save_mapping_config(config_with(ordered_json::object()), nullptr));
    FakeHost host;
    host.main_table.set_columns(TABLE_COLUMNS); // real headings, no rows: not empty
    import2::run_import(host);
    QCOMPARE(host.scripted_prompts.records().size(), 1);
    QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Chưa cấu hình"));
    QCOMPARE(host.scripted_prompts.last().text,
             QStringLiteral("Chưa có cấu hình ánh xạ cột.\nVào ⚙️ CẤU HÌNH -> '📋 Cấu hình Danh sách Import' để khai "
                            "báo trước khi Import."));
}

void TestListImport::cancelled_dialog_does_nothing()
{
    FakeHost host;
    run(host, config_with(list_mapping()), QString());
    // The last prompt is the file dialog itself, so no message follows a cancelled choice.
    QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Chọn file Excel Danh sách ứng viên"));
    QVERIFY(host.progress_calls.isEmpty());
    QVERIFY(host.saves.isEmpty());
}

// Feeds a workbook written by the program's own table writer back into the import. There is no
// check for duplicates, so the same file adds its rows again on each run.
void TestListImport::own_workbook_imported_twice_adds_rows_twice()
{
    CandidateTable source;
    source.insert_rows_at_top({"Tên", "Email"}, {{"An", "an@x.vn"}, {"", ""}, {"Bình", ""}});
    const QString path = file(QStringLiteral("own.xlsx"));
    QString error;
    xlsx::TableWriteOptions options;
    // Keeps the file in table order, "An" before "Bình", which is the order expected after the
    // import.
    options.reverse_rows = false;
    QVERIFY2(xlsx::write_table_workbook(path, source, options, &error), qPrintable(error));

    ordered_json mapping = ordered_json::object();
    mapping["Họ tên"] = "A";
    mapping["Ghi chú"] = "B";
    const ordered_json config = config_with(mapping, ""); // first sheet
    FakeHost host;
    run(host, config, path);
    run(host, config, path);
    // Each run adds two rows, since the blank one in the middle is skipped: 2 + 2 + 1 old row = 5.
    // The second batch goes above the first.
    QCOMPARE(host.main_table.row_count(), 5);
    const QStringList names{"An", "Bình", "An", "Bình", "Cũ"};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(host.main_table.row_texts(i)[0], names[i]);
    QCOMPARE(host.main_table.row_texts(0)[6], QStringLiteral("an@x.vn"));
    QCOMPARE(host.saves, (QList<bool>{true, true}));
}

// The class is defined in this source file, so its generated meta-object code has to be included
// here as well. The test defined further down still runs, because Qt Test finds the slots through
// the class declaration.
QTEST_MAIN(TestListImport)
#include "tst_list_import.moc"

void TestListImport::failed_save_is_the_imports_error()
{
    // The save comes after the insertion and its failure does not take the rows out again, so the
    // table ends with five rows. This differs from a damaged file, where nothing is inserted at
    // all.
    ordered_json config = config_with(list_mapping());
    FakeHost host;
    host.fail_saves = true;
    run(host, config, file(QStringLiteral("list.xlsx")));
    // The rows are in the table, but the user is told the import did not end well.
    QCOMPARE(host.main_table.row_count(), int(LIST_ROWS.size()) + 1);
    QCOMPARE(host.scripted_prompts.records_of(QStringLiteral("critical")).size(), 1);
    QVERIFY(host.scripted_prompts.records_of(QStringLiteral("information")).isEmpty());
    QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("critical"));
    QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Lỗi"));
    QCOMPARE(host.scripted_prompts.last().text,
             QStringLiteral("Có lỗi xảy ra trong quá trình Import:\nKhông lưu được database: ") + host.save_error);
    QCOMPARE(host.progress_calls.last().value, 0.0);
}
