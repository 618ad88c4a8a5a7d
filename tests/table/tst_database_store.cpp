/*
 * Exercises DatabaseStore and read_table_from_workbook on real files, each test working in its own
 * TempEnv. Workbooks come from openpyxl scripts, raw bytes or the store's own saves, and the
 * results are checked through the C++ reader, through openpyxl as an independent reader, or byte
 * for byte. Two row orders run through the checks: init_database puts the last sheet row on top
 * and a save turns that round again, while read_table_from_workbook keeps the order of the sheet.
 * Failure tests set up an obstacle, expect the save or read to report it, then load again to show
 * that the old data survived. Clock and console are replaced by local objects, which have to exist
 * before the store call whose time or messages they are to catch.
 */
#include "support/capturing_console.h"
#include "support/file_size_limit.h"
#include "support/manual_clock.h"
#include "core/console.h"
#include "core/clock.h"
#include "core/settings_file.h"
#include "table/database_store.h"
#include "support/temp_env.h"
#include "xlsx/core_properties.h"
#include "xlsx/package_reader.h"
#include "xlsx/workbook_reader.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {

// Loads through a store of its own, so the result depends on the file alone and not on what a
// test's store remembers. It is not a pure read: init_database creates an empty workbook when the
// path has none, and some tests count on that.
CandidateTable load(const QString& path)
{
    DatabaseStore store(path);
    CandidateTable t;
    store.init_database(t);
    return t;
}

// Goes by position from the top of the table. After init_database that means newest first, after
// read_table_from_workbook it means sheet order.
QStringList column_texts(const CandidateTable& t, int column)
{
    QStringList out;
    for (int p = 0; p < t.row_count(); ++p)
        out << t.cell_at(p, column);
    return out;
}

// First-sheet rows as openpyxl sees them, one "|"-joined line per row.
QStringList rows_seen_by_openpyxl(const QString& path)
{
    // The sheet title is printed first, so element 0 of the result is the title and element 1 the
    // header row. An empty cell becomes an empty field: a row with 'Mới nhất' and nothing beside
    // it reads "Mới nhất|".
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\nws = wb.worksheets[0]\n"
                            "print(ws.title)\nfor r in ws.iter_rows(values_only=True):\n"
                            "    print('|'.join('' if v is None else str(v) for v in r))\n"),
             path});
    // A script that fails or runs out of time leaves too little output, which then shows up as a
    // mismatch in the caller's comparison.
    p.waitForFinished(60000);
    // Lines without any character are dropped, so a blank row in a one-column sheet does not
    // appear at all, while a blank row of two columns still shows as "|".
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Creation and modification times of a workbook as openpyxl reads them.
QString times_seen_by_openpyxl(const QString& path)
{
    // Both times come back on one line, creation first, in the form "2019-04-02T08:30:00
    // 2026-03-01T10:15:00". They carry no zone mark, so expected values have to be written in UTC.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, openpyxl\np = openpyxl.load_workbook(sys.argv[1]).properties\n"
                            "print(p.created.isoformat(), p.modified.isoformat())\n"),
             path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Rewrites a package with its entries named by folders separated with backslashes, as
// some Windows programs write them.
void rename_entries_with_backslashes(const QString& path)
{
    // Every entry is read into memory and the source closed before the same path is opened with
    // 'w', which truncates it. The four backslashes in the C++ literal are two in the script,
    // which Python takes as one.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\nsrc = zipfile.ZipFile(sys.argv[1])\n"
                            "parts = [(n, src.read(n)) for n in src.namelist()]\nsrc.close()\n"
                            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as out:\n"
                            "    for n, data in parts:\n"
                            "        out.writestr(zipfile.ZipInfo(n.replace('/', '\\\\')), data)\n"),
             path});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
}

