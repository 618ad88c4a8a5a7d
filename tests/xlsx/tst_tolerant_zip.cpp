// The tolerant reader: the ZIP members it still finds in damaged packages, and the cells
// it picks out of the worksheet text.
#include "support/damaged_workbooks.h"
#include "support/temp_env.h"
#include "xlsx/tolerant_zip.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Hand-made parts, so every pattern the reader must know is in the text exactly once.
const char* const CRAFTED = R"PY(
folder = os.path.dirname(path)
def out(name): return os.path.join(folder, name)

NS = 'xmlns="urn:spreadsheetml/2006/main" xmlns:r="urn:officeDocument/2006/relationships"'
WORKBOOK = ('<?xml version="1.0"?><workbook %s><bookViews><workbookView activeTab="1"/></bookViews><sheets>'
            '<sheet name="Hướng dẫn" sheetId="1" r:id="rId1"/><sheet name="KQ &amp; điểm" sheetId="2" r:id="rId2"/>'
            '<sheet name="no id" sheetId="3"/></sheets></workbook>') % NS
RELS = ('<Relationships xmlns="urn:package/2006/relationships">'
        '<Relationship Id="rId1" Type="t/worksheet" Target="worksheets/sheet1.xml"/>'
        '<Relationship Id="rId2" Type="t/worksheet" Target="/xl/worksheets/sheet2.xml"/></Relationships>')
SHARED = ('<sst><si><t>Nguyễn Văn A</t></si><si><r><t>Trần </t></r><r><rPr><b/></rPr><t xml:space="preserve">Thị B</t></r></si>'
          '<si><t>漢字</t><rPh sb="0" eb="2"><t>かんじ</t></rPh></si><si/><si><t>A &amp; B &#272;&#x1EA1;t</t></si></sst>')
SHEET1 = '<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>guide</t></is></c></row></sheetData></worksheet>'
SHEET2 = ('<worksheet><sheetData>'
    '<row r="1"><c r="A1" t="s"><v>0</v></c></row>'
    '<row r="2"><c r="A2" t="s"><v>0</v></c><c r="B2" t="s"><v> 1 </v></c><c r="C2"><v>12345</v></c>'
    '<c r="D2" t="b"><v>1</v></c><c r="E2" t="str"><f>A1</f><v>x &amp; y</v></c></row>'
    '<row r="3"><c r="A3" t="s"><v>2</v></c><c r="B3" t="s"><v>4</v></c><c r="C3" s="1"/><c r="D3" t="s"><v>99</v></c>'
    '<c r="E3" t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r></is></c><c r="F3"><v>7</v></c></row>'
    '<row r="4"><c><v>9</v></c><c r="b4"><v>8</v></c><c r="A4" t="e"><v>#N/A</v></c></row>'
    '<row r="6"><x:c r="B6" xmlns:x="urn:x"><x:v>0.5</x:v></x:c></row>'
    '<row r="7"><c r="F7"><v>far right</v></c></row>'
    '</sheetData></worksheet>')
parts = {"xl/workbook.xml": WORKBOOK, "xl/_rels/workbook.xml.rels": RELS, "xl/sharedStrings.xml": SHARED,
         "xl/worksheets/sheet1.xml": SHEET1, "xl/worksheets/sheet2.xml": SHEET2}
rewrite(out("crafted.xlsx"), parts)

# No workbook part: the numbered worksheet parts decide, in plain character order.
rewrite(out("numbered.xlsx"), {
    "xl/worksheets/sheet2.xml": '<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>two</t></is></c></row></sheetData></worksheet>',
    "xl/worksheets/sheet10.xml": '<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>ten</t></is></c></row></sheetData></worksheet>',
    "xl/worksheets/sheetX.xml": '<worksheet><sheetData><row r="1"><c r="A1"><v>x</v></c></row></sheetData></worksheet>'})
# The workbook names a part the package lacks.
rewrite(out("missing_target.xlsx"), {"xl/workbook.xml": WORKBOOK, "xl/_rels/workbook.xml.rels": RELS.replace("sheet1", "gone"),
    "xl/worksheets/sheet3.xml": '<worksheet><sheetData><row r="1"><c r="A1"><v>three</v></c></row></sheetData></worksheet>'})
