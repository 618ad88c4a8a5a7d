/*
 * Checks the export path end to end: choosing table rows and sources, filling a workbook template,
 * starting runs from the window, and firing them at a set time. The lower layers are called
 * directly with an ExportJob or a mapping, while the run tests save tasks, start them through a
 * FakeHost, wait until its LongRuns are empty, and then read back the file, the table stamps, the
 * prompts and the console lines. Output is read by several independent means: the project's own
 * reader, openpyxl, raw package XML and LibreOffice. Templates and results share one temporary
 * folder or a TempEnv, so a run test creates its TempEnv before it saves tasks.
 */
#include "actions/long_run.h"
#include "core/download_folders.h"
#include "export/export2.h"
#include "export/export_config.h"
#include "export/export_engine.h"
#include "export/task_picker_dialog.h"
#include "schedule/scheduled_check.h"
#include "support/capturing_console.h"
#include "support/fake_host.h"
#include "support/manual_clock.h"
#include "support/package_files.h"
#include "support/temp_env.h"
#include "xlsx/package_editor.h"
#include "xlsx/workbook_reader.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <pugixml.hpp>

using export2::ExportJob;
using export2::RowIndex;

namespace {

// These column names are written again as plain literals in task() and in many mappings below, so
// a change here has to be made there too, or the mapping names a column the table does not have.
const QString NAME = QStringLiteral("Họ và tên");
const QString ROUND = QStringLiteral("Vòng");
const QString RESULT = QStringLiteral("Kết quả phỏng vấn");
const QString STAMP = QStringLiteral("Ngày trình kết quả");
// The slash inside this name matters: it lets the source tests tell a plain column lookup from a
// slash group of two columns.
const QString EXPERIENCE = QStringLiteral("Quá trình công tác/kinh nghiệm");
const QString POSITION = QStringLiteral("Vị trí");

// Rows from the top (newest): row index = position.
void fill_table(CandidateTable& table)
{
    // Each row below lists its cells in this order. The values are picked for the matching tests:
    // "vòng 1" appears in two letter cases (rows 1 and 2), as does the passed result (rows 0 and
    // 2), "Không đạt" in row 3 must not count as passed, and only row 1 starts with a stamp.
    table.set_columns({NAME, ROUND, RESULT, STAMP, EXPERIENCE, POSITION});
    table.append_row({QStringLiteral("Nguyễn Văn A"), QStringLiteral("vòng 2"), QStringLiteral("Phỏng vấn đạt"), {},
                      QStringLiteral("3 năm kế toán"), QStringLiteral("Kế toán")});
    table.append_row({QStringLiteral("Trần Thị B"), QStringLiteral("Vòng 1"), QStringLiteral("Chờ"), QStringLiteral("01/01/2026"),
                      {}, QStringLiteral("Giao dịch viên")});
    table.append_row({QStringLiteral("Lê Văn C"), QStringLiteral("vòng 1"), QStringLiteral("Phỏng vấn ĐẠT"), {},
                      QStringLiteral("mới ra trường"), QStringLiteral("Tín dụng")});
    table.append_row({QStringLiteral("Phạm D"), QStringLiteral("vòng 2"), QStringLiteral("Không đạt"), {}, {},
                      QStringLiteral("Kế toán")});
}

// The template of these tests, written by openpyxl: a title merged over A1:F1, the
// header row 16 with F16:F18 merged through the data row 17 (bold, yellow, boxed,
// centred, "0.00" in column C, height 28), a spacer row 18, totals in row 19 over rows
// 17-18, a merged signature block B20:D22, a second sheet reading the totals and the
// data, and (with a macro project) a macro-enabled package holding xl/vbaProject.bin.
const char* TEMPLATE_SCRIPT = R"PY(
import io, sys, zipfile, openpyxl
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
path, with_macros = sys.argv[1], sys.argv[2] == '1'
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Data'
ws['A1'] = 'BÁO CÁO'
ws.merge_cells('A1:F1')
for col, text in enumerate(['STT', 'Họ và tên', 'Điểm', 'Vòng', 'Kết quả', 'Ghi chú'], start=1):
    ws.cell(row=16, column=col, value=text).font = Font(bold=True)
ws.merge_cells('F16:F18')
thin = Side(style='thin')
for col in range(1, 6):
    c = ws.cell(row=17, column=col)
    c.font = Font(bold=True, color='FF0000')
    c.fill = PatternFill('solid', fgColor='FFFF00')
    c.border = Border(left=thin, right=thin, top=thin, bottom=thin)
    c.alignment = Alignment(horizontal='center', wrap_text=True)
ws['C17'].number_format = '0.00'
ws['E17'] = 'giữ chỗ'
ws.row_dimensions[17].height = 28
ws['A19'] = '=SUM(A17:A18)'
ws['B19'] = '=COUNTA(B17:B18)'
ws['B20'] = 'NGƯỜI LẬP BIỂU'
ws.merge_cells('B20:D22')
ws.print_area = 'A1:F22'
other = wb.create_sheet('Tổng hợp')
other['A1'] = '=Data!B19'
other['A2'] = '=SUM(Data!A17:A18)'
buf = io.BytesIO()
wb.save(buf)
src = zipfile.ZipFile(io.BytesIO(buf.getvalue()))
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as dst:
    for info in src.infolist():
        data = src.read(info.filename)
        if with_macros and info.filename == '[Content_Types].xml':
            data = data.replace(b'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml',
                                b'application/vnd.ms-excel.sheet.macroEnabled.main+xml')
            data = data.replace(b'<Default Extension="xml"',
                                b'<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/>'
                                b'<Default Extension="xml"')
        if with_macros and info.filename == 'xl/_rels/workbook.xml.rels':
            data = data.replace(b'</Relationships>',
                                b'<Relationship Id="rIdVba" Type="http://schemas.microsoft.com/office/2006/'
                                b'relationships/vbaProject" Target="vbaProject.bin"/></Relationships>')
        dst.writestr(info, data)
    if with_macros:
        dst.writestr(zipfile.ZipInfo('xl/vbaProject.bin'), bytes(range(256)) * 16, compress_type=zipfile.ZIP_STORED)
)PY";

// A list template as its author writes it, written by openpyxl: the data row 17, an
// empty row 18, totals in row 19 over the data row alone (a sum, a count, a count of
// "Đạt" with absolute references, and one cell of the data row), a validation and a
// conditional format on the data row, a print area ending on it, and a second sheet
// counting the data row.
const char* DATA_ROW_TOTALS_SCRIPT = R"PY(
import sys, openpyxl
from openpyxl.formatting.rule import FormulaRule
from openpyxl.styles import PatternFill
from openpyxl.worksheet.datavalidation import DataValidation
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Data'
ws['A1'] = 'DANH SÁCH'
for col, text in enumerate(['STT', 'Họ và tên', 'Điểm', 'Vòng', 'Kết quả', 'Ghi chú'], start=1):
    ws.cell(row=16, column=col, value=text)
ws['A19'] = '=SUM(A17:A17)'
ws['B19'] = '=COUNTA(B17:B17)'
ws['E19'] = '=COUNTIF($E$17:$E$17,"Đạt")'
ws['F19'] = '=A17'
dv = DataValidation(type='list', formula1='"Đạt,Không đạt"', allow_blank=True)
dv.add('E17')
ws.add_data_validation(dv)
ws.conditional_formatting.add('A17:F17', FormulaRule(formula=['$E17="Đạt"'], fill=PatternFill('solid', bgColor='C6EFCE')))
ws.print_area = 'A1:F17'
wb.create_sheet('Tổng hợp')['A1'] = '=COUNTA(Data!B17:B17)'
wb.save(sys.argv[1])
)PY";

// Gives the path back even when the script fails, after a warning only, so the caller has to check
// that the file exists. The second script argument, "1" or "0", decides whether the macro project
// is added.
QString make_template(const QString& path, bool with_macros)
{
    QString error;
    if (!run_python(QString::fromUtf8(TEMPLATE_SCRIPT), {path, with_macros ? QStringLiteral("1") : QStringLiteral("0")},
                    &error))
        qWarning("template script failed: %s", qPrintable(error));
    return path;
}

