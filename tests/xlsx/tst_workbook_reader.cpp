/*
 * Exercises WorkbookReader on .xlsx packages, some written by openpyxl, LibreOffice or the
 * project's own writer, most put together by hand from named parts. The hand-made ones start in
 * basic_package(), are altered through Package::set() and remove(), are zipped by write_package()
 * and are then opened by a fresh reader. stream_all() turns the streamed cells into Seen records
 * that can be compared once the stream has ended; read_sheet() is checked as the second way to the
 * same cells. Data-driven slots come in pairs: the one ending in _data runs first, and its rows
 * feed the other through QFETCH, so columns and fetched names must agree. The tests share one
 * TempEnv folder and a file counter, but no reader.
 */
#include "core/candidate_table.h"
#include "support/temp_env.h"
#include "xlsx/package_reader.h"
#include "xlsx/number_formats.h"
#include "xlsx/table_writer.h"
#include "xlsx/workbook_reader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <zip.h>

#include <cerrno>
#include <cmath>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace xlsx;

namespace {

// A package to write for a test: named parts, or raw bytes for a file that is no
// package at all.
struct Package {
    // Kept in the order the entries are written to the archive. set() keeps names unique, but the
    // test that renames entries edits this list directly, so nothing enforces it there.
    QList<QPair<QString, QByteArray>> parts;
    QStringList stored; // parts written without compression
    bool raw = false;
    // Used only when raw is true; parts and stored are then ignored by write_package().
    QByteArray bytes;

