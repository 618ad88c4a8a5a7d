// The database workbook writer, checked by reading its files back with openpyxl and
// LibreOffice: cell texts and their order, the header style, column formats, empty
// tables, and writes that cannot succeed.
#include "core/candidate_table.h"
#include "support/manual_clock.h"
#include "support/temp_env.h"
#include "xlsx/core_properties.h"
#include "xlsx/table_writer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using xlsx::ColumnStyle;
using xlsx::TableWriteOptions;

namespace {

// openpyxl with Excel's reading of shared strings: openpyxl 3.0 only strips the
// escaped underscore, Excel decodes every _xHHHH_ escape in one pass.
const char* OPENPYXL_PRELUDE = R"(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
import openpyxl
import openpyxl.reader.excel
from openpyxl.cell.text import Text

ESCAPE = re.compile('_x([0-9A-Fa-f]{4})_')
def read_string_table(xml_source):
    return [ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), Text.from_tree(si).content)
            for si in ET.parse(xml_source).getroot()]
openpyxl.reader.excel.read_string_table = read_string_table

path = sys.argv[1]
with zipfile.ZipFile(path) as z:
    bad = z.testzip()
    sst = ET.fromstring(z.read('xl/sharedStrings.xml'))
wb = openpyxl.load_workbook(path)
ws = wb.worksheets[0]
)";

// Everything the tests look at in a workbook: the sheet names, the used range, every
// cell that has a value or a style, and the shared-strings part.
const char* DUMP_SCRIPT = R"(
def rgb(color):
    return color.rgb if color is not None and color.type == 'rgb' else None

cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is None and not c.has_style:
            continue
        f, fill, a, b = c.font, c.fill, c.alignment, c.border
        cells[c.coordinate] = {
            'value': c.value, 'type': c.data_type,
            'bold': bool(f.b), 'color': rgb(f.color), 'font_name': f.name, 'font_size': f.sz,
            'fill': fill.fill_type,
            'fill_fg': rgb(fill.fgColor) if fill.fill_type else None,
            'fill_bg': rgb(fill.bgColor) if fill.fill_type else None,
            'horizontal': a.horizontal, 'vertical': a.vertical,
            'borders': [b.left.style, b.right.style, b.top.style, b.bottom.style],
        }
print(json.dumps({
    'zip_error': bad, 'sheets': wb.sheetnames, 'max_row': ws.max_row, 'max_column': ws.max_column,
    'shared_unique': int(sst.get('uniqueCount')), 'shared_items': len(sst), 'cells': cells}))
)";

// Only the values, row by row, for big sheets.
const char* VALUES_SCRIPT = R"(
print(json.dumps({'zip_error': bad, 'rows': [list(r) for r in ws.iter_rows(values_only=True)]}))
)";

// Runs the prelude and one script as a single Python program, so the script can use the prelude's
// bad, sst, wb and ws. Any failure gives an empty object. Tests still notice that: a missing key
// reads as Undefined, for which isNull() is false, so a check that zip_error is null fails.
QJsonObject run_openpyxl(const char* script, const QString& path)
{
    QProcess p;
    // With -c, Python puts the path in sys.argv[1], where the prelude looks for it.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromUtf8(OPENPYXL_PRELUDE) + QString::fromUtf8(script), path});
    // waitForFinished is also false when Python cannot be started. An exception in the script
    // gives a non-zero exit code, and its traceback goes into the warning.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning().noquote() << "openpyxl could not read" << path << p.readAllStandardError();
        return {};
    }
    // json.dumps escapes everything outside ASCII, so the Vietnamese texts arrive intact whatever
    // encoding Python uses for its output.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The parsed result of DUMP_SCRIPT, with its cells object pulled out for lookup by reference such
// as "B3". Only cells with a value or a style are in it, so has() tells an absent cell from a
// blank one that is styled.
struct Dump {
    QJsonObject root;
    QJsonObject cells;

    bool has(const QString& ref) const { return cells.contains(ref); }
    // An absent reference gives an empty object, so the accessors built on this one return null
    // strings and false instead of failing.
    QJsonObject cell(const QString& ref) const { return cells.value(ref).toObject(); }
    // The cell's text, or a null string when the cell has no value.
    QString value(const QString& ref) const
    {
        // A number or boolean also comes back as a null string, so a text that had turned into a
        // number would not pass for the text.
        const QJsonValue v = cell(ref).value(QStringLiteral("value"));
        return v.isString() ? v.toString() : QString();
    }
    // A JSON null becomes an empty string here. QString treats null and empty as equal, so an
    // expected "" means that the attribute is not set.
    QString attribute(const QString& ref, const char* name) const
    {
        return cell(ref).value(QLatin1String(name)).toString();
    }
    bool bold(const QString& ref) const { return cell(ref).value(QStringLiteral("bold")).toBool(); }
};