// A sheet read back from a result, addressed with references such as "B17". The sheet is optional
// because reading may fail. Keep the Output alive while a cell pointer from at() is in use; text()
// gives its own string and can be called on a temporary.
struct Output {
    std::optional<xlsx::Sheet> sheet;
    const xlsx::Cell* at(const QString& ref) const
    {
        // Parsed references count from 1 and the sheet counts from 0, so "A17" becomes cell(16,
        // 0). A reference that does not parse, a sheet that was not read and an absent cell all
        // end in null.
        const auto cell = export2::_parse_cell(ref);
        return sheet && cell ? sheet->cell(cell->row - 1, cell->col - 1) : nullptr;
    }
    // An absent cell and an empty one both give an empty string. Tests that need the cell's kind,
    // number or format go through at() instead.
    QString text(const QString& ref) const
    {
        const xlsx::Cell* c = at(ref);
        return c ? c->text : QString();
    }
};

// The sheet index counts from 0. If the file cannot be opened, the result holds no sheet, so at()
// gives null for every reference and text() gives an empty string.
Output read_output(const QString& path, int sheet = 0)
{
    Output out;
    xlsx::WorkbookReader reader;
    if (reader.open(path))
        out.sheet = reader.read_sheet(sheet);
    return out;
}

// Turns the merged ranges of the first sheet into A1 notation, in the order the editor lists them;
// the test compares the whole list, order included. A file that does not open gives an empty list.
QStringList merged_areas(const QString& path)
{
    xlsx::PackageEditor editor;
    QStringList areas;
    if (!editor.open(path))
        return areas;
    // Ranges count from 0: rows 15 to 17 in column 5 become "F16:F18". The column is built as a
    // single letter, so this holds for columns A to Z.
    for (const xlsx::CellRange& r : editor.merged_ranges(0))
        areas << QStringLiteral("%1%2:%3%4")
                     .arg(QChar(u'A' + r.first_col))
                     .arg(r.first_row + 1)
                     .arg(QChar(u'A' + r.last_col))
                     .arg(r.last_row + 1);
    return areas;
}

// Builds one mapping entry. A null condition column leaves both condition keys out, while an empty
// string still writes them with an empty column name; the automatic-mode test uses that second
// form for G17.
ordered_json mapping_row(const char* cell, const ordered_json& source, const char* condition_column = nullptr,
                         const char* condition_value = "")
{
    ordered_json row{{"target_cell", cell}, {"source", source}};
    if (condition_column) {
        row["condition_column"] = condition_column;
        row["condition_value"] = condition_value;
    }
    return row;
}

// Builds a complete task with both tables. The automatic table has conditions and picks one row
// per cell; the manual one has none and is applied to each given row. Tests take this valid task
// and then blank or erase one part, so that a single cause is tested.
ordered_json task(const QString& template_path, bool auto_number = true)
{
    ordered_json t = ordered_json::object();
    t["template_path"] = to_std(template_path);
    t["auto_mapping"] = ordered_json::array({mapping_row("B17", "Họ và tên", "Vòng", "vòng 1"),
                                             mapping_row("D17", "Họ và tên", "Vòng", "vòng 2"),
                                             mapping_row("E17", "Kết quả phỏng vấn", "Vòng", "vòng 1")});
    // A17 is mapped to a text column on purpose. With auto_number on, the running number replaces
    // that text, which the run tests see as the number 1 in A17.
    t["manual_mapping"] = ordered_json::array(
        {mapping_row("A17", "Vị trí"), mapping_row("B17", "Họ và tên"), mapping_row("D17", "Vòng"),
         mapping_row("E17", "Kết quả phỏng vấn"), mapping_row("F17", "Quá trình công tác/kinh nghiệm")});
    t["timestamp_column"] = to_std(STAMP);
    t["auto_number"] = auto_number;
    // Compared without regard to case, this text fits rows 0 and 2 of fill_table. Row 3, "Không
    // đạt", does not contain the whole phrase and stays out.
    t["triggers"] = ordered_json::array({{{"col", "Kết quả phỏng vấn"}, {"text", "phỏng vấn đạt"}}});
    t["schedule_time"] = "08:30";
    return t;
}

// Writes the whole set of tasks where a later start looks them up by name. QVERIFY2 in a helper
// returns from the helper alone: a failed save marks the test as failed, but the calling test goes
// on.
void save_tasks(const ordered_json& tasks)
{
    QString error;
    QVERIFY2(export2::save_all_configs(tasks, &error), qPrintable(error));
}

// The export state belongs to one host: its timer, its fired keys and the outputs being written.
// Each test builds its own FakeHost, so nothing of this is carried from one test to the next.
export2::ExportState& state_of(FakeHost& host) { return host.feature_state().get<export2::ExportState>(); }

// Waits until every run of the host has finished and its results were handled.
#define WAIT_FOR_RUNS(host) QTRY_VERIFY_WITH_TIMEOUT((host).feature_state().get<LongRuns>().running().isEmpty(), 60000)

// Converts with LibreOffice in a profile that recalculates on load; gives the CSV of the
// first sheet (UTF-8), one list of fields per line.
QList<QStringList> libreoffice_csv(const QString& workbook, const QString& work_dir)
{
    // A profile of its own keeps the conversion apart from the settings of the user who runs the
    // tests. The recalculation setting has to live in this profile; otherwise the totals could
    // come from stored values, and the checks would say nothing about the moved formulas.
    const QString profile = QDir(work_dir).filePath(QStringLiteral("lo-profile"));
    QDir().mkpath(profile + QStringLiteral("/user"));
    QFile settings(profile + QStringLiteral("/user/registrymodifications.xcu"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
    // Closed before the process starts, so that the buffered settings are on disk when LibreOffice
    // reads its profile.
    settings.close();
    const QString out_dir = QDir(work_dir).filePath(QStringLiteral("csv"));
    QProcess p;
    // The numbers at the end of the filter name choose the CSV format; 44 is the character code of
    // the comma, on which the split further down depends. The profile is passed as a file URL, so
    // its folder must be an absolute path.
    p.start(QStringLiteral("soffice"),
            {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + profile,
             QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
             QStringLiteral("--outdir"), out_dir, workbook});
    p.waitForFinished(180000);
    // The CSV is named after the workbook with just the last suffix exchanged: danh-sach-4.xlsx
    // becomes danh-sach-4.csv.
    QFile csv(QDir(out_dir).filePath(QFileInfo(workbook).completeBaseName() + QStringLiteral(".csv")));
    QList<QStringList> lines;
    // When nothing was converted, for instance because LibreOffice is not installed, the list
    // stays empty. Callers therefore check its size before they index into it.
    if (!csv.open(QIODevice::ReadOnly))
        return lines;
    // A plain split at commas, with no handling of quoted fields, so a field that holds a comma
    // would shift the ones after it. Line n of the list is sheet row n + 1, and a newline at the
    // end of the file adds one last line with a single empty field.
    for (const QByteArray& line : csv.readAll().split('\n'))
        lines << QString::fromUtf8(line).split(QLatin1Char(','));
    return lines;
}

// Saves a picture of the widget only when the environment variable names a folder, so normal runs
// write none. The folder has to exist already, since nothing here creates it.
void save_shot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("VARNELLE_SHOTS");
    if (!folder.isEmpty())
        QVERIFY(widget->grab().save(folder + QLatin1Char('/') + name));
}
} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first, and
// calls a slot once per row of the matching slot ending in _data. The tests share dir_ and the two
// templates, so each test gives its outputs names of their own and leaves the templates unchanged.
class TestExportEngine : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Path of the template without macros, which most run tests use; it is written once and read
    // many times.
    QString template_;
    QString macro_template_;

