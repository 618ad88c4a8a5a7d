/*
 * Runs offer_common::run_offer_for against a fake host and checks the offers, PDFs and messages
 * that come out. Before a test, init makes a new environment, a host and a hand-made template; the
 * test then picks a spreadsheet application, saves a configuration, fills the candidate table and
 * starts a run. Rows passed as an argument make the run automatic, and it reports on the console;
 * without them it uses the ticked rows and reports through message boxes. Most tests use
 * FaultySpreadsheetApp, which counts calls and can refuse or hold them, while the end-to-end test
 * prints through a real LibreOffice. A started run works on its own thread, so results are read
 * after it has ended.
 */
#include "actions/long_run.h"
#include "core/download_folders.h"
#include "offer/offer_common.h"
#include "offer/offer_config.h"
#include "platform/libreoffice_spreadsheet_app.h"
#include "support/capturing_console.h"
#include "support/fake_host.h"
#include "support/faulty_spreadsheet_app.h"
#include "support/package_files.h"
#include "support/temp_env.h"
#include "xlsx/workbook_reader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

const QString NAME_COL = QStringLiteral("Họ và tên");
// These two must spell the sheet names exactly as write_template puts them into the workbook,
// because sheets are matched with regard to case.
const QString OFFER_A = QStringLiteral("Offer A");
const QString OFFER_B = QStringLiteral("Offer B");
// The length is given because the data holds a zero byte: without it the array would end there and
// the rest would never be tested. The 45 bytes are 4 + 24 + 3 + 14, and the number must change
// with the text.
const QByteArray MACRO_PROJECT = QByteArray("\xD0\xCF\x11\xE0 compiled macro project \x00\x01\x02 kept as it is", 45);

// Wraps ready-made row elements into a complete worksheet part. The rows go in as they are, so a
// caller must pass valid XML with its special characters already escaped.
std::string sheet_xml(const std::string& rows)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
           R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetData>)"
           + rows + R"(</sheetData><pageSetup paperSize="9" orientation="portrait"/></worksheet>)";
}

// A hand-made offer template whose every part the test knows: the name sheet, two
// offer sheets reading DS!A1 (their cached results name someone else), a link to
// another workbook read by a formula and a shared formula group, a macro project, and
// defined names good and broken. `ds` names the name sheet (a template without "DS").
void write_template(const QString& path, const std::string& ds = "DS")
{
    const std::string ct_sheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
    // The parts refer to each other by relationship ids and part names, so a change to one usually
    // needs its partner changed too: the workbook's rId5 leads to the external link, whose own
    // relationship names the other workbook. The cached results are chosen to be told apart: 3000
    // on Offer A, then 1500 and 1600 on Offer B. The second cell of the shared group holds no
    // formula text of its own, only the group number.
    const std::vector<PackageMember> members{
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/>)"
         R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.ms-excel.sheet.macroEnabled.main+xml"/>)"
         R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType=")" + ct_sheet + R"("/>)"
         R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType=")" + ct_sheet + R"("/>)"
         R"(<Override PartName="/xl/worksheets/sheet3.xml" ContentType=")" + ct_sheet + R"("/>)"
         R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
         R"(<Override PartName="/xl/externalLinks/externalLink1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml"/>)"
         R"(</Types>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<bookViews><workbookView activeTab="0"/></bookViews><sheets>)"
         R"(<sheet name=")" + ds + R"(" sheetId="1" r:id="rId1"/><sheet name="Offer A" sheetId="2" r:id="rId2"/><sheet name="Offer B" sheetId="3" r:id="rId3"/>)"
         R"(</sheets><externalReferences><externalReference r:id="rId5"/></externalReferences><definedNames>)"
         R"(<definedName name="_xlnm.Print_Area" localSheetId="1">'Offer A'!$A$1:$C$6</definedName>)"
         R"(<definedName name="_xlnm.Print_Area" localSheetId="2">'Offer B'!$A$1:$C$6</definedName>)"
         R"(<definedName name="NameCell">)" + ds + R"(!$A$1</definedName>)"
         R"(<definedName name="DeadRef">#REF!$A$1</definedName>)"
         R"(<definedName name="GoneSheet">Gone!$A$1:$B$2</definedName>)"
         R"(<definedName name="Rate">0.15</definedName>)"
         R"(<definedName name="LinkedPrice">[1]Prices!$B$2</definedName>)"
         R"(</definedNames><calcPr calcId="191029"/></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
         R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>)"
         R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet3.xml"/>)"
         R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
         R"(<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLink" Target="externalLinks/externalLink1.xml"/>)"
         R"(<Relationship Id="rId6" Type="http://schemas.microsoft.com/office/2006/relationships/vbaProject" Target="vbaProject.bin"/>)"
         R"(</Relationships>)"},
        {"xl/styles.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
         R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
         R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
         R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
         R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
         R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs></styleSheet>)"},
        {"xl/worksheets/sheet1.xml", sheet_xml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>CACHED NAME</t></is></c></row>)")},
        {"xl/worksheets/sheet2.xml",
         sheet_xml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>OFFER LETTER A</t></is></c></row>)"
                   R"(<row r="2"><c r="A2" t="str"><f>"Dear "&amp;)" + ds + R"(!A1</f><v>Dear CACHED NAME</v></c></row>)"
                   R"(<row r="3"><c r="A3" t="str"><f>)" + ds + R"(!A1&amp;" accepts"</f><v>CACHED NAME accepts</v></c></row>)"
                   R"(<row r="4"><c r="A4"><f>[1]Prices!B2*2</f><v>3000</v></c></row>)")},
        {"xl/worksheets/sheet3.xml",
         sheet_xml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>OFFER LETTER B</t></is></c></row>)"
                   R"(<row r="2"><c r="A2"><f t="shared" ref="A2:A3" si="0">[1]Prices!B2</f><v>1500</v></c></row>)"
                   R"(<row r="3"><c r="A3"><f t="shared" si="0"/><v>1600</v></c></row>)")},
        {"xl/externalLinks/externalLink1.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><externalLink xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<externalBook r:id="rId1"><sheetNames><sheetName val="Prices"/></sheetNames><sheetDataSet><sheetData sheetId="0">)"
         R"(<row r="2"><cell r="B2"><v>1500</v></cell></row></sheetData></sheetDataSet></externalBook></externalLink>)"},
        {"xl/externalLinks/_rels/externalLink1.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLinkPath" Target="file:///C:/HR/Prices.xlsx" TargetMode="External"/></Relationships>)"},
        {"xl/vbaProject.bin", MACRO_PROJECT.toStdString(), true},
    };
    QString error;
    // A failed check here leaves only this helper: the failure is recorded, but the calling test
    // goes on.
    QVERIFY2(write_package(path, members, &error), qPrintable(error));
}