// After a failed read both members are empty. A test that only checks for the absence of cells
// therefore needs another check on root as well.
Dump read_with_openpyxl(const QString& path)
{
    Dump d;
    d.root = run_openpyxl(DUMP_SCRIPT, path);
    d.cells = d.root.value(QStringLiteral("cells")).toObject();
    return d;
}

QString utf8(const char* s) { return QString::fromUtf8(s); }

// The columns come first, then the rows in the order given, so the first listed row has position
// 0. With reverse_rows on, that row ends up at the bottom of the sheet.
CandidateTable table_of(const QStringList& columns, const std::vector<QStringList>& rows)
{
    CandidateTable t;
    t.set_columns(columns);
    for (const QStringList& r : rows)
        t.append_row(r);
    return t;
}

// For writes that are expected to succeed: the error text is only logged. Tests of failing writes
// call write_table_workbook directly to examine the message.
bool write(const QString& path, const CandidateTable& table, const TableWriteOptions& options = {})
{
    QString error;
    const bool ok = xlsx::write_table_workbook(path, table, options, &error);
    if (!ok)
        qWarning().noquote() << error;
    return ok;
}

// Texts that XML, Excel's escapes and white-space rules make hard to carry.
CandidateTable awkward_table()
{
    // Repeats matter here as well as odd characters. One name stands in two rows, and "_x0041_" is
    // both a header and a cell, so 16 non-empty texts make 14 distinct ones. Without escaping its
    // underscore, "_x0041_" would be read back as "A".
    CandidateTable t = table_of(
        {utf8("Họ và tên"), utf8("Ghi chú <&> \"HR\""), QStringLiteral("_x0041_"), utf8("  Cột cách  ")},
        {
            {utf8("Nguyễn Thị Hà"), utf8("a & b < c > d \"trích\" 'đơn'"), QString(), utf8("  hai đầu cách  ")},
            {utf8("\x01\x08\x0b\x0c\x1f điều khiển\ttab\nxuống dòng\r\nCRLF\rCR"), QStringLiteral("_x0041_"),
             QStringLiteral("_x005F_ _xZZ00_ _x41_ x_x00e9_y"), QString(QChar(0xFFFF)) + QStringLiteral(" cuối")},
            {QString(), QString(), QString(), QString()}, // an empty row between data rows
            {utf8("Nguyễn Thị Hà"), utf8("😀 emoji 𝄞"), QStringLiteral("\n"), QStringLiteral("1995-03-12 00:00:00")},
        });
    // Bytes that are not UTF-8 (a damaged source) must not break the file.
    t.append_row_ids({t.pool().intern(std::string_view("ab\xff\xc3(cd")), StringPool::EMPTY, StringPool::EMPTY,
                      StringPool::EMPTY});
    return t;
}

// The column counts from 0 and the row from 1, so cell_ref(1, 3) is "B3". It builds a single
// letter, which limits it to columns 0 to 25.
QString cell_ref(int column, int sheet_row) { return QString(QChar('A' + column)) + QString::number(sheet_row); }

// The look of a header cell without a column format. A failed check returns only from this helper:
// the test is marked as failed, but its caller carries on.
void check_header_style(const Dump& d, const QString& ref)
{
    QVERIFY2(d.bold(ref), qPrintable(ref));
    QCOMPARE(d.attribute(ref, "horizontal"), QStringLiteral("center"));
    QCOMPARE(d.attribute(ref, "vertical"), QStringLiteral("top"));
    const QJsonArray borders = d.cell(ref).value(QStringLiteral("borders")).toArray();
    // Without the size check, the loop would pass over a missing list without testing anything.
    QCOMPARE(borders.size(), 4);
    for (const QJsonValue& b : borders)
        QCOMPARE(b.toString(), QStringLiteral("thin"));
    // The key has to be present and null; for a cell that is not in the dump this fails.
    QVERIFY(d.cell(ref).value(QStringLiteral("fill")).isNull());
}

// Also proves that the cell exists. bold() is false for an absent cell, but the isNull() checks
// then fail because the keys are undefined.
void check_plain_body(const Dump& d, const QString& ref)
{
    QVERIFY2(!d.bold(ref), qPrintable(ref));
    // The dump gives null both for a font without a colour and for one whose colour is not a plain
    // RGB value, such as a theme colour.
    QVERIFY(d.cell(ref).value(QStringLiteral("color")).isNull());
    QVERIFY(d.cell(ref).value(QStringLiteral("fill")).isNull());
    QVERIFY(d.cell(ref).value(QStringLiteral("horizontal")).isNull());
    for (const QJsonValue& b : d.cell(ref).value(QStringLiteral("borders")).toArray())
        QVERIFY(b.isNull());
}