# Entries named with backslashes, as some Windows programs write them.
rewrite(out("backslashes.xlsx"), {n.replace("/", "\\"): t for n, t in parts.items()})
rewrite(out("no_worksheet.xlsx"), {"docProps/app.xml": "<Properties/>"})
# Text cells whose strings part is cut off with the end of the file.
rewrite(out("strings_cut.xlsx"), parts, ["xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                         "xl/worksheets/sheet2.xml", "xl/sharedStrings.xml"])
cut_before_member(out("strings_cut.xlsx"), "xl/sharedStrings.xml")
rewrite(out("strings_damaged.xlsx"), parts)
corrupt_member(out("strings_damaged.xlsx"), "xl/sharedStrings.xml")
open(out("garbage.xlsx"), "wb").write(bytes((i * 37 + 11) % 256 for i in range(4000)))

# A workbook written by openpyxl, then damaged in each way result files arrive damaged.
book = Workbook()
book.active.title = "Đầu"
book.active["A1"] = "first sheet"
ws = book.create_sheet("KQ")
ws.append(["Mã", "Kết quả"])
for i in range(1, 6):
    ws.append([10000 + i, "Đạt %d" % i])
book.active = 1
for name in ["healthy", "styles_broken", "sheet_cut", "truncated", "shifted_entries", "shifted_directory",
             "prefixed", "theme_corrupt", "sheet_corrupt"]:
    book.save(out(name + ".xlsx"))
break_styles(out("styles_broken.xlsx"))
cut_sheet_last_row(out("sheet_cut.xlsx"), "xl/worksheets/sheet2.xml", "B6")
truncate_directory(out("truncated.xlsx"))
shift_entry_offsets(out("shifted_entries.xlsx"), 7)
shift_directory_offset(out("shifted_directory.xlsx"), 13)
data = open(out("prefixed.xlsx"), "rb").read()
open(out("prefixed.xlsx"), "wb").write(b"MZ" + b"\0" * 510 + data)
corrupt_member(out("theme_corrupt.xlsx"), "xl/theme/theme1.xml")
corrupt_member(out("sheet_corrupt.xlsx"), "xl/worksheets/sheet2.xml")
)PY";

// Turns UTF-8 literals into the list a result row is compared with. QCOMPARE on two lists also
// checks their length, so each expectation must spell out its trailing empty strings: five
// requested columns need five values here.
QStringList row(std::initializer_list<const char*> values)
{
    QStringList out;
    for (const char* v : values)
        out.append(QString::fromUtf8(v));
    return out;
}

} // namespace

// Qt Test runs initTestCase once, then the other slots, feeding each slot from the slot of the
// same name plus `_data` where there is one. The tests share the fixture files and only read them,
// so their order does not matter.
class TestTolerantZip : public QObject {
    Q_OBJECT

    TempEnv env_;
    // Folder inside env_ that holds the fixtures; empty until initTestCase sets it, so file() is
    // of use only after that.
    QString dir_;

    // Takes ASCII names only, because the bytes are read as Latin-1.
    QString file(const char* name) const { return QDir(dir_).filePath(QString::fromLatin1(name)); }

private slots:
    // A failure here makes Qt Test skip the test functions, so none of them runs against a
    // half-written set of fixtures.
    void initTestCase()
    {
        dir_ = env_.path(QStringLiteral("fixtures"));
        // The folder has to exist before the script runs, since CRAFTED writes straight into it
        // without creating it.
        QVERIFY(QDir().mkpath(dir_));
        QString error;
        // The helpers must come before CRAFTED, which calls rewrite(), corrupt_member() and others
        // from its top level. CRAFTED uses the scratch path only for its folder, which is how the
        // fixtures end up in dir_.
        QVERIFY2(write_with_openpyxl(QDir(dir_).filePath(QStringLiteral("scratch.xlsx")),
                                     damage_helpers() + QString::fromUtf8(CRAFTED), &error),
                 qPrintable(error));
    }

