// The readers of result files: which sheet each takes, the rows and values it gives,
// and the order in which they are tried.
#include "import/import3_readers.h"
#include "platform/spreadsheet_app.h"
#include "support/temp_env.h"
#include "xlsx/workbook_kind.h"

#include <QDir>
#include <QtTest>

#include <map>

using import3::SourceRequest;
using import3::SourceRows;

namespace {

// Builds an expected row from UTF-8 literals. An empty literal still counts as a value, so
// row({"UV3", ""}) has two entries and differs from the empty list that stands for a blank row.
QStringList row(std::initializer_list<const char*> values)
{
    QStringList out;
    for (const char* v : values)
        out.append(QString::fromUtf8(v));
    return out;
}

// A spreadsheet application that hands out scripted workbooks, to put its failures where
// a test wants them. The real one is tested with LibreOffice in tests/platform.
struct ScriptedBook {
    // The order matters: Book selects a sheet by its index in this list, and active counts from 0
    // in it.
    QStringList sheets;
    int active = 0; // -1: asking for the active sheet fails
    // Rows may differ in length, and a sheet without an entry here reads as empty.
    std::map<QString, SpreadsheetRows> cells; // by sheet, from A1
    // Set by Book::close() on the entry in ScriptedApp::books, so a test can still check it after
    // the reader has dropped its Book.
    bool closed = false;
};

// What the sessions were asked, kept beyond their life.
struct SessionLog {
    // Paths from all sessions of one ScriptedApp in the order announced; a path announced to two
    // sessions appears twice.
    QStringList prepared;
    int quits = 0;
};

// Holds references to the books and log of the ScriptedApp that started it, so that app must
// outlive the session. open_for_repair() is defined further down because it needs the complete
// Book class.
class ScriptedSession : public SpreadsheetSession {
public:
    ScriptedSession(std::map<QString, ScriptedBook>& books, SessionLog& log) : books_(books), log_(log) {}
    void prepare_repair(const QStringList& paths) override { log_.prepared.append(paths); }
    std::unique_ptr<SpreadsheetBook> open_for_repair(const QString& path, SpreadsheetError* error) override;
    // The readers only repair; anything else is a fault of theirs.
    std::unique_ptr<SpreadsheetWorkbook> open(const QString& path, SpreadsheetError* error) override
    {
        // qFail records the failure but does not leave the function, so the error text and null
        // result below are still needed to give the reader an ordinary failed open.
        QTest::qFail(qPrintable(QStringLiteral("unexpected open for editing: %1").arg(path)), __FILE__, __LINE__);
        error->text = QStringLiteral("unexpected");
        return nullptr;
    }
    std::vector<PdfExportResult> finish_pdf_exports() override { return {}; }
    void quit() override { ++log_.quits; }

private:
    std::map<QString, ScriptedBook>& books_;
    SessionLog& log_;
};

// Serves one ScriptedBook by reference. A select call must succeed before used_range() or
// read_range(), since both look up the sheet through sheet_, which starts at -1.
class Book : public SpreadsheetBook {
public:
    explicit Book(ScriptedBook& b) : b_(b) {}
    QStringList sheet_names() const override { return b_.sheets; }
    bool select_sheet(const QString& name, SpreadsheetError* error) override
    {
        // indexOf gives -1 for an unknown name, which pick() turns into an error; that failure is
        // what triggers the reader's fallback to another sheet.
        return pick(b_.sheets.indexOf(name), error);
    }
    bool select_active_sheet(SpreadsheetError* error) override { return pick(b_.active, error); }
    // Positions count from 1, so position 1 is index 0 in sheets.
    bool select_sheet_at(int position, SpreadsheetError* error) override { return pick(position - 1, error); }
    bool used_range(UsedRange* out, SpreadsheetError*) override
    {
        // The row count follows the script, but at least one row is reported even for an empty
        // sheet. The width stays 1 whatever the cells hold, so a reader that took its columns from
        // here would fail the seven-column check below.
        const SpreadsheetRows& rows = b_.cells[b_.sheets[sheet_]];
        *out = UsedRange{1, 1, std::max<int>(1, int(rows.size())), 1};
        return true;
    }
    bool read_range(int first_row, int first_col, int last_row, int last_col, SpreadsheetRows* out,
                    SpreadsheetError*) override
    {
        const SpreadsheetRows& rows = b_.cells[b_.sheets[sheet_]];
        // The whole rectangle is first filled with default values, then overwritten where the
        // script has a cell. Asking for rows 2 to 4 and columns 1 to 7 of "Hai" gives 3 rows of 7;
        // its row 2 holds six cells, so column 7 keeps the default and later reads as an empty
        // string.
        out->assign(std::size_t(last_row - first_row + 1), std::vector<SpreadsheetValue>(std::size_t(last_col - first_col + 1)));
        for (int r = first_row; r <= last_row; ++r)
            for (int c = first_col; c <= last_col; ++c)
                if (r - 1 < int(rows.size()) && c - 1 < int(rows[std::size_t(r - 1)].size()))
                    (*out)[std::size_t(r - first_row)][std::size_t(c - first_col)] = rows[std::size_t(r - 1)][std::size_t(c - 1)];
        return true;
    }
    void close() override { b_.closed = true; }

private:
    // Shared bounds check of the three select methods. On failure sheet_ keeps its earlier value,
    // so a failed select does not disturb a selection already made.
    bool pick(int index, SpreadsheetError* error)
    {
        if (index < 0 || index >= b_.sheets.size()) {
            error->text = QStringLiteral("no such sheet");
            return false;
        }
        sheet_ = index;
        return true;
    }
    ScriptedBook& b_;
    int sheet_ = -1;
};

std::unique_ptr<SpreadsheetBook> ScriptedSession::open_for_repair(const QString& path, SpreadsheetError* error)
{
    // Only the file name is compared, so the folder a test uses is irrelevant. A file without an
    // entry in books is one that cannot be repaired.
    const auto it = books_.find(QFileInfo(path).fileName());
    if (it == books_.end()) {
        error->text = QStringLiteral("cannot repair");
        return nullptr;
    }
    return std::make_unique<Book>(it->second);
}

// Owns the books and the log that its sessions refer to, so both can be inspected after a session
// has ended. start() always succeeds and counts itself, which lets tests tell one shared session
// from several.
class ScriptedApp : public SpreadsheetApp {
public:
    std::unique_ptr<SpreadsheetSession> start(SpreadsheetError*) override
    {
        ++starts;
        return std::make_unique<ScriptedSession>(books, log);
    }
    // This name appears in the error expected below, as "; Calc repair: cannot repair".
    QString name() const override { return QStringLiteral("Calc"); }
    QString start_failure_text(const QString& reason) const override { return reason; }
    QString download_refused_text() const override { return {}; }
    std::map<QString, ScriptedBook> books;
    SessionLog log;
    int starts = 0;
};

SpreadsheetValue text(const char* t)
{
    SpreadsheetValue v;
    v.kind = SpreadsheetValue::Kind::Text;
    v.text = QString::fromUtf8(t);
    return v;
}

SpreadsheetValue number(double n)
{
    SpreadsheetValue v;
    v.kind = SpreadsheetValue::Kind::Number;
    v.number = n;
    return v;
}

} // namespace