// Splits LibreOffice's CSV (comma, double quotes, UTF-8) into rows of fields.
QList<QStringList> parse_csv(const QString& text)
{
    // A single pass with one state flag: inside quotes, commas and line breaks are part of the
    // field; outside they end it. This is what lets a cell with two lines of text stay one field.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote, so the second is
            // skipped: "a ""b""" becomes a "b". The test for a following character keeps the
            // lookahead within the text.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += c, ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field, field.clear();
        } else if (c == QLatin1Char('\n')) {
            // A line break ends both the field and its row, so an empty line gives a row with one
            // empty field.
            row << field, field.clear();
            rows << row, row.clear();
        } else if (c != QLatin1Char('\r')) {
            // A carriage return outside quotes is dropped, which makes CRLF and LF line ends
            // equal. Inside quotes it is kept as data.
            field += c;
        }
    }
    // Keeps a last line that has no line break. After a final line break both are empty, and no
    // extra row is added.
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

} // namespace

// Each test writes a workbook and judges the file by what a reader gets from it, or judges the
// error when the write has to fail. The tests share one TempEnv and so use different file names.
// The rows of a data-driven test write to the same name again, replacing the file of the row
// before.
class TableWriterTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: the one ending in _data fills a table, and its partner then
    // runs once for each row of it.
    void texts_and_row_order_data();
    void texts_and_row_order();
    void big_table_in_pieces();
    void header_and_plain_cells();
    void column_formats_data();
    void column_formats();
    void formats_need_rows();
    void empty_table_gives_one_empty_sheet();
    void header_only_table();
    void libreoffice_reads_the_same_texts();
    void unwritable_paths_fail_cleanly_data();
    void unwritable_paths_fail_cleanly();
    void read_only_folder_fails_cleanly();
    void failed_write_keeps_the_old_file();
    void rewrite_replaces_the_file();
    void creation_stamp_data();
    void creation_stamp();

private:
    // One instance serves all the tests, so files written by one are still there while the next
    // runs.
    TempEnv env_;
};

void TableWriterTest::texts_and_row_order_data()
{
    // The column name and type must match the QFETCH in the test, which looks the value up by that
    // name.
    QTest::addColumn<bool>("reverse");
    QTest::newRow("newest row last") << true;
    QTest::newRow("table order") << false;
}

// Compares the whole sheet with the table in both row orders, then checks the shared-string
// counts, which do not depend on the order.
void TableWriterTest::texts_and_row_order()
{
    QFETCH(bool, reverse);
    const CandidateTable table = awkward_table();
    const QString path = env_.path(QStringLiteral("texts.xlsx"));
    TableWriteOptions options;
    options.reverse_rows = reverse;
    QVERIFY(write(path, table, options));

    const Dump d = read_with_openpyxl(path);
    QVERIFY(d.root.value(QStringLiteral("zip_error")).isNull());
    QCOMPARE(d.root.value(QStringLiteral("sheets")).toArray(), QJsonArray{QStringLiteral("Sheet1")});
    // Five rows and the header give 6. The all-empty row lies between others, so the first and
    // last data rows hold text in either order and the used range is the same.
    QCOMPARE(d.root.value(QStringLiteral("max_row")).toInt(), table.row_count() + 1);
    QCOMPARE(d.root.value(QStringLiteral("max_column")).toInt(), table.column_count());

    // The header stays in row 1 whether or not the data rows are reversed.
    for (int c = 0; c < table.column_count(); ++c)
        QCOMPARE(d.value(cell_ref(c, 1)), table.columns()[c]);
    for (int n = 0; n < table.row_count(); ++n) {
        // Maps the nth data row of the sheet to its table position. With 5 rows reversed, n = 0 is
        // position 4, the row appended last.
        const int position = reverse ? table.row_count() - 1 - n : n;
        for (int c = 0; c < table.column_count(); ++c) {
            // Two is added because sheet rows count from 1 and the header takes the first: n = 0
            // is sheet row 2.
            const QString ref = cell_ref(c, n + 2);
            QString expected = table.cell_at(position, c);
            if (expected.isEmpty()) {
                // An empty text in an unformatted column leaves no cell at all, not even a blank
                // one.
                QVERIFY2(!d.has(ref), qPrintable(ref + QStringLiteral(" should hold no cell")));
                continue;
            }
            QCOMPARE(d.value(ref), expected);
            // Every cell must be a string cell, including the one that looks like a date,
            // "1995-03-12 00:00:00".
            QCOMPARE(d.attribute(ref, "type"), QStringLiteral("s"));
        }
    }
    // The undecodable bytes came through as replacement characters.
    const int damaged_row = reverse ? 2 : table.row_count() + 1;
    // The loop compared this cell with the table's own decoding, so a literal is needed to pin the
    // result. 0xFF can never occur in UTF-8, and 0xC3 needs a continuation byte but is followed by
    // "(", so each becomes one U+FFFD and the "(" survives.
    QCOMPARE(d.value(cell_ref(0, damaged_row)), QStringLiteral("ab\uFFFD\uFFFD(cd"));

    // Each text is stored once, the headers included.
    QSet<QString> distinct(table.columns().begin(), table.columns().end());
    // Empty cells are skipped because they have no shared string. The headers went into the set
    // unfiltered, which works as none of them is blank in this table.
    for (int p = 0; p < table.row_count(); ++p)
        for (int c = 0; c < table.column_count(); ++c)
            if (!table.cell_at(p, c).isEmpty())
                distinct.insert(table.cell_at(p, c));
    // uniqueCount is what the part declares, shared_items the entries it really holds. Both must
    // be 14 for this table.
    QCOMPARE(d.root.value(QStringLiteral("shared_unique")).toInt(), int(distinct.size()));
    QCOMPARE(d.root.value(QStringLiteral("shared_items")).toInt(), int(distinct.size()));
}

