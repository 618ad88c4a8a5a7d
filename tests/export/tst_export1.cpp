/*
 * Drives the candidate-table export end to end against a fake host and checks what the user would
 * meet: the save dialog, the messages, the progress bar and the written workbook. A test fills the
 * table, sets the ticked rows, scripts the dialog answer where one is needed and then calls
 * run_export. That call returns while the write may still be running, so tests that need a written
 * or failed file wait until LongRuns has no running entry. Only then do they read the last prompt,
 * the last progress value or the file on disk.
 */
#include "actions/long_run.h"
#include "export/export1.h"
#include "support/fake_host.h"
#include "support/manual_clock.h"
#include "support/temp_env.h"
#include "xlsx/workbook_reader.h"

#include <QDir>
#include <QtTest>

namespace {

// Shared title of the messages that refuse an export before it starts; success and write errors
// carry titles of their own.
const QString TITLE = QStringLiteral("Export danh sách ứng viên");

void fill_table(CandidateTable& table)
{
    table.set_columns({QStringLiteral("Họ và tên"), QStringLiteral("Email"), QStringLiteral("Ghi chú")});
    table.append_row({QStringLiteral("Nguyễn Văn A"), QStringLiteral("a@x.vn"), QString()});
    table.append_row({QStringLiteral("Trần Thị B"), QStringLiteral("b@x.vn"), QStringLiteral("ghi chú")});
    // Holds an empty middle cell and a text with a leading zero, so a dropped column or a
    // conversion to the number 123 would show up when the file is read back.
    table.append_row({QStringLiteral("Lê C"), QString(), QStringLiteral("0123")});
}

// The written workbook as rows of texts, header first.
QList<QStringList> read_back(const QString& path)
{
    QList<QStringList> rows;
    xlsx::WorkbookReader reader;
    // An unreadable file gives an empty list, which then fails the caller's comparison.
    if (!reader.open(path))
        return rows;
    const std::optional<xlsx::Sheet> sheet = reader.read_sheet(0);
    // max_row and max_col are inclusive indexes, hence <=. A missing sheet skips the loop
    // altogether.
    for (int r = 0; sheet && r <= sheet->max_row(); ++r) {
        QStringList row;
        for (int c = 0; c <= sheet->max_col(); ++c) {
            // An absent cell becomes an empty string, so later columns keep their position.
            const xlsx::Cell* cell = sheet->cell(r, c);
            row << (cell ? cell->text : QString());
        }
        rows << row;
    }
    return rows;
}

// Starts the export and waits for its run to end.
void export_and_wait(FakeHost& host)
{
    export1::run_export(host);
    // QTRY_VERIFY keeps the event loop turning while it polls, which lets the run deliver its end
    // to the host.
    QTRY_VERIFY(host.state.get<LongRuns>().running().isEmpty());
}

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Every test builds its own TempEnv and FakeHost, so no table, prompt or file carries
// over.
class TestExport1 : public QObject {
    Q_OBJECT

private slots:
    void ticked_rows_go_out_in_grid_order_with_every_column()
    {
        TempEnv env;
        // Fixes the time that goes into the suggested name: 14:30:05 on 20 July 2026 gives
        // 20260720_143005.
        ManualClock clock(QDateTime(QDate(2026, 7, 20), QTime(14, 30, 5)));
        FakeHost host;
        fill_table(host.main_table);
        // A hidden column must still be exported, so the message below counts 3 columns and Email
        // appears in the file.
        host.hidden = {QStringLiteral("Email")};
        // Rows go out in the order listed here, not by table index: row 2 (Lê C) comes before row
        // 0 (Nguyễn Văn A).
        host.checked_rows = {2, 0};
        // The dialog suggests Downloads only when that folder exists, so it has to be made before
        // the export.
        QDir(env.path(QStringLiteral("home"))).mkpath(QStringLiteral("Downloads"));
        const QString chosen = env.path(QStringLiteral("home/Downloads/ds.xlsx"));
        host.scripted_prompts.answer_save_file(chosen);

        export_and_wait(host);

        const ScriptedPrompts::Record dialog = host.scripted_prompts.records_of(QStringLiteral("save_file")).first();
        QCOMPARE(dialog.title, QStringLiteral("Lưu file export"));
        QCOMPARE(dialog.text, env.path(QStringLiteral("home/Downloads/DanhSachUngVien_20260720_143005.xlsx")));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Export thành công"));
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Đã xuất 2 dòng (đầy đủ 3 cột) ra file:\n") + chosen);
        QCOMPARE(read_back(chosen),
                 (QList<QStringList>{{QStringLiteral("Họ và tên"), QStringLiteral("Email"), QStringLiteral("Ghi chú")},
                                     {QStringLiteral("Lê C"), QString(), QStringLiteral("0123")},
                                     {QStringLiteral("Nguyễn Văn A"), QStringLiteral("a@x.vn"), QString()}}));
        QCOMPARE(host.progress_calls.last().value, 100.0);
        QCOMPARE(host.progress_calls.first().text, QStringLiteral("Đang chuẩn bị file export"));
        // Exporting must not make the host save anything.
        QVERIFY(host.saves.isEmpty());
    }

    void the_save_dialog_starts_in_the_home_folder_without_downloads()
    {
        TempEnv env;
        FakeHost host;
        fill_table(host.main_table);
        host.checked_rows = {1};
        host.scripted_prompts.answer_save_file({});
        export1::run_export(host);
        // No clock is fixed here, so only the part of the name before the timestamp can be
        // compared.
        QVERIFY(host.scripted_prompts.records_of(QStringLiteral("save_file"))
                    .first()
                    .text.startsWith(env.path(QStringLiteral("home/DanhSachUngVien_"))));
        // Cancelled: the bar goes back to 0 and nothing else is said.
        QCOMPARE(host.progress_calls.last().value, 0.0);
        // The one record is the save dialog itself.
        QCOMPARE(host.scripted_prompts.records().size(), 1);
    }