// Two files with the same content give the same hash; a file that cannot be opened gives an empty
// array.
QByteArray file_hash(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// Returns what the tool wrote to its standard output. A tool that is not installed gives an empty
// string, so the caller's checks on the text fail rather than this function.
QString run_tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The "-" sends the text to standard output, where run_tool collects it, instead of to a file
// beside the PDF.
QString pdf_text(const QString& pdf) { return run_tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}); }

// Takes the number from the line that starts with "Pages:" in the tool's report. It gives -1 when
// there is no such line, which cannot be taken for a page count.
int pdf_pages(const QString& pdf)
{
    const QString info = run_tool(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of every cell of a sheet, by "A1" name, and whether each has a formula.
struct SheetCells {
    std::map<QString, QString> text;
    std::set<QString> formulas;
};
// Collects a sheet into maps that can be looked up by cell name. Numbers become text in their
// short form, so 3000 reads "3000" and can be compared like the other cells.
SheetCells read_sheet(xlsx::WorkbookReader& reader, const QString& sheet)
{
    SheetCells cells;
    reader.stream_sheet(reader.sheet_index(sheet), [&](const xlsx::CellRef& c) {
        // Column and row count from zero: column 2 and row 5 give "C6". One letter is enough
        // because the template stays within the first columns; this would not work past Z.
        const QString name = QStringLiteral("%1%2").arg(QChar('A' + c.col)).arg(c.row + 1);
        cells.text[name] = c.kind == xlsx::CellKind::Number ? QString::number(c.number)
                                                             : QString::fromUtf8(c.text.data(), qsizetype(c.text.size()));
        if (c.has_formula)
            cells.formulas.insert(name);
        return true;
    });
    return cells;
}

// A LibreOffice started through a script that counts its runs.
std::unique_ptr<SpreadsheetApp> counting_libreoffice(const QString& folder, QString* log)
{
    *log = QDir(folder).filePath(QStringLiteral("soffice-runs.log"));
    // The script adds one line to the log and then hands over to the real LibreOffice. exec puts
    // LibreOffice in the place of the shell, so the process the application started is LibreOffice
    // itself, and "$@" passes its arguments on unchanged, even those with spaces.
    const QString script = QDir(folder).filePath(QStringLiteral("soffice"));
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\necho run >> '%1'\nexec '%2' \"$@\"\n")
                .arg(*log, QStandardPaths::findExecutable(QStringLiteral("soffice")))
                .toUtf8());
    // Closed so that the whole script is on disk before anything runs it.
    f.close();
    // Without the execute permission the system would refuse to start the script.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    LibreOfficeSpreadsheetApp::Options options;
    options.soffice = script;
    return std::make_unique<LibreOfficeSpreadsheetApp>(options);
}

// Counts line breaks, so on the log above it gives the number of runs. No log at all counts as
// zero runs.
int lines_in(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

} // namespace

class TestOfferCommon : public QObject {
    Q_OBJECT

    std::unique_ptr<TempEnv> env;
    std::unique_ptr<FakeHost> host;
    // Written anew for each test by init, so a test may overwrite it, as those on missing sheets
    // do.
    QString template_path;
    QSemaphore gate; // held by gated runs: one release lets one candidate go on

    // A run for the button, waited for to its end when one started (LibreOffice prints
    // the PDFs at the end of the run, which takes a few seconds).
    void run_offer(const QString& button,
                   const std::optional<std::vector<CandidateTable::RowIndex>>& indexes = std::nullopt)
    {
        // No run comes back when nothing had to be started, as after a refusal or a plain copy of
        // the template; the result is then already there. Otherwise the wait runs an event loop,
        // so this thread can still handle what the run's thread sends.
        if (LongRun* run = offer_common::run_offer_for(*host, button, indexes)) {
            QSignalSpy ended(run, &LongRun::ended);
            QVERIFY(ended.wait(180000));
        }
    }

    // Finds the progress window that is open now. The list holds guarded pointers, so a dialog
    // deleted meanwhile reads as null and is passed over by the cast. It gives null when none is
    // visible, which lets a test ask again until one appears.
    RunProgressDialog* progress_box() const
    {
        for (const QPointer<QDialog>& d : host->dialogs)
            if (auto* box = qobject_cast<RunProgressDialog*>(d.data()); box && box->isVisible())
                return box;
        return nullptr;
    }

    // Saves the configuration that the run reads. The defaults are a complete one for the button
    // "offer1"; passing an empty text leaves out one part, and an empty sheet leaves the button
    // without an entry in the map.
    void configure(const QString& template_file, const QString& sheet = OFFER_A, const QString& name_col = NAME_COL)
    {
        offer::OfferConfig config;
        config.template_path = template_file;
        if (!sheet.isEmpty())
            config.sheet_map.emplace_back(QStringLiteral("offer1"), sheet);
        config.name_col = name_col;
        QVERIFY(offer::save_offer_config(config));
    }

    // Fills the table so that a name's place in the list is its row index, which is what the tests
    // tick or pass. The first column counts from 1, so row 0 has the number "1".
    void add_candidates(const QStringList& names)
    {
        host->main_table.set_columns({QStringLiteral("Mã"), NAME_COL});
        for (int i = 0; i < names.size(); ++i)
            host->main_table.append_row({QString::number(i + 1), names[i]});
    }

