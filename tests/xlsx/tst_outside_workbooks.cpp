// Workbooks that come from outside and are not what they claim: files that are no
// package, packages holding a part twice, cells placed nowhere and sizes that lie. Every
// reader must tell them the same way, at once, and keep what can be kept.
#include "import/import3_readers.h"
#include "platform/spreadsheet_app.h"
#include "support/capturing_console.h"
#include "support/package_files.h"
#include "support/temp_env.h"
#include "table/database_store.h"
#include "xlsx/package_editor.h"
#include "xlsx/tolerant_zip.h"
#include "xlsx/workbook_kind.h"
#include "xlsx/workbook_reader.h"
#include "xlsx/zip_writer.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using xlsx::WorkbookKind;

namespace {

// The r:id must equal the Id in WORKBOOK_RELS, whose Target is relative to xl/: rId1 leads to
// xl/worksheets/sheet1.xml, the part that one_sheet adds.
const char* const WORKBOOK = R"(<workbook xmlns="urn:main" xmlns:r="urn:rels"><sheets>)"
                             R"(<sheet name="KQ" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char* const WORKBOOK_RELS = R"(<Relationships xmlns="urn:pkg"><Relationship Id="rId1" Type="urn:rels/worksheet")"
                                  R"( Target="worksheets/sheet1.xml"/></Relationships>)";

std::string worksheet(const std::string& rows)
{
    return R"(<worksheet xmlns="urn:main"><sheetData>)" + rows + "</sheetData></worksheet>";
}

// The least a reader needs: the workbook, its relationships and one sheet "KQ".
std::vector<PackageMember> one_sheet(const std::string& rows)
{
    return {{"xl/workbook.xml", WORKBOOK}, {"xl/_rels/workbook.xml.rels", WORKBOOK_RELS},
            {"xl/worksheets/sheet1.xml", worksheet(rows)}};
}

// The text sits in the cell itself, so the package needs no shared strings part. It goes into the
// XML unescaped and must not hold markup. ref is not checked, which lets tests place cells at
// impossible addresses.
QString inline_text(const QString& ref, const QString& text)
{
    return QStringLiteral(R"(<c r="%1" t="inlineStr"><is><t>%2</t></is></c>)").arg(ref, text);
}

// A row numbered `number` holding `cells`.
QString row(const QString& number, const QString& cells)
{
    return QStringLiteral("<row r=\"%1\">%2</row>").arg(number, cells);
}

// An OLE container whose directory holds the given streams, in the first directory
// sector after the header.
QByteArray ole_container(const QStringList& streams)
{
    // The bytes left at zero matter as well: the header's field for the first directory sector
    // reads 0, and sector 0 starts right after these 512 bytes.
    QByteArray header(512, '\0');
    header.replace(0, 8, QByteArray::fromHex("d0cf11e0a1b11ae1"));
    header[0x1E] = 9; // 512-byte sectors
    QByteArray directory;
    for (const QString& name : QStringList{QStringLiteral("Root Entry")} + streams) {
        // A directory entry is 128 bytes with the name first, in UTF-16. Only the low byte of each
        // character is written, so names must be ASCII, and at most 31 characters so that they end
        // before the length at offset 64.
        QByteArray entry(128, '\0');
        for (int i = 0; i < name.size(); ++i)
            entry[2 * i] = char(name[i].unicode());
        // The length is in bytes and includes the terminating null: "EncryptedPackage" has 16
        // characters and gives 2 * 17 = 34.
        entry[64] = char(2 * (name.size() + 1));
        entry[66] = char(directory.isEmpty() ? 5 : 2); // the root, then streams
        directory += entry;
    }
    // One sector holds four entries, the root and up to three streams; a longer list would be cut
    // here. The zero padding reads as unused entries.
    directory.resize(512, '\0');
    return header + directory + QByteArray(512, '\x11');
}

// Every place that opens a workbook from outside, with the error it gives.
QStringList opening_errors(const QString& path)
{
    // One entry for each way of opening, in a fixed order, and empty where opening succeeded. A
    // way that wrongly accepts the file therefore shows up as an empty text in the comparison.
    QStringList errors;
    xlsx::WorkbookReader reader;
    errors << (reader.open(path) ? QString() : reader.error());
    xlsx::PackageEditor editor;
    errors << (editor.open(path) ? QString() : editor.error());
    errors << xlsx::read_sheet_text_rows(path, QString(), 1, 1).error;
    CandidateTable table;
    QString error;
    errors << (read_table_from_workbook(path, QString(), table, &error) ? QString() : error);
    return errors;
}

// A repair that must never be needed: starting it fails the test.
class NoRepairApp : public SpreadsheetApp {
public:
    std::unique_ptr<SpreadsheetSession> start(SpreadsheetError* error) override
    {
        // qFail only records the failure and does not leave this function, so an error and a null
        // session are still returned to let the import finish.
        QTest::qFail("the repair was started", __FILE__, __LINE__);
        error->text = QStringLiteral("unexpected");
        return nullptr;
    }
    QString name() const override { return QStringLiteral("Calc"); }
    QString start_failure_text(const QString& reason) const override { return reason; }
    QString download_refused_text() const override { return {}; }
};

// Offsets of a member's local header and central directory entry.
struct MemberHeaders {
    qsizetype local = -1, central = -1;
};

// Finds the headers by their signatures in the raw bytes. -1 stays where nothing matched, so
// callers must check both offsets. The name is compared only over its own length, so a name that
// begins another member's name could match that member.
MemberHeaders headers_of(const QByteArray& zip, const QByteArray& name)
{
    MemberHeaders at;
    // The member's name starts 30 bytes into a local header. A signature that turns up by chance
    // in the data is passed over unless the name follows at that distance.
    for (qsizetype p = zip.indexOf("PK\x03\x04"); p >= 0 && at.local < 0; p = zip.indexOf("PK\x03\x04", p + 1))
        if (zip.mid(p + 30, name.size()) == name)
            at.local = p;
    // In a central directory entry the name starts at byte 46.
    for (qsizetype p = zip.indexOf("PK\x01\x02"); p >= 0 && at.central < 0; p = zip.indexOf("PK\x01\x02", p + 1))
        if (zip.mid(p + 46, name.size()) == name)
            at.central = p;
    return at;
}

void put_u32(QByteArray& bytes, qsizetype at, quint32 value)
{
    // ZIP numbers are little-endian: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

quint32 u32(const QByteArray& bytes, qsizetype at)
{
    quint32 v = 0;
    // Starts at the highest byte and shifts it up. Without uchar, a byte from 0x80 up could be
    // negative and spoil the bits above it.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uchar(bytes[at + i]);
    return v;
}

} // namespace

// The _data methods write their files while filling the tables, before the rows run, so the folder
// is a member and outlives each single test.
class TestOutsideWorkbooks : public QObject {
    Q_OBJECT