// Checks each reader alone first, then read_source_files(), which tries them in turn. The
// single-reader tests share the workbooks built once in initTestCase(); the tests of the order and
// of stopping work on the six files from mixed_files(), with a fresh ScriptedApp in place of the
// spreadsheet program.
class TestImport3Readers : public QObject {
    Q_OBJECT

    TempEnv env_;
    QString dir_;

    // Valid only once initTestCase() has set dir_. The name is taken as Latin-1, so it should stay
    // plain ASCII.
    QString file(const char* name) const { return QDir(dir_).filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        dir_ = env_.path(QStringLiteral("kq"));
        QVERIFY(QDir().mkpath(dir_));
        QString error;
        // The script saves two copies that differ only in the active sheet: index 1 is KQ, index 2
        // the chart sheet. The helper saves the workbook again after the script, so the last
        // wb.active = 1 keeps book.xlsx from ending up with the chart active.
        QVERIFY2(write_with_openpyxl(QDir(dir_).filePath(QStringLiteral("book.xlsx")), QStringLiteral(R"(
import os
from openpyxl.chart import BarChart
ws = wb.active
ws.title = 'Đầu'
ws['A1'] = 'đầu'
kq = wb.create_sheet('KQ')
kq['A1'] = 'Mã'
kq['A2'] = 'UV1'
kq['B2'] = 2.5
kq['C2'] = 'ngoài span'
kq['A4'] = ' UV3 '
kq['E7'] = 'xa'
kq['B7'].number_format = '0.00'
wb.active = 1
chart = wb.create_chartsheet('Biểu đồ')
chart.add_chart(BarChart())
folder = os.path.dirname(path)
wb.save(os.path.join(folder, 'book.xlsx'))
wb.active = 2
wb.save(os.path.join(folder, 'chart_active.xlsx'))
wb.active = 1
)"), &error),
                 qPrintable(error));
    }

    void workbook_reader_rows_and_span()
    {
        // The request is a sheet name, the first row and the number of columns; an empty name asks
        // for the active sheet, here KQ.
        const SourceRows r = import3::read_with_xlsx_reader(file("book.xlsx"), {QString(), 2, 2});
        QVERIFY2(r.ok, qPrintable(r.error));
        // Rows 2..7: the last row holds a cell beyond the span (and a formatted blank).
        QCOMPARE(int(r.rows.size()), 6);
        // C2 lies outside the two columns and is cut off, while the number in B2 arrives as text.
        QCOMPARE(r.rows[0], row({"UV1", "2.5"}));
        // Row 3 has no cells at all but keeps its place, so an index still maps to a sheet row:
        // index i is row i + 2.
        QVERIFY(r.rows[1].isEmpty());
        // Spaces are kept as they stand, and the absent B4 is filled with an empty string because
        // A4 has a value.
        QCOMPARE(r.rows[2], row({" UV3 ", ""}));
        // Row 7 has only E7, outside the span, and B7, which carries a format but no value. It
        // counts as a row yet gives no values.
        QVERIFY(r.rows[5].isEmpty());
    }

    void workbook_reader_sheet_rule_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("first");
        QTest::newRow("active sheet") << "" << "Mã";
        QTest::newRow("named sheet") << "Đầu" << "đầu";
        // Here an unknown name leads to the active sheet; the repair reader falls back to the
        // first sheet instead.
        QTest::newRow("unknown name: active") << "Khác" << "Mã";
    }
    void workbook_reader_sheet_rule()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, first);
        const SourceRows r = import3::read_with_xlsx_reader(file("book.xlsx"), {sheet, 1, 1});
        QVERIFY2(r.ok, qPrintable(r.error));
        // value(0) gives an empty string for an empty row, so a wrong sheet fails the comparison
        // instead of tripping an index assertion.
        QCOMPARE(r.rows[0].value(0), first);
    }

    void workbook_reader_edges()
    {
        // Past the last row: nothing, and no error.
        SourceRows r = import3::read_with_xlsx_reader(file("book.xlsx"), {QStringLiteral("KQ"), 50, 3});
        // KQ ends at row 7, well above the requested row 50.
        QVERIFY(r.ok);
        QVERIFY(r.rows.empty());
        // A chart sheet active: this reader gives up, the others get their turn.
        r = import3::read_with_xlsx_reader(file("chart_active.xlsx"), {QString(), 1, 1});
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("sheet 'Biểu đồ' holds no cells"));
        r = import3::read_with_text_reader(file("chart_active.xlsx"), {QString(), 1, 1});
        QVERIFY(r.ok); // the first listed sheet
        QCOMPARE(r.rows[0], row({"đầu"}));
    }

    void repair_reader_sheet_rule_and_values()
    {
        ScriptedApp app;
        SpreadsheetValue date;
        date.kind = SpreadsheetValue::Kind::DateTime;
        date.date_time = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
        SpreadsheetValue time = date;
        // 30 December 1899 is day zero of spreadsheet dates, so a value on that day is a bare time
        // and is expected without its date, as "14:15:00".
        time.date_time = QDateTime(QDate(1899, 12, 30), QTime(14, 15), Qt::UTC);
        SpreadsheetValue yes;
        yes.kind = SpreadsheetValue::Kind::Boolean;
        yes.number = 1;
        SpreadsheetValue error;
        error.kind = SpreadsheetValue::Kind::Error;
        error.text = QStringLiteral("#N/A");
        ScriptedBook book;
        book.sheets = {QStringLiteral("Một"), QStringLiteral("Hai")};
        book.active = 1;
        book.cells[QStringLiteral("Một")] = {{text("một")}};
        book.cells[QStringLiteral("Hai")] = {{text("Mã")},
                                             {number(12345), number(0.1), date, time, yes, error},
                                             {},
                                             {number(1e16), number(-3)}};
        app.books[QStringLiteral("a.xlsx")] = book;
        // A null error pointer is fine here because ScriptedApp::start() ignores it.
        auto session = app.start(nullptr);

        SourceRows r = import3::read_with_repair(*session, file("a.xlsx"), {QString(), 2, 7});
        QVERIFY2(r.ok, qPrintable(r.error));
        // The used range of "Hai" ends at row 4, so starting at row 2 leaves rows 2, 3 and 4.
        QCOMPARE(int(r.rows.size()), 3);
        // Numbers come as Excel hands them out: always as fractions.
        QCOMPARE(r.rows[0], row({"12345.0", "0.1", "2024-05-01 09:30:00", "14:15:00", "True", "#N/A", ""}));
        QVERIFY(r.rows[1].isEmpty());
        // Only the two filled columns are compared. From 1e16 on, the expected form is the
        // exponent one, without ".0".
        QCOMPARE(r.rows[2].mid(0, 2), row({"1e+16", "-3.0"}));
        // Checked through app.books because the local book was copied into the map and its own
        // flag never changes.
        QVERIFY(app.books[QStringLiteral("a.xlsx")].closed);

        // A named sheet; an unknown one falls back to the first sheet, not the active one.
        r = import3::read_with_repair(*session, file("a.xlsx"), {QStringLiteral("Hai"), 1, 1});
        QCOMPARE(r.rows[0], row({"Mã"}));
        r = import3::read_with_repair(*session, file("a.xlsx"), {QStringLiteral("Ba"), 1, 1});
        QCOMPARE(r.rows[0], row({"một"}));
        // The active sheet cannot be had: the first.
        app.books[QStringLiteral("a.xlsx")].active = -1;
        r = import3::read_with_repair(*session, file("a.xlsx"), {QString(), 1, 1});
        QCOMPARE(r.rows[0], row({"một"}));
        // The used range ends above the start row.
        r = import3::read_with_repair(*session, file("a.xlsx"), {QString(), 9, 1});
        // With the active sheet still unavailable, "Một" is read; its single row ends above row 9,
        // which is an empty result and not a failure.
        QVERIFY(r.ok);
        QVERIFY(r.rows.empty());
        r = import3::read_with_repair(*session, file("missing.xlsx"), {QString(), 1, 1});
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("cannot repair"));
    }

    void readers_in_order_and_a_new_repair_session_after_a_failure()
    {
        TempEnv env;
        ScriptedApp app;
        const QStringList paths = mixed_files(env, app);
        auto at = [&](int i) { return paths[i - 1]; };
        // Expected trace: 1.xlsx is taken up as 1 and finishes. 2.xls, 3.xls and 4.xls are each
        // taken up as 2 and put off, so 5.xlsx is also 2; it finishes with an error, which makes
        // 6.xlsx 3. The three repairs then run as 4, 5 and 6, giving nine calls for six files.
        QList<int> numbers;
        QSet<int> totals;
        QStringList names;
        const std::vector<import3::FileRows> read =
            import3::read_source_files(paths, {QString(), 2, 1}, &app, [&](int number, int total, const QString& name) {
                numbers.append(number);
                totals.insert(total);
                names.append(name);
                return true;
            });
        // One session for 2 and 3; the failure on 3 ends it, and 4 gets a new one.
        QCOMPARE(app.starts, 2);
        // The first session is told of all three waiting files, the second only of 4.xls, the one
        // still left after the failure on 3.xls.
        QCOMPARE(app.log.prepared, (QStringList{at(2), at(3), at(4), at(4)}));
        QCOMPARE(app.log.quits, 2);
        QCOMPARE(read[0].reader, import3::Reader::Xlsx);
        QCOMPARE(read[1].reader, import3::Reader::Repair);
        QCOMPARE(read[1].rows[0], row({"sửa được"}));
        QCOMPARE(read[2].reader, import3::Reader::None);
        // The error keeps both reasons: what kind of file it was found to be, then why the repair
        // failed.
        QCOMPARE(read[2].error, xlsx::workbook_kind_text(xlsx::WorkbookKind::OtherOle, at(3))
                                    + QStringLiteral("; Calc repair: cannot repair"));
        QCOMPARE(read[3].reader, import3::Reader::Repair);
        QCOMPARE(read[4].reader, import3::Reader::None);
        // No repair part follows here, because a file that is no workbook is not handed to the
        // spreadsheet application.
        QCOMPARE(read[4].error, xlsx::workbook_kind_text(xlsx::WorkbookKind::Unknown, at(5)));
        QCOMPARE(read[5].reader, import3::Reader::None);
        QVERIFY2(read[5].error.startsWith(QStringLiteral("File rỗng (0 byte)")), qPrintable(read[5].error));
        // Each file is taken up numbered by the files finished before it; the ones waiting
        // for the repair come last.
        QCOMPARE(numbers, (QList<int>{1, 2, 2, 2, 2, 3, 4, 5, 6}));
        QCOMPARE(totals, QSet<int>{6});
        QCOMPARE(names, (QStringList{"1.xlsx", "2.xls", "3.xls", "4.xls", "5.xlsx", "6.xlsx", "2.xls", "3.xls", "4.xls"}));
        for (const import3::FileRows& file : read)
            QVERIFY(!file.stopped_before);

        // Healthy files never start the application, nor files that are no workbook.
        app.starts = 0;
        // Called without the progress callback, which is optional.
        import3::read_source_files({at(1), at(5), at(6)}, {QString(), 2, 1}, &app);
        QCOMPARE(app.starts, 0);
        // Without one, the third reader fails with that reason.
        const auto alone = import3::read_source_files({at(3)}, {QString(), 2, 1}, nullptr);
        QVERIFY(alone[0].error.endsWith(QStringLiteral("; repair: không có chương trình bảng tính để sửa file")));
    }

    // Asked to stop before the n-th file it takes up: the files finished keep what they
    // gave, the others are left unread without an error, and a repair session is ended.
    void stopping_between_files_data()
    {
        QTest::addColumn<int>("stop_at");
        QTest::addColumn<QList<int>>("finished"); // 1-based, in path order
        QTest::addColumn<int>("starts");
        // The second question concerns 2.xls, so only 1.xlsx is finished and no session has been
        // started.
        QTest::newRow("before the second") << 2 << QList<int>{1} << 0;
        // Questions 2 to 4 only put the old workbooks off, and question 5 finishes 5.xlsx with an
        // error. Stopping at 6 therefore leaves 6.xlsx and all three repairs unread.
        QTest::newRow("before the last healthy one") << 6 << QList<int>{1, 5} << 0;
        // Question 7 starts the session and repairs 2.xls; question 8 would take up 3.xls, so 3
        // and 4 stay unread.
        QTest::newRow("during the repairs") << 8 << QList<int>{1, 2, 5, 6} << 1;
    }
    void stopping_between_files()
    {
        QFETCH(int, stop_at);
        QFETCH(QList<int>, finished);
        QFETCH(int, starts);
        TempEnv env;
        ScriptedApp app;
        const QStringList paths = mixed_files(env, app);
        int asked = 0;
        const std::vector<import3::FileRows> read =
            import3::read_source_files(paths, {QString(), 2, 1}, &app, [&](int, int, const QString&) {
                // Returns false on exactly the stop_at-th call, so with stop_at 2 the first call
                // gives true and the second false.
                return ++asked < stop_at;
            });
        QCOMPARE(asked, stop_at); // never asked again once stopped
        for (int i = 1; i <= int(read.size()); ++i) {
            const import3::FileRows& file = read[std::size_t(i - 1)];
            // Finished means dealt with, not read successfully: 5.xlsx counts as finished although
            // it only gave an error.
            QCOMPARE(file.stopped_before, !finished.contains(i));
            if (file.stopped_before) {
                QVERIFY(!file.ok());
                QVERIFY(file.error.isEmpty());
            }
        }
        // 1.xlsx is finished in every case; row 2 of KQ, one column wide, gives just "UV1".
        QCOMPARE(read[0].rows[0], row({"UV1"}));
        QCOMPARE(app.starts, starts);
        // Each session started must also be ended, even when the stop comes between two repairs.
        QCOMPARE(app.log.quits, starts);
    }