    // Replaces the host's application with one the test can steer. The reference is taken before
    // the pointer is moved away, and it stays good for as long as the host keeps this application,
    // at the latest until cleanup.
    FaultySpreadsheetApp& faulty()
    {
        auto app = std::make_unique<FaultySpreadsheetApp>();
        FaultySpreadsheetApp& ref = *app;
        host->spreadsheet = std::move(app);
        return ref;
    }

private slots:
    void init()
    {
        // The environment comes first, because the template and the saved configuration are to go
        // into it.
        env = std::make_unique<TempEnv>();
        host = std::make_unique<FakeHost>();
        template_path = env->path(QStringLiteral("Offer.xlsm"));
        write_template(template_path);
        // The folder must be there for runs that save straight into it; one test later replaces it
        // with a file on purpose.
        QDir().mkpath(download_folders::registered());
    }
    void cleanup()
    {
        gate.release(1000); // a failed gated test leaves no work waiting
        // The host goes while the environment still stands, since what it owns may still be using
        // files there.
        host.reset();
        // Takes back the permits left over, so the next gated test starts from zero and its first
        // release lets just one candidate through. It comes after the host is gone because work
        // that was still waiting may need them.
        gate.acquire(gate.available());
        env.reset();
    }

    // A line break cut into a name cell does not reach the file names, and two names the
    // same but for it still give two offers with two PDFs.
    void names_differing_in_a_control_character_give_two_offers()
    {
        faulty();
        CapturingConsole console;
        configure(template_path);
        // Both names give the file name "Lê An", so the second offer has to find a free one.
        add_candidates({QStringLiteral("Lê\nAn"), QStringLiteral("Lê\rAn")});

        run_offer(QStringLiteral("offer1"), std::vector<int>{0, 1});

        QCOMPARE(console.lines(), QStringList{QStringLiteral("[offer tự động] Đã tạo 2 file offer trong Downloads.")});
        // Sorting by name makes the order certain: "(" comes before ".", so the numbered files are
        // listed first. The workbook and the PDF of one candidate carry the same number.
        QStringList made = QDir(download_folders::registered()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(made, (QStringList{QStringLiteral("Lê An(1).pdf"), QStringLiteral("Lê An(1).xlsm"),
                                    QStringLiteral("Lê An.pdf"), QStringLiteral("Lê An.xlsm")}));
    }

    // Two candidates end to end through LibreOffice: each copy names its own candidate,
    // shows only the button's sheet, keeps the macro project byte for byte, lost its link
    // and its broken names; each PDF is one page of that sheet with the candidate's own
    // name (never the results cached in the template); all PDFs come from one run.
    void offers_for_ticked_candidates_end_to_end()
    {
        QString log;
        host->spreadsheet = counting_libreoffice(env->root(), &log);
        configure(template_path);
        // The middle row has a name of spaces only. It is ticked like the others, so the summary
        // must report one skipped row beside the two offers.
        add_candidates({QStringLiteral("Nguyễn Văn An"), QStringLiteral("   "), QStringLiteral("Trần/Thị Bình")});
        host->checked_rows = {0, 1, 2};
        const QDir downloads(download_folders::registered());
        // An empty file already has the first candidate's file name, so that offer must be called
        // "(1)" and leave this one alone.
        QFile(downloads.filePath(QStringLiteral("Nguyễn Văn An.xlsm"))).open(QIODevice::WriteOnly);
        // Compared after the run: the offers are made from the template, but the template itself
        // must not change.
        const QByteArray template_before = file_hash(template_path);
        // The answer is queued before the run because the closing box asks for one. Choice 0 opens
        // the download folder, which is checked below; the tests that answer 1 leave it closed.
        host->scripted_prompts.answer_choice(0);

        run_offer(QStringLiteral("offer1"));

        const auto boxes = host->scripted_prompts.records();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Đã tạo offer"));
        QCOMPARE(boxes[0].text, QStringLiteral("Đã tạo 2 file offer trong Downloads.\nBỏ qua 1 dòng đã tick vì cột "
                                               "'Họ và tên' trống (chưa có tên ứng viên)."));
        QVERIFY(boxes[0].information_tone);
        QCOMPARE(host->shell_double.opened, QStringList{download_folders::registered()});
        // One line in the log means that both PDFs came from a single start of LibreOffice.
        QCOMPARE(lines_in(log), 1);
        QCOMPARE(file_hash(template_path), template_before);

        // The file name and the name in the letter may differ: a slash cannot stand in a file name
        // and becomes "_", but the letter keeps it.
        const struct {
            QString base;
            QString name;
        } made[] = {{QStringLiteral("Nguyễn Văn An(1)"), QStringLiteral("Nguyễn Văn An")},
                    {QStringLiteral("Trần_Thị Bình"), QStringLiteral("Trần/Thị Bình")}};
        for (const auto& m : made) {
            const QString xlsm = downloads.filePath(m.base + QStringLiteral(".xlsm"));
            const QString pdf = downloads.filePath(m.base + QStringLiteral(".pdf"));
            QVERIFY2(QFileInfo(xlsm).isFile(), qPrintable(xlsm));
            QVERIFY2(QFileInfo(pdf).isFile(), qPrintable(pdf));

            // Cells A2 and A3 both take the name from DS!A1, one before and one after fixed words.
            // Finding both with the candidate's name shows that the formulas were worked out again
            // and not printed from their stored results.
            const QString text = pdf_text(pdf);
            QVERIFY2(text.contains(QStringLiteral("Dear ") + m.name), qPrintable(text));
            QVERIFY2(text.contains(m.name + QStringLiteral(" accepts")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("CACHED")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("OFFER LETTER A")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("OFFER LETTER B")), qPrintable(text));
            QCOMPARE(pdf_pages(pdf), 1);

            QCOMPARE(read_member(xlsm, QStringLiteral("xl/vbaProject.bin")).value_or(QByteArray()), MACRO_PROJECT);
            // Method 0 means the member is stored without compression, as it is in the template.
            QCOMPARE(member_method(xlsm, QStringLiteral("xl/vbaProject.bin")), 0);
            const QStringList members = member_names(xlsm);
            // The link is named in four places: its own parts, the content types, the workbook and
            // the workbook's relationships. It has to go from all of them together, because a
            // mention of a part that is gone would leave the package broken.
            QVERIFY(!members.contains(QStringLiteral("xl/externalLinks/externalLink1.xml")));
            QVERIFY(!members.contains(QStringLiteral("xl/externalLinks/_rels/externalLink1.xml.rels")));
            const QString types = QString::fromUtf8(read_member(xlsm, QStringLiteral("[Content_Types].xml")).value());
            QVERIFY(!types.contains(QStringLiteral("externalLink")));
            const QString workbook = QString::fromUtf8(read_member(xlsm, QStringLiteral("xl/workbook.xml")).value());
            QVERIFY(!workbook.contains(QStringLiteral("externalReference")));
            const QString rels = QString::fromUtf8(read_member(xlsm, QStringLiteral("xl/_rels/workbook.xml.rels")).value());
            QVERIFY(!rels.contains(QStringLiteral("externalLink")));
            QVERIFY(rels.contains(QStringLiteral("vbaProject.bin")));
            // These names point to a lost cell, to a sheet that does not exist, to a plain number
            // and to the other workbook. None is a range on a sheet of this file, and they are
            // dropped; the print areas and NameCell are ranges and stay.
            for (const char* gone : {"DeadRef", "GoneSheet", "Rate", "LinkedPrice"})
                QVERIFY2(!workbook.contains(QString::fromLatin1(gone)), gone);
            QCOMPARE(workbook.count(QStringLiteral("_xlnm.Print_Area")), 2);
            QVERIFY(workbook.contains(QStringLiteral("NameCell")));

            xlsx::WorkbookReader reader;
            QVERIFY(reader.open(xlsm));
            int visible = 0;
            for (const xlsx::SheetInfo& s : reader.sheets())
                visible += s.state == xlsx::SheetState::Visible ? 1 : 0;
            // A workbook must have a visible sheet, and here it is just the button's own. It is
            // also the active one, so the file opens on it.
            QCOMPARE(visible, 1);
            QCOMPARE(reader.sheets()[std::size_t(reader.active_sheet())].name, OFFER_A);
            // The sheet with the name is hidden but still there, and holds the name as typed, with
            // its slash.
            QCOMPARE(read_sheet(reader, QStringLiteral("DS")).text[QStringLiteral("A1")], m.name);
            const SheetCells a = read_sheet(reader, OFFER_A);
            // A4 was a formula on the other workbook. With the link gone it keeps its last result,
            // 3000, as a plain number, while A2 reads within the file and stays a formula.
            QCOMPARE(a.text.at(QStringLiteral("A4")), QStringLiteral("3000"));
            QVERIFY(!a.formulas.count(QStringLiteral("A4")));
            QVERIFY(a.formulas.count(QStringLiteral("A2")));
            const SheetCells b = read_sheet(reader, OFFER_B);
            // Both cells of the shared group become plain numbers with their own stored results.
            // The second one has no formula text naming the link, so the group has to be followed
            // to find it.
            QCOMPARE(b.text.at(QStringLiteral("A2")), QStringLiteral("1500"));
            QCOMPARE(b.text.at(QStringLiteral("A3")), QStringLiteral("1600"));
            QVERIFY(b.formulas.empty());
        }
        // The row without a name must not turn up as a file under a substitute name either.
        QVERIFY(!QFileInfo::exists(downloads.filePath(QStringLiteral("Ung_vien.xlsm"))));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("case_name");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        // Each case gives the title and text of the box for a button run, and the console line for
        // an automatic one. A template that has disappeared reads the same as one never chosen,
        // and an empty table the same as a missing column.
        const struct {
            const char* name;
            QString title, text, line;
        } cases[] = {
            {"no template", QStringLiteral("Thiếu file mẫu"),
             QStringLiteral("Chưa chọn file mẫu offer (.xlsm).\nVào ⚙️ Cấu hình offer để chọn."),
             QStringLiteral("[offer tự động] Bỏ qua 'offer1': chưa chọn file mẫu offer (.xlsm).")},
            {"template gone", QStringLiteral("Thiếu file mẫu"),
             QStringLiteral("Chưa chọn file mẫu offer (.xlsm).\nVào ⚙️ Cấu hình offer để chọn."),
             QStringLiteral("[offer tự động] Bỏ qua 'offer1': chưa chọn file mẫu offer (.xlsm).")},
            {"no sheet", QStringLiteral("Thiếu cấu hình"),
             QStringLiteral("Nút này chưa được gán tên sheet.\nVào ⚙️ Cấu hình offer để gán."),
             QStringLiteral("[offer tự động] Bỏ qua 'offer1': chưa gán tên sheet.")},
            {"no name column", QStringLiteral("Thiếu cấu hình"),
             QStringLiteral("Chưa chọn cột lấy tên ứng viên.\nVào ⚙️ Cấu hình offer để chọn."),
             QStringLiteral("[offer tự động] Bỏ qua 'offer1': chưa chọn cột lấy tên ứng viên.")},
            {"column not in table", QStringLiteral("Thiếu dữ liệu"), QStringLiteral("Database chưa có cột 'Tên'."),
             QStringLiteral("[offer tự động] Bỏ qua 'offer1': database chưa có cột 'Tên'.")},
            {"table not loaded", QStringLiteral("Thiếu dữ liệu"), QStringLiteral("Database chưa có cột 'Họ và tên'."),
             QStringLiteral("[offer tự động] Bỏ qua 'offer1': database chưa có cột 'Họ và tên'.")},
        };
        // Each of the six cases is run both ways, which makes twelve rows.
        for (const auto& c : cases)
            for (const bool automatic : {false, true})
                QTest::addRow("%s, %s", c.name, automatic ? "automatic" : "button")
                    << QString::fromLatin1(c.name) << automatic << c.title << c.text << c.line;
    }
    // Each refusal comes before the spreadsheet application is started.
    void refusals()
    {
        QFETCH(QString, case_name);
        QFETCH(bool, automatic);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, line);
        FaultySpreadsheetApp& app = faulty();
        CapturingConsole console;
        add_candidates({QStringLiteral("An")});
        host->checked_rows = {0};
        // Each case spoils one thing and leaves the rest in order, so the refusal can only come
        // from that.
        if (case_name == QLatin1String("no template"))
            configure(QString());
        else if (case_name == QLatin1String("template gone"))
            configure(env->path(QStringLiteral("gone.xlsm")));
        else if (case_name == QLatin1String("no sheet"))
            configure(template_path, QString());
        else if (case_name == QLatin1String("no name column"))
            configure(template_path, OFFER_A, QString());
        else if (case_name == QLatin1String("column not in table"))
            configure(template_path, OFFER_A, QStringLiteral("Tên"));
        else {
            configure(template_path);
            // Cleared after the configuration is saved, so the column is named correctly but the
            // table no longer has it.
            host->main_table.clear();
        }

        if (automatic)
            run_offer(QStringLiteral("offer1"), std::vector<int>{0});
        else
            run_offer(QStringLiteral("offer1"));

        QCOMPARE(app.starts, 0);
        // The two ways of reporting exclude each other: an automatic run must not put up a box,
        // and a button run writes nothing to the console.
        if (automatic) {
            QVERIFY(host->scripted_prompts.records().isEmpty());
            QCOMPARE(console.lines(), QStringList{line});
        } else {
            QCOMPARE(host->scripted_prompts.records().size(), 1);
            QCOMPARE(host->scripted_prompts.last().kind, QStringLiteral("warning"));
            QCOMPARE(host->scripted_prompts.last().title, title);
            QCOMPARE(host->scripted_prompts.last().text, text);
            QVERIFY(console.lines().isEmpty());
        }
    }