    TempEnv env_;
    // Numbers the files, so that no call overwrites one that an earlier table row still points to.
    int files_ = 0;

    QString write_bytes(const QByteArray& bytes)
    {
        const QString path = env_.path(QStringLiteral("f%1.xlsx").arg(++files_));
        QFile f(path);
        // A failed write gives an empty path. On success the file is closed, and so flushed, when
        // f goes out of scope, before the caller can open the path.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return path;
    }
    QString write_members(const std::vector<PackageMember>& members)
    {
        const QString path = env_.path(QStringLiteral("f%1.xlsx").arg(++files_));
        return write_package(path, members) ? path : QString();
    }

private slots:
    void every_opener_tells_what_the_file_is_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sentence");
        const QString missing = env_.path(QStringLiteral("không có.xlsx"));
        QTest::newRow("missing") << missing << int(WorkbookKind::Missing) << "Không tìm thấy file";
        // The folder's name ends in .xlsx, so the ending alone cannot settle the answer.
        const QString folder = env_.path(QStringLiteral("thư mục.xlsx"));
        QDir().mkpath(folder);
        QTest::newRow("folder") << folder << int(WorkbookKind::Folder) << "là một thư mục, không phải file";
        QTest::newRow("empty") << write_bytes({}) << int(WorkbookKind::Empty) << "File rỗng (0 byte)";
        const QByteArray encrypted = ole_container({QStringLiteral("EncryptionInfo"), QStringLiteral("EncryptedPackage")});
        QTest::newRow("password") << write_bytes(encrypted) << int(WorkbookKind::EncryptedOle) << "File được đặt mật khẩu";
        const QByteArray old_workbook = ole_container({QStringLiteral("Workbook")});
        QTest::newRow("old xls") << write_bytes(old_workbook) << int(WorkbookKind::OtherOle) << "Excel 97-2003 (.xls)";
        // The name in a stream's data, not in a directory entry, is no encryption.
        QByteArray named_in_data = ole_container({QStringLiteral("Workbook")});
        // The container is 1536 bytes, a multiple of 128, so the name begins exactly where a
        // directory entry could. Only following the directory from the header shows that it is
        // data.
        for (const QChar c : QStringLiteral("EncryptedPackage"))
            named_in_data.append(char(c.unicode())).append('\0');
        // The name took 16 * 2 = 32 bytes; the filler completes a block of 128, the size of one
        // entry.
        named_in_data.append(QByteArray(128 - 32, 'x'));
        QTest::newRow("name in data") << write_bytes(named_in_data) << int(WorkbookKind::OtherOle) << "Excel 97-2003";
        QTest::newRow("text") << write_bytes("Mã;Kết quả\nUV1;Đạt\n") << int(WorkbookKind::Unknown)
                              << "không phải workbook Excel";
    }
    void every_opener_tells_what_the_file_is()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(QString, sentence);
        QCOMPARE(int(xlsx::workbook_kind(path)), kind);
        const QString text = xlsx::workbook_kind_text(WorkbookKind(kind), path);
        // The table holds only a telling part of the sentence. The full text then becomes the
        // standard that all the openers must match word for word.
        QVERIFY2(text.contains(sentence), qPrintable(text));
        for (const QString& error : opening_errors(path))
            QCOMPARE(error, text);

