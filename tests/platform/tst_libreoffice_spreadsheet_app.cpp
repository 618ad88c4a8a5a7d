// The portable spreadsheet application: damaged workbooks repaired by zip -FF and a real
// LibreOffice, one conversion run for a batch, time limits, and what a session leaves.
#include "platform/libreoffice_spreadsheet_app.h"
#include "support/damaged_workbooks.h"
#include "support/temp_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <signal.h>

namespace {

// The text runs after the damage helpers inside a larger Python script, which supplies path, os
// and Workbook. Only the folder of path is used. KQ is the second sheet but the active one, so a
// reader that just takes the first sheet gets "first sheet" instead of the table. KQ holds a
// heading and five rows, hence A1:D6; for i = 1 the row is 10001, "Đạt 1", 2024-05-01 09:30, true.
// The garbage bytes come from a formula, so they are the same in every run.
const char* const WORKBOOKS = R"PY(
import datetime
folder = os.path.dirname(path)
def out(name): return os.path.join(folder, name)
book = Workbook()
book.active.title = "Đầu"
book.active["A1"] = "first sheet"
ws = book.create_sheet("KQ")
ws.append(["Mã", "Kết quả", "Ngày PV", "Đạt"])
for i in range(1, 6):
    ws.append([10000 + i, "Đạt %d" % i, datetime.datetime(2024, 5, i, 9, 30), i % 2 == 1])
book.active = 1
for name in ["healthy", "styles_broken", "sheet_cut", "truncated", "shifted_entries"]:
    book.save(out(name + ".xlsx"))
break_styles(out("styles_broken.xlsx"))
cut_sheet_last_row(out("sheet_cut.xlsx"), "xl/worksheets/sheet2.xml", "D6")
truncate_directory(out("truncated.xlsx"))
shift_entry_offsets(out("shifted_entries.xlsx"), 7)
open(out("garbage.xlsx"), "wb").write(bytes((i * 37 + 11) % 256 for i in range(4000)))
)PY";

bool write_script(const QString& path, const QString& body)
{
    // The file must be closed before anything runs it: Linux refuses to execute a file that is
    // still open for writing.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\n");
    f.write(body.toUtf8());
    f.close();
    // A newly created file has no execute bit, and without it the script could not be started as a
    // program.
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// The batch test expects exactly one such folder while its session lives and none after quit(), so
// a folder with this prefix left in the same temp directory by anything else would fail it.
QStringList repair_folders()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("varnelle-office-*")}, QDir::Dirs);
}

bool process_alive(qint64 pid)
{
    // A killed child of the killed script may linger briefly until init reaps it.
    for (int i = 0; i < 50; ++i) {
        // The /proc entry vanishes once the process has been reaped, so a failed open means it is
        // gone.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // The line reads like "123 (sleep) S ...", so index 2 is the state, as long as the program
        // name has no blank in it. Z is a zombie: already dead, only not yet collected by its
        // parent.
        const QList<QByteArray> fields = stat.readAll().split(' ');
        if (fields.size() > 2 && fields[2] == "Z")
            return false;
        // 50 rounds of 40 ms give a killed process about two seconds to disappear before it counts
        // as alive.
        QThread::msleep(40);
    }
    return true;
}

} // namespace

// The workbooks are written once and shared by the tests, while each test builds its own
// application object with the options it needs. The first test needs a real LibreOffice; the next
// two put small shell scripts in its place to see how it is called and ended.
class TestLibreOfficeSpreadsheetApp : public QObject {
    Q_OBJECT

    TempEnv env_;
    // Empty until initTestCase() has run, and file() builds its paths on it.
    QString dir_;