// Big enough for the sheet and the shared strings to be compressed in several pieces
// on several threads, which must join into one valid stream per part.
void TableWriterTest::big_table_in_pieces()
{
    // The ids and notes hardly repeat while the names do. That makes 76,006 distinct texts: 3
    // headers, 40,000 ids, 3 names and 36,000 notes.
    CandidateTable table = table_of({QStringLiteral("Mã"), utf8("Họ và tên"), utf8("Ghi chú")}, {});
    const QStringList names{utf8("Nguyễn Thị Hà"), utf8("Trần Văn Nam"), utf8("Lê Thu Trang")};
    for (int i = 0; i < 40000; ++i) {
        // The multiplier and modulus have no common factor, so no two of the 40,000 values of i
        // give the same first number. The second part always looks like an escape: i = 41 gives
        // "ghi chú <24670> & số _x0041_". The product stays below the int limit.
        const QString note =
            utf8("ghi chú <%1> & số _x%2_").arg(i * 7919 % 100003).arg(i % 10000, 4, 10, QLatin1Char('0'));
        // Every tenth note is empty, so gaps occur all through the sheet.
        table.append_row({QStringLiteral("UV%1").arg(i), names[i % 3], i % 10 ? note : QString()});
    }
    const QString path = env_.path(QStringLiteral("big.xlsx"));
    QVERIFY(write(path, table));

    const QJsonObject read = run_openpyxl(VALUES_SCRIPT, path);
    QVERIFY(read.value(QStringLiteral("zip_error")).isNull());
    const QJsonArray rows = read.value(QStringLiteral("rows")).toArray();
    // The values include the header row, which is why data row n is read at index n + 1 below.
    QCOMPARE(rows.size(), table.row_count() + 1);
    for (int n = 0; n < table.row_count(); ++n) {
        const QJsonArray row = rows[n + 1].toArray();
        // No options were given, and the default order is reversed: sheet row 2 holds the last
        // table row.
        const int position = table.row_count() - 1 - n;
        // An empty cell arrives as JSON null, which toString() turns into the empty text the table
        // has.
        for (int c = 0; c < table.column_count(); ++c)
            QCOMPARE(row[c].toString(), table.cell_at(position, c));
    }
}

// The look without any column formats, which column_formats then expects of its unformatted
// neighbour column.
void TableWriterTest::header_and_plain_cells()
{
    const CandidateTable table = table_of({QStringLiteral("Tên"), QStringLiteral("Email")},
                                          {{QStringLiteral("An"), QStringLiteral("an@x.vn")}});
    const QString path = env_.path(QStringLiteral("header.xlsx"));
    QVERIFY(write(path, table));
    const Dump d = read_with_openpyxl(path);
    check_header_style(d, QStringLiteral("A1"));
    check_header_style(d, QStringLiteral("B1"));
    check_plain_body(d, QStringLiteral("A2"));
    check_plain_body(d, QStringLiteral("B2"));
}

