// The interview-results import: matching source rows to candidates, what it writes,
// the files it reads and in what order, damaged files, its messages, and the daily run.
#include "actions/long_run.h"
#include "core/download_folders.h"
#include "import/import3.h"
#include "journal/import_journal.h"
#include "journal/undo_batches.h"
#include "import/import3_config.h"
#include "import/import3_readers.h"
#include "support/capturing_console.h"
#include "support/damaged_workbooks.h"
#include "support/faulty_spreadsheet_app.h"
#include "support/fake_host.h"
#include "support/manual_clock.h"
#include "support/temp_env.h"
#include "support/timers.h"
#include "xlsx/workbook_kind.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using import3::Block;
using import3::Import3Config;

namespace {

// Title of the message box for refusals and for a run without usable reference values. The other
// outcomes have titles of their own.
const QString TITLE = QStringLiteral("Import Kết quả phỏng vấn");
// A silent run writes its message to the console behind this prefix instead of opening a box.
const QString PREFIX = QStringLiteral("[import3 tự động] ");

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

// Fills the host's table and shows every row. Noting the present revision as the saved one keeps
// this setup from counting as an unsaved change, so that is_modified later speaks of the import.
void set_table(FakeHost& host, const QStringList& columns, const std::vector<QStringList>& rows)
{
    host.main_table.set_columns(columns);
    for (const QStringList& r : rows)
        host.main_table.append_row(r);
    host.filtered.show_all(host.main_table);
    host.saved_revision = host.main_table.revision();
}

// The import reads on a thread of its own; its end runs on this one. A repair through
// LibreOffice takes seconds, so the wait for the end is bounded generously.
bool run_ended(FakeHost& host) { return host.state.get<LongRuns>().running().isEmpty(); }
// In milliseconds, so two minutes. It is an upper bound: QTRY_VERIFY_WITH_TIMEOUT goes on as soon
// as the condition holds.
constexpr int RUN_ENDS_WITHIN = 120000;

// One column's texts from top to bottom, in the table's present row order. The column has to
// exist, because its position is used unchecked.
QStringList column_texts(const CandidateTable& t, const QString& column)
{
    QStringList out;
    const int c = t.column_position(column);
    for (int p = 0; p < t.row_count(); ++p)
        out.append(t.cell_at(p, c));
    return out;
}

// Settings with the given folder and blocks. A block pairs a database column with the letters of a
// source column. The start row, sheet name and schedule time keep their defaults, and with those
// the tests' header row is skipped.
Import3Config config(const QString& folder, std::vector<Block> references, std::vector<Block> data)
{
    Import3Config cfg;
    cfg.source_folder = folder;
    cfg.references = std::move(references);
    cfg.data_maps = std::move(data);
    return cfg;
}

// A results workbook of one sheet "KQ": `rows` is a Python list of rows.
void write_results(const QString& path, const QString& rows, const QString& before = {})
{
    // Each test passes a path in a folder that may not exist yet, and saving a workbook would not
    // create it.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QString error;
    QVERIFY2(write_with_openpyxl(path,
                                 QStringLiteral("import datetime\n") + before
                                     + QStringLiteral("\nws = wb.active\nws.title = 'KQ'\nfor r in %1:\n    ws.append(r)\n")
                                           .arg(rows),
                                 &error),
             qPrintable(error));
}

// The spreadsheet application, counting its sessions and the batches it repairs.
class CountingSpreadsheetApp : public SpreadsheetApp {
public:
    // Takes over the real application and hands every call on to it, so repairs work as usual
    // while a test can see how often the application was needed.
    explicit CountingSpreadsheetApp(std::unique_ptr<SpreadsheetApp> real) : real_(std::move(real)) {}
    // The count goes up before the real start, so failed attempts count too. On failure the real
    // application has filled the error and null is passed on. On success the session is wrapped,
    // so that its repair batches are recorded.
    std::unique_ptr<SpreadsheetSession> start(SpreadsheetError* error) override
    {
        ++starts;
        std::unique_ptr<SpreadsheetSession> session = real_->start(error);
        return session ? std::make_unique<Session>(*this, std::move(session)) : nullptr;
    }
    QString name() const override { return real_->name(); }
    QString start_failure_text(const QString& reason) const override { return real_->start_failure_text(reason); }
    QString download_refused_text() const override { return real_->download_refused_text(); }
    // Public and not reset by the class. A test that checks two runs sets it back to 0 in between.
    int starts = 0;
    // One entry for each prepare_repair call, holding the paths announced together. A single entry
    // therefore means that one batch covered the whole folder.
    std::vector<QStringList> batches;

private:
    // The wrapper around a real session. Just prepare_repair adds something of its own, the other
    // calls are passed through.
    class Session : public SpreadsheetSession {
    public:
        Session(CountingSpreadsheetApp& app, std::unique_ptr<SpreadsheetSession> real) : app_(app), real_(std::move(real)) {}
        // Notes the paths before handing them on, so they are recorded whatever the real session
        // makes of them.
        void prepare_repair(const QStringList& paths) override
        {
            app_.batches.push_back(paths);
            real_->prepare_repair(paths);
        }
        std::unique_ptr<SpreadsheetBook> open_for_repair(const QString& path, SpreadsheetError* error) override
        {
            return real_->open_for_repair(path, error);
        }
        std::unique_ptr<SpreadsheetWorkbook> open(const QString& path, SpreadsheetError* error) override
        {
            return real_->open(path, error);
        }
        std::vector<PdfExportResult> finish_pdf_exports() override { return real_->finish_pdf_exports(); }
        void quit() override { real_->quit(); }

    private:
        // A reference to the application that made the session, so the application has to outlive
        // it.
        CountingSpreadsheetApp& app_;
        std::unique_ptr<SpreadsheetSession> real_;
    };
    std::unique_ptr<SpreadsheetApp> real_;
};

// A machine without a spreadsheet application that can start.
class UnavailableSpreadsheetApp : public SpreadsheetApp {
public:
    // Fails each time, with a text in the error and a null session, and counts the attempts. The
    // caller must pass a real error object, as it is written to without a check.
    std::unique_ptr<SpreadsheetSession> start(SpreadsheetError* error) override
    {
        ++starts;
        error->text = QStringLiteral("Excel không khởi động được");
        return nullptr;
    }
    // The name appears in the failure text of the import: together with the reason it gives "Excel
    // repair: Excel không khởi động được".
    QString name() const override { return QStringLiteral("Excel"); }
    // Returns the reason unchanged, so the expected message can be written out in full.
    QString start_failure_text(const QString& reason) const override { return reason; }
    QString download_refused_text() const override { return {}; }
    int starts = 0;
};

// An OpenDocument spreadsheet saved under an .xlsx name: only the spreadsheet
// application can read it.
const char* const ODS_SCRIPT = R"PY(
import zipfile
content = ('<?xml version="1.0" encoding="UTF-8"?>'
  '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
  'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
  'office:version="1.2"><office:body><office:spreadsheet><table:table table:name="KQ">'
  '<table:table-row><table:table-cell office:value-type="string"><text:p>Mã</text:p></table:table-cell>'
  '<table:table-cell office:value-type="string"><text:p>Kết quả</text:p></table:table-cell></table:table-row>'
  '<table:table-row><table:table-cell office:value-type="float" office:value="901"><text:p>901</text:p></table:table-cell>'
  '<table:table-cell office:value-type="string"><text:p>Đạt ods</text:p></table:table-cell></table:table-row>'
  '<table:table-row><table:table-cell office:value-type="float" office:value="902"><text:p>902</text:p></table:table-cell>'
  '<table:table-cell office:value-type="string"><text:p>Trượt ods</text:p></table:table-cell></table:table-row>'
  '</table:table></office:spreadsheet></office:body></office:document-content>')
manifest = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
  'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
  '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
  '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>')
with zipfile.ZipFile(os.path.join(os.path.dirname(path), "f_ods.xlsx"), "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
    z.writestr("META-INF/manifest.xml", manifest, zipfile.ZIP_DEFLATED)
    z.writestr("content.xml", content, zipfile.ZIP_DEFLATED)
)PY";

// Result files only the spreadsheet application can read: kq_1.xlsx .. kq_4.xlsx, each an
// OpenDocument spreadsheet under an .xlsx name, kq_i holding UV{i} -> "Đạt {i}" (kq_1
// also UV9).
const char* const FILES_FOR_REPAIR = R"PY(
import os, zipfile
def cell(text):
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % text
def ods(name, rows):
    body = "".join("<table:table-row>%s</table:table-row>" % "".join(cell(v) for v in r) for r in rows)
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
      'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
      '<office:body><office:spreadsheet><table:table table:name="KQ">' + body +
      '</table:table></office:spreadsheet></office:body></office:document-content>')
    manifest = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
      'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
      '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
      '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>')
    with zipfile.ZipFile(os.path.join(os.path.dirname(path), name), "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("META-INF/manifest.xml", manifest, zipfile.ZIP_DEFLATED)
        z.writestr("content.xml", content, zipfile.ZIP_DEFLATED)
for i in range(1, 5):
    ods("kq_%d.xlsx" % i, [["Mã", "KQ"], ["UV%d" % i, "Đạt %d" % i]] + ([["UV9", "Đạt 9"]] if i == 1 else []))
)PY";