    // Only joins the path and does not look whether the file exists; the tests also use it for a
    // name that was never written.
    QString file(const char* name) const { return QDir(dir_).filePath(QString::fromLatin1(name)); }

private slots:
    // Runs once before the tests. When it fails, Qt Test runs none of them, so no test has to
    // check that its workbook exists.
    void initTestCase()
    {
        dir_ = env_.path(QStringLiteral("fixtures"));
        QVERIFY(QDir().mkpath(dir_));
        QString error;
        // The helpers go in front because the script calls break_styles() and the others at its
        // top level. The script holds Vietnamese text, so it is read as UTF-8.
        QVERIFY2(write_with_openpyxl(file("scratch.xlsx"), damage_helpers() + QString::fromUtf8(WORKBOOKS), &error),
                 qPrintable(error));
    }

    void repairs_a_batch_in_one_session()
    {
        LibreOfficeSpreadsheetApp app;
        SpreadsheetError error;
        std::unique_ptr<SpreadsheetSession> session = app.start(&error);
        QVERIFY2(session, qPrintable(error.text));
        const QStringList damaged{file("styles_broken.xlsx"), file("sheet_cut.xlsx"), file("truncated.xlsx"),
                                  file("shifted_entries.xlsx")};
        // The garbage file stands before the damaged ones on purpose: a batch that gave up at the
        // first hopeless file would lose all four of them.
        session->prepare_repair(QStringList{file("healthy.xlsx"), file("garbage.xlsx")} + damaged);
        // One folder serves the session, not one for each of the six files.
        QCOMPARE(repair_folders().size(), 1);

        // The healthy file as Excel would hand it out: the active sheet, numbers as
        // floating values, dates as date-times.
        std::unique_ptr<SpreadsheetBook> book = session->open_for_repair(file("healthy.xlsx"), &error);
        QVERIFY2(book, qPrintable(error.text));
        QCOMPARE(book->sheet_names(), (QStringList{QStringLiteral("Đầu"), QStringLiteral("KQ")}));
        QVERIFY(book->select_active_sheet(&error));
        UsedRange used;
        QVERIFY(book->used_range(&used, &error));
        QCOMPARE(used.first_row, 1);
        // The heading in row 1 plus five data rows.
        QCOMPARE(used.last_row(), 6);
        QCOMPARE(used.last_col(), 4);
        SpreadsheetRows rows;
        // The arguments are first row, first column, last row, last column: rows 2 to 3 and
        // columns 1 to 5 give two rows of five cells. Column 5 lies outside the used range and
        // must still come back, as an empty cell, so callers can index a row without checking its
        // length.
        QVERIFY(book->read_range(2, 1, 3, 5, &rows, &error));
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[0].size(), std::size_t(5));
        QCOMPARE(rows[0][0].kind, SpreadsheetValue::Kind::Number);
        QCOMPARE(rows[0][0].number, 10001.0);
        QCOMPARE(rows[0][1].kind, SpreadsheetValue::Kind::Text);
        QCOMPARE(rows[0][1].text, QStringLiteral("Đạt 1"));
        QCOMPARE(rows[0][2].kind, SpreadsheetValue::Kind::DateTime);
        QCOMPARE(rows[0][2].date_time.date(), QDate(2024, 5, 1));
        QCOMPARE(rows[0][2].date_time.time(), QTime(9, 30));
        QCOMPARE(rows[0][3].kind, SpreadsheetValue::Kind::Boolean);
        // rows[1] is i = 2, whose last cell is false; a Boolean also carries its value as a
        // number, here 0.0.
        QCOMPARE(rows[1][3].number, 0.0);
        QCOMPARE(rows[0][4].kind, SpreadsheetValue::Kind::Empty);
        QVERIFY(!book->select_sheet(QStringLiteral("nowhere"), &error));
        // Positions count from 1, so this is "Đầu", not the active KQ. It also shows that the
        // failed selection just before leaves the book usable.
        QVERIFY(book->select_sheet_at(1, &error));
        QVERIFY(book->read_range(1, 1, 1, 1, &rows, &error));
        QCOMPARE(rows[0][0].text, QStringLiteral("first sheet"));
        book->close();