// The expected values follow three rules. Bold or a colour replaces the header's whole font, so a
// colour alone takes its bold away. An alignment replaces the header's whole alignment, so "top"
// goes too. A background changes only the fill. The last argument of each row is the body's
// alignment, which has no default.
void TableWriterTest::column_formats_data()
{
    QTest::addColumn<ColumnStyle>("style");
    // What the header cell and the other cells of the formatted column show.
    QTest::addColumn<bool>("header_bold");
    QTest::addColumn<bool>("body_bold");
    // Six hex digits come back with an opaque alpha in front: 1A2B3C is read as FF1A2B3C.
    QTest::addColumn<QString>("color");      // font colour of both, "" for none
    QTest::addColumn<QString>("fill");       // solid fill colour of both, "" for none
    QTest::addColumn<QString>("header_horizontal");
    QTest::addColumn<QString>("header_vertical");
    QTest::addColumn<QString>("body_horizontal");

    const QString center = QStringLiteral("center"), top = QStringLiteral("top");
    QTest::newRow("bold") << ColumnStyle{true, {}, {}, {}} << true << true << "" << "" << center << top << "";
    QTest::newRow("colour, not bold: the header loses its bold")
        << ColumnStyle{false, QStringLiteral("1A2B3C"), {}, {}} << false << false << "FF1A2B3C" << "" << center << top
        << "";
    QTest::newRow("background keeps the header font")
        << ColumnStyle{false, {}, QStringLiteral("FFF2CC"), {}} << true << false << "" << "FFFFF2CC" << center << top
        << "";
    QTest::newRow("alignment replaces the header's")
        << ColumnStyle{false, {}, {}, QStringLiteral("right")} << true << false << "" << "" << "right" << "" << "right";
    QTest::newRow("everything")
        << ColumnStyle{true, QStringLiteral("C00000"), QStringLiteral("E2EFDA"), QStringLiteral("left")} << true << true
        << "FFC00000" << "FFE2EFDA" << "left" << "" << "left";
    // The "#" is dropped and the digits are raised to upper case, so the result equals that of the
    // plain form.
    QTest::newRow("'#' and lower case are accepted")
        << ColumnStyle{false, QStringLiteral("#1a2b3c"), {}, {}} << false << false << "FF1A2B3C" << "" << center << top
        << "";
    // None of the three values is usable: the first is not hex, the second has five digits, and
    // "justify" is not accepted. The cells must look as if no format had been given.
    QTest::newRow("unusable colour and alignment are left out")
        << ColumnStyle{false, QStringLiteral("red\"/>"), QStringLiteral("12345"), QStringLiteral("justify")} << true
        << false << "" << "" << center << top << "";
}

void TableWriterTest::column_formats()
{
    QFETCH(ColumnStyle, style);
    QFETCH(bool, header_bold);
    QFETCH(bool, body_bold);
    QFETCH(QString, color);
    QFETCH(QString, fill);
    QFETCH(QString, header_horizontal);
    QFETCH(QString, header_vertical);
    QFETCH(QString, body_horizontal);

    // Column A is formatted (its middle cell empty), column B is not.
    const CandidateTable table = table_of({QStringLiteral("Trạng thái"), QStringLiteral("Tên")},
                                          {{QStringLiteral("Mới"), QStringLiteral("An")},
                                           {QString(), QStringLiteral("Bình")},
                                           {utf8("Đạt"), QStringLiteral("Chi")}});
    TableWriteOptions options;
    // The entries line up with the columns by index; nullopt leaves column B unformatted.
    options.column_styles = {style, std::nullopt};
    const QString path = env_.path(QStringLiteral("formats.xlsx"));
    QVERIFY(write(path, table, options));
    const Dump d = read_with_openpyxl(path);

    // Colour and fill are the same for header and body, so they are captured. Bold and alignment
    // can differ and are passed in. As with attribute(), an empty expectation means not set.
    const auto check = [&](const QString& ref, bool bold, const QString& horizontal, const QString& vertical) {
        QCOMPARE(d.bold(ref), bold);
        QCOMPARE(d.attribute(ref, "color"), color);
        QCOMPARE(d.attribute(ref, "fill"), fill.isEmpty() ? QString() : QStringLiteral("solid"));
        QCOMPARE(d.attribute(ref, "fill_fg"), fill);
        // The fill's background is given the same colour as its foreground.
        QCOMPARE(d.attribute(ref, "fill_bg"), fill);
        QCOMPARE(d.attribute(ref, "horizontal"), horizontal);
        QCOMPARE(d.attribute(ref, "vertical"), vertical);
    };
    check(QStringLiteral("A1"), header_bold, header_horizontal, header_vertical);
    // A column format never removes the header's borders.
    for (const QJsonValue& b : d.cell(QStringLiteral("A1")).value(QStringLiteral("borders")).toArray())
        QCOMPARE(b.toString(), QStringLiteral("thin"));
    // For the row with unusable values A3 does not exist. It still passes here, since an absent
    // cell reads as not bold with empty attributes; its absence is checked further down.
    for (const QString& ref : {QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("A4")})
        check(ref, body_bold, body_horizontal, QString());
    // The newest row is written last; the empty cell is there only to carry the format.
    QCOMPARE(d.value(QStringLiteral("A2")), utf8("Đạt"));
    QVERIFY(d.value(QStringLiteral("A3")).isNull());
    QCOMPARE(d.value(QStringLiteral("A4")), utf8("Mới"));
    const bool formatted = body_bold || !color.isEmpty() || !fill.isEmpty() || !body_horizontal.isEmpty();
    // An empty cell is written only if the format changes something. A style given but wholly
    // unusable must not produce blank cells.
    QCOMPARE(d.has(QStringLiteral("A3")), formatted);

    // A replaced font carries only bold and colour, as the format file says.
    if (style.bold || !color.isEmpty()) {
        // A null name and size show that the header's font was replaced as a whole. The condition
        // uses the expected colour, not the one in the style, so an unusable colour does not
        // count.
        QVERIFY(d.cell(QStringLiteral("A1")).value(QStringLiteral("font_name")).isNull());
        QVERIFY(d.cell(QStringLiteral("A2")).value(QStringLiteral("font_size")).isNull());
    }
    // The format must not spill over into column B.
    check_header_style(d, QStringLiteral("B1"));
    check_plain_body(d, QStringLiteral("B2"));
}