    void chosen_names_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        // The extension check ignores case, and only xlsx counts: "ds.xls" therefore gets a second
        // extension instead of a replacement.
        QTest::newRow("upper-case extension kept") << "ds.XLSX" << "ds.XLSX";
        QTest::newRow("extension added") << "ds" << "ds.xlsx";
        QTest::newRow("old extension kept in front") << "ds.xls" << "ds.xls.xlsx";
    }
    void chosen_names()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        TempEnv env;
        FakeHost host;
        fill_table(host.main_table);
        host.checked_rows = {0};
        host.scripted_prompts.answer_save_file(env.path(typed));
        export_and_wait(host);
        QVERIFY(QFile::exists(env.path(written)));
        QVERIFY(host.scripted_prompts.last().text.endsWith(env.path(written)));
    }

    void nothing_to_export_data()
    {
        QTest::addColumn<bool>("with_rows");
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // Row 0 is ticked although the table is empty, which shows that the missing-data message
        // wins over the one for vanished rows.
        QTest::newRow("columns but no rows") << false << QList<int>{0} << "warning" << "Chưa có dữ liệu để export.";
        QTest::newRow("nothing ticked")
            << true << QList<int>{} << "information"
            << "Bạn chưa tick chọn dòng nào.\nHãy tick vào ô vuông ở đầu các dòng cần xuất (hoặc ô 'ALL' để chọn tất cả).";
        // The filled table has rows 0 to 2, so neither 7 nor 9 exists.
        QTest::newRow("ticked rows gone")
            << true << QList<int>{7, 9} << "warning" << "Các dòng đã tick không còn tồn tại trong dữ liệu.";
    }
    void nothing_to_export()
    {
        QFETCH(bool, with_rows);
        QFETCH(QList<int>, ticked);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        TempEnv env;
        FakeHost host;
        if (with_rows)
            fill_table(host.main_table);
        else
            host.main_table.set_columns({QStringLiteral("Họ và tên")});
        host.checked_rows.assign(ticked.begin(), ticked.end());
        export1::run_export(host);
        // A single record means that the refusal came without a save dialog.
        QCOMPARE(host.scripted_prompts.records().size(), 1);
        QCOMPARE(host.scripted_prompts.last().kind, kind);
        QCOMPARE(host.scripted_prompts.last().title, TITLE);
        QCOMPARE(host.scripted_prompts.last().text, text);
        // The progress bar is not touched when the export is refused.
        QVERIFY(host.progress_calls.isEmpty());
    }

    void the_workbook_is_written_while_the_window_answers_and_a_stop_keeps_no_file()
    {
        TempEnv env;
        FakeHost host;
        fill_table(host.main_table);
        host.checked_rows = {0, 1};
        const QString chosen = env.path(QStringLiteral("ds.xlsx"));
        host.scripted_prompts.answer_save_file(chosen);
        export1::run_export(host);
        // The write goes on in its run; "Dừng" pressed before it ends asks for no file.
        RunProgressDialog* box = nullptr;
        // Must follow run_export directly, while the run's dialog is still open. An entry whose
        // dialog is already destroyed holds null, and the cast passes that on as null.
        for (const QPointer<QDialog>& d : host.dialogs)
            if (auto* b = qobject_cast<RunProgressDialog*>(d.data()))
                box = b;
        QVERIFY(box);
        // Escape has the same effect as the stop button. The run ends a little later, hence the
        // wait before the message and the file are checked.
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(host.state.get<LongRuns>().running().isEmpty());
        QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Đã dừng theo yêu cầu. Không tạo file export."));
        QVERIFY(!QFile::exists(chosen));
    }

    void write_failures()
    {
        TempEnv env;
        FakeHost host;
        fill_table(host.main_table);
        host.checked_rows = {0};
        // Compared at the end to prove that two failed exports leave the table unchanged.
        const std::uint64_t revision = host.main_table.revision();

        // No access to the folder (a system folder refuses new files even to root).
        host.scripted_prompts.answer_save_file(QStringLiteral("/sys/DanhSachUngVien.xlsx"));
        export_and_wait(host);
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Lỗi ghi file"));
        QCOMPARE(host.scripted_prompts.last().text,
                 QStringLiteral("Không ghi được file - có thể file đang được mở trong Excel.\nHãy đóng file rồi thử lại."));
        QCOMPARE(host.progress_calls.last().value, 0.0);

        // Any other failure: a folder that does not exist.
        const QString missing = env.path(QStringLiteral("no-such-folder/ds.xlsx"));
        // The export does not create missing folders, so this path fails with the general error,
        // whose text names the path, and not with the access message.
        host.scripted_prompts.answer_save_file(missing);
        export_and_wait(host);
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Lỗi export"));
        QVERIFY(host.scripted_prompts.last().text.startsWith(QStringLiteral("Không thể xuất file:\n")));
        QVERIFY(host.scripted_prompts.last().text.contains(missing));
        QCOMPARE(host.progress_calls.last().value, 0.0);
        QCOMPARE(host.main_table.revision(), revision);
    }
};

// The moc include has to come after the class, because a Q_OBJECT class defined in a .cpp file
// needs its generated code compiled in the same unit.
QTEST_MAIN(TestExport1)
#include "tst_export1.moc"