// The start of an Excel 97-2003 workbook: an OLE container.
const QByteArray OLD_WORKBOOK = QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0');

// Result files damaged each way, one candidate code range per file.
const char* const DAMAGED_FOLDER = R"PY(
folder = os.path.dirname(path)
def out(name): return os.path.join(folder, name)
def results(name, first):
    book = Workbook()
    ws = book.active
    ws.title = "KQ"
    ws.append(["Mã", "Kết quả"])
    for i in range(3):
        ws.append([first + i, "Đạt %d" % (first + i)])
    book.save(out(name))
results("a_healthy.xlsx", 100)
results("b_styles.xlsx", 200); break_styles(out("b_styles.xlsx"))
results("c_cut.xlsx", 300); cut_sheet_last_row(out("c_cut.xlsx"), "xl/worksheets/sheet1.xml", "B4")
results("d_truncated.xlsx", 400); truncate_directory(out("d_truncated.xlsx"))
results("e_offsets.xlsx", 500); shift_entry_offsets(out("e_offsets.xlsx"), 7)
open(out("g_garbage.xlsx"), "wb").write(bytes((i * 37 + 11) % 256 for i in range(4000)))
)PY";

} // namespace

// The tests go from the pieces to the whole: first the key comparison, the index, the column
// letters and the folder listing, called directly, then complete runs on a FakeHost, then the
// daily run under a ManualClock. Complete runs read their settings from disk, so each one saves an
// Import3Config first, starts the run, waits for run_ended and then looks at the table, the
// prompts or the console.
class TestImport3 : public QObject {
    Q_OBJECT

private slots:
    // ---------------------------------------------------------------- matching pieces

    void reference_keys_data()
    {
        // Each row gives the reference value in the database, the one in the source file and
        // whether they name the same candidate. Case and outer white space do not count,
        // everything else does.
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("matches");
        QTest::newRow("case and surrounding spaces") << "Nguyễn Văn A" << " nguyễn văn a " << true;
        QTest::newRow("accented capitals") << "ĐẠT" << "đạt" << true;
        // U+00A0 is trimmed like an ordinary space.
        QTest::newRow("non-breaking spaces around") << "A12" << "\u00a0a12\u00a0" << true;
        QTest::newRow("tabs and line breaks around") << "\tA12\n" << "a12" << true;
        // Space inside a value is compared as it stands, so a doubled space makes another key.
        QTest::newRow("two inner spaces") << "Nguyễn Văn A" << "Nguyễn  Văn A" << false;
        QTest::newRow("accents are not folded") << "Nguyen Van A" << "Nguyễn Văn A" << false;
        // Values are compared as texts, not as numbers, so a phone number that lost its leading
        // zero does not match.
        QTest::newRow("leading zero kept") << "0912" << "912" << false;
        // This matters for repaired files, whose numbers arrive as fractions:
        // damaged_files_in_the_folder expects 902 to be found under "902.0".
        QTest::newRow("whole number against fraction") << "12345" << "12345.0" << false;
    }
    // Takes one pair of values through the three steps of an import without files: resolve the
    // blocks against the table, index the source rows, then match and update.
    void reference_keys()
    {
        QFETCH(QString, database);
        QFETCH(QString, source);
        QFETCH(bool, matches);
        CandidateTable table;
        table.set_columns({QStringLiteral("Tên"), QStringLiteral("KQ")});
        table.append_row({database, QStringLiteral("cũ")});
        QString error;
        // The folder is left empty, since resolving the blocks looks at the table's columns and
        // the source letters only.
        const auto blocks = import3::resolve_blocks(
            config({}, {{QStringLiteral("Tên"), QStringLiteral("A")}}, {{QStringLiteral("KQ"), QStringLiteral("B")}}),
            table, &error);
        QVERIFY2(blocks, qPrintable(error));
        import3::SourceIndex index;
        import3::SourceStats stats;
        // The row is given as texts by source column: index 0 is column A, the reference, and
        // index 1 is column B, the new result.
        import3::add_rows_to_index(index, *blocks, {{source, QStringLiteral("mới")}}, stats);
        const import3::MatchResult m = import3::match_and_update(table, *blocks, index);
        QCOMPARE(m.matched_rows, matches ? 1 : 0);
        // The result cell tells the same as the count: "mới" after a match, and the old "cũ" left
        // alone otherwise.
        QCOMPARE(table.cell_at(0, 1), matches ? QStringLiteral("mới") : QStringLiteral("cũ"));
    }

    // Covers the rules for several references and targets at once: two database rows with the same
    // key, blank references, repeated source keys, short source rows and a target named twice.
    void index_and_matching_rules()
    {
        CandidateTable table;
        table.set_columns({QStringLiteral("Họ tên"), QStringLiteral("Ngày sinh"), QStringLiteral("Kết quả"),
                           QStringLiteral("Ghi chú")});
        table.append_row({QStringLiteral("An"), QStringLiteral("1990"), QStringLiteral("cũ"), QStringLiteral("x")});
        table.append_row({QStringLiteral("an"), QStringLiteral("1990"), QStringLiteral(""), QStringLiteral("")});
        table.append_row({QStringLiteral("Bình"), QString(), QStringLiteral("cũ"), QStringLiteral("giữ")});
        table.append_row({QStringLiteral("Chi"), QStringLiteral("1992"), QStringLiteral("Đạt"), QStringLiteral("y")});
        QString error;
        // The second reference uses a lower-case letter and counts as column B. "Ghi chú" is named
        // twice, first from D and then from E.
        const auto blocks = import3::resolve_blocks(
            config({}, {{QStringLiteral("Họ tên"), QStringLiteral("A")}, {QStringLiteral("Ngày sinh"), QStringLiteral("b")}},
                   {{QStringLiteral("Kết quả"), QStringLiteral("C")}, {QStringLiteral("Ghi chú"), QStringLiteral("D")},
                    {QStringLiteral("Ghi chú"), QStringLiteral("E")}}),
            table, &error);
        QVERIFY2(blocks, qPrintable(error));
        // The furthest source column in use is E, the fifth, so five columns of each source row
        // are needed.
        QCOMPARE(blocks->span, 5);
        QCOMPARE(int(blocks->targets.size()), 2); // a later block naming the same column wins

        import3::SourceIndex index;
        import3::SourceStats stats;
        // The first and the last row both give the key an | 1990. The last one replaces the first
        // record, Trượt and e1, with Đạt and e2.
        import3::add_rows_to_index(index, *blocks,
                                   {{QStringLiteral("AN"), QStringLiteral("1990"), QStringLiteral("Trượt"), QStringLiteral("d"), QStringLiteral("e1")},
                                    {QStringLiteral("Bình"), QString(), QStringLiteral("Đạt")}, // blank reference: skipped
                                    {},                                                          // empty row
                                    {QStringLiteral("Chi"), QStringLiteral("1992"), QStringLiteral("  Đạt  ")},
                                    {QStringLiteral(" an "), QStringLiteral("1990"), QStringLiteral("Đạt"), QString(), QStringLiteral("e2")}},
                                   stats);
        // Rows are counted before they are judged, so the one with a blank reference and the empty
        // one are included.
        QCOMPARE(stats.rows_scanned, 5);
        // Two keys remain, an | 1990 and chi | 1992.
        QCOMPARE(index.size(), 2);
        // Keys keep the order first met; the later row replaced the whole record.
        QCOMPARE(index.keys()[0], (QStringList{QStringLiteral("an"), QStringLiteral("1990")}));
        // A record holds one value for each target, not for each source column: column C for "Kết
        // quả" and column E for "Ghi chú". Column D is dropped with the block that lost.
        QCOMPARE(*index.find({QStringLiteral("an"), QStringLiteral("1990")}), (QStringList{QStringLiteral("Đạt"), QStringLiteral("e2")}));

        const import3::MatchResult m = import3::match_and_update(table, *blocks, index);
        // Both "An" rows take the values; "Bình" has an empty reference and is never matched;
        // "Chi" gets a data column past the end of its source row as "".
        QCOMPARE(m.matched_rows, 3);
        QCOMPARE(column_texts(table, QStringLiteral("Kết quả")),
                 (QStringList{QStringLiteral("Đạt"), QStringLiteral("Đạt"), QStringLiteral("cũ"), QStringLiteral("Đạt")}));
        QCOMPARE(column_texts(table, QStringLiteral("Ghi chú")),
                 (QStringList{QStringLiteral("e2"), QStringLiteral("e2"), QStringLiteral("giữ"), QString()}));
        // Changed: An's two cells, an's two, Chi's note (cleared); Chi's result was already "Đạt".
        QCOMPARE(m.updated_cells, 5);
    }