    // Nothing ticked: the template itself goes to the download folder under a free
    // name, with its modification time, and no spreadsheet application starts.
    void nothing_ticked_copies_the_template()
    {
        FaultySpreadsheetApp& app = faulty();
        configure(template_path);
        add_candidates({QStringLiteral("An")});
        QFile::setPermissions(template_path, QFile::permissions(template_path));
        QFile stamp(template_path);
        QVERIFY(stamp.open(QIODevice::ReadWrite));
        // A date far in the past, so a copy that keeps it can be told from one stamped with the
        // time of copying.
        const QDateTime old_time = QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9));
        QVERIFY(stamp.setFileTime(old_time, QFileDevice::FileModificationTime));
        // Closed before the runs, so the time is set for good and nothing holds the template while
        // it is copied.
        stamp.close();

        // The first box is answered without opening the folder and the second one with it, which
        // is why a single opened folder is expected after two runs.
        host->scripted_prompts.answer_choice(1);
        host->scripted_prompts.answer_choice(0);
        run_offer(QStringLiteral("offer1"));
        run_offer(QStringLiteral("offer1"));

        const auto boxes = host->scripted_prompts.records();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].title, QStringLiteral("Đã tạo file offer mẫu"));
        QCOMPARE(boxes[0].text,
                 QStringLiteral("Chưa tick ứng viên nào — đã copy file mẫu offer ra Downloads:\nOffer.xlsm"));
        QCOMPARE(boxes[1].text,
                 QStringLiteral("Chưa tick ứng viên nào — đã copy file mẫu offer ra Downloads:\nOffer(1).xlsm"));
        QCOMPARE(host->shell_double.opened, QStringList{download_folders::registered()});
        for (const char* name : {"Offer.xlsm", "Offer(1).xlsm"}) {
            const QString copy = QDir(download_folders::registered()).filePath(QString::fromLatin1(name));
            QCOMPARE(file_hash(copy), file_hash(template_path));
            QCOMPARE(QFileInfo(copy).lastModified(), old_time);
        }
        QCOMPARE(app.starts, 0);
    }

    // Ticked rows that were deleted meanwhile count as nothing ticked.
    void ticked_rows_gone_copy_the_template()
    {
        FaultySpreadsheetApp& app = faulty();
        configure(template_path);
        add_candidates({QStringLiteral("An")});
        // The table has only row 0, so the ticked row 7 no longer leads to a candidate.
        host->checked_rows = {7};
        host->scripted_prompts.answer_choice(1);
        run_offer(QStringLiteral("offer1"));
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Đã tạo file offer mẫu"));
        QCOMPARE(app.starts, 0);
    }

    // Sheet names must match letter for letter: "ds" does not serve as "DS", nor "offer a" as
    // "Offer A". The error names the sheet that was looked for, not the similar one in the file.
    void missing_sheets_data()
    {
        QTest::addColumn<QString>("ds");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("missing");
        QTest::newRow("no DS") << QStringLiteral("Names") << OFFER_A << QStringLiteral("DS");
        QTest::newRow("DS in other case") << QStringLiteral("ds") << OFFER_A << QStringLiteral("DS");
        QTest::newRow("sheet in other case") << QStringLiteral("DS") << QStringLiteral("offer a")
                                             << QStringLiteral("offer a");
    }
    // One error per candidate, no file, and the application still quits.
    void missing_sheets()
    {
        QFETCH(QString, ds);
        QFETCH(QString, sheet);
        QFETCH(QString, missing);
        // Replaces the template from init with one whose name sheet has the name of this row.
        write_template(template_path, ds.toStdString());
        FaultySpreadsheetApp& app = faulty();
        configure(template_path, sheet);
        add_candidates({QStringLiteral("An"), QStringLiteral("Bình")});
        host->checked_rows = {0, 1};

        run_offer(QStringLiteral("offer1"));

        QCOMPARE(host->scripted_prompts.records().size(), 1);
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Có lỗi"));
        // The mark %1 stands twice in the text, and arg fills both places with the same name.
        QCOMPARE(host->scripted_prompts.last().text,
                 QStringLiteral("Một số ứng viên bị lỗi:\nAn: file mẫu thiếu sheet '%1'\nBình: file mẫu thiếu sheet '%1'")
                     .arg(missing));
        QVERIFY(QDir(download_folders::registered()).entryList(QDir::Files).isEmpty());
        // One start and one quit serve both candidates. The two closes show that each opened
        // workbook is closed even though its offer failed.
        QCOMPARE(app.starts, 1);
        QCOMPARE(app.quits, 1);
        QCOMPARE(app.calls.count(QStringLiteral("close")), 2);
    }

    // The starts column doubles as the number of workbooks expected: where the application starts
    // and the name sheet is there, the single named row makes one file.
    void unnamed_rows_are_told_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("with_ds");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text"); // the box, or the console lines joined by line breaks
        QTest::addColumn<int>("starts");
        const QString two_ticked = QStringLiteral("Bỏ qua 2 dòng đã tick vì cột 'Họ và tên' trống (chưa có tên ứng viên).");
        const QString two_auto = QStringLiteral("[offer tự động] Bỏ qua 2 dòng vì cột 'Họ và tên' trống (chưa có tên ứng "
                                                "viên).");
        QTest::newRow("every name blank, button")
            << QStringList{QString(), QStringLiteral("  ")} << false << true << QStringLiteral("warning")
            << two_ticked + QStringLiteral("\nChưa tạo file offer nào.") << 0;
        QTest::newRow("every name blank, automatic")
            << QStringList{QString(), QStringLiteral("  ")} << true << true << QString() << two_auto << 0;
        QTest::newRow("some made, button")
            << QStringList{QStringLiteral("An"), QString(), QStringLiteral("  ")} << false << true
            << QStringLiteral("choose") << QStringLiteral("Đã tạo 1 file offer trong Downloads.\n") + two_ticked << 1;
        QTest::newRow("some made, automatic")
            << QStringList{QStringLiteral("An"), QString(), QStringLiteral("  ")} << true << true << QString()
            << QStringLiteral("[offer tự động] Đã tạo 1 file offer trong Downloads.\n") + two_auto << 1;
        // The template has no DS sheet here, so the one named candidate fails. The box then has to
        // tell both the error and the two skipped rows, with an empty line between them.
        QTest::newRow("none made, button")
            << QStringList{QStringLiteral("An"), QString(), QStringLiteral("  ")} << false << false
            << QStringLiteral("warning")
            << QStringLiteral("Một số ứng viên bị lỗi:\nAn: file mẫu thiếu sheet 'DS'\n\n") + two_ticked << 1;
    }
    // Ticked rows without a name make no file, and the summary says how many and why;
    // with no name at all the application is not started.
    void unnamed_rows_are_told()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, automatic);
        QFETCH(bool, with_ds);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, starts);
        if (!with_ds)
            write_template(template_path, "Names");
        FaultySpreadsheetApp& app = faulty();
        CapturingConsole console;
        configure(template_path);
        add_candidates(names);
        std::vector<int> rows;
        for (int i = 0; i < names.size(); ++i)
            rows.push_back(i);
        // Only the box about finished offers asks a question, so only then is an answer queued.
        if (kind == QLatin1String("choose"))
            host->scripted_prompts.answer_choice(1);

        if (automatic)
            run_offer(QStringLiteral("offer1"), rows);
        else {
            host->checked_rows = rows;
            run_offer(QStringLiteral("offer1"));
        }

        QCOMPARE(app.starts, starts);
        if (automatic) {
            QVERIFY(host->scripted_prompts.records().isEmpty());
            QCOMPARE(console.lines().join(QLatin1Char('\n')), text);
        } else {
            QCOMPARE(host->scripted_prompts.records().size(), 1);
            QCOMPARE(host->scripted_prompts.last().kind, kind);
            QCOMPARE(host->scripted_prompts.last().text, text);
        }
        // Without the DS sheet the application does start, but no file may come of it.
        QCOMPARE(QDir(download_folders::registered()).entryList({QStringLiteral("*.xlsm")}, QDir::Files).size(), with_ds ? starts : 0);
    }

    void application_that_does_not_start_data()
    {
        QTest::addColumn<bool>("real");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused start") << false << QStringLiteral("lỗi giả lập");
        QTest::newRow("no soffice on the PATH") << true << QStringLiteral("không tìm thấy LibreOffice (soffice) trên máy");
    }
    // The backend words the failure: here it names LibreOffice, never Excel.
    void application_that_does_not_start()
    {
        QFETCH(bool, real);
        QFETCH(QString, reason);
        // Kept so that it can be put back: an empty PATH is what makes LibreOffice impossible to
        // find in the second case.
        const QByteArray path = qgetenv("PATH");
        if (real) {
            host->spreadsheet = make_platform_spreadsheet_app();
            qputenv("PATH", "");
        } else {
            faulty().refuse_start(reason);
        }
        CapturingConsole console;
        configure(template_path);
        add_candidates({QStringLiteral("An")});
        host->checked_rows = {0};

        // The first run takes the ticked row and reports in a box; the second is given its row and
        // reports on the console. Both must use the same text.
        run_offer(QStringLiteral("offer1"));
        run_offer(QStringLiteral("offer1"), std::vector<int>{0});
        // Put back before the checks, because a failed check leaves the function at once and the
        // later tests would be left without a PATH.
        qputenv("PATH", path);

        const QString text =
            QStringLiteral("Không mở được LibreOffice: %1\nHãy chắc máy đã cài LibreOffice Calc.").arg(reason);
        QCOMPARE(host->scripted_prompts.records().size(), 1);
        QCOMPARE(host->scripted_prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Lỗi LibreOffice"));
        QCOMPARE(host->scripted_prompts.last().text, text);
        QCOMPARE(console.lines(), QStringList{QStringLiteral("[offer tự động] ") + text});
        QVERIFY(QDir(download_folders::registered()).entryList(QDir::Files).isEmpty());
    }

    // A busy refusal is tried again, six attempts at most with five waits of 0.7 s
    // between them; what is refused a sixth time fails that candidate alone.
    void busy_calls_are_retried_six_times()
    {
        FaultySpreadsheetApp& app = faulty();
        QList<int> waits;
        // The waits are noted instead of waited out. Fifteen waits of 0.7 s would add more than
        // ten seconds to the test.
        host->feature_state().get<offer_common::OfferState>().retry_wait = [&](int ms) { waits << ms; };
        configure(template_path);
        add_candidates({QStringLiteral("An"), QStringLiteral("Bình")});
        host->checked_rows = {0, 1};
        app.reject(QStringLiteral("set_cell_text"), 5);    // An's name: written at the sixth attempt
        app.reject(QStringLiteral("export_pdf"), 6);       // An's PDF: given up
        // The last number lets one call through first: the first candidate's save succeeds, and
        // the next six, all for the second candidate, are refused.
        app.reject(QStringLiteral("save"), 6, 1);          // Bình's save: given up
        host->scripted_prompts.answer_choice(1);

        run_offer(QStringLiteral("offer1"));

        // Six attempts for the first candidate's name and one for the second's. The saves below
        // are counted the other way round, one and then six.
        QCOMPARE(app.calls.count(QStringLiteral("set_cell_text")), 6 + 1);
        QCOMPARE(app.calls.count(QStringLiteral("export_pdf")), 6);
        QCOMPARE(app.calls.count(QStringLiteral("save")), 1 + 6);
        // Three calls were refused five times before their sixth attempt, and 3 × 5 gives 15
        // waits. No wait follows a sixth refusal.
        QCOMPARE(waits, QList<int>(15, 700));
        const auto boxes = host->scripted_prompts.records();
        QCOMPARE(boxes.size(), 2);
        // An offer without its PDF still counts as made and appears among the errors too; an offer
        // that could not be saved does not count.
        QCOMPARE(boxes[0].text, QStringLiteral("Đã tạo 1 file offer trong Downloads."));
        QCOMPARE(boxes[1].text, QStringLiteral("Một số ứng viên bị lỗi:\n"
                                               "An: đã tạo offer nhưng không xuất được PDF (Call was rejected by callee.)\n"
                                               "Bình: Call was rejected by callee."));
        QCOMPARE(QDir(download_folders::registered()).entryList(QDir::Files), QStringList{QStringLiteral("An.xlsm")});
        QCOMPARE(app.quits, 1);
    }

    // Two codes mean that the application is busy and are worth another attempt; a different one,
    // here 42, ends the calls after the first. The attempts column follows: five refusals take six
    // attempts, and a sixth refusal ends it without a seventh.
    void retry_rule_data()
    {
        QTest::addColumn<int>("rejections");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("attempts");
        QTest::newRow("works at once") << 0 << 0 << true << 1;
        QTest::newRow("busy five times") << 5 << int(SPREADSHEET_CALL_REJECTED) << true << 6;
        QTest::newRow("busy six times") << 6 << int(SPREADSHEET_CALL_REJECTED) << false << 6;
        QTest::newRow("retry later twice") << 2 << int(SPREADSHEET_RETRY_LATER) << true << 3;
        QTest::newRow("another failure") << 1 << 42 << false << 1;
    }
    void retry_rule()
    {
        QFETCH(int, rejections);
        QFETCH(int, code);
        QFETCH(bool, done);
        QFETCH(int, attempts);
        int calls = 0;
        QList<int> waits;
        SpreadsheetError error;
        const bool ok = offer_common::_com_retry(
            [&](SpreadsheetError* e) {
                if (++calls > rejections)
                    return true;
                e->code = code;
                e->text = QStringLiteral("refused %1").arg(calls);
                return false;
            },
            &error, [&](int ms) { waits << ms; });
        QCOMPARE(ok, done);
        QCOMPARE(calls, attempts);
        // There is one wait fewer than there are attempts, because waiting happens only between
        // two of them. For a single attempt this list is empty.
        QCOMPARE(waits, QList<int>(attempts - 1, 700));
        // The error handed back belongs to the last attempt: after six refusals it reads "refused
        // 6".
        if (!done)
            QCOMPARE(error.text, QStringLiteral("refused %1").arg(attempts));
    }

    // SaveAs refused in the download folder: the copy is saved in the temporary folder
    // and moved over by the program with its PDF, under free names; the user sees an
    // ordinary result.
    void refused_download_folder_falls_back_to_the_temporary_folder()
    {
        FaultySpreadsheetApp& app = faulty();
        app.refuse_save_as_in(download_folders::registered(), QStringLiteral("Cannot access 'A1B2C3D4'."));
        configure(template_path);
        add_candidates({QStringLiteral("Nguyễn Văn An")});
        host->checked_rows = {0};
        const QDir downloads(download_folders::registered());
        // Only the PDF's name is taken. The workbook then keeps its plain name while the PDF gets
        // "(1)", so in this case the two names are chosen separately.
        QFile(downloads.filePath(QStringLiteral("Nguyễn Văn An.pdf"))).open(QIODevice::WriteOnly);
        host->scripted_prompts.answer_choice(1);

        run_offer(QStringLiteral("offer1"));

        QCOMPARE(host->scripted_prompts.records().size(), 1);
        QCOMPARE(host->scripted_prompts.last().text, QStringLiteral("Đã tạo 1 file offer trong Downloads."));
        // One refused attempt in the download folder and one that works in the temporary folder.
        QCOMPARE(app.calls.count(QStringLiteral("save_as")), 2);
        QVERIFY(QFileInfo(downloads.filePath(QStringLiteral("Nguyễn Văn An.xlsm"))).isFile());
        const QString pdf = downloads.filePath(QStringLiteral("Nguyễn Văn An(1).pdf"));
        QVERIFY(QFileInfo(pdf).isFile());
        QVERIFY(pdf_text(pdf).contains(QStringLiteral("Dear Nguyễn Văn An")));
        // Both files were moved and not copied, so nothing stays behind.
        QVERIFY(QDir(QDir::tempPath()).entryList({QStringLiteral("*.xlsm"), QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
    }

    // When the program cannot move the copy either, it stays in the temporary folder,
    // counts as made and is named in the error (here the download folder is a file).
    void copy_left_in_the_temporary_folder_is_named()
    {
        faulty();
        CapturingConsole console;
        configure(template_path);
        add_candidates({QStringLiteral("An")});
        // A plain file now stands where the folder was. Saving there and moving there both fail,
        // which leaves only the temporary folder.
        QDir(download_folders::registered()).removeRecursively();
        QFile blocker(download_folders::registered());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        run_offer(QStringLiteral("offer1"), std::vector<int>{0});

        const QString kept = QDir(QDir::tempPath()).filePath(QStringLiteral("An.xlsm"));
        QVERIFY(QFileInfo(kept).isFile());
        QVERIFY(QFileInfo(QDir(QDir::tempPath()).filePath(QStringLiteral("An.pdf"))).isFile());
        // The offer counts as made, so the first line reports it; the other two say where it
        // really is, since the first speaks of the download folder.
        QCOMPARE(console.lines(),
                 (QStringList{QStringLiteral("[offer tự động] Đã tạo 1 file offer trong Downloads."),
                              QStringLiteral("[offer tự động] Một số ứng viên bị lỗi:"),
                              QStringLiteral("An: không ghi thẳng được vào Downloads và cũng không tự chuyển được "
                                             "sang Downloads — file đang lưu tạm ở: %1")
                                  .arg(kept)}));
        QVERIFY(host->scripted_prompts.records().isEmpty());
    }

    void a_stopped_run_keeps_the_offers_made_data()
    {
        QTest::addColumn<bool>("escape"); // else the "Dừng" button
        QTest::newRow("Dừng") << false;
        QTest::newRow("Escape") << true;
    }
    // The application works off the interface thread while the window answers; the box
    // shows the candidate in hand, and a stop ends the run after it: the offers made
    // are kept with their PDFs, and the closing box says how far the run got.
    void a_stopped_run_keeps_the_offers_made()
    {
        QFETCH(bool, escape);
        FaultySpreadsheetApp& app = faulty();
        // From here on the application needs a permit from the gate for each candidate, so the
        // test decides how far the run gets.
        app.gate_opens(&gate);
        configure(template_path);
        add_candidates({QStringLiteral("An"), QStringLiteral("Bình"), QStringLiteral("Chi")});
        host->checked_rows = {0, 1, 2};

        // Started directly and not through run_offer, which would wait for the end; this test has
        // to act while the run is going on.
        LongRun* run = offer_common::run_offer_for(*host, QStringLiteral("offer1"));
        QVERIFY(run);
        QSignalSpy ended(run, &LongRun::ended);
        gate.release(1); // An's offer is made; Bình's waits
        QTRY_VERIFY_WITH_TIMEOUT(progress_box(), 30000);
        const QPointer<RunProgressDialog> box = progress_box();
        // Once this text shows, the first offer is finished and the run is held at the second
        // candidate until the next release.
        QTRY_COMPARE_WITH_TIMEOUT(box->step_text(), QStringLiteral("Offer 2/3: Bình"), 30000);
        bool handled = false;
        // A timer of zero length fires only if this thread handles its events, so it proves that
        // the window still answers while the application is held.
        QTimer::singleShot(0, &host->window, [&] { handled = true; });
        QTRY_VERIFY(handled);

        QTest::keyClick(box, Qt::Key_Return); // Enter does not stop a run
        QVERIFY(!run->stop_requested());
        if (escape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->findChild<QPushButton*>()->click();
        // The request is noted at once, although the run is still in the middle of a candidate.
        QVERIFY(run->stop_requested());
        // Queued before the release, because the run may reach its closing box soon after it.
        host->scripted_prompts.answer_choice(1);
        gate.release(1); // Bình's offer is made; Chi's is never begun
        QVERIFY(ended.wait(180000));

        QCOMPARE(host->scripted_prompts.records().size(), 1);
        QCOMPARE(host->scripted_prompts.last().title, QStringLiteral("Đã tạo offer"));
        // The stop came during the second of three candidates. That one is still finished, so two
        // offers are reported and not one.
        QCOMPARE(host->scripted_prompts.last().text,
                 QStringLiteral("Đã dừng theo yêu cầu ở Offer 2/3.\nĐã tạo 2 file offer trong Downloads."));
        QCOMPARE(QDir(download_folders::registered()).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("An.pdf"), QStringLiteral("An.xlsm"), QStringLiteral("Bình.pdf"),
                              QStringLiteral("Bình.xlsm")}));
        // Two opened templates show that the third candidate was never begun.
        QCOMPARE(app.calls.count(QStringLiteral("open")), 2);
        QCOMPARE(app.starts, 1);
        QCOMPARE(app.quits, 1);
        QVERIFY(app.start_thread != QThread::currentThreadId());
        // The application is quit on the same thread that started it, and that is not the thread
        // of the window.
        QCOMPARE(app.quit_thread, app.start_thread);
        QCOMPARE(host->progress_calls.last().text, QStringLiteral("Đã dừng"));
    }

    // A candidate the application fails on is told among the errors; the run goes on
    // with the next one, and the busy retries wait on the run's own thread.
    void a_candidate_failing_mid_run_leaves_the_others_made()
    {
        FaultySpreadsheetApp& app = faulty();
        QList<Qt::HANDLE> wait_threads;
        // Notes the thread of each wait, because a wait on the window's thread would freeze the
        // program for its whole length.
        host->feature_state().get<offer_common::OfferState>().retry_wait = [&](int) {
            wait_threads << QThread::currentThreadId();
        };
        // The first open is let through and the next six are refused, which uses up the second
        // candidate's attempts. The third candidate's open then works again.
        app.reject(QStringLiteral("open"), 6, 1); // Bình's template never opens
        configure(template_path);
        add_candidates({QStringLiteral("An"), QStringLiteral("Bình"), QStringLiteral("Chi")});
        host->checked_rows = {0, 1, 2};
        host->scripted_prompts.answer_choice(1);

        run_offer(QStringLiteral("offer1"));

        const auto boxes = host->scripted_prompts.records();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].text, QStringLiteral("Đã tạo 2 file offer trong Downloads."));
        QCOMPARE(boxes[1].title, QStringLiteral("Có lỗi"));
        QCOMPARE(boxes[1].text, QStringLiteral("Một số ứng viên bị lỗi:\nBình: Call was rejected by callee."));
        QCOMPARE(QDir(download_folders::registered()).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("An.pdf"), QStringLiteral("An.xlsm"), QStringLiteral("Chi.pdf"),
                              QStringLiteral("Chi.xlsm")}));
        // Six refusals in a row mean five waits, and each of them has to be on the thread that
        // started the application.
        QCOMPARE(wait_threads.size(), 5);
        QCOMPARE(wait_threads.count(app.start_thread), 5);
        QVERIFY(app.start_thread != QThread::currentThreadId());
        // A failed candidate does not make the run count as stopped: the progress ends on the text
        // for a completed one.
        QCOMPARE(host->progress_calls.last().text, QStringLiteral("Hoàn tất"));
    }
};

// The progress window and its buttons are real widgets, so the tests need a full QApplication.
QTEST_MAIN(TestOfferCommon)
#include "tst_offer_common.moc"