// Without data rows a column format has no effect, not even on its header, which keeps the default
// look despite a style that sets colour, fill and alignment.
void TableWriterTest::formats_need_rows()
{
    const CandidateTable table = table_of({QStringLiteral("Tên"), QStringLiteral("Email")}, {});
    TableWriteOptions options;
    const ColumnStyle style{false, QStringLiteral("1A2B3C"), QStringLiteral("FFF2CC"), QStringLiteral("left")};
    options.column_styles = {style, std::nullopt};
    const QString path = env_.path(QStringLiteral("header-formats.xlsx"));
    QVERIFY(write(path, table, options));
    const Dump d = read_with_openpyxl(path);
    QCOMPARE(d.cells.size(), 2);
    check_header_style(d, QStringLiteral("A1"));
    // check_header_style covers bold, alignment, borders and fill but not the font colour, so that
    // is checked here.
    QVERIFY(d.cell(QStringLiteral("A1")).value(QStringLiteral("color")).isNull());
}

// A table with neither columns nor rows must still give a complete workbook. The prelude reads
// xl/sharedStrings.xml outright, so the part has to be there even with no texts.
void TableWriterTest::empty_table_gives_one_empty_sheet()
{
    const QString path = env_.path(QStringLiteral("empty.xlsx"));
    QVERIFY(write(path, CandidateTable()));
    const Dump d = read_with_openpyxl(path);
    QCOMPARE(d.root.value(QStringLiteral("sheets")).toArray(), QJsonArray{QStringLiteral("Sheet1")});
    QVERIFY(d.root.value(QStringLiteral("zip_error")).isNull());
    // Zero cells would also be the result of a failed read; the two checks before this one rule
    // that out.
    QCOMPARE(d.cells.size(), 0);
}

void TableWriterTest::header_only_table()
{
    const CandidateTable table = table_of({utf8("Họ và tên"), QStringLiteral("Email"), QString()}, {});
    const QString path = env_.path(QStringLiteral("header-only.xlsx"));
    QVERIFY(write(path, table));
    const Dump d = read_with_openpyxl(path);
    QCOMPARE(d.root.value(QStringLiteral("max_row")).toInt(), 1);
    // Three, not two: the unnamed column has a cell because it carries a style.
    QCOMPARE(d.cells.size(), 3);
    QCOMPARE(d.value(QStringLiteral("A1")), utf8("Họ và tên"));
    QCOMPARE(d.value(QStringLiteral("B1")), QStringLiteral("Email"));
    // A blank column name still gets the header's look.
    QVERIFY(d.value(QStringLiteral("C1")).isNull());
    for (const QString& ref : {QStringLiteral("A1"), QStringLiteral("B1"), QStringLiteral("C1")})
        check_header_style(d, ref);
}