    // Letters with the column number they stand for, counted from 1. Zero means that the text is
    // no column.
    void source_column_letters_data()
    {
        QTest::addColumn<QString>("letters");
        QTest::addColumn<int>("number");
        QTest::newRow("A") << "A" << 1;
        QTest::newRow("z lower") << "z" << 26;
        // Outer spaces and lower case are accepted: AA is 1 * 26 + 1 = 27.
        QTest::newRow("AA") << " aa " << 27;
        // The largest three-letter value: 26 * 676 + 26 * 26 + 26 = 18278. The limit is on the
        // number of letters, not on the last column an Excel sheet has, which is XFD, 16384.
        QTest::newRow("ZZZ") << "ZZZ" << 18278;
        QTest::newRow("four letters") << "AAAA" << 0;
        QTest::newRow("cell address") << "B2" << 0;
        QTest::newRow("inner space") << "A B" << 0;
        QTest::newRow("not ASCII") << "Đ" << 0;
        // Turned to upper case, this one letter becomes "SS", which would read as column 19 * 26 +
        // 19 = 513. It must be refused before that can happen.
        QTest::newRow("sharp s") << "ß" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void source_column_letters()
    {
        QFETCH(QString, letters);
        QFETCH(int, number);
        QCOMPARE(import3::source_column_number(letters), number);
    }

    // Checks which entries of a folder count as source files, and their order, which decides whose
    // value wins when two files name the same candidate.
    void folder_files_filtered_and_ordered()
    {
        TempEnv env;
        const QDir dir(env.path(QStringLiteral("kq")));
        QVERIFY(dir.mkpath(QStringLiteral("sub")));
        // A folder whose name ends in .xlsx must not be taken for a workbook.
        QVERIFY(dir.mkpath(QStringLiteral("folder.xlsx")));
        for (const char* name : {"b.xlsx", "KetQua.XLSX", "~$ketqua.xlsx", "notes.txt", "a.xlsm", "B2.xlsx", "old.xls",
                                 "sub/inner.xlsx", "x.xlsx.bak"}) {
            // The files stay empty. The listing goes by the name and does not look inside.
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QStringList names;
        for (const QString& path : import3::folder_excel_files(dir.path()))
            names.append(QFileInfo(path).fileName());
        // The order is by character code, so capitals come before small letters: B2 and KetQua,
        // then a and b. Left out are the lock file, the text file, the old .xls, the .bak and the
        // file in the subfolder.
        QCOMPARE(names, (QStringList{QStringLiteral("B2.xlsx"), QStringLiteral("KetQua.XLSX"), QStringLiteral("a.xlsm"),
                                     QStringLiteral("b.xlsx")}));
        // A folder that does not exist gives an empty list, not an error.
        QVERIFY(import3::folder_excel_files(env.path(QStringLiteral("nowhere"))).isEmpty());
    }

    // ---------------------------------------------------------------- whole runs

    void last_file_wins_in_name_order_and_picked_order()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("kq"));
        // The two files disagree about UV1, so the value left in the table shows which of them was
        // read last.
        write_results(folder + QStringLiteral("/2_chieu.xlsx"), QStringLiteral("[['Mã', 'KQ'], ['UV1', 'Trượt'], ['UV2', 'Đạt']]"));
        // Two rows for the same key in different case. The later one counts within the file, so
        // this file stands for "Chờ".
        write_results(folder + QStringLiteral("/10_sang.xlsx"), QStringLiteral("[['Mã', 'KQ'], ['UV1', 'Đạt'], ['uv1', 'Chờ']]"));
        QVERIFY(import3::save_import3_config(
            config(folder, {{QStringLiteral("Mã"), QStringLiteral("A")}}, {{QStringLiteral("Kết quả"), QStringLiteral("B")}})));

        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("Kết quả")},
                  {{QStringLiteral("UV1"), QString()}, {QStringLiteral("UV2"), QString()}});
        import3::run_folder_import(host, false);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        // "10_sang" sorts before "2_chieu", so the afternoon file has the last word.
        QCOMPARE(column_texts(host.main_table, QStringLiteral("Kết quả")),
                 (QStringList{QStringLiteral("Trượt"), QStringLiteral("Đạt")}));
        // Four source rows, as each file's header row is skipped. Three of them carry UV1's key,
        // but only the last value is written, so two cells change and not four.
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Đã đọc 2 file nguồn (4 dòng), khớp 2 ứng viên, cập nhật 2 ô kết quả vào database."));

        // Picked files: the order picked decides, and within a file the last row.
        host.scripted_prompts.answer_open_files(
            {folder + QStringLiteral("/2_chieu.xlsx"), QString(), folder + QStringLiteral("/10_sang.xlsx")});
        import3::run_import(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        QCOMPARE(column_texts(host.main_table, QStringLiteral("Kết quả")),
                 (QStringList{QStringLiteral("Chờ"), QStringLiteral("Đạt")}));
        QVERIFY(host.scripted_prompts.verify());
    }

    // Excel's lock file of an open workbook is no result file: refused before any reading
    // or repair, the other picked files imported as usual.
    void a_picked_lock_file_is_refused_at_once()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("kq"));
        write_results(folder + QStringLiteral("/a.xlsx"), QStringLiteral("[['Mã', 'KQ'], ['UV1', 'Đạt']]"));
        QFile lock(folder + QStringLiteral("/~$a.xlsx"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The file exists and has content, so without the refusal by name it would go to the
        // readers and then perhaps to the repair.
        lock.write(QByteArray(165, '\0'));
        lock.close();
        QVERIFY(import3::save_import3_config(
            config(folder, {{QStringLiteral("Mã"), QStringLiteral("A")}}, {{QStringLiteral("KQ"), QStringLiteral("B")}})));
        FakeHost host;
        // The real application is moved out of the host and into the wrapper, and the host then
        // owns the wrapper. The raw pointer is kept to read the counts and is valid while the host
        // lives.
        auto* counting = new CountingSpreadsheetApp(std::move(host.spreadsheet));
        host.spreadsheet.reset(counting);
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {{QStringLiteral("UV1"), QString()}});
        const QString refused =
            QStringLiteral("Đây là file khóa tạm của Excel, không phải file kết quả:\n- ~$a.xlsx");

        host.scripted_prompts.answer_open_files({lock.fileName()});
        import3::run_import(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        // The file dialog and the warning. No summary follows, because no file is left to read.
        QCOMPARE(host.scripted_prompts.records().size(), 2);
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(host.scripted_prompts.last().text, refused);
        // No session was started, so the lock file did not reach the repair.
        QCOMPARE(counting->starts, 0);
        QVERIFY(host.saves.isEmpty());

        host.scripted_prompts.clear_records();
        host.scripted_prompts.answer_open_files({lock.fileName(), folder + QStringLiteral("/a.xlsx")});
        import3::run_import(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        const QList<ScriptedPrompts::Record> told = host.scripted_prompts.records();
        // The dialog, the refusal and the summary of the remaining file. The refusal does not end
        // the run.
        QCOMPARE(told.size(), 3);
        QCOMPARE(told[1].text, refused);
        QCOMPARE(told[2].title, QStringLiteral("Import xong"));
        // The lock file counts neither as read nor as unreadable.
        QCOMPARE(told[2].text,
                 QStringLiteral("Đã đọc 1 file nguồn (1 dòng), khớp 1 ứng viên, cập nhật 1 ô kết quả vào database."));
        QCOMPARE(counting->starts, 0);
        QCOMPARE(column_texts(host.main_table, QStringLiteral("KQ")), QStringList{QStringLiteral("Đạt")});
    }

    // 25 broken result files: the box names the first ten, the detail every one.
    void many_unreadable_files_go_to_the_detail()
    {
        // The figures are filled in by hand, since the text depends on nothing but these numbers
        // and lines.
        import3::SourceStats stats;
        stats.files_read = 27;
        stats.rows_scanned = 4;
        for (int i = 1; i <= 25; ++i)
            stats.error_lines << QStringLiteral("hong_%1.xlsx: xlsx: không phải file ZIP").arg(i);
        // Two candidates matched and two cells updated, in that order.
        const Summary s = import3::summary_text(stats, import3::MatchResult{2, 2});
        const QStringList lines = s.text.split(QLatin1Char('\n'));
        // The figures, a blank line, the heading, ten files and one closing line make 14.
        QCOMPARE(lines.size(), 14);
        QCOMPARE(lines[0],
                 QStringLiteral("Đã đọc 27 file nguồn (4 dòng), khớp 2 ứng viên, cập nhật 2 ô kết quả vào database."));
        QCOMPARE(lines[2], QStringLiteral("⚠️ 25 file không đọc được:"));
        // The files start at index 3, so index 12 holds the tenth and last one named in the box.
        QCOMPARE(lines[12], QStringLiteral("- hong_10.xlsx: xlsx: không phải file ZIP"));
        // The detail is not cut: each of the 25 files stands on a line of its own.
        QCOMPARE(s.detail.count(QStringLiteral("\n- hong_")), 25);
    }

    // Follows each kind of cell, from whole number to padded text, through a real file into the
    // table, and checks the text it becomes.
    void values_as_their_cell_texts()
    {
        TempEnv env;
        const QString file = env.path(QStringLiteral("kq/values.xlsx"));
        // The second data row has a key and nothing else. It shows what empty cells do to a
        // candidate who already has values.
        write_results(file, QStringLiteral(
            "[['Mã', 'Số', 'Lẻ', 'Ngày', 'Giờ', 'Đúng', 'Chữ'],"
            " [12345, 7, 12.5, datetime.datetime(2024, 5, 1, 9, 30), datetime.time(9, 30), True, '  Đạt  '],"
            " ['UV2', None, None, None, None, None, None]]"));
        QVERIFY(import3::save_import3_config(config(
            {}, {{QStringLiteral("Mã"), QStringLiteral("a")}},
            {{QStringLiteral("Số"), QStringLiteral("B")}, {QStringLiteral("Lẻ"), QStringLiteral("C")},
             {QStringLiteral("Ngày"), QStringLiteral("D")}, {QStringLiteral("Giờ"), QStringLiteral("E")},
             {QStringLiteral("Đúng"), QStringLiteral("F")}, {QStringLiteral("Chữ"), QStringLiteral("G")}})));
        FakeHost host;
        const QStringList columns{QStringLiteral("Mã"), QStringLiteral("Số"), QStringLiteral("Lẻ"), QStringLiteral("Ngày"),
                                  QStringLiteral("Giờ"), QStringLiteral("Đúng"), QStringLiteral("Chữ")};
        // The rows are shorter than the columns or have gaps, and the blanks count when the
        // changed cells are added up below.
        set_table(host, columns,
                  {{QStringLiteral("12345"), QStringLiteral("x")},
                   {QStringLiteral("uv2"), QStringLiteral("a"), QString(), QString(), QString(), QString(), QStringLiteral("b")}});
        host.scripted_prompts.answer_open_files({file});
        import3::run_import(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        // A number stored as a number matches the text 12345.
        QCOMPARE(host.main_table.row_texts(0),
                 (QStringList{QStringLiteral("12345"), QStringLiteral("7"), QStringLiteral("12.5"),
                              QStringLiteral("2024-05-01 09:30:00"), QStringLiteral("09:30:00"), QStringLiteral("True"),
                              QStringLiteral("Đạt")}));
        // Empty source cells clear what the candidate had; only changed cells count.
        QCOMPARE(host.main_table.row_texts(1), (QStringList{QStringLiteral("uv2"), QString(), QString(), QString(),
                                                           QString(), QString(), QString()}));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Import xong"));
        // Eight cells: all six targets of the first candidate, where "x" becomes "7" and five
        // blanks are filled, and the second candidate's "a" and "b", which are cleared. Blank
        // cells that stay blank are not counted.
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Đã đọc 1 file nguồn (2 dòng), khớp 2 ứng viên, cập nhật 8 ô kết quả vào database."));
        QCOMPARE(host.saves, QList<bool>{true});
        // The opening call, one for the single file and one at the end.
        QCOMPARE(host.progress_calls.size(), 3);
        QCOMPARE(host.progress_calls[0].text, QStringLiteral("Đang import kết quả"));
        QCOMPARE(host.progress_calls[1].text, QStringLiteral("File 1/1: values.xlsx"));
        QCOMPARE(host.progress_calls[2].value, 100.0);
        QCOMPARE(host.progress_calls[2].text, QStringLiteral("Hoàn tất"));
    }

    // Three sheets hold UV1 with different results, so the text that reaches the table tells which
    // sheet and which start row were used.
    void start_row_and_sheet_rules()
    {
        TempEnv env;
        const QString file = env.path(QStringLiteral("kq/sheets.xlsx"));
        QVERIFY(QDir().mkpath(env.path(QStringLiteral("kq"))));
        QString error;
        QVERIFY2(write_with_openpyxl(file, QStringLiteral(R"(
ws = wb.active
ws.title = 'Ghi chú'
ws['A2'] = 'UV1'
ws['B2'] = 'sai'
kq = wb.create_sheet('KQ')
for r in [['tiêu đề'], ['Mã', 'KQ'], ['UV1', 'Đạt']]:
    kq.append(r)
other = wb.create_sheet('Khác')
for r in [['Mã', 'KQ'], ['UV1', 'từ sheet active']]:
    other.append(r)
wb.active = 2
)"), &error), qPrintable(error));
        Import3Config cfg = config({}, {{QStringLiteral("Mã"), QStringLiteral("A")}}, {{QStringLiteral("KQ"), QStringLiteral("B")}});
        // On the sheet "KQ", row 1 is a title and row 2 the header, so the data starts in row 3.
        cfg.start_row = 3;
        cfg.sheet_name = QStringLiteral("KQ");
        QVERIFY(import3::save_import3_config(cfg));
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {{QStringLiteral("UV1"), QString()}});
        host.scripted_prompts.answer_open_files({file});
        import3::run_import(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        QCOMPARE(host.main_table.cell_at(0, 1), QStringLiteral("Đạt"));

        // A sheet name the file lacks: the workbook reader takes the active sheet.
        cfg.sheet_name = QStringLiteral("Không có");
        // The active sheet, "Khác", has its header in row 1. The first sheet also has UV1 in row
        // 2, with the value "sai", so taking the first sheet instead of the active one would show.
        cfg.start_row = 2;
        // The run is given the host alone and takes its settings from disk, so a change to cfg has
        // no effect until it is saved.
        QVERIFY(import3::save_import3_config(cfg));
        host.scripted_prompts.answer_open_files({file});
        import3::run_import(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        QCOMPARE(host.main_table.cell_at(0, 1), QStringLiteral("từ sheet active"));
    }

    // Every damaged kind is read by the first reader that can; the spreadsheet
    // application starts once, for all files that need it; a file nobody can read is
    // listed with the reason and the others are still used; garbage is never repaired.
    void damaged_files_in_the_folder()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("kq"));
        QVERIFY(QDir().mkpath(folder));
        QString error;
        // The pieces form one script: the damaging helpers, the damaged files and the disguised
        // OpenDocument file. ODS_SCRIPT writes into the folder of path, which is why path is set
        // to a name in that folder just before it.
        QVERIFY2(write_with_openpyxl(folder + QStringLiteral("/scratch.xlsx"),
                                     damage_helpers() + QString::fromUtf8(DAMAGED_FOLDER)
                                         + QStringLiteral("\npath = out('scratch.xlsx')\n") + QString::fromUtf8(ODS_SCRIPT),
                                     &error),
                 qPrintable(error));
        // The helper's own workbook has to go, or it would be read as one more source file and
        // upset the counts.
        QVERIFY(QFile::remove(folder + QStringLiteral("/scratch.xlsx")));
        QVERIFY(import3::save_import3_config(
            config(folder, {{QStringLiteral("Mã"), QStringLiteral("A")}}, {{QStringLiteral("KQ"), QStringLiteral("B")}})));

        FakeHost host;
        auto* counting = new CountingSpreadsheetApp(std::move(host.spreadsheet));
        host.spreadsheet.reset(counting);

        // First the readers are called without a run, because the reader chosen for each file is
        // not visible from the table or the messages.
        const std::vector<import3::FileRows> read = import3::read_source_files(
            import3::folder_excel_files(folder), {QString(), 2, 2}, counting);
        QCOMPARE(int(read.size()), 7);
        using import3::Reader;
        // In name order: the healthy file by the normal reader, the broken styles, cut sheet, lost
        // directory and shifted offsets by the text reader, the disguised file by the repair, and
        // the garbage by none.
        const std::vector<Reader> expected{Reader::Xlsx, Reader::Text, Reader::Text, Reader::Text, Reader::Text,
                                           Reader::Repair, Reader::None};
        for (std::size_t i = 0; i < read.size(); ++i)
            QVERIFY2(read[i].reader == expected[i], qPrintable(read[i].path + QStringLiteral(" ") + read[i].error));
        QCOMPARE(counting->starts, 1);
        QCOMPARE(int(counting->batches.size()), 1);
        QCOMPARE(counting->batches[0].size(), 1); // the disguised file; the garbage is no package to repair

        std::vector<QStringList> rows;
        // The healthy file stands for two rows and the disguised one for both spellings of a
        // repaired number. From three of the damaged files one code each is enough.
        for (const char* code : {"100", "102", "200", "302", "400", "901", "902.0"})
            rows.push_back({QString::fromLatin1(code), QStringLiteral("cũ")});
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, rows);
        // Set back so that the next check counts the whole run alone and not the direct reading
        // above.
        counting->starts = 0;
        import3::run_folder_import(host, false);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        QCOMPARE(counting->starts, 1);
        // The repair reader gives numbers as fractions: 902.0 matches, 901 does not. The
        // cut row 302 kept its code and lost its result.
        QCOMPARE(column_texts(host.main_table, QStringLiteral("KQ")),
                 (QStringList{QStringLiteral("Đạt 100"), QStringLiteral("Đạt 102"), QStringLiteral("Đạt 200"), QString(),
                              QStringLiteral("Đạt 400"), QStringLiteral("cũ"), QStringLiteral("Trượt ods")}));
        const ScriptedPrompts::Record summary = host.scripted_prompts.last();
        QCOMPARE(summary.title, QStringLiteral("Import xong"));
        // Five files with three rows each and the disguised one with two give 17 rows. Of the
        // seven candidates just 901 is not found, and each of the six others changes its cell, 302
        // by being cleared. The garbage is not among the files read.
        QCOMPARE(summary.text,
                 QStringLiteral("Đã đọc 6 file nguồn (17 dòng), khớp 6 ứng viên, cập nhật 6 ô kết quả vào database."
                                "\n\n⚠️ 1 file không đọc được:\n- g_garbage.xlsx: ")
                     + xlsx::workbook_kind_text(xlsx::WorkbookKind::Unknown,
                                                folder + QStringLiteral("/g_garbage.xlsx")));
    }

    // The files are repaired one by one while the window goes on; the user deletes a
    // candidate meanwhile and stops the run after the second file: the first two files'
    // results reach the table as one undoable batch, the deleted row is not brought back,
    // and the closing message says where it stopped and what it kept.
    void a_run_stopped_after_two_files_keeps_what_they_gave()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("kq"));
        QVERIFY(QDir().mkpath(folder));
        QString error;
        QVERIFY2(write_with_openpyxl(folder + QStringLiteral("/scratch.xlsx"), QString::fromUtf8(FILES_FOR_REPAIR), &error),
                 qPrintable(error));
        // The workbook the helper saved is removed, so the folder holds exactly the four files
        // that need the repair.
        QVERIFY(QFile::remove(folder + QStringLiteral("/scratch.xlsx")));
        QVERIFY(import3::save_import3_config(
            config(folder, {{QStringLiteral("Mã"), QStringLiteral("A")}}, {{QStringLiteral("KQ"), QStringLiteral("B")}})));
        // Starts without permits, so each repair waits until the test releases one. That makes the
        // points where the run stands still certain, without sleeping.
        QSemaphore gate;
        FakeHost host;
        // However the test ends, the held repairs go on, so the window can wait for the run.
        const auto let_repairs_go = qScopeGuard([&] { gate.release(100); });
        host.database_path = env.path(QStringLiteral("database/database.xlsx"));
        // The raw pointer serves to set up the hold. The host owns the application.
        auto* app = new FaultySpreadsheetApp(std::move(host.spreadsheet));
        host.spreadsheet.reset(app);
        app->hold_repairs(&gate);
        // UV1 to UV4 have one file each. UV9 is in the first file too and is the row deleted
        // during the run.
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")},
                  {{QStringLiteral("UV1"), QStringLiteral("cũ")}, {QStringLiteral("UV2"), QStringLiteral("cũ")},
                   {QStringLiteral("UV3"), QStringLiteral("cũ")}, {QStringLiteral("UV4"), QStringLiteral("cũ")},
                   {QStringLiteral("UV9"), QStringLiteral("cũ")}});

        import3::run_folder_import(host, false);
        // The run is looked up by its kind, which also marks it as the one results import allowed
        // at a time.
        LongRun* run = host.state.get<LongRuns>().running_of_kind(QStringLiteral("results-import"));
        QVERIFY(run);
        QSignalSpy steps(run, &LongRun::progressed);
        RunProgressDialog* box = nullptr;
        // The host keeps guarded pointers to its dialogs. A dialog that is gone gives null, and
        // qobject_cast passes null through, so the loop needs no check of its own.
        for (const QPointer<QDialog>& d : host.dialogs)
            if (auto* b = qobject_cast<RunProgressDialog*>(d.data()))
                box = b;
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Đang import kết quả"));
        // Every file waits for the repair (four steps at "File 1/4"); then the first is held
        // in it.
        QTRY_VERIFY_WITH_TIMEOUT(steps.size() == 5, RUN_ENDS_WITHIN);
        QCOMPARE(steps.last().at(2).toString(), QStringLiteral("kq_1.xlsx"));
        bool handled = false;
        // A timer of zero length fires when the event loop gets its turn. That it fires while the
        // first file is held shows that the window still responds.
        QTimer::singleShot(0, &host.window, [&] { handled = true; });
        QTRY_VERIFY(handled);
        QVERIFY(!run_ended(host));
        // Row 4 is the last of the five. The run must later match against the table as it then is,
        // not against a copy from its start.
        QVERIFY(host.main_table.delete_rows({4}) == 1); // UV9, which the first file holds

        // One permit ends the first repair. The run then reports the second file and waits in its
        // repair.
        gate.release(1);
        QTRY_VERIFY_WITH_TIMEOUT(steps.last().at(0).toInt() == 2, RUN_ENDS_WITHIN);
        QTRY_COMPARE(box->step_text(), QStringLiteral("File 2/4: kq_2.xlsx"));
        QTest::keyClick(box, Qt::Key_Return); // Enter does not stop it
        QVERIFY(!run->stop_requested());
        // Escape asks the run to stop, but the file in work is not broken off, which is why one
        // more permit is needed below.
        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(run->stop_requested());
        // The first file is finished, yet its result is not in the table: the values are written
        // together at the end of the run.
        QVERIFY(host.main_table.row_texts(0) == (QStringList{QStringLiteral("UV1"), QStringLiteral("cũ")}));
        gate.release(1); // the second file finishes; the others are never begun
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);

        QCOMPARE(column_texts(host.main_table, QStringLiteral("KQ")),
                 (QStringList{QStringLiteral("Đạt 1"), QStringLiteral("Đạt 2"), QStringLiteral("cũ"), QStringLiteral("cũ")}));
        QCOMPARE(host.main_table.row_count(), 4);
        QCOMPARE(host.saves, QList<bool>{true});
        const ScriptedPrompts::Record told = host.scripted_prompts.last();
        QCOMPARE(told.title, QStringLiteral("Import xong"));
        // Three rows, UV1 and UV9 from the first file and UV2 from the second. Two candidates are
        // matched, because UV9 was deleted in the meantime.
        QCOMPARE(told.text,
                 QStringLiteral("Đã dừng theo yêu cầu ở File 2/4. Kết quả của 2 file đã xử lý xong được giữ lại; 2 file "
                                "chưa đọc.\n\nĐã đọc 2 file nguồn (3 dòng), khớp 2 ứng viên, cập nhật 2 ô kết quả vào "
                                "database."));
        QVERIFY(host.scripted_prompts.verify());

        const std::vector<ImportBatch> journal = load_journal();
        // One entry for the whole run, although two files gave results, so a single undo takes
        // everything back.
        QCOMPARE(int(journal.size()), 1);
        QCOMPARE(journal[0].kind, BatchKind::ResultsImport);
        QCOMPARE(journal[0].changed_cell_count(), 2);
        // The journal names the files that were used, not the four found in the folder.
        QCOMPARE(journal[0].files, (QStringList{folder + QStringLiteral("/kq_1.xlsx"), folder + QStringLiteral("/kq_2.xlsx")}));
        // The undo writes the old values back. UV3 and UV4 were not changed and must stay as they
        // are.
        undo_batches(host.main_table, journal);
        QCOMPARE(column_texts(host.main_table, QStringLiteral("KQ")),
                 (QStringList{QStringLiteral("cũ"), QStringLiteral("cũ"), QStringLiteral("cũ"), QStringLiteral("cũ")}));
    }

    // A silent run where one file is good and the other needs a repair that cannot start. The good
    // file must still be imported, and the message must carry both reasons for the bad one.
    void unreadable_file_without_a_spreadsheet_application()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("kq"));
        write_results(folder + QStringLiteral("/a.xlsx"), QStringLiteral("[['Mã', 'KQ'], ['UV1', 'Đạt']]"));
        // An old binary workbook renamed: only the repair could convert it.
        QFile old_workbook(folder + QStringLiteral("/b.xlsx"));
        // The content starts like an OLE container while the name says .xlsx, so reading it as a
        // package has to fail.
        QVERIFY(old_workbook.open(QIODevice::WriteOnly));
        old_workbook.write(OLD_WORKBOOK);
        old_workbook.close();
        QVERIFY(import3::save_import3_config(
            config(folder, {{QStringLiteral("Mã"), QStringLiteral("A")}}, {{QStringLiteral("KQ"), QStringLiteral("B")}})));
        FakeHost host;
        auto* unavailable = new UnavailableSpreadsheetApp;
        // The host owns the application, and the raw pointer is kept to read the number of
        // attempts.
        host.spreadsheet.reset(unavailable);
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {{QStringLiteral("UV1"), QString()}});
        CapturingConsole console;
        // Silent, as in the daily run, so the outcome goes to the console.
        import3::run_folder_import(host, true);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        QVERIFY(host.scripted_prompts.records().isEmpty());
        QCOMPARE(console.lines().size(), 1);
        // The reason from the import's own readers comes first, then, after a semicolon, the
        // application's name and why its repair failed.
        QCOMPARE(console.lines()[0],
                 PREFIX
                     + QStringLiteral("Đã đọc 1 file nguồn (1 dòng), khớp 1 ứng viên, cập nhật 1 ô kết quả vào database."
                                      "\n\n⚠️ 1 file không đọc được:\n- b.xlsx: ")
                     + xlsx::workbook_kind_text(xlsx::WorkbookKind::OtherOle, folder + QStringLiteral("/b.xlsx"))
                     + QStringLiteral("; Excel repair: Excel không khởi động được"));
        // The start is tried once and the failure is taken as final for this run.
        QCOMPARE(unavailable->starts, 1);
    }

    // Without LibreOffice the repair reader's failure names LibreOffice, not Excel.
    void unreadable_file_without_libreoffice()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("kq"));
        write_results(folder + QStringLiteral("/a.xlsx"), QStringLiteral("[['Mã', 'KQ'], ['UV1', 'Đạt']]"));
        // An old binary workbook renamed: only the repair could convert it.
        QFile old_workbook(folder + QStringLiteral("/b.xlsx"));
        QVERIFY(old_workbook.open(QIODevice::WriteOnly));
        old_workbook.write(OLD_WORKBOOK);
        old_workbook.close();
        QVERIFY(import3::save_import3_config(
            config(folder, {{QStringLiteral("Mã"), QStringLiteral("A")}}, {{QStringLiteral("KQ"), QStringLiteral("B")}})));
        FakeHost host;
        // The real application for this platform is used, since the test is about its own failure
        // text.
        host.spreadsheet = make_platform_spreadsheet_app();
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {{QStringLiteral("UV1"), QString()}});
        CapturingConsole console;
        const QByteArray path = qgetenv("PATH");
        // With an empty PATH the soffice program cannot be found, also on a machine that has it
        // installed.
        qputenv("PATH", "");
        import3::run_folder_import(host, true);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        // Put back after the run has ended, because the run looks for the program while it is
        // under way.
        qputenv("PATH", path);
        QCOMPARE(console.lines().size(), 1);
        // Only the end is compared. What comes before it is the summary and the reader's own
        // reason, which the test above covers.
        QVERIFY2(console.lines()[0].endsWith(QStringLiteral("; LibreOffice repair: không tìm thấy LibreOffice (soffice) "
                                                            "trên máy")),
                 qPrintable(console.lines()[0]));
        QVERIFY(!console.lines()[0].contains(QStringLiteral("Excel repair")));
    }

    // When source rows have keys but none fits, the user gets samples of both sides to compare.
    // Here the cause is a lost leading zero: 912 in the file, 0912 in the database.
    void diagnosis_when_nothing_matches()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("kq"));
        // Eight data rows give six different keys: "an | 912" comes twice and Chi has no phone
        // number. The sample shows five, so Giang is left out. The quote and the tab test how the
        // values are written.
        write_results(folder + QStringLiteral("/a.xlsx"),
                      QStringLiteral("[['Họ tên', 'SĐT', 'KQ'], ['An', 912, 'Đạt'], ['Bình', 913, 'Trượt'], ['an', 912, 'Chờ'],"
                                     " ['Chi', None, 'x'], [\"O'Neil\", 914, 'y'], ['Dũng\\tB', 915, 'z'], ['Em', 916, 'w'],"
                                     " ['Giang', 917, 'v']]"));
        // Opened and closed without writing, so the file exists with no bytes in it.
        QFile garbage(folder + QStringLiteral("/z.xlsx"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.close();
        QVERIFY(import3::save_import3_config(
            config(folder, {{QStringLiteral("Họ tên"), QStringLiteral("A")}, {QStringLiteral("SĐT"), QStringLiteral("b")}},
                   {{QStringLiteral("KQ"), QStringLiteral("C")}})));
        FakeHost host;
        host.spreadsheet = std::make_unique<UnavailableSpreadsheetApp>();
        // Bình has no phone number. Such a row cannot match, yet it appears in the database sample
        // as "bình | ", where the gap can be seen.
        set_table(host, {QStringLiteral("Họ tên"), QStringLiteral("SĐT"), QStringLiteral("KQ")},
                  {{QStringLiteral("An"), QStringLiteral("0912")}, {QStringLiteral("Bình"), QString()}});
        import3::run_folder_import(host, false);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);

        const ScriptedPrompts::Record r = host.scripted_prompts.last();
        QCOMPARE(r.kind, QStringLiteral("warning"));
        QCOMPARE(r.title, QStringLiteral("Không khớp được ứng viên nào"));
        // The column letters are shown as typed in the settings, "b" included, while the keys are
        // shown trimmed and in lower case, as they were compared. An unreadable file is added at
        // the end and not counted as read.
        QCOMPARE(r.text,
                 QStringLiteral("Đã đọc 1 file (8 dòng nguồn) nhưng KHÔNG khớp ứng viên nào để điền kết quả.\n\n"
                                "Đang khớp cột nguồn [A, b] ↔ cột database [Họ tên, SĐT].\n"
                                "• Giá trị tham chiếu ĐỌC ĐƯỢC từ nguồn (mẫu): ['an | 912', 'bình | 913', "
                                "'o\\'neil | 914', 'dũng\\tb | 915', 'em | 916']\n"
                                "• Giá trị tham chiếu trong database (mẫu): ['an | 0912', 'bình | ']\n\n"
                                "Kiểm tra: vị trí cột nguồn (chữ cái Excel) đúng chưa · 'Dòng bắt đầu lấy dữ liệu' đúng chưa "
                                "· giá trị 2 bên có thật sự trùng không (số có số 0 đứng đầu, khoảng trắng...).\n\n"
                                "⚠️ 1 file không đọc được:\n- z.xlsx: ")
                     + xlsx::workbook_kind_text(xlsx::WorkbookKind::Empty, folder + QStringLiteral("/z.xlsx")));
        QVERIFY(host.saves.isEmpty());
        // The bar goes back to 0 with a text of its own, so the run does not look finished.
        QCOMPARE(host.progress_calls.last().value, 0.0);
        QCOMPARE(host.progress_calls.last().text, QStringLiteral("Không có dòng khớp"));
        QCOMPARE(host.main_table.cell_at(0, 2), QString());
    }

    // The step before the diagnosis: if not one source row has a complete key, there is nothing to
    // compare, and a shorter message is given.
    void empty_samples_and_no_reference_values()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("kq"));
        // An empty cell and one with two spaces both count as blank references after trimming, so
        // neither row gives a key.
        write_results(folder + QStringLiteral("/a.xlsx"), QStringLiteral("[['Mã', 'KQ'], [None, 'Đạt'], ['  ', 'x']]"));
        QVERIFY(import3::save_import3_config(
            config(folder, {{QStringLiteral("Mã"), QStringLiteral("A")}}, {{QStringLiteral("KQ"), QStringLiteral("B")}})));
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {});
        import3::run_folder_import(host, false);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        QCOMPARE(host.scripted_prompts.last().title, TITLE);
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Đã đọc 1 file nhưng không có dòng nguồn nào đủ giá trị tham chiếu."));
        QCOMPARE(host.progress_calls.last().value, 0.0);

        // The same message with unreadable files, built directly, as the run above had none.
        import3::SourceStats stats;
        stats.files_read = 2;
        stats.error_lines = {QStringLiteral("x.xlsx: a"), QStringLiteral("y.xlsx: b")};
        QCOMPARE(import3::no_reference_text(stats).text,
                 QStringLiteral("Đã đọc 2 file nhưng không có dòng nguồn nào đủ giá trị tham chiếu.\n\n"
                                "Một số file không đọc được:\n- x.xlsx: a\n- y.xlsx: b"));
        QCOMPARE(import3::sample_text({}), QStringLiteral("(không có)"));
        // The sample is written like a Python list: the backslash is doubled, and the line break
        // and the control character appear as escapes, so nothing invisible reaches the message
        // box.
        QCOMPARE(import3::sample_text({{QStringLiteral("a\\b"), QStringLiteral("c\nd\x01")}}),
                 QStringLiteral("['a\\\\b | c\\nd\\x01']"));
    }

    // Each row names a situation that the test below sets up and the exact message it must give.
    // {root} stands for the temporary folder, whose name is not known here.
    void refusals_before_reading_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("no columns") << "no columns"
                                    << "Database đang trống — chưa có cột nào để nhận kết quả phỏng vấn.";
        QTest::newRow("no blocks") << "no blocks"
                                   << "Chưa cấu hình. Vào ⚙️ CẤU HÌNH → 'Cấu hình Import Kết quả phỏng vấn' để khai báo "
                                      "khối tham chiếu + khối dữ liệu trước.";
        QTest::newRow("reference column missing") << "reference column" << "Database không có cột tham chiếu 'Số CCCD'.";
        QTest::newRow("reference letters") << "reference letters"
                                           << "Vị trí cột nguồn tham chiếu không hợp lệ: 'B2' (VD B).";
        QTest::newRow("target column missing") << "target column" << "Database không có cột đích 'Điểm'.";
        QTest::newRow("data letters") << "data letters" << "Vị trí cột nguồn lấy dữ liệu không hợp lệ: 'ABCD' (VD F).";
        QTest::newRow("no folder") << "no folder" << "Thư mục nguồn không tồn tại: (chưa chọn)";
        QTest::newRow("folder missing") << "folder missing" << "Thư mục nguồn không tồn tại: {root}/nowhere";
        QTest::newRow("folder without workbooks") << "empty folder"
                                                  << "Thư mục nguồn không có file Excel (.xlsx/.xlsm) nào: {root}/empty";
    }
    // Runs each situation twice, with a message box and silently, and expects the same text by
    // either way.
    void refusals_before_reading()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        for (const bool silent : {false, true}) {
            TempEnv env;
            QVERIFY(QDir().mkpath(env.path(QStringLiteral("empty"))));
            // Complete and valid settings with an existing but empty folder. Each situation
            // changes this in one place, and unchanged it gives the "empty folder" case.
            Import3Config cfg = config(env.path(QStringLiteral("empty")), {{QStringLiteral("Mã"), QStringLiteral("A")}},
                                       {{QStringLiteral("KQ"), QStringLiteral("B")}});
            // The data block stays, so a missing reference side is enough to count as not
            // configured.
            if (situation == QLatin1String("no blocks"))
                cfg.references.clear();
            // The letters are wrong as well, but the message must speak of the missing column: the
            // database column is checked before the source position.
            if (situation == QLatin1String("reference column"))
                cfg.references.push_back({QStringLiteral("Số CCCD"), QStringLiteral("ZZZZ")});
            if (situation == QLatin1String("reference letters")) {
                cfg.references.push_back({QStringLiteral("Mã"), QStringLiteral("B2")});
                cfg.data_maps.push_back({QStringLiteral("Điểm"), QStringLiteral("C")}); // checked after
            }
            // Again two faults in one block, an unknown column and four letters. The unknown
            // column is reported.
            if (situation == QLatin1String("target column"))
                cfg.data_maps.push_back({QStringLiteral("Điểm"), QStringLiteral("ABCD")});
            // The column exists here, so the check gets as far as the letters.
            if (situation == QLatin1String("data letters"))
                cfg.data_maps.push_back({QStringLiteral("KQ"), QStringLiteral("ABCD")});
            if (situation == QLatin1String("no folder"))
                cfg.source_folder.clear();
            if (situation == QLatin1String("folder missing"))
                cfg.source_folder = env.path(QStringLiteral("nowhere"));
            QVERIFY(import3::save_import3_config(cfg));
            FakeHost host;
            // Without this call the host's table has no columns, which is the "no columns"
            // situation itself.
            if (situation != QLatin1String("no columns"))
                set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {{QStringLiteral("UV1"), QString()}});
            CapturingConsole console;
            import3::run_folder_import(host, silent);
            QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
            const QString expected = QString(message).replace(QStringLiteral("{root}"), env.root());
            if (silent) {
                QVERIFY(host.scripted_prompts.records().isEmpty());
                QCOMPARE(console.lines(), QStringList{PREFIX + expected});
            } else {
                QCOMPARE(host.scripted_prompts.records().size(), 1);
                QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
                QCOMPARE(host.scripted_prompts.last().title, TITLE);
                QCOMPARE(host.scripted_prompts.last().text, expected);
            }
            // A refusal comes before the first progress call and before any save.
            QVERIFY(host.progress_calls.isEmpty());
            QVERIFY(host.saves.isEmpty());
        }
    }

    // Three visits to the button: without settings, with a cancelled dialog and with nothing but
    // an empty path picked.
    void the_menu_button()
    {
        // A fresh environment without saved settings, so the first run finds no blocks.
        TempEnv env;
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {{QStringLiteral("UV1"), QString()}});
        // Without blocks it says so and asks for no file.
        import3::run_import(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Chưa cấu hình"));
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Chưa có cấu hình. Vào ⚙️ CẤU HÌNH → 'Cấu hình Import Kết quả phỏng vấn' để khai báo "
                                "khối tham chiếu + khối dữ liệu trước."));

        // The file dialog opens in the download folder without a source folder; Cancel ends quietly.
        QVERIFY(import3::save_import3_config(
            config({}, {{QStringLiteral("Mã"), QStringLiteral("A")}}, {{QStringLiteral("KQ"), QStringLiteral("B")}})));
        // Cleared so that the dialog is the only record if Cancel really ends without a message.
        host.scripted_prompts.clear_records();
        host.scripted_prompts.answer_open_files({});
        import3::run_import(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        QCOMPARE(host.scripted_prompts.records().size(), 1);
        const ScriptedPrompts::Record dialog = host.scripted_prompts.last();
        QCOMPARE(dialog.title, QStringLiteral("Chọn các file Excel kết quả phỏng vấn để import"));
        QCOMPARE(dialog.text, download_folders::registered());
        QVERIFY(dialog.read_only);

        // It opens in the source folder when there is one; picking only empty paths is refused.
        QVERIFY(import3::save_import3_config(config(env.path(QStringLiteral("kq")), {{QStringLiteral("Mã"), QStringLiteral("A")}},
                                                    {{QStringLiteral("KQ"), QStringLiteral("B")}})));
        // One empty path is not the same as Cancel: something was picked, but nothing usable is
        // left, so a message is due.
        host.scripted_prompts.answer_open_files({QString()});
        import3::run_import(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        // The message is the last record now, so the dialog is looked up by its kind.
        QCOMPARE(host.scripted_prompts.records_of(QStringLiteral("open_files")).last().text, env.path(QStringLiteral("kq")));
        QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Chưa chọn file nào để import."));
        QVERIFY(host.scripted_prompts.verify());
    }

    // The matching succeeds and the save fails, once with a message box and once silently. The
    // error must be told either way, and the new values stay in memory.
    void a_failed_save_is_reported()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("kq"));
        write_results(folder + QStringLiteral("/a.xlsx"), QStringLiteral("[['Mã', 'KQ'], ['UV1', 'Đạt']]"));
        QVERIFY(import3::save_import3_config(
            config(folder, {{QStringLiteral("Mã"), QStringLiteral("A")}}, {{QStringLiteral("KQ"), QStringLiteral("B")}})));
        for (const bool silent : {false, true}) {
            FakeHost host;
            // The host still notes the attempt in saves, which is how the next checks can tell
            // that a save was tried.
            host.fail_saves = true;
            set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {{QStringLiteral("UV1"), QString()}});
            CapturingConsole console;
            import3::run_folder_import(host, silent);
            QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
            // One attempt, with no second try behind the user's back.
            QCOMPARE(host.saves.size(), 1);
            // The bar falls back to 0, although all files were read, because the import is not
            // done without the save.
            QCOMPARE(host.progress_calls.last().value, 0.0);
            if (silent) {
                QCOMPARE(console.lines(), QStringList{PREFIX + QStringLiteral("Không lưu được database: ") + host.save_error});
            } else {
                QCOMPARE(host.scripted_prompts.records().size(), 1);
                QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("critical"));
                QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Lỗi lưu database"));
            }
            QVERIFY(host.is_modified()); // the change stays in the program
        }
    }

    // ---------------------------------------------------------------- the daily run

    void scheduled_run_once_per_day()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("kq"));
        write_results(folder + QStringLiteral("/a.xlsx"), QStringLiteral("[['Mã', 'KQ'], ['UV1', 'Đạt']]"));
        Import3Config cfg =
            config(folder, {{QStringLiteral("Mã"), QStringLiteral("A")}}, {{QStringLiteral("KQ"), QStringLiteral("B")}});
        // Hours and minutes. The run is due during the whole minute, so checks at different
        // seconds can see it.
        cfg.schedule_time = QStringLiteral("08:00");
        QVERIFY(import3::save_import3_config(cfg));
        // Ten seconds before the time. The checks read this clock, so the test moves through days
        // without waiting.
        ManualClock clock(at(2024, 5, 1, 7, 59, 50));
        CapturingConsole console;
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {{QStringLiteral("UV1"), QString()}});
        // A silent run writes one console line, so the number of lines is the number of runs so
        // far.
        auto runs = [&] { return int(console.lines().size()); };

        import3::check_and_fire_import3_automation(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        QCOMPARE(runs(), 0);
        // Three checks see 08:00; the first runs the whole folder.
        for (const int second : {10, 30, 50}) {
            clock.set(at(2024, 5, 1, 8, 0, second));
            import3::check_and_fire_import3_automation(host);
            QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        }
        QCOMPARE(runs(), 1);
        QCOMPARE(console.lines()[0],
                 PREFIX + QStringLiteral("Đã đọc 1 file nguồn (1 dòng), khớp 1 ứng viên, cập nhật 1 ô kết quả vào database."));
        QVERIFY(host.scripted_prompts.records().isEmpty());
        QVERIFY(host.dialogs.isEmpty()); // the clock's run shows no progress box
        // The minute is over and the day already noted, so nothing may start.
        clock.set(at(2024, 5, 1, 8, 1, 10));
        import3::check_and_fire_import3_automation(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        QCOMPARE(runs(), 1);

        // The next day it runs again.
        clock.set(at(2024, 5, 2, 8, 0, 5));
        import3::check_and_fire_import3_automation(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        // The result was written the day before, so nothing is left to change, yet the run takes
        // place and reports.
        QCOMPARE(runs(), 2);

        // A restarted program has forgotten the day.
        FakeHost restarted;
        set_table(restarted, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {{QStringLiteral("UV1"), QString()}});
        // The days already run are kept in the host's state and not on disk, so a new host runs
        // again on the same day.
        import3::check_and_fire_import3_automation(restarted);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(restarted), RUN_ENDS_WITHIN);
        QCOMPARE(runs(), 3);

        // A run that fails still takes the day.
        cfg.source_folder = env.path(QStringLiteral("nowhere"));
        QVERIFY(import3::save_import3_config(cfg));
        clock.set(at(2024, 5, 3, 8, 0, 5));
        import3::check_and_fire_import3_automation(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        clock.set(at(2024, 5, 3, 8, 0, 25));
        import3::check_and_fire_import3_automation(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        // Two checks in the minute give one more line: the day was noted at the first check,
        // although its folder was missing. Otherwise the error would come again at every check.
        QCOMPARE(runs(), 4);
        QCOMPARE(console.lines().last(),
                 PREFIX + QStringLiteral("Thư mục nguồn không tồn tại: ") + env.path(QStringLiteral("nowhere")));
    }

    // Unlike a run that fails, a run that could not start must not use up the day.
    void a_scheduled_run_that_meets_a_running_import_fires_at_the_next_check()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("kq"));
        write_results(folder + QStringLiteral("/a.xlsx"), QStringLiteral("[['Mã', 'KQ'], ['UV1', 'Đạt']]"));
        Import3Config cfg =
            config(folder, {{QStringLiteral("Mã"), QStringLiteral("A")}}, {{QStringLiteral("KQ"), QStringLiteral("B")}});
        cfg.schedule_time = QStringLiteral("08:00");
        QVERIFY(import3::save_import3_config(cfg));
        ManualClock clock(at(2024, 5, 1, 8, 0, 5));
        CapturingConsole console;
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {{QStringLiteral("UV1"), QString()}});

        // A button run holds the kind.
        QSemaphore gate;
        bool button_run_ended = false;
        QVERIFY(start_long_run(host, {QStringLiteral("results-import"), QStringLiteral("Đang import kết quả"), {}, true},
                               [&](RunControl&) { gate.acquire(); }, [&](const RunEnd&) { button_run_ended = true; }));
        import3::check_and_fire_import3_automation(host);
        QCOMPARE(console.lines().size(), 1);
        // The check writes that the run was skipped, so the clock does not pass over it in
        // silence.
        QVERIFY(console.lines()[0].startsWith(QStringLiteral("Bỏ qua lần chạy")));
        // The day is still free, which is what lets the next check try again.
        QCOMPARE(host.state.get<import3::Import3State>().fired_days.size(), 0);

        gate.release();
        // The end is handled on this thread, so the event loop has to turn before the kind is free
        // again.
        QTRY_VERIFY(button_run_ended);
        // Still within 08:00. The second chance exists only as long as the minute lasts.
        clock.set(at(2024, 5, 1, 8, 0, 25));
        import3::check_and_fire_import3_automation(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        QCOMPARE(host.main_table.cell_at(0, 1), QStringLiteral("Đạt"));
        QCOMPARE(host.state.get<import3::Import3State>().fired_days.size(), 1);
    }

    // Names the one setting each case leaves out. Any of the four is enough to keep the daily run
    // from starting.
    void scheduled_run_needs_complete_settings_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("time") << "time";
        QTest::newRow("folder") << "folder";
        QTest::newRow("reference block") << "references";
        QTest::newRow("data block") << "data";
    }
    // With incomplete settings the check stays quiet. It writes no refusal, unlike a run started
    // by hand, as it would come back at every check.
    void scheduled_run_needs_complete_settings()
    {
        QFETCH(QString, missing);
        TempEnv env;
        // The folder is not created. A run that did start would report it on the console, so the
        // empty console shows that none did.
        Import3Config cfg = config(env.path(QStringLiteral("kq")), {{QStringLiteral("Mã"), QStringLiteral("A")}},
                                   {{QStringLiteral("KQ"), QStringLiteral("B")}});
        cfg.schedule_time = QStringLiteral("08:00");
        if (missing == QLatin1String("time"))
            cfg.schedule_time.clear();
        if (missing == QLatin1String("folder"))
            cfg.source_folder.clear();
        if (missing == QLatin1String("references"))
            cfg.references.clear();
        if (missing == QLatin1String("data"))
            cfg.data_maps.clear();
        QVERIFY(import3::save_import3_config(cfg));
        ManualClock clock(at(2024, 5, 1, 8, 0, 5));
        CapturingConsole console;
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {});
        import3::check_and_fire_import3_automation(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        QVERIFY(console.lines().isEmpty());
        // The day is not marked, so settings completed later can still run that day.
        QCOMPARE(host.state.get<import3::Import3State>().fired_days.size(), 0);
    }

    // Shows when the list of days is cut: on adding a new one, not at every check. It also shows
    // that the latest days are the ones kept.
    void fired_days_are_cut_to_the_latest_30()
    {
        TempEnv env;
        // The missing folder makes the run end early, which is enough, as a failed run notes its
        // day too.
        Import3Config cfg = config(env.path(QStringLiteral("nowhere")), {{QStringLiteral("Mã"), QStringLiteral("A")}},
                                   {{QStringLiteral("KQ"), QStringLiteral("B")}});
        cfg.schedule_time = QStringLiteral("23:30");
        QVERIFY(import3::save_import3_config(cfg));
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {});
        FiredKeySet& days = host.state.get<import3::Import3State>().fired_days;
        const QDate first(2024, 1, 1);
        // Days 0 to 59, which are 1 January to 29 February 2024, put in directly as if the program
        // had run that long.
        for (int i = 0; i < 60; ++i)
            days.add(first.addDays(i).toString(QStringLiteral("yyyy-MM-dd")));
        CapturingConsole console;
        ManualClock clock(QDateTime(first.addDays(59), QTime(23, 30, 5)));
        import3::check_and_fire_import3_automation(host); // the same day: nothing new
        // Sixty is above the limit, but nothing was added, so nothing is cut.
        QCOMPARE(days.size(), 60);
        clock.set(QDateTime(first.addDays(60), QTime(23, 30, 5)));
        import3::check_and_fire_import3_automation(host);
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        // Day 60, 1 March, made 61 entries, and the oldest 31 were dropped. Days 31 to 60 remain,
        // the first being 1 February.
        QCOMPARE(days.size(), 30);
        QCOMPARE(*days.keys().begin(), first.addDays(31).toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(*days.keys().rbegin(), first.addDays(60).toString(QStringLiteral("yyyy-MM-dd")));
        // One run in all, from the second check. Its line reports the missing folder.
        QCOMPARE(console.lines().size(), 1);
    }

    // Checks the timer that calls the daily check, from its settings to one firing that imports a
    // file.
    void the_check_timer()
    {
        TempEnv env;
        const QString folder = env.path(QStringLiteral("kq"));
        write_results(folder + QStringLiteral("/a.xlsx"), QStringLiteral("[['Mã', 'KQ'], ['UV1', 'Đạt']]"));
        Import3Config cfg =
            config(folder, {{QStringLiteral("Mã"), QStringLiteral("A")}}, {{QStringLiteral("KQ"), QStringLiteral("B")}});
        cfg.schedule_time = QStringLiteral("08:30");
        QVERIFY(import3::save_import3_config(cfg));
        FakeHost host;
        set_table(host, {QStringLiteral("Mã"), QStringLiteral("KQ")}, {{QStringLiteral("UV1"), QString()}});
        QVERIFY(import3::start_import3_automation_checker(host));
        QTimer* timer = host.state.get<import3::Import3State>().timer;
        QVERIFY(timer);
        // Twenty seconds give three checks in a minute. The run is due for one minute, so a late
        // or skipped tick does not lose the day.
        QCOMPARE(timer->interval(), 20000);
        QVERIFY(!timer->isSingleShot());
        // As a child of the window, the timer is deleted with it and cannot fire for a host whose
        // window is gone.
        QCOMPARE(timer->parent(), &host.window);
        // A second start also reports success, but it keeps the first timer. Two timers would
        // double the checks.
        QVERIFY(import3::start_import3_automation_checker(host));
        QCOMPARE(host.state.get<import3::Import3State>().timer, timer); // started once

        ManualClock clock(at(2024, 5, 1, 8, 30, 15));
        CapturingConsole console;
        // Sends the timer's signal by name instead of waiting twenty seconds for it. With a direct
        // connection the check has run before this call returns.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
        QTRY_VERIFY_WITH_TIMEOUT(run_ended(host), RUN_ENDS_WITHIN);
        QCOMPARE(console.lines().size(), 1);
        QCOMPARE(host.main_table.cell_at(0, 1), QStringLiteral("Đạt"));
        // The timer goes on after firing, since the same one has to serve the following days.
        QVERIFY(timer->isActive());
    }
};

// Creates the application object before the tests run. The progress box, the timers and the waits
// for a run's end all need it.
QTEST_MAIN(TestImport3)
#include "tst_import3.moc"