    // Replaces the data of a part that exists, leaving it at its place in the archive, or appends
    // a new part. Returning the package lets a test alter a fresh one within a single expression,
    // as in basic_package(sheet).set(name, data).
    Package& set(const QString& name, const QByteArray& data)
    {
        for (auto& p : parts)
            if (p.first == name) {
                p.second = data;
                return *this;
            }
        parts.append({name, data});
        return *this;
    }
    // A name that is not there is no error: the package simply stays as it was.
    Package& remove(const QString& name)
    {
        parts.removeIf([&](const auto& p) { return p.first == name; });
        return *this;
    }
};

// (Namespace names stay out of raw strings: moc reads "//" in one as a comment.)
const QByteArray MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Pasted straight behind a tag name, hence the leading space. It must stay below MAIN_NS and
// REL_NS, because constants of one source file are initialised in the order they are written.
const QByteArray NS = " xmlns=\"" + MAIN_NS + "\" xmlns:r=\"" + REL_NS + "\"";
// Ends in a slash so that relationships() can append a short type: "worksheet" gives the full
// relationship type of a sheet.
const QByteArray REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Puts `before` ahead of the sheetData element, where a dimension belongs, and `after` behind it,
// where merged ranges belong. The arguments go in unescaped, so the caller must pass finished XML
// and may pass broken XML on purpose.
QByteArray worksheet(const QByteArray& sheet_data, const QByteArray& after = {}, const QByteArray& before = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet" + NS + ">" + before + "<sheetData>"
           + sheet_data + "</sheetData>" + after + "</worksheet>";
}

// Each item is the inner XML of one string, either a plain <t> or a series of runs. Its position
// in the list is the index a cell uses: the first item is what <v>0</v> refers to.
QByteArray shared_strings(const QList<QByteArray>& items)
{
    QByteArray out = "<sst" + NS + " count=\"" + QByteArray::number(items.size()) + "\" uniqueCount=\""
                     + QByteArray::number(items.size()) + "\">";
    for (const QByteArray& item : items)
        out += "<si>" + item + "</si>";
    return out + "</sst>";
}

// Numbers the ids by position, rId1, rId2 and so on, so the order of the list matters to any part
// that names an id. Targets are written as given, which lets tests try relative and absolute ones.
QByteArray relationships(const QList<QPair<QByteArray, QByteArray>>& type_targets)
{
    QByteArray out = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    int id = 1;
    for (const auto& [type, target] : type_targets)
        out += "<Relationship Id=\"rId" + QByteArray::number(id++) + "\" Type=\"" + REL + type + "\" Target=\"" + target
               + "\"/>";
    return out + "</Relationships>";
}

// One sheet "Sheet1" holding `sheet`, with shared strings and styles when given.
Package basic_package(const QByteArray& sheet, const QByteArray& shared = {}, const QByteArray& styles = {})
{
    Package p;
    p.set("[Content_Types].xml",
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    // The path a reader follows starts here: the package relationships name the workbook part,
    // whose own relationships name the sheet, the strings and the styles.
    p.set("_rels/.rels", relationships({{"officeDocument", "xl/workbook.xml"}}));
    p.set("xl/workbook.xml", "<workbook" + NS + "><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    // The sheet has to come first: it gets rId1, the id that the workbook part above gives for
    // Sheet1.
    QList<QPair<QByteArray, QByteArray>> rels{{"worksheet", "worksheets/sheet1.xml"}};
    // Null means the argument was not given, and then neither the relationship nor the part is
    // written. The tests further down for writing the parts must use the same conditions, or a
    // relationship would point at nothing.
    if (!shared.isNull())
        rels.append(qMakePair(QByteArray("sharedStrings"), QByteArray("sharedStrings.xml")));
    if (!styles.isNull())
        rels.append(qMakePair(QByteArray("styles"), QByteArray("styles.xml")));
    p.set("xl/_rels/workbook.xml.rels", relationships(rels));
    p.set("xl/worksheets/sheet1.xml", sheet);
    if (!shared.isNull())
        p.set("xl/sharedStrings.xml", shared);
    if (!styles.isNull())
        p.set("xl/styles.xml", styles);
    return p;
}

// Writes raw bytes unchanged, or zips the parts in their order. Returns false when the file cannot
// be created or written; libzip's own reason is not passed on.
bool write_package(const QString& path, const Package& package)
{
    if (package.raw) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(package.bytes) == package.bytes.size();
    }
    int error = 0;
    // ZIP_TRUNCATE drops whatever an existing file at this path held, so no entry of an older
    // archive can mix with the new parts.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const auto& [name, data] : package.parts) {
        // The last argument, 0, tells libzip not to take over the buffer. It reads the bytes only
        // in zip_close(), so `data` must be a reference into the package, which outlives that
        // call, and not a copy made inside the loop.
        zip_source_t* source = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = zip_file_add(z, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        // libzip takes ownership of the source only when the entry was added. After a failure it
        // is still ours to free, and zip_discard() then drops the archive without writing it.
        if (index < 0) {
            zip_source_free(source);
            zip_discard(z);
            return false;
        }
        // Entries are deflated by default. A stored entry keeps its bytes readable in the file,
        // which lets a test find and change one of them.
        if (package.stored.contains(name))
            zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // The archive is compressed and written here, so errors such as a full disk show up only in
    // this result.
    return zip_close(z) == 0;
}

// Gives empty bytes for a file that cannot be opened, the same as for an empty file.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A copy of what the sink is given for one cell, with the text in a QString of its own, so that
// checks can run after the stream has ended. Rows and columns count from zero, and shared_index is
// -1 for a cell that takes no text from the shared strings.
struct Seen {
    int row, col;
    CellKind kind;
    double number;
    QString text;
    int shared_index;
    bool is_date, has_formula;
    int style;
};

// Appends to `out` without clearing it, so callers pass an empty vector. The sink keeps answering
// true and thus never stops the reader; the result is that of stream_sheet(), and after a failure
// `out` may hold the cells delivered before it.
bool stream_all(WorkbookReader& reader, int sheet, std::vector<Seen>& out)
{
    return reader.stream_sheet(sheet, [&](const CellRef& c) {
        // The text is UTF-8 with an explicit length, so the size is passed along instead of
        // looking for a terminating zero.
        out.push_back({c.row, c.col, c.kind, c.number, QString::fromUtf8(c.text.data(), qsizetype(c.text.size())),
                       c.shared_index, c.is_date, c.has_formula, c.style});
        return true;
    });
}

// Root reads every file whatever its permissions: while this lives, a test run as root
// acts as the unprivileged user "nobody" where the system allows it.
class AsUnprivilegedUser {
public:
    // Changes only the effective ids, which leaves the saved user id at 0 and so makes the way
    // back possible. For a user who is not root this does nothing.
    AsUnprivilegedUser()
    {
#ifndef _WIN32
        // The group too: root's group may still read what the file's group may.
        constexpr uid_t NOBODY = 65534;
        constexpr gid_t NOGROUP = 65534;
        // The group has to go first: once the effective user is no longer root, the system would
        // refuse to change the group.
        if (geteuid() != 0 || setegid(NOGROUP) != 0)
            return;
        // If the user id cannot be changed, the group is taken back at once, so the object leaves
        // either both ids changed or neither.
        dropped_ = seteuid(NOBODY) == 0;
        if (!dropped_ && setegid(0) != 0)
            qFatal("could not take back the root group");
#endif
    }
    // Takes the steps back in reverse order. The user comes first, because setting the group to 0
    // again needs root's privilege. A failure ends the program, as the tests that follow would
    // otherwise run under the wrong user.
    ~AsUnprivilegedUser()
    {
#ifndef _WIN32
        if (dropped_ && (seteuid(0) != 0 || setegid(0) != 0))
            qFatal("could not take back the root privilege");
#endif
    }
    // A copy would carry dropped_ along and give the privilege back when the first of the two
    // goes, while the other still counts on being unprivileged.
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

private:
    // True only when both group and user were changed. It stays false for an ordinary user and on
    // Windows, and the destructor then does nothing.
    bool dropped_ = false;
};

// The beginning of the message expected when the system refuses to open a file. The path is shown
// with the separators of the platform, backslashes on Windows, so the same path must be passed
// here as to open().
QString refusal_text(const QString& path)
{
    return QStringLiteral("không có quyền đọc file '%1' hoặc file đang bị một chương trình khác mở và khóa.")
        .arg(QDir::toNativeSeparators(path));
}

// Gives an empty string for an invalid date, so a test expects "" where a serial has no date.
// Milliseconds are included to make rounding errors visible.
QString datetime_text(const QDateTime& dt) { return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QString(); }

} // namespace

// Test data columns are carried in QVariant, which needs the meta types of Package and CellKind.
// The macro has to stand outside any namespace and after the complete type.
Q_DECLARE_METATYPE(Package)
Q_DECLARE_METATYPE(xlsx::CellKind)

class TestWorkbookReader : public QObject {
    Q_OBJECT

    TempEnv env_;
    // Raised before each use, so write() gives wb1.xlsx, wb2.xlsx and so on, and no test opens or
    // overwrites a package written for another.
    int file_counter_ = 0;

    // Writes the package under a new name and returns its path. It ends the program on failure,
    // because QVERIFY contains a plain return and cannot be used in a function that returns a
    // value.
    QString write(const Package& package)
    {
        const QString path = env_.path(QStringLiteral("wb%1.xlsx").arg(++file_counter_));
        if (!write_package(path, package))
            qFatal("could not write the test package");
        return path;
    }

private slots:
    // ------------------------------------------------------------ other programs

    void openpyxl_workbook()
    {
        const QString path = env_.path(QStringLiteral("openpyxl.xlsx"));
        QString error;
        // The script works on a workbook `wb` that the helper provides. It mixes the cases a real
        // file brings together: accented text, outer spaces, line breaks, dates with default and
        // custom formats, a formula, a merged range and sheets in three states.
        QVERIFY2(write_with_openpyxl(path, QStringLiteral(R"(
import datetime
ws = wb.active
ws.title = 'Dữ liệu'
ws.append(['Tên', 'Số', 'Ngày', 'Giờ'])
ws.append(['Nguyễn Văn An', 2023, datetime.datetime(1995, 3, 12), datetime.time(8, 30)])
ws.append(['  có dấu cách  ', 0.1, datetime.datetime(2023, 1, 2, 3, 4, 5, 678000), True])
ws.append(['dòng 1\ndòng 2', 1.5e-05, datetime.date(2024, 5, 1), False])
ws['C4'].number_format = 'dd/mm/yyyy'
ws['E1'] = 0.25
ws['E1'].number_format = '0.00%'
ws['E2'] = 3
ws['E2'].number_format = '0.0 "days"'
ws['E3'] = 1.75
ws['E3'].number_format = '[h]:mm'
ws['E4'] = '=B2*2'
ws.merge_cells('A6:C7')
ws['A6'] = 'gộp'
wb.create_sheet('Ẩn').sheet_state = 'hidden'
wb.create_sheet('Rất ẩn').sheet_state = 'veryHidden'
last = wb.create_sheet('Cuối')
last['B2'] = 'ở đây'
wb.active = 3
)"),
                                       &error),
                 qPrintable(error));

        WorkbookReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.error()));
        // Hidden and very hidden sheets are counted too and keep their places in the workbook.
        // That is why the last sheet is number 3, and why the active sheet below is 3 as well.
        QCOMPARE(int(reader.sheets().size()), 4);
        QCOMPARE(reader.sheets()[0].name, QStringLiteral("Dữ liệu"));
        QCOMPARE(reader.sheets()[0].state, SheetState::Visible);
        QCOMPARE(reader.sheets()[1].state, SheetState::Hidden);
        QCOMPARE(reader.sheets()[2].state, SheetState::VeryHidden);
        QCOMPARE(reader.active_sheet(), 3);
        QCOMPARE(reader.sheet_index(QStringLiteral("Rất ẩn")), 2);
        // Sheet names are compared with their case, and -1 stands for a name that is not found.
        QCOMPARE(reader.sheet_index(QStringLiteral("rất ẩn")), -1);
        QVERIFY(!reader.date1904());

        const std::optional<Sheet> sheet = reader.read_sheet(0);
        QVERIFY2(sheet, qPrintable(reader.error()));
        // Rows and columns count from zero while the script uses Excel's names: C4 in the script
        // is at(3, 2), and E1 is at(0, 4).
        auto at = [&](int r, int c) { return sheet->cell(r, c); };
        QCOMPARE(at(0, 0)->text, QStringLiteral("Tên"));
        QCOMPARE(at(1, 0)->text, QStringLiteral("Nguyễn Văn An"));
        QCOMPARE(at(2, 0)->text, QStringLiteral("  có dấu cách  "));
        QCOMPARE(at(3, 0)->text, QStringLiteral("dòng 1\ndòng 2"));
        QCOMPARE(at(1, 1)->kind, CellKind::Number);
        QCOMPARE(at(1, 1)->number, 2023.0);
        // 2023 looks like a year and would also be a valid date serial. The cell's number format
        // decides, not its value.
        QVERIFY(!at(1, 1)->is_date);
        QCOMPARE(at(2, 1)->number, 0.1);
        QCOMPARE(at(3, 1)->number, 1.5e-05);

        QVERIFY(at(1, 2)->is_date);
        QCOMPARE(datetime_text(serial_to_datetime(at(1, 2)->number, false)), QStringLiteral("1995-03-12 00:00:00.000"));
        QVERIFY(at(2, 2)->is_date);
        QCOMPARE(datetime_text(serial_to_datetime(at(2, 2)->number, false)), QStringLiteral("2023-01-02 03:04:05.678"));
        QVERIFY(at(3, 2)->is_date);
        // The script replaced the format openpyxl gives to dates, so this checks that the custom
        // code comes back as written.
        QCOMPARE(at(3, 2)->number_format, QStringLiteral("dd/mm/yyyy"));
        QVERIFY(at(1, 3)->is_date); // a time of day
        // A time without a day is a serial below 1, here 8.5 / 24, and its date part is only the
        // start of the calendar. mid(11) drops the ten characters of the date and the space behind
        // it.
        QCOMPARE(datetime_text(serial_to_datetime(at(1, 3)->number, false)).mid(11), QStringLiteral("08:30:00.000"));

        // Booleans carry their value in `number`, 1 for true and 0 for false; the kind is what
        // tells them from real numbers.
        QCOMPARE(at(2, 3)->kind, CellKind::Boolean);
        QCOMPARE(at(2, 3)->number, 1.0);
        QCOMPARE(at(3, 3)->kind, CellKind::Boolean);
        QCOMPARE(at(3, 3)->number, 0.0);

        QVERIFY(!at(0, 4)->is_date);
        QCOMPARE(at(0, 4)->number_format, QStringLiteral("0.00%"));
        QVERIFY(!at(1, 4)->is_date); // "days" is quoted text
        QVERIFY(at(2, 4)->is_date);  // elapsed hours count as time
        QCOMPARE(at(3, 4)->kind, CellKind::Blank); // openpyxl stores no result for formulas
        QVERIFY(at(3, 4)->has_formula);

        QCOMPARE(at(5, 0)->text, QStringLiteral("gộp"));
        QCOMPARE(int(sheet->merged.size()), 1);
        // A6:C7 in zero-based terms: rows 5 to 6, and columns up to 2. Both ends belong to the
        // range.
        QCOMPARE(sheet->merged[0].first_row, 5);
        QCOMPARE(sheet->merged[0].last_row, 6);
        QCOMPARE(sheet->merged[0].last_col, 2);
        QVERIFY(sheet->dimension);
        QCOMPARE(sheet->dimension->last_col, 4);

        const std::optional<Sheet> last = reader.read_sheet(3);
        QVERIFY(last);
        QCOMPARE(last->cell(1, 1)->text, QStringLiteral("ở đây"));
        // max_row() and max_col() are the zero-based positions of the last cell, not counts: with
        // B2 alone, both are 1.
        QCOMPARE(last->max_row(), 1);
        QCOMPARE(last->max_col(), 1);
        // A position the file has no cell for gives nothing at all, which differs from a cell that
        // is present but blank.
        QVERIFY(!last->cell(0, 0));
    }