// QVERIFY returns from this helper only. If the open fails the test is marked as failed, but the
// calling test still runs on.
void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file is closed, and with that flushed, when f goes out of scope, so the caller can read
    // the bytes back at once.
    f.write(bytes);
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which fill the table of
// rows for the slot of the same name. The class has no fields, so no test leans on another.
// TempEnv is declared ahead of clock, console and store so that it is destroyed after them.
class TestDatabaseStore : public QObject {
    Q_OBJECT

private slots:
    // Pins the text a cell gets for each kind of value. Whole floats lose their fraction (2023.0
    // gives "2023"), dates carry a time even at midnight, and surrounding spaces stay.
    void cell_text_of_each_kind()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("kinds.xlsx"));
        QString error;
        QVERIFY2(write_with_openpyxl(path, QStringLiteral(R"(
import datetime
ws = wb.active
ws.append(['text', 'whole', 'neg', 'frac', 'big', 'tiny', 'date', 'ms', 'time', 'yes', 'no', 'err', 'formula', 'spaces'])
ws.append(['Nguyễn Thị Hà', 2023.0, -5, 0.1, 1234.5, 1.5e-05, datetime.datetime(1995, 3, 12),
           datetime.datetime(2024, 1, 2, 3, 4, 5, 678000), datetime.time(12, 0, 0), True, False, '#N/A', '=1+1', '  x  '])
ws['C2'].number_format = '0.00'
)"),
                                     &error),
                 qPrintable(error));
        const CandidateTable t = load(path);
        QCOMPARE(t.row_count(), 1);
        // The format '0.00' set on C2 belongs to the value -5 and changes nothing: the text comes
        // from the stored number, not from how Excel would show it. The error value '#N/A' gives
        // an empty text.
        const QStringList expected{QStringLiteral("Nguyễn Thị Hà"),
                                   QStringLiteral("2023"),
                                   QStringLiteral("-5"),
                                   QStringLiteral("0.1"),
                                   QStringLiteral("1234.5"),
                                   QStringLiteral("1.5e-05"),
                                   QStringLiteral("1995-03-12 00:00:00"),
                                   QStringLiteral("2024-01-02 03:04:05.678000"),
                                   QStringLiteral("12:00:00"),
                                   QStringLiteral("True"),
                                   QStringLiteral("False"),
                                   QString(),
                                   QString(), // a formula without a stored result
                                   QStringLiteral("  x  ")};
        QCOMPARE(t.row_texts(0), expected);
    }

    // In the 1904 system the same day has a serial number 1462 lower: 1995-03-12 is stored as
    // 33308 instead of 34770. A reader that ignored the workbook's setting would return
    // 1991-03-11.
    void dates_in_the_1904_system()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("mac.xlsx"));
        QVERIFY(write_with_openpyxl(path, QStringLiteral(R"(
import datetime
from openpyxl.utils.datetime import CALENDAR_MAC_1904
wb.epoch = CALENDAR_MAC_1904
ws = wb.active
ws.append(['Ngày sinh'])
ws.append([datetime.datetime(1995, 3, 12)])
)")));
        QCOMPARE(load(path).cell_at(0, 0), QStringLiteral("1995-03-12 00:00:00"));
    }

    // Covers repeated and blank headers, cells beyond the last header, and rows without any text.
    void header_and_shape_rules()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("shape.xlsx"));
        QVERIFY(write_with_openpyxl(path, QStringLiteral(R"(
ws = wb.active
ws['A1'] = 'Tên'; ws['B1'] = 'Tên'; ws['D1'] = 'Tên'
ws['A2'] = 'r1'
ws['A4'] = 'r3'; ws['E4'] = 'wide'
ws['A7'] = None
ws['B9'].number_format = '0.00'
)")));
        const CandidateTable t = load(path);
        // A repeated header gets ".1", ".2" in order of appearance. A blank one is named after its
        // zero-based position, so C becomes "Unnamed: 2". Column E has no header either, but the
        // value in E4 widens the table to take it in.
        QCOMPARE(t.columns(), (QStringList{QStringLiteral("Tên"), QStringLiteral("Tên.1"), QStringLiteral("Unnamed: 2"),
                                           QStringLiteral("Tên.2"), QStringLiteral("Unnamed: 4")}));
        // Sheet order r1, (empty), r3; trailing empty rows dropped; newest (last) on top.
        QCOMPARE(column_texts(t, 0), (QStringList{QStringLiteral("r3"), QString(), QStringLiteral("r1")}));
        QCOMPARE(t.cell_at(0, 4), QStringLiteral("wide"));
        // Indexes count from the top of the finished table, so they run 0, 1, 2 even though the
        // rows were turned round while loading.
        QCOMPARE(t.row_indexes(), (std::vector<int>{0, 1, 2}));
    }

    void far_header_costs_only_the_cells_there_are()
    {
        // A header at the last column Excel has (XFD) and one value far down: the table is
        // that wide, yet its rows hold only the cells that have a text.
        TempEnv env;
        const QString path = env.path(QStringLiteral("wide.xlsx"));
        QVERIFY(write_with_openpyxl(path, QStringLiteral(R"(
ws = wb.active
ws.title = 'DATA'
ws['A1'] = 'Họ tên'; ws['XFD1'] = 'Cuối'
ws['A2'] = 'An'
ws['B10000'] = 'x'
)")));
        CandidateTable t;
        QString error;
        QVERIFY2(read_table_from_workbook(path, QStringLiteral("DATA"), t, &error), qPrintable(error));
        // XFD is 24*676 + 6*26 + 4 = 16384, so the last valid column position is 16383.
        QCOMPARE(t.column_count(), 16384);
        QCOMPARE(t.columns().last(), QStringLiteral("Cuối"));
        // Sheet rows 2 to 10000 make 9999 table rows. The empty ones in between are kept, which
        // puts B10000 at position 9998.
        QCOMPARE(t.row_count(), 9999);
        QCOMPARE(t.cell_at(0, 0), QStringLiteral("An"));
        QCOMPARE(t.cell_at(9998, 1), QStringLiteral("x"));
        // A cell that was never stored still has to read as an empty text, and row_texts has to
        // fill a short row up to the full width.
        QCOMPARE(t.cell_at(9998, 16383), QString());
        QCOMPARE(t.row_texts(0).size(), 16384);
        // Writing into the far column of a short row, then deleting a column, keeps every
        // other cell where it was.
        t.set_cell_at(0, 16383, QStringLiteral("z"));
        QCOMPARE(t.cell_at(0, 16383), QStringLiteral("z"));
        // Column B has no header and so carries the name "Unnamed: 1". Deleting it moves
        // everything to its right one place left, hence "z" is looked for at 16382 next.
        QVERIFY(t.delete_column(QStringLiteral("Unnamed: 1")));
        QCOMPARE(t.cell_at(0, 16382), QStringLiteral("z"));
        QCOMPARE(t.cell_at(0, 0), QStringLiteral("An"));
        QVERIFY(t.add_column(QStringLiteral("Mới")));
        // The new column takes the freed last position, 16383. It has to be empty there and must
        // not bring back the "z" that stood at that position before the deletion.
        QCOMPARE(t.cell_at(0, 16383), QString());
    }

    // The limit counts header cells too: two headers and two values make 4 cells. A limit of 4 is
    // still accepted, a limit of 3 is refused, and the message names the limit that was passed.
    void sheet_beyond_the_cell_limit_is_refused_with_a_sentence()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("many.xlsx"));
        QVERIFY(write_with_openpyxl(path, QStringLiteral(R"(
ws = wb.active
ws['A1'] = 'Họ tên'; ws['B1'] = 'Email'
ws['A2'] = 'An'; ws['B2'] = 'an@x.vn'
)")));
        CandidateTable t;
        QString error;
        QVERIFY(read_table_from_workbook(path, QString(), t, &error, 4));
        QVERIFY(!read_table_from_workbook(path, QString(), t, &error, 3));
        QCOMPARE(error, QStringLiteral("Sheet có quá nhiều ô dữ liệu (hơn 3 ô), không phải một bảng ứng viên đọc được"));
    }

    // Follows the row order through load, insert and save. The table shows the newest row on top,
    // the file holds it last, so rows added at the top end up appended in the workbook.
    void round_trip_keeps_order_and_appends_new_rows_last()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("db.xlsx"));
        QVERIFY(write_with_openpyxl(path, QStringLiteral(R"(
ws = wb.active
ws.append(['Họ tên', 'Ghi chú'])
ws.append(['Cũ nhất', 'a & <b>'])
ws.append(['Mới nhất', ''])
)")));
        DatabaseStore store(path);
        CandidateTable t;
        store.init_database(t);
        QCOMPARE(column_texts(t, 0), (QStringList{QStringLiteral("Mới nhất"), QStringLiteral("Cũ nhất")}));
        // Only the first column is named, so the new row's 'Ghi chú' has to come out blank, in the
        // file as "Vừa thêm|".
        t.insert_rows_at_top({QStringLiteral("Họ tên")}, {{QStringLiteral("Vừa thêm")}});
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
        QVERIFY(!QFile::exists(DatabaseStore::temp_path_for(path)));

        const QStringList seen = rows_seen_by_openpyxl(path);
        // The title is "Sheet1", though openpyxl had called its sheet "Sheet": the save writes a
        // new workbook and does not edit the old one. 'a & <b>' shows that characters special to
        // XML come through.
        QCOMPARE(seen, (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Họ tên|Ghi chú"),
                                    QStringLiteral("Cũ nhất|a & <b>"), QStringLiteral("Mới nhất|"),
                                    QStringLiteral("Vừa thêm|")}));
        const CandidateTable again = load(path);
        QCOMPARE(column_texts(again, 0), (QStringList{QStringLiteral("Vừa thêm"), QStringLiteral("Mới nhất"),
                                                      QStringLiteral("Cũ nhất")}));
    }

    // Columns without rows still count as content, so is_database_empty has to be false after the
    // reload. The color entry in formats must not disturb the headers or add a row.
    void header_only_table_round_trip()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("h.xlsx"));
        DatabaseStore store(path);
        CandidateTable t;
        t.set_columns({QStringLiteral("Tên"), QStringLiteral("SĐT")});
        ordered_json formats;
        formats["Tên"] = {{"color", "#1a2b3c"}};
        QVERIFY(store.write_database_to_disk(t, formats));
        const CandidateTable back = load(path);
        QCOMPARE(back.columns(), t.columns());
        QCOMPARE(back.row_count(), 0);
        QVERIFY(!is_database_empty(&back));
    }

    void missing_workbook_is_created_empty()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("new/db.xlsx"));
        // The folder is made beforehand, so what is tested here is the creation of the workbook
        // and not that of its folder.
        QDir().mkpath(env.path(QStringLiteral("new")));
        const CandidateTable t = load(path);
        QVERIFY(t.is_empty());
        QVERIFY(is_database_empty(&t));
        QVERIFY(QFile::exists(path));
        // openpyxl can open the created file and finds one sheet without any row, so only the
        // title is printed.
        QCOMPARE(rows_seen_by_openpyxl(path), QStringList{QStringLiteral("Sheet1")});
    }

    void unreadable_workbook_is_kept_before_the_next_save_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a workbook") << QByteArray("hello, this is not a zip");
        QTest::newRow("empty file") << QByteArray();
        // The length is given because the literal holds zero bytes: without it QByteArray would
        // stop at the first one and keep 5 bytes instead of 8.
        QTest::newRow("truncated zip") << QByteArray("PK\x03\x04\x14\x00\x00\x00", 8);
    }
    // A file that cannot be read as a workbook is left alone by the load, and the next save sets
    // it aside under a dated name before writing the new one.
    void unreadable_workbook_is_kept_before_the_next_save()
    {
        QFETCH(QByteArray, bytes);
        TempEnv env;
        // The stopped clock makes the name of the kept copy predictable: 2026-12-15 09:30:05
        // becomes "20261215-093005".
        ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5)));
        CapturingConsole console;
        const QString path = env.path(QStringLiteral("database.xlsx"));
        write_bytes(path, bytes);

        // Reading and saving go through the same store, because the copy is owed to its failed
        // read.
        DatabaseStore store(path);
        CandidateTable t;
        store.init_database(t);
        QVERIFY(t.is_empty());
        QVERIFY(console.contains(QStringLiteral("Lỗi đọc file Excel, tiến hành tạo lại file trống: ")));
        QFile same(path);
        QVERIFY(same.open(QIODevice::ReadOnly));
        QCOMPARE(same.readAll(), bytes); // untouched until a save

        t.insert_rows_at_top({QStringLiteral("Tên")}, {{QStringLiteral("An")}});
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
        const QString kept = env.path(QStringLiteral("database.unreadable-20261215-093005.xlsx"));
        QFile old(kept);
        QVERIFY2(old.open(QIODevice::ReadOnly), qPrintable(console.lines().join('\n')));
        QCOMPARE(old.readAll(), bytes);
        QVERIFY(console.contains(kept));
        QCOMPARE(load(path).cell_at(0, 0), QStringLiteral("An"));

        // Only the first save after the failed read keeps a copy.
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
        QCOMPARE(QDir(env.root()).entryList({QStringLiteral("*.unreadable-*")}).size(), 1);
    }

    // A database that another program holds locked, or that the user may not read, is
    // told as such at start, not as a damaged file.
    void refused_workbook_is_told_at_start()
    {
        // A good workbook is saved first, so that the refusal is the one thing wrong with it and
        // the final load can show that its data is still there.
        TempEnv env;
        CapturingConsole console;
        const QString path = env.path(QStringLiteral("database.xlsx"));
        DatabaseStore store(path);
        CandidateTable t;
        t.insert_rows_at_top({QStringLiteral("Tên")}, {{QStringLiteral("An")}});
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
        const QString refusal =
            QStringLiteral("không có quyền đọc file '%1' hoặc file đang bị một chương trình khác mở và khóa.")
                .arg(QDir::toNativeSeparators(path));
        {
            // While this object lives, opening a workbook for reading fails with EACCES. The inner
            // block limits it to the two reads that are meant to be refused.
            const xlsx::detail::InjectedOpenError refused(EACCES);
            const CandidateTable loaded = load(path);
            QVERIFY(loaded.is_empty());
            QVERIFY2(console.contains(QStringLiteral("Lỗi đọc file Excel, tiến hành tạo lại file trống: ") + refusal),
                     qPrintable(console.lines().join(u'\n')));
            // The initial import passes the same words on to its error box.
            CandidateTable imported;
            QString error;
            QVERIFY(!read_table_from_workbook(path, QStringLiteral("DATA"), imported, &error));
            // Just the beginning is compared, as the import may add more after the refusal.
            QVERIFY2(error.startsWith(refusal), qPrintable(error));
        }
        // With the refusal gone the old row is back, which proves that the refused load did not
        // put an empty workbook in the file's place.
        QCOMPARE(load(path).cell_at(0, 0), QStringLiteral("An"));
    }

    // Saving writes the workbook anew; it still records the day it was first made.
    void save_keeps_the_creation_date()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("database.xlsx"));
        QVERIFY(write_with_openpyxl(path, QStringLiteral(R"(
import datetime
wb.properties.created = datetime.datetime(2019, 4, 2, 8, 30)
wb.active.append(['Họ tên'])
wb.active.append(['An'])
)")));
        // The clock is set in UTC because the times in the workbook are compared as UTC. It
        // supplies the modification time of each save, while the creation time has to come from
        // the old file.
        ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(10, 15), Qt::UTC));
        DatabaseStore store(path);
        CandidateTable t;
        store.init_database(t);
        t.insert_rows_at_top({QStringLiteral("Họ tên")}, {{QStringLiteral("Bình")}});
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
        QCOMPARE(xlsx::read_created_stamp(path), QStringLiteral("2019-04-02T08:30:00Z"));
        QCOMPARE(times_seen_by_openpyxl(path), QStringLiteral("2019-04-02T08:30:00 2026-03-01T10:15:00"));

        // And again on the next save, now from our own file.
        clock.advance_secs(3600);
        // One hour later only the second time moves, from 10:15 to 11:15. This save takes the
        // creation date from a file the store wrote itself, not from one made by openpyxl.
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
        QCOMPARE(times_seen_by_openpyxl(path), QStringLiteral("2019-04-02T08:30:00 2026-03-01T11:15:00"));

        // A new database is made now.
        const QString fresh = env.path(QStringLiteral("new.xlsx"));
        // Loading a path without a file creates the workbook, so its creation stamp is the clock's
        // present time.
        QVERIFY(load(fresh).is_empty());
        QCOMPARE(xlsx::read_created_stamp(fresh), QStringLiteral("2026-03-01T11:15:00Z"));
    }

    // Entries named like 'xl\workbook.xml' have to be found as if they were written with slashes.
    void backslash_entry_names_load()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("database.xlsx"));
        DatabaseStore store(path);
        CandidateTable t;
        t.insert_rows_at_top({QStringLiteral("Họ tên"), QStringLiteral("SĐT")},
                             {{QStringLiteral("Mới"), QStringLiteral("0901")}, {QStringLiteral("Cũ"), QString()}});
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
        rename_entries_with_backslashes(path);
        // Created after the save and the renaming, so whatever it catches comes from the load. An
        // empty console means no read error was reported.
        CapturingConsole console;
        const CandidateTable back = load(path);
        QVERIFY2(console.lines().isEmpty(), qPrintable(console.lines().join(u'\n')));
        QCOMPARE(back.columns(), t.columns());
        QCOMPARE(column_texts(back, 0), (QStringList{QStringLiteral("Mới"), QStringLiteral("Cũ")}));
        QCOMPARE(back.cell_at(0, 1), QStringLiteral("0901"));
    }

    // Chart sheets hold no cells: the database is read from its first worksheet, and a
    // chart sheet named "DATA" is no sheet "DATA" for the initial import.
    void chart_sheets_are_passed_over()
    {
        // The chart sheet is inserted at position 0, ahead of the worksheet. A reader that simply
        // took the first sheet, or matched 'DATA' by name alone, would pick it.
        TempEnv env;
        const QString path = env.path(QStringLiteral("database.xlsx"));
        QVERIFY(write_with_openpyxl(path, QStringLiteral(R"(
from openpyxl.chart import BarChart, Reference
ws = wb.active
ws.title = 'Dữ liệu'
ws.append(['Tên', 'Điểm'])
ws.append(['An', 7])
ws.append(['Bình', 9])
chart = BarChart()
chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=3), titles_from_data=True)
wb.create_chartsheet('DATA', 0).add_chart(chart)
)")));
        const CandidateTable t = load(path);
        QCOMPARE(t.columns(), (QStringList{QStringLiteral("Tên"), QStringLiteral("Điểm")}));
        QCOMPARE(column_texts(t, 0), (QStringList{QStringLiteral("Bình"), QStringLiteral("An")}));

        CandidateTable imported;
        QString error;
        QVERIFY(!read_table_from_workbook(path, QStringLiteral("DATA"), imported, &error));
        // The message is the one for a sheet that is not there, so the chart sheet counts as
        // absent.
        QCOMPARE(error, QStringLiteral("Không có sheet 'DATA' trong file"));
    }

    // The temporary file cannot be made (its name is taken by a folder), so the save
    // fails before the workbook is touched.
    void failed_save_leaves_old_workbook()
    {
        TempEnv env;
        CapturingConsole console;
        const QString path = env.path(QStringLiteral("database.xlsx"));
        DatabaseStore store(path);
        CandidateTable t;
        t.insert_rows_at_top({QStringLiteral("Tên")}, {{QStringLiteral("Bản cũ")}});
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));

        // A folder under the temporary name blocks the save at its first write, before the old
        // workbook is replaced.
        QVERIFY(QDir().mkpath(DatabaseStore::temp_path_for(path)));
        t.set_cell_at(0, 0, QStringLiteral("Bản mới"));
        QVERIFY(!store.write_database_to_disk(t, ordered_json::object()));
        QVERIFY(console.contains(QStringLiteral("Lỗi ghi file Excel: ")));
        QVERIFY(!store.last_error().isEmpty());
        QCOMPARE(load(path).cell_at(0, 0), QStringLiteral("Bản cũ"));
        // QDir::Files leaves the blocking folder out of the list, so the workbook is the only
        // entry expected.
        QCOMPARE(QDir(env.root()).entryList(QDir::Files), QStringList{QStringLiteral("database.xlsx")});

        // The next save tries again and succeeds once the way is clear.
        QVERIFY(QDir().rmdir(DatabaseStore::temp_path_for(path)));
        // The same store and table are used again: a failed save must not leave the store unable
        // to save.
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
        QCOMPARE(load(path).cell_at(0, 0), QStringLiteral("Bản mới"));
    }

    void save_on_a_full_disk_keeps_the_old_workbook()
    {
        TempEnv env;
        CapturingConsole console;
        const QString path = env.path(QStringLiteral("database.xlsx"));
        DatabaseStore store(path);
        CandidateTable t;
        t.insert_rows_at_top({QStringLiteral("Tên")}, {{QStringLiteral("Bản cũ")}});
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));

        // Texts that do not compress, so the workbook needs far more than the disk has left.
        CandidateTable big;
        big.set_columns({QStringLiteral("Tên"), QStringLiteral("Mã")});
        // The multiplication scatters the digits, so that neighbouring rows share little text (i =
        // 1 gives "17wdrqp"). quint64 keeps the product from wrapping at 32 bits, which it would
        // from i = 2 on.
        for (int i = 0; i < 5000; ++i)
            big.append_row({QStringLiteral("Ứng viên %1").arg(i), QString::number(quint64(i) * 2654435761u, 36)});
        {
            // Files may not grow past 65536 bytes while this object lives. Writes beyond that fail
            // with EFBIG, which is why the expected reason is the text of that code and not the
            // one for a full disk. The block ends before the checks, so later saves have room.
            FileSizeLimit full(64 * 1024);
            QVERIFY(full.active());
            QVERIFY(!store.write_database_to_disk(big, ordered_json::object()));
        }
        // The system's reason, not a shrug.
        QVERIFY2(store.last_error().endsWith(QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(store.last_error()));
        QVERIFY(console.contains(QStringLiteral("Lỗi ghi file Excel: ") + store.last_error()));
        // One row means the old workbook. The refused table would have brought 5000.
        QCOMPARE(load(path).row_count(), 1);
        QCOMPARE(load(path).cell_at(0, 0), QStringLiteral("Bản cũ"));
        QCOMPARE(QDir(env.root()).entryList(QDir::Files), QStringList{QStringLiteral("database.xlsx")});

        // With room again, the same save works.
        QVERIFY(store.write_database_to_disk(big, ordered_json::object()));
        QCOMPARE(load(path).row_count(), 5000);
    }

    // A disk that fills up within the last bytes of the workbook, which a buffered write
    // would only push out while the save is being committed: the save fails all the same.
    void save_cut_short_at_its_tail_keeps_the_old_workbook_data()
    {
        QTest::addColumn<int>("missing");
        QTest::newRow("last byte") << 1;
        // A ZIP file without a comment ends in a record of 22 bytes, so this row cuts off exactly
        // that record. The 100 of the next row reaches into the entries before it.
        QTest::newRow("end of the directory") << 22;
        QTest::newRow("part of the directory") << 100;
    }
    void save_cut_short_at_its_tail_keeps_the_old_workbook()
    {
        QFETCH(int, missing);
        TempEnv env;
        CapturingConsole console;
        const QString path = env.path(QStringLiteral("database.xlsx"));
        DatabaseStore store(path);
        CandidateTable t;
        t.insert_rows_at_top({QStringLiteral("Tên")}, {{QStringLiteral("Bản cũ")}});
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));

        CandidateTable next;
        next.set_columns({QStringLiteral("Tên"), QStringLiteral("Mã")});
        for (int i = 0; i < 200; ++i)
            next.append_row({QStringLiteral("Ứng viên %1").arg(i), QString::number(i)});
        // Saves the same table elsewhere to learn how large the full workbook is. It has a folder
        // of its own, which the save creates, so the file does not turn up in the later listing of
        // the root.
        DatabaseStore probe(env.path(QStringLiteral("probe/database.xlsx")));
        QVERIFY(probe.write_database_to_disk(next, ordered_json::object()));
        const qint64 size = QFileInfo(probe.path()).size();
        {
            // The limit lies just below the needed size: with a workbook of 9000 bytes and 22
            // missing it is 8978. Both saves must be given the same table, or the cut would fall
            // somewhere else.
            FileSizeLimit full(rlim_t(size - missing));
            QVERIFY(full.active());
            QVERIFY(!store.write_database_to_disk(next, ordered_json::object()));
        }
        QVERIFY(console.contains(QStringLiteral("Lỗi ghi file Excel: ") + store.last_error()));
        QCOMPARE(load(path).row_count(), 1);
        QCOMPARE(load(path).cell_at(0, 0), QStringLiteral("Bản cũ"));
        QCOMPARE(QDir(env.root()).entryList(QDir::Files), QStringList{QStringLiteral("database.xlsx")});
    }

    // Neither "gone" nor "deeper" exists, so the save has to create the whole chain of folders.
    void save_into_a_vanished_folder_makes_it_again()
    {
        TempEnv env;
        DatabaseStore store(env.path(QStringLiteral("gone/deeper/database.xlsx")));
        CandidateTable t;
        t.set_columns({QStringLiteral("Tên")});
        t.append_row({QStringLiteral("An")});
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
        QCOMPARE(load(store.path()).cell_at(0, 0), QStringLiteral("An"));
    }

    // Each step of the save names itself when it fails, and leaves no temporary file.
    void each_failing_step_is_reported_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder cannot be made") << QStringLiteral("folder") << QStringLiteral("không tạo được thư mục");
        QTest::newRow("temporary file cannot be made") << QStringLiteral("temp") << QStringLiteral("không tạo được file");
        QTest::newRow("final rename") << QStringLiteral("workbook") << QStringLiteral("không thay được file");
    }
    void each_failing_step_is_reported()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, reason);
        TempEnv env;
        CapturingConsole console;
        const QString dir = env.path(QStringLiteral("db"));
        const QString path = dir + QStringLiteral("/database.xlsx");
        QVERIFY(QDir().mkpath(dir));
        DatabaseStore store(path);
        CandidateTable t;
        t.set_columns({QStringLiteral("Tên")});
        t.append_row({QStringLiteral("An")});
        // A file where the folder goes, a folder where the temporary file goes, or a
        // non-empty folder where the workbook goes: each fails as root does too.
        QString kept;
        // The folder is replaced by an empty file of the same name, and the store is pointed one
        // level below it. No folder can be made beneath a file, so the save stops at its first
        // step.
        if (blocker == QStringLiteral("folder")) {
            QVERIFY(QDir(dir).removeRecursively());
            QFile file(dir);
            QVERIFY(file.open(QIODevice::WriteOnly));
            store.assign_path(dir + QStringLiteral("/sub/database.xlsx"));
        } else if (blocker == QStringLiteral("temp")) {
            QVERIFY(QDir().mkpath(DatabaseStore::temp_path_for(path)));
        } else {
            // The temporary file can be written here, and only putting it in place of the workbook
            // fails. The file inside the folder shows afterwards that the failed step did not
            // clear the folder away.
            QVERIFY(QDir().mkpath(path));
            kept = path + QStringLiteral("/giữ lại.txt");
            QFile file(kept);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("nội dung");
        }
        QVERIFY(!store.write_database_to_disk(t, ordered_json::object()));
        QVERIFY2(store.last_error().contains(reason), qPrintable(store.last_error()));
        QVERIFY(console.contains(QStringLiteral("Lỗi ghi file Excel: ") + store.last_error()));
        // In the "temp" case the blocking folder itself bears that name, so the check would fail
        // there for the wrong reason. The path is asked of the store because the "folder" case has
        // changed it.
        if (blocker != QStringLiteral("temp"))
            QVERIFY(!QFileInfo::exists(DatabaseStore::temp_path_for(store.path())));
        if (!kept.isEmpty()) {
            QFile file(kept);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("nội dung"));
        }
    }

    // The ending ".xls" changes neither saving nor loading. The temporary name puts ".tmp" before
    // the ending, so old.xls gives old.tmp.xls and keeps its ending.
    void xls_named_database_saves_and_loads()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("old.xls"));
        DatabaseStore store(path);
        CandidateTable t;
        t.insert_rows_at_top({QStringLiteral("Tên")}, {{QStringLiteral("An")}});
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));
        QCOMPARE(DatabaseStore::temp_path_for(path), env.path(QStringLiteral("old.tmp.xls")));
        QCOMPARE(load(path).cell_at(0, 0), QStringLiteral("An"));
    }

    // Runs as one story, each step starting from the place the last one left: default path,
    // refused move, move with the workbook, move without one, and a recorded folder that is gone.
    void path_choice_and_relocation()
    {
        TempEnv env;
        CapturingConsole console;
        QCOMPARE(DatabaseStore::get_db_path(), env.appdata() + QStringLiteral("/PelmoraApp/database/database.xlsx"));
        QDir().mkpath(env.appdata() + QStringLiteral("/PelmoraApp/database"));

        DatabaseStore store(DatabaseStore::get_db_path());
        CandidateTable t;
        store.init_database(t);
        t.insert_rows_at_top({QStringLiteral("Tên")}, {{QStringLiteral("An")}});
        QVERIFY(store.write_database_to_disk(t, ordered_json::object()));

        // Moving into a folder that already holds a workbook of that name is refused.
        const QString taken = env.path(QStringLiteral("taken/database.xlsx"));
        QDir().mkpath(env.path(QStringLiteral("taken")));
        write_bytes(taken, "someone else's");
        QString error;
        const QString old_path = store.path();
        // After a refusal the store must still point to the old path and the old workbook must
        // still exist, so that the user can carry on and choose another place.
        QVERIFY(!store.relocate(taken, true, &error));
        QCOMPARE(error, QStringLiteral("Đã có file tại '%1', vui lòng chọn vị trí khác.").arg(taken));
        QCOMPARE(store.path(), old_path);
        QVERIFY(QFile::exists(old_path));

        // A move takes the workbook along and records the place.
        const QString moved = env.path(QStringLiteral("D/Data/ds.xlsx"));
        // The folders "D/Data" do not exist yet, so the move has to create them.
        QVERIFY(store.relocate(moved, true, &error));
        QVERIFY(!QFile::exists(old_path));
        QCOMPARE(load(moved).cell_at(0, 0), QStringLiteral("An"));
        // get_db_path is static and knows nothing of this store, so it can only learn the new
        // place from the location file.
        QCOMPARE(DatabaseStore::get_db_path(), moved);

        // No workbook at the old place: an empty one is created at the new place.
        const QString fresh = env.path(QStringLiteral("E/database.xlsx"));
        // With the workbook removed there is nothing to move, and relocate has to succeed all the
        // same.
        QFile::remove(moved);
        QVERIFY(store.relocate(fresh, true, &error));
        QVERIFY(QFile::exists(fresh));

        // A recorded folder that disappeared falls back to the default, file unchanged.
        QDir(env.path(QStringLiteral("E"))).removeRecursively();
        QCOMPARE(DatabaseStore::get_db_path(), DatabaseStore::default_db_path());
        // Falling back must not rewrite the location file: the chosen path stays recorded although
        // its folder is missing.
        QCOMPARE(json_text(settings_file::read(DatabaseStore::location_file()).value, "custom_db_path"), fresh);
    }

    void unreadable_location_file_uses_default_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{broken");
        // This content is valid JSON, but a list and not an object, so it cannot hold the
        // "custom_db_path" entry and is treated like broken text.
        QTest::newRow("a list") << QByteArray("[\"D:/data/db.xlsx\"]");
    }
    void unreadable_location_file_uses_default()
    {
        QFETCH(QByteArray, content);
        TempEnv env;
        CapturingConsole console;
        // The folders come first because write_bytes opens the file without creating any.
        QDir().mkpath(env.appdata() + QStringLiteral("/PelmoraApp/database"));
        write_bytes(DatabaseStore::location_file(), content);
        QCOMPARE(DatabaseStore::get_db_path(), DatabaseStore::default_db_path());
        QVERIFY(console.contains(QStringLiteral("Lỗi đọc cấu hình đường dẫn database, dùng đường dẫn mặc định: ")));
    }

    // The import reads the sheet it is given by name, not the first one, and keeps the order of
    // the sheet: 'Đầu' stays on top, where init_database would put 'Cuối'.
    void initial_import_reads_sheet_data_in_order()
    {
        TempEnv env;
        const QString path = env.path(QStringLiteral("src.xlsx"));
        QVERIFY(write_with_openpyxl(path, QStringLiteral(R"(
wb.active.title = 'Khác'
ws = wb.create_sheet('DATA')
ws.append(['Tên', 'Tuổi'])
ws.append(['Đầu', 30])
ws.append([None, None])
ws.append(['Cuối', 25])
)")));
        CandidateTable t;
        QString error;
        QVERIFY(read_table_from_workbook(path, QStringLiteral("DATA"), t, &error));
        // Removes the blank row between the two people and closes the gap in the indexes, so
        // 'Cuối' is row 1 and not row 2.
        drop_empty_rows(t);
        QCOMPARE(column_texts(t, 0), (QStringList{QStringLiteral("Đầu"), QStringLiteral("Cuối")}));
        QCOMPARE(t.row_indexes(), (std::vector<int>{0, 1}));
        QCOMPARE(t.cell(1, QStringLiteral("Tuổi")), QStringLiteral("25"));

        // Sheet names are matched with their case: 'data' is not found although 'DATA' exists. The
        // check of the message accepts either spelling.
        QVERIFY(!read_table_from_workbook(path, QStringLiteral("data"), t, &error));
        QVERIFY(error.contains(QStringLiteral("DATA")) || error.contains(QStringLiteral("data")));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDatabaseStore)
#include "tst_database_store.moc"