// A second, independent reader. The workbook is converted to CSV and compared as a whole, so an
// empty cell must come back as an empty field and every row must have the same number of fields.
void TableWriterTest::libreoffice_reads_the_same_texts()
{
    const CandidateTable table = table_of(
        {utf8("Họ và tên"), QStringLiteral("Ghi chú <&>"), QStringLiteral("_x0041_")},
        {{utf8("Nguyễn Thị Hà"), utf8("a & b < c > \"trích\""), QStringLiteral("  cách hai đầu  ")},
         {utf8("Trần Văn Nam"), QString(), QStringLiteral("_x0041_ và x_x005F_y")},
         {utf8("Lê Thu Trang"), utf8("dòng 1\ndòng 2"), utf8("\x01\x1f điều khiển 😀")}});
    const QString path = env_.path(QStringLiteral("lo.xlsx"));
    QVERIFY(write(path, table));

    const QString out_dir = env_.path(QStringLiteral("lo-out"));
    QProcess soffice;
    // A profile folder of its own keeps the run apart from the user's settings and from a
    // LibreOffice that is already open. In the filter options 44 and 34 are the character codes of
    // the comma and the double quote, and 76 selects UTF-8, which is what parse_csv expects.
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("--headless"),
                   QStringLiteral("-env:UserInstallation=file://") + env_.path(QStringLiteral("lo-profile")),
                   QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
                   QStringLiteral("--outdir"), out_dir, path});
    QVERIFY(soffice.waitForFinished(180000));
    // The output takes the workbook's base name, so lo.xlsx becomes lo.csv. Being able to open it
    // is the sign that the conversion worked; the exit code is not looked at.
    QFile csv(out_dir + QStringLiteral("/lo.csv"));
    QVERIFY2(csv.open(QIODevice::ReadOnly), "LibreOffice could not convert the workbook");
    const QList<QStringList> rows = parse_csv(QString::fromUtf8(csv.readAll()));

    QList<QStringList> expected{table.columns()};
    // Goes from the last position to the first because the workbook was written in the default
    // order.
    for (int p = table.row_count() - 1; p >= 0; --p)
        expected << table.row_texts(p);
    QCOMPARE(rows, expected);
}