        // A results import tells it at once, without the readers' own failures.
        const auto read = import3::read_source_files({path}, {QString(), 1, 1}, nullptr);
        QCOMPARE(read[0].reader, import3::Reader::None);
        // No application is passed, so the repair of an old workbook cannot succeed and its reason
        // is appended to the sentence. The other kinds get the sentence alone.
        if (WorkbookKind(kind) == WorkbookKind::OtherOle) // the repair converts old workbooks
            QVERIFY2(read[0].error.startsWith(text + QStringLiteral("; repair: ")), qPrintable(read[0].error));
        else
            QCOMPARE(read[0].error, text);
    }

    void packages_are_told_as_packages()
    {
        const QString healthy = write_members(one_sheet(row("1", inline_text("A1", "x")).toStdString()));
        QCOMPARE(xlsx::workbook_kind(healthy), WorkbookKind::Zip);
        // An empty text means there is no objection to the file.
        QVERIFY(xlsx::not_a_workbook_text(healthy).isEmpty());
        // Data in front of the package, as a self-extracting archive has.
        QFile f(healthy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Puts 2 + 510 = 512 bytes in front, so the offsets recorded inside the package are all
        // 512 too small. A reader has to allow for that shift to find the members.
        const QString prefixed = write_bytes("MZ" + QByteArray(510, '\0') + f.readAll());
        QCOMPARE(xlsx::workbook_kind(prefixed), WorkbookKind::Zip);
        QVERIFY(xlsx::read_sheet_text_rows(prefixed, QString(), 1, 1).ok);
    }

    // Spreadsheet applications read the last entry of a part named twice; so does every
    // reader here, and the template editor keeps that one when it saves.
    void the_last_entry_of_a_part_counts()
    {
        // The two sheet parts differ only in the case of their names, and part names are compared
        // without case, so they are one part given twice. The entries are written in this order,
        // which makes "cuối" the last.
        std::vector<xlsx::ZipEntry> entries;
        auto first_row = [](const char* text) { return worksheet(row("1", inline_text("A1", text)).toStdString()); };
        for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
                 {"xl/workbook.xml", WORKBOOK},
                 {"xl/_rels/workbook.xml.rels", WORKBOOK_RELS},
                 {"xl/worksheets/sheet1.xml", first_row("đầu")},
                 {"XL/Worksheets/Sheet1.xml", first_row("cuối")}})
            entries.push_back(xlsx::deflated_entry(name, text, 6));
        const QString path = env_.path(QStringLiteral("twice.xlsx"));
        {
            // The inner scope closes the file, so all its bytes are on disk before the readers
            // open it.
            QFile f(path);
            QString error;
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY2(xlsx::write_zip(f, entries, &error), qPrintable(error));
        }
        // Returns the error in place of the text when something fails, so the comparison prints
        // the reason. Cells count from 0 here, while read_sheet_text_rows below is given 1, 1 for
        // the same cell.
        auto first_cell = [](const QString& file) {
            xlsx::WorkbookReader reader;
            if (!reader.open(file))
                return reader.error();
            const std::optional<xlsx::Sheet> sheet = reader.read_sheet(0);
            return sheet && sheet->cell(0, 0) ? sheet->cell(0, 0)->text : reader.error();
        };
        QCOMPARE(first_cell(path), QStringLiteral("cuối"));
        const xlsx::TextSheetRows text = xlsx::read_sheet_text_rows(path, QString(), 1, 1);
        QVERIFY2(text.ok, qPrintable(text.error));
        QCOMPARE(text.rows[0].value(0), QStringLiteral("cuối"));

        xlsx::PackageEditor editor;
        QVERIFY2(editor.open(path), qPrintable(editor.error()));
        const QString saved = env_.path(QStringLiteral("twice-saved.xlsx"));
        QVERIFY2(editor.save_as(saved), qPrintable(editor.error()));
        editor.close();
        // Ignoring case is essential: it would also find the entry with the other spelling, so a
        // count of 1 proves that the double is gone.
        QCOMPARE(member_names(saved).filter(QStringLiteral("sheet1.xml"), Qt::CaseInsensitive).size(), 1);
        QCOMPARE(first_cell(saved), QStringLiteral("cuối"));
    }

    void cells_placed_nowhere_are_left_out_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("left_out");
        QTest::addColumn<QString>("first");
        // A header and one data row that must survive whatever bad row is added after them.
        const QString good = row("1", inline_text("A1", "Mã")) + row("2", inline_text("A2", "UV1"));
        auto with = [&](const QString& bad) { return good + bad; };
        QTest::newRow("row zero") << with(row("3", inline_text("A0", "x"))) << 1 << "'A0'";
        // XFD is the last column, so XFE is the first one outside the sheet.
        QTest::newRow("past the last column") << with(row("3", inline_text("XFE3", "x"))) << 1 << "'XFE3'";
        // Both cells are counted but only the first is named.
        QTest::newRow("garbage") << with(row("3", inline_text("Ô@#", "x") + inline_text("1A", "y"))) << 2 << "'Ô@#'";
        // 1048577 is one past the last row. The cell has no address of its own, so the message
        // says that instead of quoting one.
        QTest::newRow("row past the last") << with(QStringLiteral("<row r=\"1048577\"><c><v>1</v></c></row>")) << 1
                                           << "(không có địa chỉ)";
        // The count must reach 5000 while the console still gets a single line.
        QString many;
        for (int i = 0; i < 5000; ++i)
            many += inline_text("ZZZZ9", "x");
        QTest::newRow("thousands: one line") << with(row("3", many)) << 5000 << "'ZZZZ9'";
    }
    void cells_placed_nowhere_are_left_out()
    {
        QFETCH(QString, rows);
        QFETCH(int, left_out);
        QFETCH(QString, first);
        const QString path = write_members(one_sheet(rows.toStdString()));
        // The same line is expected from the database and from both result readers, so the wording
        // and the count must agree among them.
        const QString line = QStringLiteral("File '%1', sheet 'KQ': bỏ qua %2 ô có địa chỉ ô không hợp lệ "
                                            "(ô đầu tiên: %3); các ô khác vẫn được đọc.")
                                 .arg(QFileInfo(path).fileName())
                                 .arg(left_out)
                                 .arg(first);
        // Must exist before the first read, or the line would be missed.
        CapturingConsole console;

        // The database.
        CandidateTable table;
        QString error;
        QVERIFY2(read_table_from_workbook(path, QString(), table, &error), qPrintable(error));
        // The first row serves as the header. The row of misplaced cells must not appear as an
        // empty second record.
        QCOMPARE(table.row_count(), 1);
        QCOMPARE(table.cell_at(0, 0), QStringLiteral("UV1"));
        QCOMPARE(console.lines(), QStringList{line});

        // The result readers.
        for (const auto read : {import3::read_with_xlsx_reader, import3::read_with_text_reader}) {
            // The line from the previous reader would otherwise still be there, and the list would
            // hold two.
            console.clear();
            // Reading starts at row 2, below the header, so UV1 is the first row returned.
            const import3::SourceRows r = read(path, {QString(), 2, 1});
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.rows.front(), QStringList{QStringLiteral("UV1")});
            QCOMPARE(console.lines(), QStringList{line});
        }
    }

    // A package whose directory declares wrong sizes for the sheet: read at once by the
    // tolerant reader, whatever the sizes say, and never handed to the repair.
    void wrong_declared_sizes_are_read_at_once_data()
    {
        QTest::addColumn<qint64>("compressed_change");
        QTest::newRow("smaller") << qint64(-20);
        QTest::newRow("larger") << qint64(300);
    }
    void wrong_declared_sizes_are_read_at_once()
    {
        QFETCH(qint64, compressed_change);
        // Sixty rows make the part large enough that taking 20 off its sizes still leaves a
        // positive number.
        QString rows = row("1", inline_text("A1", "Mã"));
        for (int r = 2; r <= 60; ++r)
            rows += row(QString::number(r), inline_text(QStringLiteral("A%1").arg(r), QStringLiteral("UV%1").arg(r)));
        const QString healthy = write_members(one_sheet(rows.toStdString()));
        QFile f(healthy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        const MemberHeaders at = headers_of(bytes, "xl/worksheets/sheet1.xml");
        QVERIFY(at.local >= 0 && at.central >= 0);
        // The compressed and uncompressed sizes, at 18 and 22 in the local header and at 20 and 24
        // in the central entry. All four change by the same amount, so the two headers still agree
        // and comparing them reveals nothing. The sum is made in 64 bits so that a negative change
        // works.
        for (const qsizetype size_field : {at.local + 18, at.local + 22, at.central + 20, at.central + 24})
            put_u32(bytes, size_field, quint32(qint64(u32(bytes, size_field)) + compressed_change));
        const QString damaged = write_bytes(bytes);

        NoRepairApp app;
        const auto read = import3::read_source_files({damaged}, {QString(), 2, 1}, &app);
        // The strict reader must have given up and the tolerant one succeeded, without app being
        // started.
        QCOMPARE(read[0].reader, import3::Reader::Text);
        // Rows 2 to 60 make 59. Checking the last one as well shows that the sheet was not cut
        // short where the smaller size ends.
        QCOMPARE(int(read[0].rows.size()), 59);
        QCOMPARE(read[0].rows.back(), QStringList{QStringLiteral("UV60")});
    }

    // Nothing in it looks like a ZIP member: no repair could read it either.
    void a_package_without_members_is_not_repaired()
    {
        // Begins like a member, but the lengths in its header read 0x7f7f, or 32639, far more than
        // the 200 bytes that follow.
        const QString path = write_bytes("PK\x03\x04" + QByteArray(200, '\x7f'));
        NoRepairApp app;
        const auto read = import3::read_source_files({path}, {QString(), 2, 1}, &app);
        QCOMPARE(read[0].reader, import3::Reader::None);
        // Only the end is compared: the raw reader's reason comes last, after whatever the other
        // readers reported.
        QVERIFY2(read[0].error.endsWith(QStringLiteral("đọc thô: không phải file ZIP (không thấy phần nào của gói)")),
                 qPrintable(read[0].error));
    }
};

QTEST_GUILESS_MAIN(TestOutsideWorkbooks)
#include "tst_outside_workbooks.moc"