private slots:
    void initTestCase()
    {
        template_ = make_template(dir_.filePath(QStringLiteral("mau.xlsx")), false);
        macro_template_ = make_template(dir_.filePath(QStringLiteral("mau.xlsm")), true);
        // make_template does not report failure to its caller, so this is where a missing Python
        // or openpyxl shows up. When initTestCase fails, Qt Test does not go on to the test slots.
        QVERIFY(QFile::exists(template_));
        QVERIFY(QFile::exists(macro_template_));
    }

    // ------------------------------------------------------------ choosing the data

    void sources_on_one_row()
    {
        CandidateTable table;
        fill_table(table);
        // A column whose name holds "/" is one column; the same text with " OR " is a
        // spec, in which the name reads as a slash group of two unknown names.
        QCOMPARE(export2::_resolve_source_value(table, 0, to_std(EXPERIENCE)), QStringLiteral("3 năm kế toán"));
        // The slash group joins two blanks into "/", which is not empty, so the OR stops there and
        // "Kế toán" is not reached.
        QCOMPARE(export2::_resolve_source_value(table, 0, to_std(EXPERIENCE + QStringLiteral(" OR ") + POSITION)),
                 QStringLiteral("/"));
        // The table has no column "Ghi chú", so the first choice is blank and the second one
        // supplies the value.
        QCOMPARE(export2::_resolve_source_value(table, 1, "Ghi chú OR Vị trí"), QStringLiteral("Giao dịch viên"));
        QCOMPARE(export2::_resolve_source_value(table, 0, "Họ và tên&\" - \"&Vị trí"),
                 QStringLiteral("Nguyễn Văn A - Kế toán"));
        // The right side is the text after the last space: "Nguyễn Văn A" gives "A". Cutting at
        // the first space would give "Văn A".
        QCOMPARE(export2::_resolve_source_value(
                     table, 0, ordered_json{{"op", "split_delim"}, {"source", "Họ và tên"}, {"delimiter", " "}, {"side", "right"}}),
                 QStringLiteral("A"));
        QCOMPARE(export2::_resolve_source_value(table, 0, "Cột không có"), QString());
    }

    void manual_mode_rows_in_the_given_order()
    {
        CandidateTable table;
        fill_table(table);
        const ordered_json mapping = ordered_json::array({mapping_row("B17", "Họ và tên"), mapping_row("C17", "Vòng")});
        // Index 9 lies beyond the four rows and is dropped. The repeated 2 is kept as a row of the
        // output but appears once among the used rows, so the result has three rows from 2, 0 and
        // 2, and used is {2, 0}: a row is stamped once however often it is exported.
        const export2::ResolvedRows r = export2::_resolve_candidates(table, mapping, true, {2, 9, 0, 2});
        QCOMPARE(int(r.rows.size()), 3);
        QCOMPARE(r.rows[0], (QStringList{QStringLiteral("Lê Văn C"), QStringLiteral("vòng 1")}));
        QCOMPARE(r.rows[1][0], QStringLiteral("Nguyễn Văn A"));
        QCOMPARE(r.used, (std::vector<RowIndex>{2, 0}));
        // A table without columns gives no rows in manual mode, whereas automatic mode gives a
        // blank row for a table that has columns but no rows.
        QVERIFY(export2::_resolve_candidates(CandidateTable(), mapping, true, {0}).rows.empty());
    }

    void automatic_mode_takes_the_topmost_match_per_cell()
    {
        CandidateTable table;
        fill_table(table);
        // Each entry looks for its row on its own, so one output row can mix several candidates.
        // Conditions are patterns that may match anywhere in the cell, from the top down and
        // without regard to case, also for letters such as Đ. For E17, "ĐẠT$" fits rows 0, 2 and
        // 3, and row 0 wins because it is topmost.
        const ordered_json mapping = ordered_json::array({
            mapping_row("B17", "Họ và tên", "Vòng", "vòng 1"),     // Trần Thị B ("Vòng 1", any case)
            mapping_row("C17", "Họ và tên", "Vòng", "vòng 2"),     // Nguyễn Văn A
            mapping_row("D17", "Họ và tên", "Vòng", "vòng (1"),    // not a valid pattern: nothing
            mapping_row("E17", "Họ và tên", "Kết quả phỏng vấn", "ĐẠT$"), // Nguyễn Văn A
            mapping_row("F17", "Vị trí", "Cột không có", "x"),    // no such column: the top row
            mapping_row("G17", "Vị trí", "", "x"),                // no condition: the top row
            mapping_row("H17", "Họ và tên", "Vòng", ""),          // empty pattern finds every row
            mapping_row("I17", "Họ và tên", "Vòng", "vòng 3"),    // none
        });
        const export2::ResolvedRows r = export2::_resolve_candidates(table, mapping, false, {});
        QCOMPARE(int(r.rows.size()), 1);
        QCOMPARE(r.rows[0], (QStringList{QStringLiteral("Trần Thị B"), QStringLiteral("Nguyễn Văn A"), QString(),
                                         QStringLiteral("Nguyễn Văn A"), QStringLiteral("Kế toán"),
                                         QStringLiteral("Kế toán"), QStringLiteral("Nguyễn Văn A"), QString()}));
        // Used rows are listed in the order in which they were first picked: B17 takes row 1, then
        // C17 takes row 0, and the later entries add nothing new.
        QCOMPARE(r.used, (std::vector<RowIndex>{1, 0}));

        // Columns without rows: one output row of blanks.
        CandidateTable empty;
        empty.set_columns(table.columns());
        const export2::ResolvedRows blank = export2::_resolve_candidates(empty, mapping, false, {});
        QCOMPARE(int(blank.rows.size()), 1);
        // All eight entries come out blank, also those without a condition, because there is no
        // top row to take a value from. The one row is still produced, which is what gives an
        // empty table a numbered blank line in the file.
        QCOMPARE(blank.rows[0], QStringList(8, QString()));
        QVERIFY(blank.used.empty());
    }

    void output_names_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("template_path");
        QTest::addColumn<QString>("name");
        // The result keeps the extension of the template, in lower case, so a macro-enabled
        // template gives a macro-enabled file.
        QTest::newRow("forbidden characters") << "Báo cáo: SME/KHCN" << "/m/THKQTD.XLSM"
                                              << "Báo cáo_ SME_KHCN_20260720_143005.xlsm";
        // The nine characters that Windows forbids in file names each become one underscore, and
        // the spaces at both ends are trimmed.
        QTest::newRow("all of them") << " a\\b/c:d*e?f\"g<h>i|j " << "/m/mau.xlsx" << "a_b_c_d_e_f_g_h_i_j_20260720_143005.xlsx";
        QTest::newRow("nothing left") << "   " << "/m/mau.xltm" << "Export_20260720_143005.xltm";
        QTest::newRow("template without extension") << "T" << "/m/mau" << "T_20260720_143005.xlsx";
        // Extensions that are not those of a workbook are replaced by .xlsx, so a template path
        // cannot give the output some other file type.
        QTest::newRow("no workbook extension") << "T" << "/m/mau.bat" << "T_20260720_143005.xlsx";
        // Control characters turn into spaces before the trimming: the line break between the
        // words stays as one space, and the two at the end disappear.
        QTest::newRow("control characters") << "Tuần\n1\x7f\t" << "/m/mau.xlsx" << "Tuần 1_20260720_143005.xlsx";
        // The suffix "_20260720_143005.xlsx" has 21 characters, so 234 of the 300 letters remain
        // and the whole name has 255. The cut is made in the task name, so the time and the
        // extension stay whole.
        QTest::newRow("too long for a file name")
            << QString(300, QLatin1Char('T')) << "/m/mau.xlsx"
            << QString(255 - 21, QLatin1Char('T')) + QStringLiteral("_20260720_143005.xlsx");
    }
    void output_names()
    {
        QFETCH(QString, task);
        QFETCH(QString, template_path);
        QFETCH(QString, name);
        const QDateTime now(QDate(2026, 7, 20), QTime(14, 30, 5));
        QCOMPARE(export2::output_path(dir_.path(), task, now, template_path), dir_.filePath(name));
    }

    // ------------------------------------------------------------ filling the template

    void three_rows_fill_a_template_row_and_push_the_rest_down()
    {
        const QString out = dir_.filePath(QStringLiteral("three.xlsx"));
        ExportJob job;
        job.template_path = template_;
        // Column F is left out and column A is mapped although auto_number is on, so the test can
        // see the number win over the mapped "x", "y" and "z". The values of each output row
        // follow the order of these cells.
        job.target_cells = {QStringLiteral("A17"), QStringLiteral("B17"), QStringLiteral("C17"), QStringLiteral("E17")};
        job.output_rows = {{QStringLiteral("x"), QStringLiteral("An"), QStringLiteral("7.5"), QString()},
                           {QStringLiteral("y"), QStringLiteral("Bình"), QStringLiteral("8"), QStringLiteral("đạt")},
                           {QStringLiteral("z"), QStringLiteral("Chi"), QString(), QStringLiteral("đạt")}};
        job.auto_number = true;
        job.output_path = out;
        QList<int> percents;
        const export2::FillResult result =
            export2::write_export_output(job, [&](const export2::FillStep& step) { percents << step.percent; });
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.rows_written, 3);
        // The row steps 10, 36 and 63 equal 10 + 80 * i / 3 cut to whole numbers for i = 0, 1, 2.
        // They are therefore given as each row begins, and the steps 95 and 100 follow the last
        // row.
        QCOMPARE(percents, (QList<int>{5, 10, 36, 63, 95, 100}));

        const Output o = read_output(out);
        QVERIFY(o.sheet);
        // Auto-numbering replaces what was mapped to column A, as numbers.
        for (int i = 0; i < 3; ++i) {
            const xlsx::Cell* number = o.at(QStringLiteral("A%1").arg(17 + i));
            QVERIFY(number);
            QCOMPARE(number->kind, xlsx::CellKind::Number);
            QCOMPARE(number->number, double(i + 1));
        }
        QCOMPARE(o.text(QStringLiteral("B18")), QStringLiteral("Bình"));
        QCOMPARE(o.at(QStringLiteral("C17"))->kind, xlsx::CellKind::Text); // values go in as text
        QCOMPARE(o.text(QStringLiteral("C17")), QStringLiteral("7.5"));
        // A blank value clears the template's "giữ chỗ" in E17. The cell may then be absent or
        // present without a value, and both count as cleared.
        QVERIFY(!o.at(QStringLiteral("E17")) || o.at(QStringLiteral("E17"))->kind == xlsx::CellKind::Blank);
        QCOMPARE(o.at(QStringLiteral("C18"))->number_format, QStringLiteral("0.00")); // styled like row 17
        // Three rows need two inserted ones, placed under row 17, so all that stood below moves by
        // two: the signature goes from B20 to B22 and its merged block from B20:D22 to B22:D24.
        // F16:F18 begins above the data row and keeps its size.
        QCOMPARE(o.text(QStringLiteral("B22")), QStringLiteral("NGƯỜI LẬP BIỂU"));
        QCOMPARE(merged_areas(out), (QStringList{QStringLiteral("A1:F1"), QStringLiteral("F16:F18"),
                                                  QStringLiteral("B22:D24")}));

        // Heights and looks of the new rows, and the moved formulas, as openpyxl reads them.
        QString error;
        // openpyxl is a second reader, independent of the code under test, and it gives formulas
        // as text. The script prints one JSON object, so nothing else may be printed before it.
        const std::optional<QByteArray> seen = run_python(
            QStringLiteral("import sys, json, openpyxl\n"
                           "wb = openpyxl.load_workbook(sys.argv[1])\n"
                           "ws = wb['Data']\n"
                           "def look(c):\n"
                           "    return [c.font.b, c.font.color.rgb if c.font.color else None, c.fill.fgColor.rgb,\n"
                           "            c.border.left.style, c.alignment.horizontal, c.number_format]\n"
                           "print(json.dumps({'heights': [ws.row_dimensions[r].height for r in (17, 18, 19, 20)],\n"
                           "  'looks': [look(ws.cell(row=r, column=c)) for r in (17, 18, 19) for c in (2, 3)],\n"
                           "  'a21': ws['A21'].value, 'b21': ws['B21'].value, 'other': wb['Tổng hợp']['A1'].value,\n"
                           "  'other2': wb['Tổng hợp']['A2'].value, 'area': str(ws.print_area)}))\n"),
            {out}, &error);
        QVERIFY2(seen, qPrintable(error));
        const QJsonObject j = QJsonDocument::fromJson(*seen).object();
        // The new rows 18 and 19 take the height 28 of row 17. Row 20 is the old spacer row 18,
        // which has no height set, so it reads as null.
        QCOMPARE(j[QStringLiteral("heights")].toArray(), (QJsonArray{28, 28, 28, QJsonValue()}));
        const QJsonArray looks = j[QStringLiteral("looks")].toArray();
        // The list holds columns B and C for rows 17, 18 and 19 in turn. Entry k is therefore
        // compared with the entry of the same column in row 17, at k % 2: entries 2 and 4 with 0,
        // entries 3 and 5 with 1.
        for (int k = 2; k < 6; ++k)
            QCOMPARE(looks[k], looks[k % 2]);
        QCOMPARE(looks[1].toArray()[5].toString(), QStringLiteral("0.00"));
        // The totals moved from row 19 to row 21. Their range A17:A18 spanned the place of
        // insertion, so its end moved by two to A20 while its start stayed.
        QCOMPARE(j[QStringLiteral("a21")].toString(), QStringLiteral("=SUM(A17:A20)"));
        QCOMPARE(j[QStringLiteral("b21")].toString(), QStringLiteral("=COUNTA(B17:B20)"));
        QCOMPARE(j[QStringLiteral("other")].toString(), QStringLiteral("=Data!B21"));
        QCOMPARE(j[QStringLiteral("other2")].toString(), QStringLiteral("=SUM(Data!A17:A20)"));
        QVERIFY2(j[QStringLiteral("area")].toString().contains(QStringLiteral("$A$1:$F$24")),
                 qPrintable(j[QStringLiteral("area")].toString()));

        // LibreOffice opens it, and once it recalculates the totals cover the whole block.
        const QList<QStringList> csv = libreoffice_csv(out, dir_.filePath(QStringLiteral("lo")));
        QVERIFY2(csv.size() >= 22, "LibreOffice converted the output");
        QCOMPARE(csv[16].mid(0, 3), (QStringList{QStringLiteral("1"), QStringLiteral("An"), QStringLiteral("7.5")}));
        QCOMPARE(csv[18].mid(0, 2), (QStringList{QStringLiteral("3"), QStringLiteral("Chi")}));
        QCOMPARE(csv[20].mid(0, 2), (QStringList{QStringLiteral("6"), QStringLiteral("3")}));
    }

    // Four rows into a template whose totals, validation, format and print area name
    // the data row alone: all of them cover the four rows, and recalculated totals
    // count every row rather than the first.
    void areas_over_the_template_row_cover_every_filled_row()
    {
        const QString template_path = dir_.filePath(QStringLiteral("danh-sach.xlsx"));
        QString error;
        QVERIFY2(run_python(QString::fromUtf8(DATA_ROW_TOTALS_SCRIPT), {template_path}, &error), qPrintable(error));
        const QString out = dir_.filePath(QStringLiteral("danh-sach-4.xlsx"));
        ExportJob job;
        job.template_path = template_path;
        job.target_cells = {QStringLiteral("B17"), QStringLiteral("E17")};
        job.output_rows = {{QStringLiteral("An"), QStringLiteral("Đạt")},
                           {QStringLiteral("Bình"), QStringLiteral("Không đạt")},
                           {QStringLiteral("Chi"), QStringLiteral("Đạt")},
                           {QStringLiteral("Dũng"), QString()}};
        job.auto_number = true;
        job.output_path = out;
        const export2::FillResult result = export2::write_export_output(job, {});
        QVERIFY2(result.ok, qPrintable(result.error));

        // Reads one member of the output package as XML. The document is held by a unique_ptr so
        // that the lambda can hand it on, and an unreadable member gives a warning and an empty
        // document, after which the comparisons fail on empty text.
        const auto load = [&](const char* member) {
            auto doc = std::make_unique<pugi::xml_document>();
            const std::optional<QByteArray> bytes = read_member(out, QString::fromLatin1(member));
            if (!bytes || !doc->load_buffer(bytes->constData(), std::size_t(bytes->size())))
                qWarning("cannot read %s", member);
            return doc;
        };
        // Takes the attribute value when the path ends in an attribute such as @sqref, and the
        // element's text otherwise. The paths use local-name() because the package XML sits in a
        // default namespace, which a plain element name would not match.
        const auto text = [](const pugi::xml_document& doc, const std::string& path) {
            const pugi::xpath_node found = doc.select_node(path.c_str());
            return QString::fromUtf8(found.attribute() ? found.attribute().value() : found.node().text().get());
        };
        const auto formula = [&](const pugi::xml_document& doc, const char* cell) {
            return text(doc, std::string("//*[local-name()='c'][@r='") + cell + "']/*[local-name()='f']");
        };
        const auto sheet = load("xl/worksheets/sheet1.xml");
        // Four rows insert three, so the totals move from row 19 to row 22. A17:A17 lies wholly on
        // the data row, and an ordinary shift would leave it as it is; here it has to grow to
        // A17:A20, absolute references included.
        QCOMPARE(formula(*sheet, "A22"), QStringLiteral("SUM(A17:A20)"));
        QCOMPARE(formula(*sheet, "B22"), QStringLiteral("COUNTA(B17:B20)"));
        QCOMPARE(formula(*sheet, "E22"), QStringLiteral("COUNTIF($E$17:$E$20,\"Đạt\")"));
        // A reference to one cell, unlike a range of one cell, does not grow: it still means the
        // first data row.
        QCOMPARE(formula(*sheet, "F22"), QStringLiteral("A17"));
        QCOMPARE(text(*sheet, "//*[local-name()='dataValidation']/@sqref"), QStringLiteral("E17:E20"));
        QCOMPARE(text(*sheet, "//*[local-name()='conditionalFormatting']/@sqref"), QStringLiteral("A17:F20"));
        // The area of the format grows but its formula stays at row 17, because a relative row in
        // it is counted from the top of the area; row 20 is thus judged by E20.
        QCOMPARE(text(*sheet, "//*[local-name()='conditionalFormatting']//*[local-name()='formula']"),
                 QStringLiteral("$E17=\"Đạt\""));
        QCOMPARE(formula(*load("xl/worksheets/sheet2.xml"), "A1"), QStringLiteral("COUNTA(Data!B17:B20)"));
        QCOMPARE(text(*load("xl/workbook.xml"), "//*[local-name()='definedName'][@name='_xlnm.Print_Area']"),
                 QStringLiteral("'Data'!$A$1:$F$20"));

        const QList<QStringList> csv = libreoffice_csv(out, dir_.filePath(QStringLiteral("lo-danh-sach")));
        QVERIFY2(csv.size() >= 22, "LibreOffice converted the output");
        QCOMPARE(csv[19].mid(0, 2), (QStringList{QStringLiteral("4"), QStringLiteral("Dũng")}));
        // Recalculated over the four rows: 1 + 2 + 3 + 4 = 10, four names, two exact "Đạt" (An and
        // Chi), and 1 from A17. Totals still limited to the first row would give 1, 1 and 1.
        QCOMPARE(csv[21].mid(0, 6), (QStringList{QStringLiteral("10"), QStringLiteral("4"), QString(), QString(),
                                                  QStringLiteral("2"), QStringLiteral("1")}));
    }

    // The shipped template's totals span the data row and a thin row below it; they
    // keep counting every filled row.
    void the_shipped_template_totals_every_filled_row()
    {
        const QString shipped = export2::default_template_path();
        QVERIFY2(QFile::exists(shipped), qPrintable(shipped));
        const QString out = dir_.filePath(QStringLiteral("thkqtd-3.xlsm"));
        ExportJob job;
        job.template_path = shipped;
        job.target_cells = {QStringLiteral("B8"), QStringLiteral("J8")};
        job.output_rows = {{QStringLiteral("An"), QStringLiteral("Phỏng vấn đạt")},
                           {QStringLiteral("Bình"), QStringLiteral("Không đạt")},
                           {QStringLiteral("Chi"), QStringLiteral("Đạt")}};
        job.auto_number = true;
        job.output_path = out;
        // The progress callback may be empty when nobody listens.
        const export2::FillResult result = export2::write_export_output(job, {});
        QVERIFY2(result.ok, qPrintable(result.error));
        const QList<QStringList> csv = libreoffice_csv(out, dir_.filePath(QStringLiteral("lo-thkqtd")));
        QVERIFY2(csv.size() >= 12, "LibreOffice converted the output");
        QCOMPARE(csv[9].value(1), QStringLiteral("Chi"));
        QCOMPARE(csv[11].value(5), QStringLiteral("3"));   // candidates
        QCOMPARE(csv[11].value(9), QStringLiteral("2"));   // passed: "đạt" but not "không đạt"
    }

    void one_row_needs_no_insertion_and_blanks_clear_cells()
    {
        xlsx::PackageEditor workbook;
        // Fills the workbook in memory and leaves the saving to the caller, while
        // write_export_output also writes the file to the job's path. With a single row nothing is
        // inserted, so the signature stays at B20.
        const export2::FillResult r = export2::_build_output_workbook(
            workbook, template_, {QStringLiteral("B17"), QStringLiteral("E17")}, {{QStringLiteral("An"), QString()}},
            false, {});
        QVERIFY2(r.ok, qPrintable(r.error));
        const QString out = dir_.filePath(QStringLiteral("one.xlsx"));
        QVERIFY(workbook.save_as(out));
        const Output o = read_output(out);
        QCOMPARE(o.text(QStringLiteral("B17")), QStringLiteral("An"));
        QCOMPARE(o.text(QStringLiteral("E17")), QString()); // "giữ chỗ" cleared
        QCOMPARE(o.text(QStringLiteral("B20")), QStringLiteral("NGƯỜI LẬP BIỂU"));
        QVERIFY(!o.at(QStringLiteral("A17")) || o.at(QStringLiteral("A17"))->kind == xlsx::CellKind::Blank);
    }

    void the_macro_project_survives_byte_for_byte()
    {
        ExportJob job;
        job.template_path = macro_template_;
        job.target_cells = {QStringLiteral("B17")};
        job.output_rows = {{QStringLiteral("An")}, {QStringLiteral("Bình")}};
        job.output_path = dir_.filePath(QStringLiteral("macro.xlsm"));
        QVERIFY(export2::write_export_output(job, {}).ok);
        const std::optional<QByteArray> macros = read_member(job.output_path, QStringLiteral("xl/vbaProject.bin"));
        QVERIFY(macros);
        QCOMPARE(*macros, read_member(macro_template_, QStringLiteral("xl/vbaProject.bin")).value());
        // Method 0 means stored without compression, as the template script wrote it. The member
        // is thus carried over in its stored form, not just with equal content.
        QCOMPARE(member_method(job.output_path, QStringLiteral("xl/vbaProject.bin")), 0);
        QVERIFY(read_member(job.output_path, QStringLiteral("[Content_Types].xml"))->contains("macroEnabled"));
    }

    void fill_failures_data()
    {
        QTest::addColumn<QString>("template_name");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("error_start");
        QTest::newRow("old binary workbook") << "cu.xls" << "B17" << "Không mở được file mẫu";
        QTest::newRow("invalid target cell") << "" << "B 17" << "Ô đích không hợp lệ: 'B 17'";
    }
    void fill_failures()
    {
        QFETCH(QString, template_name);
        QFETCH(QString, target);
        QFETCH(QString, error_start);
        QString path = template_;
        // An empty name keeps the valid template, so that the target cell is the one thing wrong.
        // The other case writes a file that is not a zip package; QFile closes it at the end of
        // this block, before the workbook is opened.
        if (!template_name.isEmpty()) {
            path = dir_.filePath(template_name);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(1024, '\0'));
        }
        xlsx::PackageEditor workbook;
        const export2::FillResult r =
            export2::_build_output_workbook(workbook, path, {target}, {{QStringLiteral("x")}}, false, {});
        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith(error_start), qPrintable(r.error));
    }

    // ------------------------------------------------------------ runs from the window

    void a_run_for_ticked_rows_fills_opens_and_stamps()
    {
        TempEnv env;
        ManualClock clock(QDateTime(QDate(2026, 7, 20), QTime(14, 30, 5)));
        FakeHost host;
        fill_table(host.main_table);
        ordered_json tasks = ordered_json::object();
        tasks["Báo cáo: SME/KHCN"] = task(template_);
        save_tasks(tasks);
        host.checked_rows = {2, 0};

        // With nullopt the start takes the rows ticked in the host; a given list of rows is used
        // instead of the ticks. The last argument is the silent flag, which sends messages to the
        // console rather than to boxes.
        QVERIFY(export2::_start_export_task(host, QStringLiteral("Báo cáo: SME/KHCN"), std::nullopt, false));
        QCOMPARE(host.dialogs.value(0)->windowTitle(), QStringLiteral("Đang xuất file 'Báo cáo: SME/KHCN'"));
        // The worker has its own copy: edits made while it runs do not reach the file.
        host.main_table.set_cell(2, NAME, QStringLiteral("Đã sửa"));
        WAIT_FOR_RUNS(host);

        const QString expected = QDir(download_folders::registered())
                                     .filePath(QStringLiteral("Báo cáo_ SME_KHCN_20260720_143005.xlsx"));
        QCOMPARE(host.shell_double.opened, QStringList{expected});
        QVERIFY(host.scripted_prompts.records().isEmpty()); // the opened file is the confirmation
        const Output o = read_output(expected);
        QCOMPARE(o.at(QStringLiteral("A17"))->number, 1.0);
        QCOMPARE(o.text(QStringLiteral("B17")), QStringLiteral("Lê Văn C"));
        QCOMPARE(o.text(QStringLiteral("B18")), QStringLiteral("Nguyễn Văn A"));
        QCOMPARE(o.text(QStringLiteral("F18")), QStringLiteral("3 năm kế toán"));
        QCOMPARE(o.text(QStringLiteral("B20")), QString()); // the spacer moved down
        QCOMPARE(o.text(QStringLiteral("B21")), QStringLiteral("NGƯỜI LẬP BIỂU"));

        // Progress: the box is closed, the bar ends at 100; the used rows are stamped and saved.
        QCOMPARE(host.dialogs.size(), 1);
        // The host keeps guarded pointers to its dialogs, so the box may be hidden or already
        // deleted, and either counts as closed.
        QTRY_VERIFY(!host.dialogs.first() || !host.dialogs.first()->isVisible());
        QCOMPARE(host.progress_calls.last().value, 100.0);
        QCOMPARE(host.progress_calls.last().text, QStringLiteral("Hoàn tất"));
        // The date comes from the ManualClock. Row 1 was not exported and keeps its older stamp,
        // and the two new stamps are saved together in one save.
        QCOMPARE(host.main_table.cell(2, STAMP), QStringLiteral("20/07/2026"));
        QCOMPARE(host.main_table.cell(0, STAMP), QStringLiteral("20/07/2026"));
        QCOMPARE(host.main_table.cell(1, STAMP), QStringLiteral("01/01/2026"));
        QCOMPARE(host.saves, QList<bool>{true});
    }

    // Two tasks whose names differ only in a control character run in the same second:
    // each writes its own file, the second numbered.
    void names_differing_in_a_control_character_give_two_files()
    {
        TempEnv env;
        ManualClock clock(QDateTime(QDate(2026, 7, 20), QTime(14, 30, 5)));
        FakeHost host;
        fill_table(host.main_table);
        ordered_json tasks = ordered_json::object();
        tasks["Tuần\n1"] = task(template_);
        tasks["Tuần\r1"] = task(template_);
        save_tasks(tasks);

        // Both runs are started before either is waited for. The second name must therefore be
        // kept apart from the first even if the first file is not on disk yet; a look at the
        // folder alone would not be enough.
        QVERIFY(export2::_start_export_task(host, QStringLiteral("Tuần\n1"), std::vector<RowIndex>{0}, true));
        QVERIFY(export2::_start_export_task(host, QStringLiteral("Tuần\r1"), std::vector<RowIndex>{1}, true));
        WAIT_FOR_RUNS(host);

        const QDir downloads(download_folders::registered());
        // Both line-break characters become a space, so both tasks ask for "Tuần 1". The number
        // goes between the name and the time, and the numbered file sorts first because "(" comes
        // before "_".
        QCOMPARE(downloads.entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("Tuần 1(1)_20260720_143005.xlsx"),
                              QStringLiteral("Tuần 1_20260720_143005.xlsx")}));
        QCOMPARE(read_output(downloads.filePath(QStringLiteral("Tuần 1_20260720_143005.xlsx"))).text(QStringLiteral("B17")),
                 host.main_table.cell(0, NAME));
        QCOMPARE(read_output(downloads.filePath(QStringLiteral("Tuần 1(1)_20260720_143005.xlsx")))
                     .text(QStringLiteral("B17")),
                 host.main_table.cell(1, NAME));
    }

    void a_run_without_ticked_rows_uses_the_automatic_table()
    {
        TempEnv env;
        FakeHost host;
        fill_table(host.main_table);
        ordered_json tasks = ordered_json::object();
        tasks["Tổng hợp"] = task(template_);
        save_tasks(tasks);
        QVERIFY(export2::_start_export_task(host, QStringLiteral("Tổng hợp"), std::nullopt, false));
        WAIT_FOR_RUNS(host);
        const Output o = read_output(host.shell_double.opened.value(0));
        // No row is ticked, so each cell looks for its own row: B17 and E17 take row 1, the
        // topmost "vòng 1", and D17 takes row 0, the topmost "vòng 2".
        QCOMPARE(o.text(QStringLiteral("B17")), QStringLiteral("Trần Thị B"));
        QCOMPARE(o.text(QStringLiteral("D17")), QStringLiteral("Nguyễn Văn A"));
        QCOMPARE(o.text(QStringLiteral("E17")), QStringLiteral("Chờ"));
        QCOMPARE(o.text(QStringLiteral("B18")), QString()); // one output row, nothing inserted
        QCOMPARE(o.text(QStringLiteral("B20")), QStringLiteral("NGƯỜI LẬP BIỂU"));
        // Both source rows are stamped.
        QVERIFY(!host.main_table.cell(0, STAMP).isEmpty());
        // This test sets no fixed clock, so the stamps are checked for having changed and not for
        // a certain date. Row 2 also has "vòng 1" but lies below the match, so it was not used.
        QVERIFY(host.main_table.cell(1, STAMP) != QStringLiteral("01/01/2026"));
        QVERIFY(host.main_table.cell(2, STAMP).isEmpty());
    }

    void an_empty_table_gives_one_numbered_blank_row()
    {
        TempEnv env;
        FakeHost host;
        host.main_table.set_columns({NAME, ROUND, RESULT, STAMP});
        ordered_json tasks = ordered_json::object();
        tasks["T"] = task(template_);
        save_tasks(tasks);
        QVERIFY(export2::_start_export_task(host, QStringLiteral("T"), std::nullopt, false));
        WAIT_FOR_RUNS(host);
        const Output o = read_output(host.shell_double.opened.value(0));
        // The number is written although the table gave no values, and the template's text in E17
        // is still cleared.
        QCOMPARE(o.at(QStringLiteral("A17"))->number, 1.0);
        QCOMPARE(o.text(QStringLiteral("B17")), QString());
        QCOMPARE(o.text(QStringLiteral("E17")), QString());
        QVERIFY(host.saves.isEmpty()); // no row was used, nothing to stamp
    }

    void refusals_before_a_run_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown task") << 0 << "Lỗi" << "Không tìm thấy cấu hình cho tác vụ 'T'.";
        QTest::newRow("template gone") << 1 << "Thiếu file mẫu"
                                       << "File Excel mẫu đã cấu hình không còn tồn tại.\nVào 🌐 Cấu hình Export để chọn lại.";
        QTest::newRow("no manual table") << 2 << "Thiếu cấu hình"
                                         << "Tác vụ 'T' chưa có cấu hình cho chế độ THỦ CÔNG (đã tick dòng).\nVào 🌐 Cấu "
                                            "hình Export để bổ sung.";
        QTest::newRow("no automatic table") << 3 << "Thiếu cấu hình"
                                            << "Tác vụ 'T' chưa có cấu hình cho chế độ TỰ ĐỘNG (không tick dòng).\nVào "
                                               "🌐 Cấu hình Export để bổ sung.";
        QTest::newRow("ticked rows gone") << 4 << "Không có dữ liệu" << "Không có dữ liệu để xuất.";
    }
    void refusals_before_a_run()
    {
        QFETCH(int, variant);
        QFETCH(QString, title);
        QFETCH(QString, text);
        TempEnv env;
        FakeHost host;
        fill_table(host.main_table);
        ordered_json t = task(template_);
        // One ticked row sends the start to the manual table. The third variant clears the tick to
        // reach the automatic one, and the fourth ticks row 17 of a four-row table, which is
        // dropped and leaves nothing to export.
        host.checked_rows = {1};
        if (variant == 1)
            t["template_path"] = to_std(env.path(QStringLiteral("gone.xlsx")));
        if (variant == 2)
            t["manual_mapping"] = ordered_json::array();
        if (variant == 3) {
            t.erase("auto_mapping");
            host.checked_rows.clear();
        }
        if (variant == 4)
            host.checked_rows = {17};
        ordered_json tasks = ordered_json::object();
        // The unknown-task case saves the valid task under another name, so the lookup of "T"
        // fails although the configuration is not empty.
        tasks[variant == 0 ? "Khác" : "T"] = t;
        save_tasks(tasks);

        QVERIFY(!export2::_start_export_task(host, QStringLiteral("T"), std::nullopt, false));
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(host.scripted_prompts.last().title, title);
        QCOMPARE(host.scripted_prompts.last().text, text);
        // A refusal comes before the progress box is made, so there is none to close afterwards.
        QVERIFY(host.dialogs.isEmpty());

        // Silent: a console line instead of the box. (Given rows always use the manual
        // table, which the automatic-table case has.)
        if (variant == 3)
            return;
        CapturingConsole console;
        QVERIFY(!export2::_start_export_task(host, QStringLiteral("T"), std::vector<RowIndex>{variant == 4 ? 17 : 1}, true));
        QCOMPARE(console.lines(), QStringList{QStringLiteral("[export tự động] Bỏ qua 'T': ") + text});
        // The one record is the box of the first start; the silent one added none.
        QCOMPARE(host.scripted_prompts.records().size(), 1);
    }

    void failures_after_the_start()
    {
        TempEnv env;
        FakeHost host;
        fill_table(host.main_table);
        const QString broken = env.path(QStringLiteral("cu.xls"));
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file exists, so the check for a missing template passes and the start returns true.
        // The failure comes later, in the run, and reaches the user through the handling of its
        // end.
        f.write("not a workbook");
        f.close();
        ordered_json tasks = ordered_json::object();
        tasks["Hỏng"] = task(broken);
        tasks["Tốt"] = task(template_);
        save_tasks(tasks);

        QVERIFY(export2::_start_export_task(host, QStringLiteral("Hỏng"), std::vector<RowIndex>{0}, false));
        WAIT_FOR_RUNS(host);
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Lỗi xuất file"));
        QVERIFY(host.scripted_prompts.last().text.startsWith(QStringLiteral("Không mở được file mẫu ") + broken));
        // A failed run puts the bar back to 0, whereas a finished one leaves it at 100.
        QCOMPARE(host.progress_calls.last().value, 0.0);
        QVERIFY(host.main_table.cell(0, STAMP).isEmpty());
        QVERIFY(host.saves.isEmpty());

        // Silent runs write lines: the failure, an output nothing opens, a save that fails.
        CapturingConsole console;
        QVERIFY(export2::_start_export_task(host, QStringLiteral("Hỏng"), std::vector<RowIndex>{0}, true));
        WAIT_FOR_RUNS(host);
        QVERIFY(console.lines().value(0).startsWith(QStringLiteral("[export tự động] Lỗi xuất file: Không mở được")));
        host.shell_double.open_result = false;
        host.fail_saves = true;
        QVERIFY(export2::_start_export_task(host, QStringLiteral("Tốt"), std::vector<RowIndex>{0}, true));
        WAIT_FOR_RUNS(host);
        // The lines follow the order of the steps: the failed save of the stamps is reported
        // before the file that would not open. Neither one stops the other, and the exported file
        // is kept.
        QCOMPARE(console.lines().value(1), QStringLiteral("Không lưu được cột thời gian thao tác: ") + host.save_error);
        QVERIFY(console.lines().value(2).startsWith(QStringLiteral("[export tự động] Đã xuất 1 dòng nhưng không tự mở được file ")));
        QCOMPARE(host.scripted_prompts.records().size(), 1);
        // The stamp stays in the table although it could not be saved.
        QVERIFY(!host.main_table.cell(0, STAMP).isEmpty());

        // Not silent: the warning names the file.
        host.fail_saves = false;
        QVERIFY(export2::_start_export_task(host, QStringLiteral("Tốt"), std::vector<RowIndex>{0}, false));
        WAIT_FOR_RUNS(host);
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Không tự mở được file"));
        QVERIFY(host.scripted_prompts.last().text.startsWith(QStringLiteral("Đã xuất 1 dòng ra file nhưng không tự mở lên được:\n")));
    }

    void the_button_opens_the_task_picker()
    {
        TempEnv env;
        FakeHost host;
        fill_table(host.main_table);
        // With no tasks saved, the button ends in a message and opens no picker.
        export2::run_export(host);
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Chưa có tác vụ"));
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Chưa có tác vụ export nào được cấu hình.\nVào ⚙️ CẤU HÌNH → 🌐 Cấu hình Export để thêm tác vụ."));

        ordered_json tasks = ordered_json::object();
        // "Zeta" is added first on purpose: the picker shows the tasks in the order of the
        // configuration, which ordered_json keeps, and not by alphabet.
        tasks["Zeta"] = task(template_);
        tasks["Alpha"] = task(template_);
        save_tasks(tasks);
        export2::run_export(host);
        auto* picker = qobject_cast<TaskPickerDialog*>(host.dialogs.last().data());
        QVERIFY(picker);
        save_shot(picker, QStringLiteral("task_picker_dialog.png"));
        QCOMPARE(picker->windowTitle(), QStringLiteral("Chọn tác vụ export"));
        QCOMPARE(picker->size(), QSize(440, 150));
        QCOMPARE(picker->task_box()->itemText(0), QStringLiteral("Zeta"));
        QCOMPARE(picker->task_box()->currentText(), QStringLiteral("Zeta"));
        picker->task_box()->setCurrentIndex(1);
        // The ticks are read when the run button is pressed, so row 3 counts although it was
        // ticked after the picker opened.
        host.checked_rows = {3}; // ticked while the picker was open
        picker->findChild<QPushButton*>(QStringLiteral("run"))->click();
        QVERIFY(!picker->isVisible());
        WAIT_FOR_RUNS(host);
        QVERIFY(host.shell_double.opened.value(0).contains(QStringLiteral("Alpha_")));
        QCOMPARE(read_output(host.shell_double.opened.value(0)).text(QStringLiteral("B17")), QStringLiteral("Phạm D"));
    }

    // A run held at row 30 of 60: the window goes on, the box counts the
    // rows, the same task cannot start twice, and a stop leaves no file and no stamps.
    void a_stopped_run_writes_nothing_data()
    {
        QTest::addColumn<bool>("by_closing_the_window"); // else Escape in the box
        QTest::addColumn<bool>("silent");
        QTest::newRow("Escape in the box") << false << false;
        QTest::newRow("the window closes during a timed run") << true << true;
    }
    void a_stopped_run_writes_nothing()
    {
        QFETCH(bool, by_closing_the_window);
        QFETCH(bool, silent);
        TempEnv env;
        CapturingConsole console;
        FakeHost host;
        host.main_table.set_columns({NAME, ROUND, RESULT, STAMP, EXPERIENCE, POSITION});
        std::vector<RowIndex> rows;
        for (int i = 0; i < 60; ++i) {
            host.main_table.append_row({QStringLiteral("Ứng viên %1").arg(i), {}, {}, {}, {}, {}});
            rows.push_back(i);
        }
        ordered_json tasks = ordered_json::object();
        tasks["T"] = task(template_);
        save_tasks(tasks);

        // The work waits at row 30 until the test lets it go.
        QSemaphore reached;
        QSemaphore go;
        // The direct connection makes the lambda run in the thread that emits the signal, which is
        // the worker, so acquire() holds the work and not the window. With a queued connection it
        // would block the event loop instead. The total is checked too, so that just the row steps
        // count.
        const auto hold_at_row_30 = [&](LongRun* run) {
            QObject::connect(
                run, &LongRun::progressed, run,
                [&](int number, int total, const QString&) {
                    if (number == 30 && total == 60) {
                        reached.release();
                        go.acquire();
                    }
                },
                Qt::DirectConnection);
        };
        if (silent) {
            QVERIFY(export2::_start_export_task(host, QStringLiteral("T"), rows, true));
            hold_at_row_30(host.feature_state().get<LongRuns>().running().value(0));
        } else {
            // The hook is set before the start, so it is in place when the progress box is opened
            // and can find the run as a child of the window. A silent run has no box, so there the
            // run is taken from the host's list.
            host.on_dialog = [&](QDialog*) { hold_at_row_30(host.window.findChild<LongRun*>()); };
            QVERIFY(export2::_start_export_task(host, QStringLiteral("T"), rows, false));
        }
        QTRY_VERIFY_WITH_TIMEOUT(reached.available() > 0, 60000);

        // The zero timer can fire only if the event loop still turns, which shows that the window
        // stays responsive while the worker is held.
        bool handled = false;
        QTimer::singleShot(0, &host.window, [&] { handled = true; });
        QTRY_VERIFY(handled);
        if (!silent) {
            auto* box = qobject_cast<RunProgressDialog*>(host.dialogs.value(0).data());
            QVERIFY(box);
            QTRY_COMPARE(box->step_text(), QStringLiteral("Dòng 30/60"));
            save_shot(box, QStringLiteral("export_run_box.png"));
        }
        QCOMPARE(host.progress_calls.last().text, QStringLiteral("Dòng 30/60"));

        // The same task is refused while it runs.
        QVERIFY(!export2::_start_export_task(host, QStringLiteral("T"), std::vector<RowIndex>{0}, silent));
        if (silent)
            QVERIFY(console.contains(QStringLiteral("Bỏ qua lần chạy 'Đang xuất file 'T'': Đang xuất file 'T' đang "
                                                    "chạy. Hãy chờ xong hoặc bấm \"Dừng\" rồi chạy lại.")));
        else
            QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Đang chạy"));

        if (by_closing_the_window) {
            host.scripted_prompts.answer_question(true);
            // The call below returns only after the run has ended, and the worker is still held.
            // The timer lets it go from inside the event loop of that call; releasing it on the
            // next line would come too late, and the test would hang.
            QTimer::singleShot(0, &host.window, [&] { go.release(); });
            QVERIFY(stop_runs_before_closing(host));
            QCOMPARE(host.scripted_prompts.last().safe, Prompts::SafeAnswer::No);
        } else {
            // Escape is sent before the worker is let go, so the stop request is already there
            // when the work moves on from row 30.
            QTest::keyClick(host.dialogs.value(0).data(), Qt::Key_Escape);
            go.release();
            WAIT_FOR_RUNS(host);
        }

        QVERIFY(QDir(download_folders::registered()).entryList(QDir::Files).isEmpty());
        QVERIFY(host.shell_double.opened.isEmpty());
        for (int i = 0; i < 60; ++i)
            QVERIFY(host.main_table.cell(i, STAMP).isEmpty());
        QVERIFY(host.saves.isEmpty());
        // A stopped run also gives up the output name it had reserved, so a later run is not
        // numbered because of it.
        QVERIFY(state_of(host).writing.isEmpty());
        const QString said = QStringLiteral("Đã dừng theo yêu cầu ở Dòng 30/60.\nChưa tạo file kết quả và chưa ghi "
                                            "ngày vào dòng nào; dữ liệu giữ nguyên.");
        if (silent) {
            QCOMPARE(console.lines().last(), QStringLiteral("[export tự động] Đã dừng xuất file 'T'. ") + said);
        } else {
            QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Đã dừng xuất file"));
            QCOMPARE(host.scripted_prompts.last().text, said);
        }
    }

    // ------------------------------------------------------------ the timed runs

    void due_runs_fire_once_per_row_per_day()
    {
        CandidateTable table;
        fill_table(table);
        ordered_json tasks = ordered_json::object();
        tasks["T"] = task(template_);
        ordered_json off = task(template_);
        // An empty time switches the timed runs of a task off; its triggers fit the table, so the
        // time alone keeps it out.
        off["schedule_time"] = "";
        tasks["Tắt"] = off;
        ordered_json gone = task(template_);
        gone["triggers"] = ordered_json::array({{{"col", "Cột đã xóa"}, {"text", "x"}}});
        tasks["Mất cột"] = gone;
        FiredKeySet fired(ROW_AUTOMATION_FIRED_KEY_LIMITS);

        // The slot is compared with the task's time as text, to the minute: "08:00" fires nothing
        // and "08:30" does.
        const CheckMoment early{QStringLiteral("08:00"), QStringLiteral("2026-07-20"), 0};
        const CheckMoment at{QStringLiteral("08:30"), QStringLiteral("2026-07-20"), 0};
        QVERIFY(export2::take_due_export_runs(tasks, table, fired, early).empty());
        std::vector<export2::DueRun> due = export2::take_due_export_runs(tasks, table, fired, at);
        QCOMPARE(int(due.size()), 1);
        QCOMPARE(due[0].task, QStringLiteral("T"));
        QCOMPARE(due[0].rows, (std::vector<RowIndex>{0, 2}));
        // The two keys are those of task T for rows 0 and 2. A recorded key blocks its row for the
        // rest of that day, so keys are added just for rows that really fire.
        QCOMPARE(fired.size(), 2); // the task whose column is gone recorded nothing

        // The next check in the same minute fires only a row that started to match.
        QVERIFY(export2::take_due_export_runs(tasks, table, fired, at).empty());
        table.set_cell(1, RESULT, QStringLiteral("phỏng vấn đạt"));
        due = export2::take_due_export_runs(tasks, table, fired, at);
        QCOMPARE(int(due.size()), 1);
        QCOMPARE(due[0].rows, std::vector<RowIndex>{1});
        // The next day, all of them again.
        due = export2::take_due_export_runs(tasks, table, fired, {at.slot, QStringLiteral("2026-07-21"), 1});
        QCOMPARE(int(due.size()), 1);
        QCOMPARE(due[0].rows, (std::vector<RowIndex>{0, 1, 2}));
        // A key joins task, row index and day with "|". The day is part of it, so the same rows
        // are free again on the next date.
        QVERIFY(fired.contains(QStringLiteral("T|2|2026-07-21")));
        // A table that is not loaded fires nothing.
        QVERIFY(export2::take_due_export_runs(tasks, CandidateTable(), fired, at).empty());
    }

    void the_timed_check_runs_silently()
    {
        TempEnv env;
        CapturingConsole console;
        ManualClock clock(QDateTime(QDate(2026, 7, 20), QTime(8, 30, 5)));
        FakeHost host;
        fill_table(host.main_table);
        ordered_json tasks = ordered_json::object();
        tasks["T"] = task(template_);
        ordered_json no_manual = task(template_);
        no_manual["manual_mapping"] = ordered_json::array();
        tasks["Thiếu"] = no_manual;
        save_tasks(tasks);

        QVERIFY(export2::start_export_automation_checker(host));
        QTimer* timer = state_of(host).timer;
        // The interval is 20 seconds, so the same minute is checked up to three times. The fired
        // keys, not the timer, keep a task from running once per check.
        QCOMPARE(timer->interval(), 20000);
        QVERIFY(export2::start_export_automation_checker(host)); // already running, not started twice
        QCOMPARE(state_of(host).timer, timer);
        // Called directly rather than waited for. The clock stands at 08:30:05, which falls in the
        // task's 08:30 slot.
        export2::check_and_fire_export_automation(host);
        WAIT_FOR_RUNS(host);
        QCOMPARE(host.shell_double.opened.size(), 1);
        const Output o = read_output(host.shell_double.opened.value(0));
        QCOMPARE(o.text(QStringLiteral("B17")), QStringLiteral("Nguyễn Văn A"));
        QCOMPARE(o.text(QStringLiteral("B18")), QStringLiteral("Lê Văn C"));
        // The task without a manual table is refused at its firing, its rows recorded.
        QVERIFY(console.contains(QStringLiteral("[export tự động] Bỏ qua 'Thiếu': Tác vụ 'Thiếu' chưa có cấu hình cho chế "
                                                "độ THỦ CÔNG (đã tick dòng).")));
        // The rows are recorded although the start was refused, so the message appears once a day
        // and not at each check within the minute.
        QVERIFY(state_of(host).fired.contains(QStringLiteral("Thiếu|0|2026-07-20")));
        QVERIFY(host.scripted_prompts.records().isEmpty());

        // This makes it 08:30:25, still inside the slot, so it is the recorded keys that prevent a
        // second file.
        clock.advance_secs(20);
        export2::check_and_fire_export_automation(host);
        WAIT_FOR_RUNS(host);
        QCOMPARE(host.shell_double.opened.size(), 1);
    }

    void a_task_still_running_takes_no_rows_at_the_timed_check()
    {
        TempEnv env;
        CapturingConsole console;
        ManualClock clock(QDateTime(QDate(2026, 7, 20), QTime(8, 30, 5)));
        FakeHost host;
        fill_table(host.main_table);
        ordered_json tasks = ordered_json::object();
        tasks["T"] = task(template_);
        save_tasks(tasks);

        // A run of the task holds it.
        QSemaphore gate;
        bool held_run_ended = false;
        // The key "export:T" is the one under which an export of task T runs, so this run, which
        // only waits, makes the task look busy. The gate keeps it going until the test lets it
        // end.
        QVERIFY(start_long_run(host, {QStringLiteral("export:T"), QStringLiteral("Đang xuất file 'T'"), {}, true},
                               [&](RunControl&) { gate.acquire(); }, [&](const RunEnd&) { held_run_ended = true; }));
        export2::check_and_fire_export_automation(host);
        // Rows must not be recorded while the task is busy. Otherwise they would count as done for
        // the day without having been exported.
        QVERIFY(!state_of(host).fired.contains(QStringLiteral("T|0|2026-07-20")));

        gate.release();
        QTRY_VERIFY(held_run_ended);
        // At 08:30:25 the slot is still open, so the next check can pick up the rows that were
        // left. A run lasting past the minute would leave no such check.
        clock.advance_secs(20);
        export2::check_and_fire_export_automation(host);
        WAIT_FOR_RUNS(host);
        QCOMPARE(host.shell_double.opened.size(), 1); // its rows fired once it had ended
        QVERIFY(state_of(host).fired.contains(QStringLiteral("T|0|2026-07-20")));
    }
};

// The macro supplies main() and the application object that the dialogs need. The generated moc
// file is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestExportEngine)
#include "tst_export_engine.moc"