void TableWriterTest::unwritable_paths_fail_cleanly_data()
{
    QTest::addColumn<QString>("path");
    // The folder and the file are created here, before any row of the test runs, so two of the
    // paths are blocked by something that really exists.
    QDir(env_.root()).mkpath(QStringLiteral("a-folder"));
    QFile plain(env_.path(QStringLiteral("a-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    QTest::newRow("folder does not exist") << env_.path(QStringLiteral("gone/database.tmp.xlsx"));
    QTest::newRow("path is a folder") << env_.path(QStringLiteral("a-folder"));
    QTest::newRow("parent is a file") << env_.path(QStringLiteral("a-file/database.tmp.xlsx"));
}

void TableWriterTest::unwritable_paths_fail_cleanly()
{
    QFETCH(QString, path);
    QString error;
    // The table is one that texts_and_row_order writes without trouble, so only the path can be
    // the cause.
    QVERIFY(!xlsx::write_table_workbook(path, awkward_table(), {}, &error));
    // The message must begin with this wording and the full path. A failure while writing has a
    // different wording, checked in failed_write_keeps_the_old_file.
    QVERIFY2(error.startsWith(QStringLiteral("không tạo được file ") + path), qPrintable(error));
}

void TableWriterTest::read_only_folder_fails_cleanly()
{
    const QString folder = env_.path(QStringLiteral("read-only"));
    QVERIFY(QDir().mkpath(folder));
    // The owner may list and enter the folder but not create files in it.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QFile probe(folder + QStringLiteral("/probe"));
    // Permissions do not bind root, so a real attempt decides whether the test means anything. If
    // the probe can be created, it is removed, write permission is given back and the test is
    // skipped.
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QSKIP("this user may write into read-only folders (root)");
    }
    QString error;
    const QString path = folder + QStringLiteral("/database.tmp.xlsx");
    const bool ok = xlsx::write_table_workbook(path, awkward_table(), {}, &error);
    // Done before the checks, because a failing QVERIFY returns at once and would leave a folder
    // that cannot be emptied.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!ok);
    QVERIFY2(error.startsWith(QStringLiteral("không tạo được file ") + path), qPrintable(error));
}

// A disk that fills up mid-write, made real with the file-size limit of the process.
void TableWriterTest::failed_write_keeps_the_old_file()
{
#ifdef Q_OS_UNIX
    // 20,000 rows with different texts, so that the workbook outgrows the limit set below.
    CandidateTable table = table_of({QStringLiteral("Mã"), QStringLiteral("Ghi chú")}, {});
    for (int i = 0; i < 20000; ++i)
        table.append_row({QStringLiteral("UV%1").arg(i), QStringLiteral("ghi chú số %1 của ứng viên").arg(i * 7919)});
    const QString folder = env_.path(QStringLiteral("full-disk"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/database.tmp.xlsx");
    const CandidateTable small_table = table_of({QStringLiteral("Tên")}, {{QStringLiteral("An")}});
    // Puts a good file in place first, while there is no limit, so there is something to preserve.
    QVERIFY(write(path, small_table));

    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write return an error that the writer can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, to 65,536 bytes. The hard limit stays, so an ordinary user
    // can raise it again.
    small.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool ok = xlsx::write_table_workbook(path, table, {}, &error);
    // The limit holds for every file the process writes and is inherited by child processes, so it
    // is lifted before the checks, which start Python and save again.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    QVERIFY(!ok);
    QVERIFY2(error.startsWith(QStringLiteral("không ghi được file ") + path), qPrintable(error));
    // The file that was there stays as it was, and no partial file is left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("database.tmp.xlsx")});
    // Reads back the small table's only row, which shows the old workbook is still whole and not
    // just present.
    QCOMPARE(read_with_openpyxl(path).value(QStringLiteral("A2")), QStringLiteral("An"));
    QVERIFY(write(path, table)); // and the next save works
#else
    QSKIP("needs a file-size limit");
#endif
}

// The second table is much smaller, so anything left from the first would show up as extra cells.
void TableWriterTest::rewrite_replaces_the_file()
{
    const QString path = env_.path(QStringLiteral("again.xlsx"));
    QVERIFY(write(path, awkward_table()));
    QVERIFY(write(path, table_of({QStringLiteral("Tên")}, {{QStringLiteral("An")}})));
    const Dump d = read_with_openpyxl(path);
    // The header and one value.
    QCOMPARE(d.cells.size(), 2);
    QCOMPARE(d.value(QStringLiteral("A2")), QStringLiteral("An"));
}

void TableWriterTest::creation_stamp_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("created"); // what docProps/core.xml then records
    // Must be the moment set on the clock in creation_stamp, since it is the expected result
    // wherever the given stamp is not used.
    const QString now = QStringLiteral("2026-01-05T09:00:00Z");
    QTest::newRow("kept as recorded") << "2019-04-02T08:30:00Z" << "2019-04-02T08:30:00Z";
    // A valid stamp is kept character by character: the fraction stays and the offset is not
    // converted to UTC.
    QTest::newRow("fraction and time zone") << "2019-04-02T08:30:00.25+07:00" << "2019-04-02T08:30:00.25+07:00";
    QTest::newRow("date alone") << "2019-04-02" << "2019-04-02";
    QTest::newRow("none: a new workbook") << "" << now;
    QTest::newRow("not a date") << "hôm qua" << now;
    // It starts with a valid stamp, but the whole text has to be one. Taken as it is, the rest
    // would end the element early and break the XML.
    QTest::newRow("markup") << "2019-04-02T08:30:00Z</dcterms:created><x>" << now;
}

void TableWriterTest::creation_stamp()
{
    QFETCH(QString, given);
    QFETCH(QString, created);
    // Nothing takes the clock as an argument, yet the times expected below are its time, so it has
    // to stay in scope until the write is done.
    const ManualClock clock(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    const QString path = env_.path(QStringLiteral("stamped.xlsx"));
    TableWriteOptions options;
    options.created = given;
    QVERIFY(write(path, table_of({QStringLiteral("Tên")}, {{QStringLiteral("An")}}), options));

    // Checks the project's own reader of the stamp on the file just written.
    QCOMPARE(xlsx::read_created_stamp(path), created);
    // Read by another program: the part is well formed and the save time is the modified one.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\nimport xml.etree.ElementTree as ET\n"
                            "root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('docProps/core.xml'))\n"
                            "t = '{http://purl.org/dc/terms/}'\n"
                            "print(root.find(t + 'created').text + ' ' + root.find(t + 'modified').text)\n"),
             path});
    QVERIFY(p.waitForFinished(60000));
    // The modified time is the clock's even when an older creation stamp is kept, so the first row
    // gives "2019-04-02T08:30:00Z 2026-01-05T09:00:00Z". If the script fails, the output is empty
    // and the comparison fails.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
             created + QStringLiteral(" 2026-01-05T09:00:00Z"));
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TableWriterTest)
#include "tst_table_writer.moc"