private:
    // A healthy workbook, three old binary ones for the repair (the scripted application
    // repairs 2 and 4), text and an empty file.
    QStringList mixed_files(TempEnv& env, ScriptedApp& app)
    {
        const QString folder = env.path(QStringLiteral("mixed"));
        QDir().mkpath(folder);
        auto at = [&](const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); };
        // Copies the shared workbook, so initTestCase() must have run.
        QFile::copy(file("book.xlsx"), at("1.xlsx"));
        // Eight leading bytes and 504 zero bytes make a 512-byte file, which the readers class as
        // OtherOle and leave to the repair.
        const QByteArray old_workbook = QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0');
        for (const auto& [name, bytes] :
             {std::pair{"2.xls", old_workbook}, std::pair{"3.xls", old_workbook}, std::pair{"4.xls", old_workbook},
              std::pair{"5.xlsx", QByteArray("not a workbook")}, std::pair{"6.xlsx", QByteArray()}}) {
            QFile f(at(name));
            // Opening for writing creates the file even when there is nothing to write, which is
            // how 6.xlsx comes to exist with 0 bytes. Each QFile closes at the end of its turn of
            // the loop.
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
        // The tests start at row 2, so "x" in row 1 must be skipped and only the second row
        // appears. 3.xls gets no entry in books, which makes its repair fail.
        ScriptedBook repaired;
        repaired.sheets = {QStringLiteral("S")};
        repaired.cells[QStringLiteral("S")] = {{text("x")}, {text("sửa được")}};
        app.books[QStringLiteral("2.xls")] = repaired;
        app.books[QStringLiteral("4.xls")] = repaired;
        // The tests refer to files by their 1-based place in this list, so a changed order breaks
        // their expected numbers.
        return {at("1.xlsx"), at("2.xls"), at("3.xls"), at("4.xls"), at("5.xlsx"), at("6.xlsx")};
    }
};

// Runs without a GUI application object, so nothing in this test may create a widget.
QTEST_GUILESS_MAIN(TestImport3Readers)
#include "tst_import3_readers.moc"