    void openpyxl_1904_workbook()
    {
        const QString path = env_.path(QStringLiteral("mac.xlsx"));
        QString error;
        QVERIFY2(write_with_openpyxl(path, QStringLiteral(R"(
import datetime
from openpyxl.utils.datetime import CALENDAR_MAC_1904
wb.epoch = CALENDAR_MAC_1904
wb.active['A1'] = datetime.datetime(2024, 2, 29, 12, 0)
)"),
                                       &error),
                 qPrintable(error));
        WorkbookReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.error()));
        QVERIFY(reader.date1904());
        std::vector<Seen> cells;
        QVERIFY(stream_all(reader, 0, cells));
        QCOMPARE(int(cells.size()), 1);
        QVERIFY(cells[0].is_date);
        // The serial only makes sense together with the workbook's calendar. Read with the 1900
        // calendar, the same number would fall 1462 days earlier, on 2020-02-28.
        QCOMPARE(datetime_text(serial_to_datetime(cells[0].number, true)), QStringLiteral("2024-02-29 12:00:00.000"));
    }

    void libreoffice_workbook()
    {
        // LibreOffice writes shared strings, its own styles and the results of formulas.
        const QString source = env_.path(QStringLiteral("lo-source.xlsx"));
        QString error;
        QVERIFY2(write_with_openpyxl(source, QStringLiteral(R"(
import datetime
ws = wb.active
ws.title = 'Một'
ws['A1'] = 'Họ tên'
ws['A2'] = 'Lê Thị Bình'
ws['A3'] = 'Lê Thị Bình'
ws['B1'] = 21
ws['B2'] = '=B1*2'
ws['B3'] = '=A2&" ơi"'
ws['C1'] = datetime.datetime(2001, 9, 30, 14, 15)
ws['C1'].number_format = 'dd/mm/yyyy hh:mm'
ws['D1'] = True
ws.merge_cells('A5:B5')
wb.create_sheet('Hai').sheet_state = 'hidden'
wb.create_sheet('Ba')
wb.active = 2
)"),
                                       &error),
                 qPrintable(error));
        // The converted file keeps the name lo-source.xlsx, so it needs a folder of its own to
        // stay apart from the source.
        const QString out_dir = env_.path(QStringLiteral("lo-out"));
        QDir().mkpath(out_dir);
        QProcess soffice;
        // A profile of its own keeps the conversion apart from a LibreOffice the user may have
        // open; with a shared profile, the command could be handed to the running program instead.
        soffice.start(QStringLiteral("soffice"),
                      {QStringLiteral("-env:UserInstallation=file://") + env_.path(QStringLiteral("lo-profile")),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                       QStringLiteral("--outdir"), out_dir, source});
        // Waits up to three minutes, as a first start has to create the profile. It also returns
        // false when soffice cannot be started, so this test fails, and is not skipped, where
        // LibreOffice is not installed.
        QVERIFY(soffice.waitForFinished(180000));
        const QString path = QDir(out_dir).filePath(QStringLiteral("lo-source.xlsx"));
        // The output file is taken as the proof of success, and what soffice wrote to its error
        // stream becomes the message if it is missing.
        QVERIFY2(QFile::exists(path), soffice.readAllStandardError().constData());

        WorkbookReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.error()));
        QCOMPARE(int(reader.sheets().size()), 3);
        QCOMPARE(reader.sheets()[1].state, SheetState::Hidden);
        QCOMPARE(reader.active_sheet(), 2);
        // A lower bound only: the script has two different texts, 'Họ tên' and 'Lê Thị Bình', and
        // the table may hold more.
        QVERIFY(reader.shared_string_count() >= 2);

        std::vector<Seen> cells;
        QVERIFY2(stream_all(reader, 0, cells), qPrintable(reader.error()));
        // Looks a cell up by position, so the test does not depend on which other cells
        // LibreOffice writes. The pointer leads into `cells` and is null when nothing is there.
        auto find = [&](int r, int c) -> const Seen* {
            for (const Seen& s : cells)
                if (s.row == r && s.col == c)
                    return &s;
            return nullptr;
        };
        QVERIFY(find(1, 0) && find(2, 0));
        QCOMPARE(find(1, 0)->text, QStringLiteral("Lê Thị Bình"));
        QVERIFY(find(1, 0)->shared_index >= 0);
        // A2 and A3 hold the same text, which is stored once, so both cells carry the same index.
        QCOMPARE(find(2, 0)->shared_index, find(1, 0)->shared_index);
        QCOMPARE(find(1, 1)->kind, CellKind::Number);
        QVERIFY(find(1, 1)->has_formula);
        // openpyxl stored the formula without a result. The 42 comes from LibreOffice calculating
        // B1 * 2 with B1 = 21.
        QCOMPARE(find(1, 1)->number, 42.0);
        QCOMPARE(find(2, 1)->kind, CellKind::Text);
        QVERIFY(find(2, 1)->has_formula);
        QCOMPARE(find(2, 1)->text, QStringLiteral("Lê Thị Bình ơi"));
        QVERIFY(find(0, 2)->is_date);
        QCOMPARE(datetime_text(serial_to_datetime(find(0, 2)->number, false)), QStringLiteral("2001-09-30 14:15:00.000"));
        QCOMPARE(find(0, 3)->kind, CellKind::Boolean);

        const std::optional<Sheet> sheet = reader.read_sheet(0);
        QVERIFY(sheet);
        QCOMPARE(int(sheet->merged.size()), 1);
        // A5:B5 is row 4, columns 0 and 1, so this position is the right-hand end of the range.
        QVERIFY(sheet->merged[0].contains(4, 1));
    }

    void own_writer_round_trip()
    {
        CandidateTable table;
        table.set_columns({QStringLiteral("Tên"), QStringLiteral("Ghi chú")});
        table.append_row({QStringLiteral("An"), QStringLiteral("a & b <c>")});
        table.append_row({QStringLiteral("Bình"), QString()});
        const QString path = env_.path(QStringLiteral("own.xlsx"));
        QString error;
        TableWriteOptions options;
        // Keeps the rows in the order they were appended, which the positions below rely on: the
        // headings in row 0, "An" in row 1, "Bình" in row 2.
        options.reverse_rows = false;
        QVERIFY2(write_table_workbook(path, table, options, &error), qPrintable(error));

        WorkbookReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.error()));
        const std::optional<Sheet> sheet = reader.read_sheet(0);
        QVERIFY2(sheet, qPrintable(reader.error()));
        QCOMPARE(sheet->cell(0, 1)->text, QStringLiteral("Ghi chú"));
        // The characters &, < and > must be escaped by the writer and decoded by the reader; a
        // slip on either side changes this text.
        QCOMPARE(sheet->cell(1, 1)->text, QStringLiteral("a & b <c>"));
        QCOMPARE(sheet->cell(2, 0)->text, QStringLiteral("Bình"));
        // An empty field may be left out of the file or written as an empty cell. Both count as
        // correct.
        QVERIFY(!sheet->cell(2, 1) || sheet->cell(2, 1)->text.isEmpty());
    }

    // ------------------------------------------------------------ cell kinds

    void cell_kinds_data()
    {
        // `cell` is the XML of a single cell that cell_kinds() puts into row 1. The shared indexes
        // 0 to 4 refer to the list of strings there, so the order of that list must not change
        // without these rows.
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<CellKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("shared_index");
        QTest::addColumn<bool>("has_formula");

        // Stands for "no text" in rows of other kinds. A null and an empty QString compare as
        // equal, so it matches the empty text of such cells.
        const QString none;
        QTest::newRow("shared string") << QByteArray(R"(<c r="A1" t="s"><v>0</v></c>)") << CellKind::Text << "một" << 0.0 << 0 << false;
        QTest::newRow("shared rich text, phonetic run left out")
            << QByteArray(R"(<c r="A1" t="s"><v>1</v></c>)") << CellKind::Text << "đậm nghiêng" << 0.0 << 1 << false;
        QTest::newRow("shared, spaces preserved") << QByteArray(R"(<c r="A1" t="s"><v>2</v></c>)") << CellKind::Text << "  x  " << 0.0 << 2 << false;
        // Named, decimal and hexadecimal references in one string. The last one gives a character
        // beyond U+FFFF, which takes four bytes in UTF-8 and two units in a QString.
        QTest::newRow("shared with references") << QByteArray(R"(<c r="A1" t="s"><v>3</v></c>)") << CellKind::Text << "a&b<c>\"é😀" << 0.0 << 3 << false;
        // _x000D_ and _x000A_ become CR and LF, and _x005F_ becomes an underscore. The "x000D_"
        // behind that underscore must stay literal, so the decoded result may not be scanned for
        // escapes again.
        QTest::newRow("shared with _x escapes") << QByteArray(R"(<c r="A1" t="s"><v>4</v></c>)") << CellKind::Text << "a\r\nb_x000D_" << 0.0 << 4 << false;
        QTest::newRow("inline string") << QByteArray(R"(<c r="A1" t="inlineStr"><is><t>nội tuyến</t></is></c>)") << CellKind::Text << "nội tuyến" << 0.0 << -1 << false;
        QTest::newRow("inline rich text")
            << QByteArray(R"(<c r="A1" t="inlineStr"><is><r><t>a</t></r><r><rPr><b/></rPr><t xml:space="preserve"> b</t></r><rPh sb="0" eb="1"><t>ア</t></rPh></is></c>)")
            << CellKind::Text << "a b" << 0.0 << -1 << false;
        // The same rules in an inline string, where the escape _x000a_ also shows that lower-case
        // hex digits count.
        QTest::newRow("inline escapes") << QByteArray(R"(<c r="A1" t="inlineStr"><is><t>x_x000D__x000a_y_x005F_x0041_</t></is></c>)") << CellKind::Text << "x\r\ny_x0041_" << 0.0 << -1 << false;
        // The two escapes are the halves of one UTF-16 pair, D83D and DE00, together U+1F600. They
        // have to be joined before conversion to UTF-8, since neither half is a character by
        // itself.
        QTest::newRow("inline surrogate pair escape") << QByteArray(R"(<c r="A1" t="inlineStr"><is><t>_xD83D__xDE00_</t></is></c>)") << CellKind::Text << "😀" << 0.0 << -1 << false;
        // Inside CDATA nothing is markup and nothing is a reference, so &amp; stays as five
        // characters.
        QTest::newRow("inline CDATA") << QByteArray(R"(<c r="A1" t="inlineStr"><is><t><![CDATA[<b>&amp;</b>]]></t></is></c>)") << CellKind::Text << "<b>&amp;</b>" << 0.0 << -1 << false;
        // An empty inline string is still Text. Compare the row "empty value", where a number cell
        // without content is Blank.
        QTest::newRow("inline empty") << QByteArray(R"(<c r="A1" t="inlineStr"><is><t/></is></c>)") << CellKind::Text << "" << 0.0 << -1 << false;
        QTest::newRow("formula string result") << QByteArray(R"(<c r="A1" t="str"><f>"a"&amp;"b"</f><v>a&amp;b</v></c>)") << CellKind::Text << "a&b" << 0.0 << -1 << true;
        QTest::newRow("formula number result") << QByteArray(R"(<c r="A1"><f>1+2</f><v>3</v></c>)") << CellKind::Number << none << 3.0 << -1 << true;
        // Without a stored result the kind is Blank, so has_formula is the only sign that the cell
        // is not simply empty.
        QTest::newRow("formula without result") << QByteArray(R"(<c r="A1"><f>NOW()</f></c>)") << CellKind::Blank << none << 0.0 << -1 << true;
        QTest::newRow("error") << QByteArray(R"(<c r="A1" t="e"><f>1/0</f><v>#DIV/0!</v></c>)") << CellKind::Error << "#DIV/0!" << 0.0 << -1 << true;
        QTest::newRow("true") << QByteArray(R"(<c r="A1" t="b"><v>1</v></c>)") << CellKind::Boolean << none << 1.0 << -1 << false;
        QTest::newRow("false") << QByteArray(R"(<c r="A1" t="b"><v>0</v></c>)") << CellKind::Boolean << none << 0.0 << -1 << false;
        QTest::newRow("number") << QByteArray(R"(<c r="A1"><v>-1234.5</v></c>)") << CellKind::Number << none << -1234.5 << -1 << false;
        QTest::newRow("number, exponent") << QByteArray(R"(<c r="A1" t="n"><v>1.5E-05</v></c>)") << CellKind::Number << none << 1.5e-05 << -1 << false;
        // White space around a number is dropped, whereas other characters behind it are an error,
        // as the row "bad number" in bad_input_data() shows.
        QTest::newRow("number, spaces around") << QByteArray("<c r=\"A1\"><v> 7 </v></c>") << CellKind::Number << none << 7.0 << -1 << false;
        // A date in ISO form is turned into a serial: 1995-03-12 is day 34770, and six o'clock
        // adds 6 / 24 = 0.25.
        QTest::newRow("ISO date") << QByteArray(R"(<c r="A1" t="d"><v>1995-03-12T06:00:00</v></c>)") << CellKind::Number << none << 34770.25 << -1 << false;
        // A cell with nothing but a style is still delivered. The package has no styles part here,
        // so the style number 3 has no entry, and that is no error either.
        QTest::newRow("styled empty cell") << QByteArray(R"(<c r="A1" s="3"/>)") << CellKind::Blank << none << 0.0 << -1 << false;
        QTest::newRow("empty value") << QByteArray(R"(<c r="A1"><v></v></c>)") << CellKind::Blank << none << 0.0 << -1 << false;
        QTest::newRow("single-quoted attributes") << QByteArray(R"(<c r='A1' t='s' ><v>0</v></c>)") << CellKind::Text << "một" << 0.0 << 0 << false;
    }
    void cell_kinds()
    {
        QFETCH(QByteArray, cell);
        QFETCH(CellKind, kind);
        QFETCH(QString, text);
        QFETCH(double, number);
        QFETCH(int, shared_index);
        QFETCH(bool, has_formula);

        // Index 1 has a phonetic run, marked rPh, whose text must not end up in the string: only
        // its two ordinary runs are joined.
        const QByteArray sst = shared_strings({
            "<t>một</t>",
            "<r><rPr><b/></rPr><t>đậm</t></r><r><t xml:space=\"preserve\"> nghiêng</t></r><rPh sb=\"0\" eb=\"1\"><t>ふりがな</t></rPh><phoneticPr fontId=\"1\"/>",
            "<t xml:space=\"preserve\">  x  </t>",
            "<t>a&amp;b&lt;c&gt;&quot;&#233;&#x1F600;</t>",
            "<t>a_x000D__x000A_b_x005F_x000D_</t>",
        });
        WorkbookReader reader;
        QVERIFY2(reader.open(write(basic_package(worksheet("<row r=\"1\">" + cell + "</row>"), sst))), qPrintable(reader.error()));
        std::vector<Seen> cells;
        QVERIFY2(stream_all(reader, 0, cells), qPrintable(reader.error()));
        // Each row of the table has one cell in it, and even an empty one must reach the sink.
        QCOMPARE(int(cells.size()), 1);
        const Seen& c = cells[0];
        QCOMPARE(c.row, 0);
        QCOMPARE(c.col, 0);
        QCOMPARE(c.kind, kind);
        QCOMPARE(c.text, text);
        QCOMPARE(c.number, number);
        QCOMPARE(c.shared_index, shared_index);
        QCOMPARE(c.has_formula, has_formula);
        if (kind == CellKind::Text && shared_index >= 0)
            QCOMPARE(QString::fromUtf8(reader.shared_string(std::size_t(shared_index)).data()).left(text.size()), text);
    }

    void positions_without_references()
    {
        // Cells without "r" follow the previous cell, rows without "r" the previous row.
        const QByteArray data = R"(<row><c><v>1</v></c><c><v>2</v></c><c r="E1"><v>3</v></c><c><v>4</v></c></row><row r="5"><c t="b"><v>1</v></c></row><row><c s="0"/><c><v>6</v></c></row>)";
        WorkbookReader reader;
        QVERIFY(reader.open(write(basic_package(worksheet(data)))));
        std::vector<Seen> cells;
        QVERIFY2(stream_all(reader, 0, cells), qPrintable(reader.error()));
        QList<QPair<int, int>> positions;
        for (const Seen& c : cells)
            positions.append({c.row, c.col});
        // The cell behind E1 goes on at column 5. The last row has no number and follows row 5 of
        // the file, so its index is 5, and its styled empty cell takes column 0, which puts the
        // value 6 in column 1.
        const QList<QPair<int, int>> expected{{0, 0}, {0, 1}, {0, 4}, {0, 5}, {4, 0}, {5, 0}, {5, 1}};
        QCOMPARE(positions, expected);
        QCOMPARE(cells[6].number, 6.0);
    }

    void prefixed_elements_and_absolute_targets()
    {
        // Some writers put a prefix on every element and give absolute targets.
        Package p = basic_package("<x:worksheet xmlns:x=\"" + MAIN_NS + "\">" R"(<x:sheetData><x:row r="2"><x:c r="B2" t="s"><x:v>0</x:v></x:c><x:c r="C2"><x:v>2.5</x:v></x:c></x:row></x:sheetData><x:mergeCells><x:mergeCell ref="B2:C3"/></x:mergeCells></x:worksheet>)",
                                  "<x:sst xmlns:x=\"" + MAIN_NS + "\">" R"(<x:si><x:t>tiền tố</x:t></x:si></x:sst>)");
        // Moves the workbook out of its usual folder, so the reader can find it only by following
        // the relationships. The sheet and the strings stay under xl/.
        p.remove("_rels/.rels");
        p.remove("xl/workbook.xml").remove("xl/_rels/workbook.xml.rels");
        p.set("_rels/.rels", relationships({{"officeDocument", "/book/main.xml"}}));
        // The relationship id has the prefix "rel" in place of the usual "r", so the reader must
        // not depend on the prefix. The sheetId 7 is no position either: the sheet is still number
        // 0.
        p.set("book/main.xml", "<x:workbook xmlns:x=\"" + MAIN_NS + "\" xmlns:rel=\"" + REL_NS + "\">" R"(<x:sheets><x:sheet name="P" sheetId="7" rel:id="rId1"/></x:sheets></x:workbook>)");
        // A target with a leading slash counts from the root of the package, any other from the
        // folder of the workbook part: "../xl/sharedStrings.xml" seen from book/ is
        // xl/sharedStrings.xml.
        p.set("book/_rels/main.xml.rels", relationships({{"worksheet", "/xl/worksheets/sheet1.xml"}, {"sharedStrings", "../xl/sharedStrings.xml"}}));
        WorkbookReader reader;
        QVERIFY2(reader.open(write(p)), qPrintable(reader.error()));
        // Part names are reported from the package root without the leading slash, whichever way
        // the target was written.
        QCOMPARE(reader.sheets()[0].part, QStringLiteral("xl/worksheets/sheet1.xml"));
        const std::optional<Sheet> sheet = reader.read_sheet(0);
        QVERIFY2(sheet, qPrintable(reader.error()));
        QCOMPARE(sheet->cell(1, 1)->text, QStringLiteral("tiền tố"));
        QCOMPARE(sheet->cell(1, 2)->number, 2.5);
        QCOMPARE(int(sheet->merged.size()), 1);
    }

    void workbook_found_without_package_relationships()
    {
        // With no package relationships at all, the reader falls back on the usual name
        // xl/workbook.xml. When relationships exist but name a part that is missing, it fails
        // instead; bad_input_data() has that case.
        Package p = basic_package(worksheet(R"(<row r="1"><c r="A1"><v>5</v></c></row>)"));
        p.remove("_rels/.rels");
        WorkbookReader reader;
        QVERIFY2(reader.open(write(p)), qPrintable(reader.error()));
        std::vector<Seen> cells;
        QVERIFY(stream_all(reader, 0, cells));
        QCOMPARE(int(cells.size()), 1);
    }

    // Some Windows programs name the package entries with backslashes
    // ("xl\worksheets\sheet1.xml"); spreadsheet applications open such files.
    void backslash_entry_names_data()
    {
        QTest::addColumn<QStringList>("renamed"); // entries given backslashes; empty: all
        QTest::addColumn<bool>("upper_case");
        QTest::newRow("every entry") << QStringList() << false;
        QTest::newRow("the sheet alone") << QStringList{"xl/worksheets/sheet1.xml"} << false;
        QTest::newRow("relationships and workbook")
            << QStringList{"_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels"} << false;
        QTest::newRow("every entry, upper case") << QStringList() << true;
    }
    void backslash_entry_names()
    {
        QFETCH(QStringList, renamed);
        QFETCH(bool, upper_case);
        // Style 1 uses the built-in date format 14. If the styles part were not found, B1 would be
        // read as a plain number, which makes is_date the proof that it was.
        const QByteArray styles = "<styleSheet xmlns=\"" + MAIN_NS + "\">" R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)";
        Package p = basic_package(worksheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="1"><v>45000</v></c></row>)"),
                                  shared_strings({"<t>gạch ngược</t>"}), styles);
        // Only the entry names change. The relationships inside the parts still use forward
        // slashes and lower case, so the reader has to match the two spellings.
        for (auto& part : p.parts) {
            if (!renamed.isEmpty() && !renamed.contains(part.first))
                continue;
            part.first.replace(u'/', u'\\');
            if (upper_case)
                part.first = part.first.toUpper();
        }
        WorkbookReader reader;
        QVERIFY2(reader.open(write(p)), qPrintable(reader.error()));
        QCOMPARE(int(reader.sheets().size()), 1);
        // A count of 1 shows that the shared strings were found under their changed name.
        QCOMPARE(reader.shared_string_count(), std::size_t(1));
        std::vector<Seen> cells;
        QVERIFY2(stream_all(reader, 0, cells), qPrintable(reader.error()));
        QCOMPARE(int(cells.size()), 2);
        QCOMPARE(cells[0].text, QStringLiteral("gạch ngược"));
        QVERIFY(cells[1].is_date); // the styles were found too
    }

    void number_formats_from_styles()
    {
        // A cell's style number is a position in cellXfs, not a format id: s="1" leads to format
        // id 164 and from there to dd/mm/yyyy. Ids 14 and 10 have no code here, because they are
        // built in.
        const QByteArray styles = "<styleSheet xmlns=\"" + MAIN_NS + "\">" R"(<numFmts count="3"><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/><numFmt numFmtId="165" formatCode="#,##0 &quot;đ&quot;"/><numFmt numFmtId="166" formatCode="[$-409]mmm\-yy;@"/></numFmts><cellXfs count="6"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="14"/><xf numFmtId="166"/><xf numFmtId="10"/></cellXfs></styleSheet>)";
        QByteArray data = "<row r=\"1\">";
        // Writes seven cells, A1 to G1, with styles 0 to 6. The table has six entries, so G1
        // refers to one that does not exist and must be treated as General, not as an error.
        for (int s = 0; s < 7; ++s)
            data += "<c r=\"" + QByteArray(1, char('A' + s)) + "1\" s=\"" + QByteArray::number(s) + "\"><v>45000</v></c>";
        data += "</row>";
        WorkbookReader reader;
        QVERIFY(reader.open(write(basic_package(worksheet(data), {}, styles))));
        std::vector<Seen> cells;
        QVERIFY2(stream_all(reader, 0, cells), qPrintable(reader.error()));
        QCOMPARE(int(cells.size()), 7);
        // All the cells hold 45000, so the differences come from the formats alone: styles 1, 3
        // and 4 are dates. For the built-in ids the reader supplies the codes, "mm-dd-yy" for 14
        // and "0.00%" for 10.
        const QList<bool> dates{false, true, false, true, true, false, false};
        const QStringList codes{"General", "dd/mm/yyyy", "#,##0 \"đ\"", "mm-dd-yy", "[$-409]mmm\\-yy;@", "0.00%", "General"};
        for (int s = 0; s < 7; ++s) {
            QCOMPARE(cells[std::size_t(s)].is_date, dates[s]);
            QCOMPARE(reader.number_format(s), codes[s]); // style 6 does not exist
        }
    }

    void date_formats_data()
    {
        // Rows with an empty code must be decided by the id alone. Rows with id 164 have no
        // built-in meaning and must be decided by the letters of the code, once quoted, escaped
        // and most bracketed text has been set aside.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("date");
        QTest::newRow("general") << 0 << "General" << false;
        QTest::newRow("built-in date") << 14 << "" << true;
        QTest::newRow("built-in time") << 21 << "" << true;
        QTest::newRow("built-in elapsed") << 46 << "" << true;
        QTest::newRow("East Asian date id") << 57 << "" << true;
        QTest::newRow("built-in percent") << 10 << "" << false;
        QTest::newRow("text") << 49 << "@" << false;
        QTest::newRow("day first") << 164 << "dd/mm/yyyy" << true;
        QTest::newRow("upper case") << 164 << "DD/MM/YYYY" << true;
        QTest::newRow("time with AM/PM") << 164 << "h:mm AM/PM" << true;
        // Brackets around time letters mean elapsed time, so these must count, unlike the brackets
        // of colours and currencies further down.
        QTest::newRow("elapsed hours") << 164 << "[h]:mm" << true;
        QTest::newRow("elapsed seconds") << 164 << "[ss]" << true;
        QTest::newRow("locale prefix") << 164 << "[$-42A]d mmmm yyyy" << true;
        // Letters inside a colour name are no date letters: the d of [Red] is no day, just as the
        // M of [Magenta] is no month or minute.
        QTest::newRow("colour only") << 164 << "[Red]0.00" << false;
        QTest::newRow("magenta is no minute") << 164 << "[Magenta]#,##0" << false;
        QTest::newRow("quoted letters") << 164 << "0.0 \"days\"" << false;
        // A backslash makes the next character literal, so h and s are plain text here.
        QTest::newRow("escaped letters") << 164 << "0\\h\\s" << false;
        // An underscore leaves room as wide as the next character and an asterisk repeats the next
        // one. Neither makes the format a date.
        QTest::newRow("padding and fill") << 164 << "_(* #,##0_);_(* (#,##0)" << false;
        QTest::newRow("currency in brackets") << 164 << "[$€-407] #,##0.00" << false;
        QTest::newRow("scientific") << 164 << "0.00E+00" << false;
        // The first section, the one for positive numbers, decides about the whole format.
        QTest::newRow("date only in second section") << 164 << "0.00;yyyy" << false;
    }
    void date_formats()
    {
        QFETCH(int, id);
        QFETCH(QString, code);
        QFETCH(bool, date);
        // The view points into these bytes, so they are held in a variable until the call is over.
        const QByteArray utf8 = code.toUtf8();
        QCOMPARE(xlsx::is_date_format(id, std::string_view(utf8.constData(), std::size_t(utf8.size()))), date);
    }

    void serial_dates_data()
    {
        // Excel's 1900 calendar has a 29 February 1900 that never was, serial 60. Serials below it
        // count from 1899-12-31 and later ones from 1899-12-30, so 59 is 28 February and 61 is 1
        // March. An empty text in the last column means that no valid date may come out.
        QTest::addColumn<double>("serial");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first day") << 1.0 << false << "1900-01-01 00:00:00.000";
        QTest::newRow("before the phantom leap day") << 59.0 << false << "1900-02-28 00:00:00.000";
        QTest::newRow("after the phantom leap day") << 61.0 << false << "1900-03-01 00:00:00.000";
        QTest::newRow("common date") << 34770.0 << false << "1995-03-12 00:00:00.000";
        // The fraction 0.12784349537 of 86400 seconds is 11045.678 seconds, or 03:04:05.678.
        // Cutting off instead of rounding could lose the last millisecond.
        QTest::newRow("milliseconds kept") << 44928.12784349537 << false << "2023-01-02 03:04:05.678";
        // This is about nine microseconds short of midnight. Rounding to milliseconds must carry
        // over into the date and not give 24:00 of the day before.
        QTest::newRow("rounds to the next day") << 44927.9999999999 << false << "2023-01-02 00:00:00.000";
        QTest::newRow("time of day") << 0.75 << false << "1899-12-31 18:00:00.000";
        QTest::newRow("1904 epoch") << 0.0 << true << "1904-01-01 00:00:00.000";
        // The 1904 calendar starts with serial 0 on 1 January 1904 and has no false leap day, so
        // no correction applies.
        QTest::newRow("1904 date") << 43464.5 << true << "2022-12-31 12:00:00.000";
        QTest::newRow("negative") << -1.0 << false << "";
        QTest::newRow("beyond year 9999") << 3e6 << false << "";
        QTest::newRow("not a number") << std::nan("") << false << "";
    }
    void serial_dates()
    {
        QFETCH(double, serial);
        QFETCH(bool, date1904);
        QFETCH(QString, expected);
        QCOMPARE(datetime_text(xlsx::serial_to_datetime(serial, date1904)), expected);
    }

    // ------------------------------------------------------------ ranges and streaming

    void dimension_and_merged_ranges_data()
    {
        // The expected last row and column are zero-based, so D10 gives 9 and 3. They are not
        // looked at in rows where `recorded` is false.
        QTest::addColumn<QByteArray>("dimension");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<int>("last_row");
        QTest::addColumn<int>("last_col");
        QTest::newRow("range") << QByteArray("A1:D10") << true << 9 << 3;
        QTest::newRow("single cell") << QByteArray("B2") << true << 1 << 1;
        // The whole sheet: recorded as is, nothing is sized by it.
        QTest::newRow("whole sheet") << QByteArray("A1:XFD1048576") << true << 1048575 << 16383;
        // Ranges are information only: a bad one is left out, the cells still read.
        QTest::newRow("row zero") << QByteArray("A0:B2") << false << 0 << 0;
        // XFD is the last column of a sheet, and XFE is one beyond it.
        QTest::newRow("beyond the last column") << QByteArray("A1:XFE2") << false << 0 << 0;
        QTest::newRow("garbage") << QByteArray("?!") << false << 0 << 0;
    }
    void dimension_and_merged_ranges()
    {
        QFETCH(QByteArray, dimension);
        QFETCH(bool, recorded);
        QFETCH(int, last_row);
        QFETCH(int, last_col);
        WorkbookReader reader;
        // Of the three merged ranges, the second is dropped, since row 2000000 lies beyond the
        // last row, 1048576. The third has dollar signs and its corners the wrong way round, and
        // must come out as C3:D4.
        QVERIFY(reader.open(write(basic_package(worksheet(R"(<row r="2"><c r="B2"><v>1</v></c></row>)",
                                                          R"(<mergeCells count="3"><mergeCell ref="A1:B2"/><mergeCell ref="A1:A2000000"/><mergeCell ref="$D$4:$C$3"/></mergeCells>)",
                                                          "<dimension ref=\"" + dimension + "\"/>")))));
        const std::optional<Sheet> sheet = reader.read_sheet(0);
        QVERIFY2(sheet, qPrintable(reader.error()));
        QCOMPARE(bool(sheet->dimension), recorded);
        if (recorded) {
            QCOMPARE(sheet->dimension->last_row, last_row);
            QCOMPARE(sheet->dimension->last_col, last_col);
        }
        // The extent comes from the cells themselves. B2 is the only one, so both values are 1
        // even when the recorded dimension covers the whole sheet.
        QCOMPARE(sheet->max_row(), 1);
        QCOMPARE(sheet->max_col(), 1);
        QCOMPARE(sheet->cell(1, 1)->number, 1.0);
        QCOMPARE(int(sheet->merged.size()), 2);
        // merged[1] is the third range of the file, as the bad one left no gap. C3:D4 is rows 2 to
        // 3 and columns 2 to 3, so both corners are inside and row 1 is not.
        QVERIFY(sheet->merged[1].contains(2, 2) && sheet->merged[1].contains(3, 3) && !sheet->merged[1].contains(1, 2));

        // Streaming gives the same range, before the first cell.
        std::optional<CellRange> streamed;
        // Starts as false, so the check below fails as well if the sink is never called. It
        // becomes true only if the range was already there, or already known to be absent, when
        // the cell arrived.
        bool known_at_first_cell = false;
        QVERIFY(reader.stream_sheet(0, [&](const CellRef&) {
            known_at_first_cell = bool(streamed) == recorded;
            return true;
        }, &streamed));
        QVERIFY(known_at_first_cell);
        QCOMPARE(bool(streamed), recorded);
        if (recorded)
            QCOMPARE(streamed->last_row, last_row);
    }

    void indented_parts()
    {
        // Writers that indent leave white space between all elements.
        const QByteArray sheet = "<worksheet" + NS + ">\n  <sheetData>\n    <row r=\"1\">\n      <c r=\"A1\" t=\"s\"><v>1</v></c>\n"
                                 "      <c r=\"B1\"><v>2</v></c>\n      <c r=\"C1\" t=\"inlineStr\">\n        <is><t>ba</t></is>\n      </c>\n"
                                 "      <c r=\"D1\" t=\"s\">\n        <v>0</v>\n      </c>\n    </row>\n  </sheetData>\n</worksheet>\n";
        const QByteArray sst = "<sst" + NS + ">\n  <si>\n    <t>không</t>\n  </si>\n  <si><t>một</t></si>\n</sst>";
        WorkbookReader reader;
        QVERIFY2(reader.open(write(basic_package(sheet, sst))), qPrintable(reader.error()));
        // The line breaks and indentation around <t> are not part of the string. If they were
        // taken in, neither this text nor the cells that use it would match.
        QCOMPARE(QString::fromUtf8(reader.shared_string(0).data(), qsizetype(reader.shared_string(0).size())), QStringLiteral("không"));
        std::vector<Seen> cells;
        QVERIFY2(stream_all(reader, 0, cells), qPrintable(reader.error()));
        QCOMPARE(int(cells.size()), 4);
        QCOMPARE(cells[0].text, QStringLiteral("một"));
        QCOMPARE(cells[1].number, 2.0);
        QCOMPARE(cells[2].text, QStringLiteral("ba"));
        // Here the white space stands between <c> and <v>, so it must not be mixed into the index.
        QCOMPARE(cells[3].text, QStringLiteral("không"));
        QCOMPARE(cells[3].col, 3);
    }

    void sink_stops_early()
    {
        QByteArray data;
        for (int r = 1; r <= 100; ++r)
            data += "<row r=\"" + QByteArray::number(r) + "\"><c><v>" + QByteArray::number(r) + "</v></c></row>";
        WorkbookReader reader;
        QVERIFY(reader.open(write(basic_package(worksheet(data)))));
        int seen = 0;
        // Answers true twice and false for the third cell, which is still counted. Stopping at the
        // sink's wish is a success, so the result must be true and not an error.
        QVERIFY(reader.stream_sheet(0, [&](const CellRef&) { return ++seen < 3; }));
        QCOMPARE(seen, 3);
        // The reader stays usable.
        seen = 0;
        // The condition is true for each cell, so this pass runs through the whole sheet again
        // from the first row.
        QVERIFY(reader.stream_sheet(0, [&](const CellRef&) { return ++seen > 0; }));
        QCOMPARE(seen, 100);
    }

    void large_parts_read_intact()
    {
        // Several megabytes, so that cells, strings and one very long text cross the
        // reader's chunk boundaries in every shape it knows.
        QList<QByteArray> strings;
        // The string's number decides its form: multiples of 7 contain a reference, other
        // multiples of 5 consist of two runs, and the rest are plain text with a two-byte or
        // longer character. So 14, 15 and 16 are one sample of each.
        for (int i = 0; i < 20000; ++i)
            strings.append(i % 7 == 0 ? "<t>s&amp;" + QByteArray::number(i) + "</t>"
                                      : i % 5 == 0 ? "<r><t>r</t></r><r><t>" + QByteArray::number(i) + "</t></r>"
                                                   : "<t>chuỗi " + QByteArray::number(i) + "</t>");
        // 700 KiB in one text, so that a single value has to be put together from many pieces.
        const QByteArray long_text(700 * 1024, 'L');
        QByteArray data;
        const int rows = 6000;
        for (int r = 0; r < rows; ++r) {
            data += "<row r=\"" + QByteArray::number(r + 1) + "\">";
            for (int c = 0; c < 8; ++c) {
                // The running number of the cell, from which its value is made. The sink below
                // works it out again from the reported position, so each column's case there must
                // match the one here.
                const int n = r * 8 + c;
                switch (c) {
                // Numbers run up to 47999 but the table has 20000 strings, so the indexes start
                // over.
                case 0: data += "<c t=\"s\"><v>" + QByteArray::number(n % 20000) + "</v></c>"; break;
                // Halves have an exact binary form, so the sink may compare with == and needs no
                // tolerance.
                case 1: data += "<c><v>" + QByteArray::number(n) + ".5</v></c>"; break;
                case 2: data += "<c t=\"inlineStr\"><is><t>i&lt;" + QByteArray::number(n) + "</t></is></c>"; break;
                case 3: data += "<c s=\"0\"/>"; break;
                case 4: data += "<c><f>A1</f><v>" + QByteArray::number(n) + "</v></c>"; break;
                case 5: data += "<c t=\"str\"><v>" + QByteArray(n % 50, 'x') + "</v></c>"; break;
                case 6: data += "<c t=\"b\"><v>" + QByteArray::number(n % 2) + "</v></c>"; break;
                default: data += r == rows / 2 ? "<c t=\"inlineStr\"><is><t>" + long_text + "</t></is></c>" : "<c t=\"s\"><v>1</v></c>";
                }
            }
            data += "</row>";
        }
        WorkbookReader reader;
        QVERIFY2(reader.open(write(basic_package(worksheet(data), shared_strings(strings)))), qPrintable(reader.error()));
        QCOMPARE(reader.shared_string_count(), std::size_t(20000));
        QCOMPARE(QString::fromUtf8(reader.shared_string(14).data(), qsizetype(reader.shared_string(14).size())), QStringLiteral("s&14"));
        QCOMPARE(QString::fromUtf8(reader.shared_string(15).data(), qsizetype(reader.shared_string(15).size())), QStringLiteral("r15"));
        QCOMPARE(QString::fromUtf8(reader.shared_string(16).data(), qsizetype(reader.shared_string(16).size())), QStringLiteral("chuỗi 16"));

        int count = 0;
        // Keeps the first wrong cell only. QCOMPARE cannot be used inside the sink, as it would
        // return from the lambda without a value, so the findings are collected and checked after
        // the stream.
        QString mismatch;
        const bool ok = reader.stream_sheet(0, [&](const CellRef& cell) {
            const int n = cell.row * 8 + cell.col;
            const std::string_view t = cell.text;
            // Cells must arrive row by row and from left to right with none missing, so the number
            // of cells seen so far already gives the expected position.
            bool good = cell.row == count / 8 && cell.col == count % 8;
            switch (cell.col) {
            case 0: good = good && cell.shared_index == n % 20000 && t == reader.shared_string(std::size_t(n % 20000)); break;
            case 1: good = good && cell.kind == CellKind::Number && cell.number == n + 0.5; break;
            case 2: good = good && t == "i<" + std::to_string(n); break;
            case 3: good = good && cell.kind == CellKind::Blank; break;
            case 4: good = good && cell.has_formula && cell.number == n; break;
            case 5: good = good && cell.kind == CellKind::Text && t == std::string(std::size_t(n % 50), 'x'); break;
            case 6: good = good && cell.kind == CellKind::Boolean && cell.number == n % 2; break;
            default: good = good && (cell.row == rows / 2 ? t == std::string_view(long_text.constData(), std::size_t(long_text.size())) : t == "chuỗi 1");
            }
            if (!good && mismatch.isEmpty())
                mismatch = QStringLiteral("row %1 column %2").arg(cell.row).arg(cell.col);
            ++count;
            return true;
        });
        QVERIFY2(ok, qPrintable(reader.error()));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        // 6000 rows of 8 cells make 48000. Without this check, a stream that ended early without
        // an error would pass.
        QCOMPARE(count, rows * 8);
    }

    // ------------------------------------------------------------ bad input

    void bad_input_data()
    {
        // `open_fails` tells when the fault comes to light. Faults in the archive, workbook,
        // styles or shared strings stop open(), while those in a sheet part appear only when that
        // sheet is read. `error` is a piece of the expected message, not the whole.
        QTest::addColumn<Package>("package");
        QTest::addColumn<bool>("open_fails");
        QTest::addColumn<QString>("error");

        auto raw = [](const QByteArray& bytes) {
            Package p;
            p.raw = true;
            p.bytes = bytes;
            return p;
        };
        auto with_sheet = [](const QByteArray& sheet) { return basic_package(sheet); };
        const QByteArray one_cell = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";

        QTest::newRow("empty file") << raw({}) << true << "File rỗng (0 byte)";
        QTest::newRow("not a zip") << raw("Tên,Tuổi\nAn,20\n") << true << "không phải workbook Excel (.xlsx, .xlsm)";
        {
            const QString path = env_.path(QStringLiteral("whole.xlsx"));
            write_package(path, basic_package(worksheet(one_cell)));
            const QByteArray whole = file_bytes(path);
            // A zip file has its directory at the end, so cutting off the last third removes it
            // and leaves no readable archive.
            QTest::newRow("truncated zip") << raw(whole.left(whole.size() * 2 / 3)) << true << "file is not a valid xlsx package";
        }
        {
            Package p;
            p.set("docProps/app.xml", "<Properties/>");
            QTest::newRow("zip without a workbook") << p << true << "missing workbook part";
        }
        // The package still contains xl/workbook.xml, but a relationship that names another part
        // is not replaced by the usual name.
        QTest::newRow("package relationship to a missing part")
            << basic_package(worksheet(one_cell)).set("_rels/.rels", relationships({{"officeDocument", "xl/book.xml"}}))
            << true << "missing workbook part xl/book.xml";
        QTest::newRow("malformed workbook part")
            << basic_package(worksheet(one_cell)).set("xl/workbook.xml", "<workbook><sheets><sheet name=\"a\"></workbook>")
            << true << "malformed XML in xl/workbook.xml near byte";
        QTest::newRow("malformed styles")
            << basic_package(worksheet(one_cell), {}, "<styleSheet><cellXfs>") << true << "malformed XML in xl/styles.xml";
        // The byte offset can be counted: <sst> takes 5 bytes, <si> 4, <t> 3 and the letter 1, so
        // the wrong end tag starts at byte 13.
        QTest::newRow("malformed shared strings")
            << basic_package(worksheet(one_cell), "<sst><si><t>a</si></sst>") << true
            << "malformed XML in xl/sharedStrings.xml near byte 13 (end tag </si> does not match <t>)";

        QTest::newRow("unclosed tags") << with_sheet("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v>") << false
                                       << "malformed XML in xl/worksheets/sheet1.xml near byte";
        QTest::newRow("mismatched end tag") << with_sheet("<worksheet><sheetData><row><c><v>1</v></row></c></sheetData></worksheet>")
                                            << false << "end tag </row> does not match <c>";
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end.
        QTest::newRow("garbage") << with_sheet(QByteArray("\x00\x13\x89PK\xff garbage <<>> \x01", 20)) << false
                                 << "malformed XML in xl/worksheets/sheet1.xml near byte 0";
        QTest::newRow("text after the root") << with_sheet(worksheet(one_cell) + "junk") << false << "text outside the root element";
        QTest::newRow("second root") << with_sheet(worksheet(one_cell) + "<worksheet/>") << false << "a second root element";
        QTest::newRow("no root") << with_sheet("<?xml version=\"1.0\"?>\n") << false << "no root element";
        // A megabyte of tag without its closing bracket. The reader must give an error when the
        // data runs out and not go on waiting for the end of the tag.
        QTest::newRow("tag never closed")
            << with_sheet("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" " + QByteArray(1 << 20, 'x')) << false
            << "the data ends inside a tag";
        QTest::newRow("bad attribute") << with_sheet("<worksheet><sheetData><row r=1></row></sheetData></worksheet>") << false
                                       << "bad tag";
        QTest::newRow("unknown entity")
            << with_sheet(worksheet(R"(<row><c t="inlineStr"><is><t>a&nbsp;b</t></is></c></row>)")) << false << "unknown entity &nbsp;";
        // The declaration itself is refused, even though the entity it defines is never used.
        QTest::newRow("document type")
            << with_sheet("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><worksheet/>") << false << "document type declarations are not allowed";
        // Begins with the byte order mark of little-endian UTF-16. The length is needed here too,
        // since each second byte of the text is zero.
        QTest::newRow("UTF-16") << with_sheet(QByteArray("\xff\xfe<\0w\0/\0>\0", 10)) << false << "UTF-16 text is not supported";
        QTest::newRow("not a worksheet") << with_sheet("<html><body/></html>") << false << "xl/worksheets/sheet1.xml is not a worksheet";

        // Checks that the message names the cell in Excel's terms. The row comes from r="3" and
        // the column from "B3".
        QTest::newRow("shared string index out of range")
            << basic_package(worksheet(R"(<row r="3"><c r="B3" t="s"><v>12</v></c></row>)"), shared_strings({"<t>a</t>"})) << false
            << "shared string index 12 out of range (cell B3 of xl/worksheets/sheet1.xml)";
        QTest::newRow("shared string without a table")
            << with_sheet(worksheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)")) << false << "shared string index 0 out of range";
        QTest::newRow("bad number") << with_sheet(worksheet(R"(<row r="1"><c r="C1"><v>12abc</v></c></row>)")) << false
                                    << "bad number '12abc' (cell C1 of";
        QTest::newRow("bad boolean") << with_sheet(worksheet(R"(<row r="1"><c r="A1" t="b"><v>2</v></c></row>)")) << false
                                     << "bad boolean '2'";
        QTest::newRow("missing sheet part") << basic_package(worksheet(one_cell)).remove("xl/worksheets/sheet1.xml") << false
                                            << "missing sheet part xl/worksheets/sheet1.xml";
        // Sheet1 asks for rId1, which no longer exists. The workbook can still be opened, and the
        // message names the sheet because no part name is known.
        QTest::newRow("sheet without a relationship")
            << basic_package(worksheet(one_cell)).set("xl/_rels/workbook.xml.rels", relationships({})) << false
            << "missing sheet part for sheet 'Sheet1'";
        {
            // Stored uncompressed, one byte changed: only the checksum can tell.
            Package p = basic_package(worksheet(one_cell));
            p.stored = {QStringLiteral("xl/worksheets/sheet1.xml")};
            const QString path = env_.path(QStringLiteral("damaged.xlsx"));
            write_package(path, p);
            QByteArray bytes = file_bytes(path);
            // Finds the value in the zip file itself, which works because the part is stored as it
            // is. Three bytes on, behind "<v>", is the digit 1; with a 7 there the XML is still
            // well formed.
            const qsizetype at = bytes.indexOf("<v>1</v>");
            bytes[at + 3] = '7';
            QTest::newRow("damaged part") << raw(bytes) << false << "damaged part xl/worksheets/sheet1.xml (zip error: CRC error)";
        }
        {
            // Deflated, its first block marked with the reserved block type.
            const QString path = env_.path(QStringLiteral("bad-deflate.xlsx"));
            write_package(path, basic_package(worksheet(one_cell)));
            QByteArray bytes = file_bytes(path);
            // Looks for the local header of the sheet: each entry starts with the signature PK 03
            // 04, and its name starts 30 bytes further on. The 24 bytes compared are the length of
            // the sheet's part name.
            qsizetype header = bytes.indexOf("PK\x03\x04");
            while (header >= 0 && bytes.mid(header + 30, 24) != "xl/worksheets/sheet1.xml")
                header = bytes.indexOf("PK\x03\x04", header + 1);
            QVERIFY(header >= 0);
            // Reads a 16-bit number with the low byte first, as zip stores them. The casts to
            // uchar keep bytes above 127 from turning negative.
            const auto u16 = [&](qsizetype at) { return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8; };
            // The data follows the fixed 30 bytes, the name and an extra field. The lengths of the
            // last two are at offsets 26 and 28 of the header.
            const qsizetype data = header + 30 + u16(header + 26) + u16(header + 28);
            // In the first byte of deflated data, bit 0 marks the last block and bits 1 and 2 give
            // its type. Setting both type bits makes type 3, which the format reserves, whatever
            // was there before.
            bytes[data] = char(bytes[data] | 0x06);
            QTest::newRow("damaged compressed data") << raw(bytes) << false << "damaged part xl/worksheets/sheet1.xml (zip error: invalid block type)";
        }
    }
    void bad_input()
    {
        QFETCH(Package, package);
        QFETCH(bool, open_fails);
        QFETCH(QString, error);

        WorkbookReader reader;
        const bool opened = reader.open(write(package));
        // A failed open() must also leave the reader closed. The test ends here, as there is no
        // sheet to read.
        if (open_fails) {
            QVERIFY(!opened);
            QVERIFY(!reader.is_open());
            QVERIFY2(reader.error().contains(error), qPrintable(reader.error()));
            return;
        }
        QVERIFY2(opened, qPrintable(reader.error()));
        std::vector<Seen> cells;
        QVERIFY(!stream_all(reader, 0, cells));
        QVERIFY2(reader.error().contains(error), qPrintable(reader.error()));
        // Reads the same sheet again on the reader that has just failed, this time through
        // read_sheet(), which must give the same message.
        QVERIFY(!reader.read_sheet(0));
        QVERIFY2(reader.error().contains(error), qPrintable(reader.error()));
    }

    // A file the system will not open for us is told in the user's words, with its name,
    // not taken for a damaged one. Here the refusal is made by the test, as root is never
    // refused; file_without_read_permission has the system refuse.
    void refused_open_is_told_as_such_data()
    {
        // The two errors that mean "not allowed" must give the message about permission. EIO is a
        // fault of the device, so it must keep the ordinary zip error.
        QTest::addColumn<int>("system_error");
        QTest::addColumn<bool>("refusal");
        QTest::newRow("no read permission") << EACCES << true;
        QTest::newRow("operation not permitted") << EPERM << true;
        QTest::newRow("input/output error") << EIO << false;
    }
    void refused_open_is_told_as_such()
    {
        QFETCH(int, system_error);
        QFETCH(bool, refusal);
        const QString path = write(basic_package(worksheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)")));
        {
            // The error is injected only as long as this object lives. The block ends its life
            // before the file is opened again below.
            const detail::InjectedOpenError refused(system_error);
            WorkbookReader reader;
            QVERIFY(!reader.open(path));
            QVERIFY(!reader.is_open());
            // Compares in both directions: the message must begin with the refusal text for a
            // refusal, and must not for any other error.
            QCOMPARE(reader.error().startsWith(refusal_text(path)), refusal);
            QVERIFY2(refusal || reader.error().contains(QStringLiteral("zip error")), qPrintable(reader.error()));
        }
        WorkbookReader reader;
        // The same file opens once the error is gone, so the failure above came from the injected
        // error and not from the package.
        QVERIFY2(reader.open(path), qPrintable(reader.error()));
    }

    void file_without_read_permission()
    {
        const QString path = write(basic_package(worksheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)")));
        // Takes every permission away, from the owner as well.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        // The folders on the way must let "nobody" through to reach the file.
        const QFileDevice::Permissions folder = QFile::permissions(env_.root());
        QFile::setPermissions(env_.root(), folder | QFileDevice::ExeOther);
        // Results are only collected while the privilege is dropped and checked later. A failing
        // check returns at once, and would skip giving the folder and the file their permissions
        // back.
        QString error;
        bool opened = false, readable = false, reachable = false;
        {
            const AsUnprivilegedUser unprivileged;
            reachable = QFileInfo(path).isFile(); // stat as this user, not exists()'s access()
            // Tries a plain open as a control. If this succeeds, the system does not refuse this
            // user, and the reader cannot be expected to fail.
            QFile probe(path);
            readable = probe.open(QIODevice::ReadOnly);
            WorkbookReader reader;
            opened = reader.open(path);
            error = reader.error();
        }
        // Done after the block, when root's privilege is back, and before the first line that may
        // leave the test.
        QFile::setPermissions(env_.root(), folder);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (readable)
            QSKIP("this user reads files without read permission");
        if (!reachable)
            QSKIP("the temporary folder is closed to an unprivileged user");
        QVERIFY(!opened);
        QVERIFY2(error.startsWith(refusal_text(path)), qPrintable(error));
    }

    void missing_file_and_sheet_numbers()
    {
        WorkbookReader reader;
        // After this failure the same reader is used on, first without a workbook and then with a
        // good one.
        QVERIFY(!reader.open(env_.path(QStringLiteral("không có.xlsx"))));
        QVERIFY(reader.error().startsWith(QStringLiteral("Không tìm thấy file")));
        // With no workbook open, streaming must fail and not touch a sheet.
        QVERIFY(!reader.stream_sheet(0, [](const CellRef&) { return true; }));

        QVERIFY(reader.open(write(basic_package(worksheet({})))));
        QVERIFY(!reader.stream_sheet(1, [](const CellRef&) { return true; }));
        // Sheets are numbered from zero in the code but from one in messages, so index 1 is
        // reported as sheet number 2.
        QCOMPARE(reader.error(), QStringLiteral("there is no sheet number 2"));
        std::vector<Seen> cells;
        // Asking for a wrong sheet does not close the workbook. A sheet without cells is read
        // successfully, and the sink is never called.
        QVERIFY(stream_all(reader, 0, cells));
        QVERIFY(cells.empty());
    }
};

QTEST_GUILESS_MAIN(TestWorkbookReader)
#include "tst_workbook_reader.moc"