    void cells_picked_from_the_text()
    {
        // The last two arguments are the first row, counted from 1, and the number of columns, so
        // rows[i] below is sheet row i + 2 and column F is outside the span.
        const xlsx::TextSheetRows r = xlsx::read_sheet_text_rows(file("crafted.xlsx"), QStringLiteral("KQ & điểm"), 2, 5);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.sheet_part, QStringLiteral("xl/worksheets/sheet2.xml"));
        QCOMPARE(int(r.rows.size()), 5); // rows 2..6; F7 lies beyond the span
        // Shared strings (rich runs joined, an index with blanks), numbers and booleans as
        // stored, a cached formula text with an entity.
        QCOMPARE(r.rows[0], row({"Nguyễn Văn A", "Trần Thị B", "12345", "1", "x & y"}));
        // Phonetic text joins its string; an empty cell, a bad shared index and an
        // inline string of two runs.
        QCOMPARE(r.rows[1], row({"漢字かんじ", "A & B Đạt", "", "", "inline"}));
        // Cells without a reference or with a lower-case one are left out.
        QCOMPARE(r.rows[2], row({"#N/A", "", "", "", ""}));
        // Sheet row 5 is absent from the XML but keeps its place as an empty list, so the index of
        // later rows still matches their row number. A row that has cells is padded to five
        // strings instead.
        QVERIFY(r.rows[3].isEmpty());
        // A prefixed element is a `c` element all the same.
        QCOMPARE(r.rows[4], row({"", "0.5", "", "", ""}));
    }

    // The column names here must match the QFETCH names in sheet_choice(). Each row gives the part
    // that must be chosen and the text of its A1, which shows that the cells really came from that
    // part.
    void sheet_choice_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("first");
        // The first listed sheet, not the active one, when no name is given or it is unknown.
        QTest::newRow("no name") << "crafted.xlsx" << "" << "xl/worksheets/sheet1.xml" << "guide";
        // "KQ" is only the beginning of the second sheet's name, so this also shows that a partial
        // match does not count.
        QTest::newRow("unknown name") << "crafted.xlsx" << "KQ" << "xl/worksheets/sheet1.xml" << "guide";
        QTest::newRow("name differs in case") << "crafted.xlsx" << "kq & điểm" << "xl/worksheets/sheet1.xml" << "guide";
        // The target starts with a slash and so counts from the package root, while sheet1's
        // target is relative to xl/. Both must give a member name without a leading slash. The
        // name is stored as "KQ &amp; điểm", so it matches only once its entity is decoded.
        QTest::newRow("absolute target") << "crafted.xlsx" << "KQ & điểm" << "xl/worksheets/sheet2.xml" << "Nguyễn Văn A";
        // sheet10 comes before sheet2 because '1' sorts before '2'.
        QTest::newRow("no workbook part") << "numbered.xlsx" << "" << "xl/worksheets/sheet10.xml" << "ten";
        // Members stored as xl\worksheets\sheet2.xml are found and reported under their
        // forward-slash names.
        QTest::newRow("backslash entry names") << "backslashes.xlsx" << "KQ & điểm" << "xl/worksheets/sheet2.xml" << "Nguyễn Văn A";
        // The first listed sheet points to worksheets/gone.xml and the second to sheet2.xml, and
        // neither is in the package. The choice then falls to the numbered part that does exist,
        // sheet3.
        QTest::newRow("target missing") << "missing_target.xlsx" << "" << "xl/worksheets/sheet3.xml" << "three";
    }
    void sheet_choice()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, sheet);
        QFETCH(QString, part);
        QFETCH(QString, first);
        const xlsx::TextSheetRows r = xlsx::read_sheet_text_rows(QDir(dir_).filePath(fixture), sheet, 1, 1);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.sheet_part, part);
        // Guards the index below. value(0) needs no such guard: it gives an empty string for an
        // empty row, so the comparison fails instead of reading out of range.
        QVERIFY(!r.rows.empty());
        QCOMPARE(r.rows[0].value(0), first);
    }

    // `intact` is what directory_intact() must report, not whether the file is undamaged. The row
    // count stays 5 throughout: the header is row 1 and the data fills rows 2 to 6.
    void damaged_packages_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("intact");
        QTest::addColumn<int>("rows");
        QTest::newRow("healthy") << "healthy.xlsx" << true << 5;
        QTest::newRow("styles part broken") << "styles_broken.xlsx" << true << 5;
        // The theme plays no part in reading cell text, so its damage must not stop the read. The
        // same damage to the worksheet itself is an error in unreadable_files().
        QTest::newRow("theme member corrupt") << "theme_corrupt.xlsx" << true << 5;
        QTest::newRow("sheet cut in its last row") << "sheet_cut.xlsx" << true << 5;
        QTest::newRow("directory cut off") << "truncated.xlsx" << false << 5;
        // Here the directory is present but its entries point 7 bytes off, which is enough for it
        // to count as not intact.
        QTest::newRow("entry offsets wrong") << "shifted_entries.xlsx" << false << 5;
        QTest::newRow("directory offset wrong") << "shifted_directory.xlsx" << true << 5;
        // The 512 bytes put in front (2 + 510) move every member away from its recorded offset,
        // yet the directory must still be accepted.
        QTest::newRow("bytes in front") << "prefixed.xlsx" << true << 5;
    }
    void damaged_packages()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, intact);
        QFETCH(int, rows);
        const QString path = QDir(dir_).filePath(fixture);
        xlsx::TolerantZip zip;
        QString error;
        // Opening succeeds even where the directory is lost; directory_intact() tells the two
        // cases apart.
        QVERIFY2(zip.open(path, &error), qPrintable(error));
        QCOMPARE(zip.directory_intact(), intact);
        QVERIFY(zip.has("xl/worksheets/sheet2.xml"));

        const xlsx::TextSheetRows r = xlsx::read_sheet_text_rows(path, QStringLiteral("KQ"), 2, 2);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(int(r.rows.size()), rows);
        QCOMPARE(r.rows[0], row({"10001", "Đạt 1"}));
        // The cut row keeps its complete cell and loses the cut one.
        const bool cut = fixture == QLatin1String("sheet_cut.xlsx");
        // rows[4] is sheet row 6, the one written with i = 5. The cut goes through B6, so A6
        // survives and the lost cell reads as an empty string, leaving the row two columns wide.
        QCOMPARE(r.rows[4], cut ? row({"10005", ""}) : row({"10005", "Đạt 5"}));
    }

    // The `error` column holds a fragment of the message, so rewording a message in the reader
    // means changing it here too.
    void unreadable_files_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("error");
        QTest::newRow("no worksheet") << "no_worksheet.xlsx" << "" << "Không tìm thấy worksheet trong file";
        // Neighbouring bytes of this file differ by 37 modulo 256, so 'P' is always followed by
        // 'u' and the "PK" that starts a ZIP signature never occurs.
        QTest::newRow("not a package") << "garbage.xlsx" << "" << "không phải workbook Excel";
        QTest::newRow("missing file") << "nowhere.xlsx" << "" << "Không tìm thấy file";
        QTest::newRow("worksheet member corrupt") << "sheet_corrupt.xlsx" << "KQ" << "phần xl/worksheets/sheet2.xml hỏng";
        // Text cells must not quietly read as empty when their strings are lost.
        QTest::newRow("strings cut off") << "strings_cut.xlsx" << "KQ & điểm" << "thiếu xl/sharedStrings.xml";
        // The strings member is present but corrupt, and the message must say so rather than call
        // it missing as in the row above.
        QTest::newRow("strings damaged") << "strings_damaged.xlsx" << "KQ & điểm" << "phần xl/sharedStrings.xml hỏng";
    }
    void unreadable_files()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, sheet);
        QFETCH(QString, error);
        const xlsx::TextSheetRows r = xlsx::read_sheet_text_rows(QDir(dir_).filePath(fixture), sheet, 1, 3);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        // A failed read hands back no rows at all, so a caller cannot take part of a sheet for the
        // whole.
        QVERIFY(r.rows.empty());
    }

    // The fixture is written with the strings part last and cut just before it, so four of its
    // five parts remain and the directory at the end is gone.
    void members_of_a_cut_package()
    {
        xlsx::TolerantZip zip;
        QString error;
        QVERIFY(zip.open(file("strings_cut.xlsx"), &error));
        QVERIFY(!zip.directory_intact());
        const std::vector<std::string> names = zip.names();
        QCOMPARE(names.size(), std::size_t(4));
        // Names come in file order: sorted, xl/_rels/workbook.xml.rels would be first, as '_'
        // sorts before 'w'.
        QCOMPARE(names.front(), std::string("xl/workbook.xml"));
        std::string text;
        QCOMPARE(zip.read("xl/sharedStrings.xml", text, &error), xlsx::TolerantZip::Status::Missing);
        QCOMPARE(zip.read("XL/Workbook.XML", text, &error), xlsx::TolerantZip::Status::Ok); // any case
        // read() returns the member's text as stored, with the entity still encoded.
        QVERIFY(text.find("KQ &amp; điểm") != std::string::npos);
    }

    void entities_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("named") << "&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;" << "<a> & \"b\" 'c'";
        // Decimal 272 is Đ, hex 1EA1 is ạ and hex 74 is t; the marker may be x or X.
        QTest::newRow("numeric") << "&#272;&#x1EA1;&#X74;" << "Đạt";
        QTest::newRow("unknown kept") << "&nbsp;&copy" << "&nbsp;&copy";
        // No digits, non-hex digits, zero, and 1114112 (hex 110000), which is one past the last
        // Unicode code point, are left as written.
        QTest::newRow("bad numbers kept") << "&#;&#x;&#xZZ;&#0;&#1114112;" << "&#;&#x;&#xZZ;&#0;&#1114112;";
        QTest::newRow("lone ampersand") << "R&D" << "R&D";
    }
    void entities()
    {
        QFETCH(QString, raw);
        QFETCH(QString, decoded);
        const std::string out = xlsx::text_xml::decode_entities(raw.toStdString());
        QCOMPARE(QString::fromStdString(out), decoded);
    }
};

// Runs without a GUI application object, so no display is needed. The moc include below it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTolerantZip)
#include "tst_tolerant_zip.moc"