        // Broken XML, a cut sheet, a cut directory and wrong offsets all come back.
        for (const QString& path : damaged) {
            book = session->open_for_repair(path, &error);
            QVERIFY2(book, qPrintable(path + QStringLiteral(": ") + error.text));
            QVERIFY(book->select_sheet(QStringLiteral("KQ"), &error));
            // Row 2 is looked at because it survives every kind of damage; the cut in
            // sheet_cut.xlsx is at D6, at the far end of the table.
            QVERIFY(book->read_range(2, 1, 2, 2, &rows, &error));
            QCOMPARE(rows[0][0].number, 10001.0);
            QCOMPARE(rows[0][1].text, QStringLiteral("Đạt 1"));
            book->close();
        }

        // What cannot be repaired says so; it does not stop the others.
        QVERIFY(!session->open_for_repair(file("garbage.xlsx"), &error));
        QCOMPARE(error.text, QStringLiteral("LibreOffice không mở được file"));
        // A path that does not exist gets its own message, so the user can tell a lost file from
        // one that is beyond repair.
        QVERIFY(!session->open_for_repair(file("nowhere.xlsx"), &error));
        QCOMPARE(error.text, QStringLiteral("không tìm thấy file"));

        session->quit();
        QVERIFY(repair_folders().isEmpty());
        // This same file opened earlier in the session, so the refusal comes from quit() alone.
        QVERIFY(!session->open_for_repair(file("healthy.xlsx"), &error));
    }

    // A converter that only records how it was called: one run per batch, a profile
    // folder per session.
    void one_converter_run_per_batch()
    {
        const QString log = env_.path(QStringLiteral("soffice.log"));
        const QString soffice = env_.path(QStringLiteral("recording-soffice"));
        // Each run appends its arguments as one line, so counting lines counts runs. The script
        // writes no workbook, which makes every open after it fail.
        QVERIFY(write_script(soffice, QStringLiteral("echo \"$@\" >> '%1'\n").arg(log)));
        LibreOfficeSpreadsheetApp::Options options;
        options.soffice = soffice;
        LibreOfficeSpreadsheetApp app(options);
        SpreadsheetError error;

        auto first = app.start(&error);
        QVERIFY(first);
        first->prepare_repair({file("styles_broken.xlsx"), file("truncated.xlsx"), file("garbage.xlsx")});
        for (const char* name : {"styles_broken.xlsx", "truncated.xlsx", "garbage.xlsx"})
            QVERIFY(!first->open_for_repair(file(name), &error)); // nothing was converted
        // The text is that of the last open in the loop, for garbage.xlsx.
        QCOMPARE(error.text, QStringLiteral("LibreOffice không mở được file"));
        QVERIFY(!first->open_for_repair(file("sheet_cut.xlsx"), &error)); // not in the batch: a run of its own
        // The first session is still open here, so the two must keep their profiles apart at the
        // same time.
        auto second = app.start(&error);
        QVERIFY(second);
        second->prepare_repair({file("healthy.xlsx")});

        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList runs = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The batch, sheet_cut.xlsx on its own and the second session's batch. The three failed
        // opens in the loop add no run: a file already tried in the batch is not converted again.
        QCOMPARE(runs.size(), 3);
        QVERIFY(runs[0].contains(QStringLiteral("--headless")));
        QVERIFY(runs[0].contains(QStringLiteral("--convert-to xlsx")));
        // Each input path holds "/in/" once, so the count is the number of files handed to that
        // run.
        QCOMPARE(runs[0].count(QStringLiteral("/in/")), 3);
        QCOMPARE(runs[1].count(QStringLiteral("/in/")), 1);
        // Takes what stands between the marker and the next blank: "-env:UserInstallation=X
        // --headless" gives "X". The profile path must therefore hold no blank.
        auto profile = [](const QString& run) {
            return run.section(QStringLiteral("-env:UserInstallation="), 1).section(QLatin1Char(' '), 0, 0);
        };
        QCOMPARE(profile(runs[0]), profile(runs[1]));
        QVERIFY(profile(runs[0]) != profile(runs[2]));
    }

    // A converter that never ends is ended with its children; a zip that keeps asking
    // is ended too and the file goes to the converter as it is.
    void hung_programs_are_ended()
    {
        const QString pid_file = env_.path(QStringLiteral("child.pid"));
        const QString log = env_.path(QStringLiteral("hung.log"));
        const QString soffice = env_.path(QStringLiteral("hung-soffice"));
        const QString zip = env_.path(QStringLiteral("hung-zip"));
        // The script starts a child of its own, notes the child's process id and waits for it.
        // Killing only the script would leave that sleep running, which is what the last check
        // looks for.
        QVERIFY(write_script(soffice, QStringLiteral("echo \"$@\" >> '%1'\nsleep 60 &\necho $! > '%2'\nwait\n")
                                          .arg(log, pid_file)));
        QVERIFY(write_script(zip, QStringLiteral("while true; do sleep 1; done\n")));
        LibreOfficeSpreadsheetApp::Options options;
        options.soffice = soffice;
        options.zip = zip;
        // The limit is the base plus a share for each file, here 300 + 0 ms. The error text counts
        // whole seconds and shows 1 for it, not 0.
        options.convert_base_ms = 300;
        options.convert_per_file_ms = 0;
        options.zip_timeout_ms = 300;
        LibreOfficeSpreadsheetApp app(options);
        SpreadsheetError error;
        auto session = app.start(&error);
        QVERIFY(session);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!session->open_for_repair(file("truncated.xlsx"), &error));
        // The child sleeps for 60 seconds, so finishing in under 30 proves it was ended and not
        // waited for. The wide margin keeps a slow machine from failing the test.
        QVERIFY(clock.elapsed() < 30000);
        QCOMPARE(error.text, QStringLiteral("LibreOffice quá thời gian cho phép (1 giây)"));
        QVERIFY(QFile::exists(log)); // the converter still got the file
        QFile pid(pid_file);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        // echo ends the number with a line break, which has to go before the conversion.
        QVERIFY(!process_alive(pid.readAll().trimmed().toLongLong()));
    }

    void without_libreoffice()
    {
        LibreOfficeSpreadsheetApp::Options options;
        options.soffice = env_.path(QStringLiteral("no-such-soffice"));
        LibreOfficeSpreadsheetApp app(options);
        SpreadsheetError error;
        QVERIFY(!app.start(&error));
        QCOMPARE(error.text, QStringLiteral("không tìm thấy LibreOffice (soffice) trên máy"));

        // Found on the PATH by default: none there, and the user is told about LibreOffice.
        const QByteArray path = qgetenv("PATH");
        // The PATH belongs to the whole process, so it is put back after the attempt for whatever
        // runs later. It is emptied before the object is built, so it does not matter whether the
        // program is looked up in the constructor or in start().
        qputenv("PATH", "");
        LibreOfficeSpreadsheetApp found;
        SpreadsheetError unfound;
        QVERIFY(!found.start(&unfound));
        qputenv("PATH", path);
        QCOMPARE(unfound.text, QStringLiteral("không tìm thấy LibreOffice (soffice) trên máy"));
        QCOMPARE(found.name(), QStringLiteral("LibreOffice"));
        // The short reason from start() is wrapped into the full message for the user, with a hint
        // on what to install.
        QCOMPARE(found.start_failure_text(unfound.text),
                 QStringLiteral("Không mở được LibreOffice: không tìm thấy LibreOffice (soffice) trên máy\nHãy chắc máy "
                                "đã cài LibreOffice Calc."));
    }
};

// The guiless main creates a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestLibreOfficeSpreadsheetApp)
#include "tst_libreoffice_spreadsheet_app.moc"
