// The imports run from their sidebar buttons in the real main window, with the shipped
// default mapping, against workbooks written by another program.
#include "actions/sidebar.h"
#include "app/tervalis_app.h"
#include "support/scripted_prompts.h"
#include "support/sidebar_clicks.h"
#include "support/temp_env.h"
#include "table/database_store.h"

#include <QPushButton>
#include <QTableWidget>
#include <QtTest>


// Drives the real main window through its sidebar, with file choices and message boxes played by
// ScriptedPrompts, so an import is checked from the button to the saved database. The workbooks
// are written by openpyxl scripts inside a TempEnv that is set up before the app is built. An
// answer is queued before the action that asks for it, and after the click the test compares the
// last message shown. Both import tests then check the table in memory and a second table read
// back from disk.
class TestImportsInWindow : public QObject {
    Q_OBJECT

private slots:
    void list_import_from_the_sidebar()
    {
        TempEnv env;
        const QString base = env.path(QStringLiteral("Downloads/base.xlsx"));
        QVERIFY(write_with_openpyxl(base, QStringLiteral(R"(
ws = wb.active
ws.title = 'DATA'
ws.append(['Họ và tên', 'Ngày sinh', 'Số điện thoại', 'Ghi chú'])
ws.append(['Người cũ', '01/01/1990', '0900', ''])
)")));
        const QString list = env.path(QStringLiteral("Downloads/danh_sach.xlsx"));
        // The entry numbered 2 has nothing but its number, so it must not become a candidate:
        // three entries go in and the message counts two.
        QVERIFY(write_with_openpyxl(list, QStringLiteral(R"(
import datetime
ws = wb.active
ws.title = 'DATA'
ws.append(['STT', 'Họ và tên', 'Ngày sinh', 'Giới tính', 'SĐT 1', 'SĐT 2'])
ws.append([1, 'Trần Thị Hà', datetime.datetime(1995, 3, 12), 'Nữ', None, '0912345678'])
ws.append([2, None, None, None, None, None])
ws.append([3, 'Lê Văn An', datetime.datetime(2000, 1, 2), 'Nam', '0987', '0111'])
)")));
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        // Loading the base first gives the list something to merge with: one existing row, and a
        // phone column whose name differs from both phone headers in the list.
        prompts.answer_open_file(base);
        app.action_import_database();
        QCOMPARE(app.df_main().row_count(), 1);

        prompts.answer_open_file(list);
        click_sidebar(app, QStringLiteral("📥  IMPORT"), QStringLiteral("👥 Import Danh sách ứng viên"));
        QVERIFY(prompts.verify());
        QCOMPARE(prompts.last().title, QStringLiteral("Thành công"));
        QCOMPARE(prompts.last().text, QStringLiteral("Đã Import 2 dòng thành công!"));

        const CandidateTable& t = app.df_main();
        // Two imported rows and one old row make three. The imported ones go on top in list order,
        // which moves the old row from index 0 to index 2.
        QCOMPARE(t.row_count(), 3);
        QCOMPARE(t.cell(0, QStringLiteral("Họ và tên")), QStringLiteral("Trần Thị Hà"));
        // The second phone column is only a fallback: the first candidate has no SĐT 1 and gets
        // 0912345678 from SĐT 2, while the next one has 0987 and 0111 and keeps 0987.
        QCOMPARE(t.cell(0, QStringLiteral("Số điện thoại")), QStringLiteral("0912345678"));
        QCOMPARE(t.cell(1, QStringLiteral("Họ và tên")), QStringLiteral("Lê Văn An"));
        QCOMPARE(t.cell(1, QStringLiteral("Số điện thoại")), QStringLiteral("0987"));
        QCOMPARE(t.cell(2, QStringLiteral("Họ và tên")), QStringLiteral("Người cũ"));
        // Checked apart from df_main(), since correct data does not prove that the visible table
        // was refilled. The name sits in column 1 of the widget.
        QCOMPARE(app.table()->item(0, 1)->text(), QStringLiteral("Trần Thị Hà"));

        // The test never asks for a save, so these rows can be in the file only if the import
        // wrote them itself.
        CandidateTable saved;
        DatabaseStore(app.db_path()).init_database(saved);
        QCOMPARE(saved.row_count(), 3);
        QCOMPARE(saved.cell(0, QStringLiteral("Họ và tên")), QStringLiteral("Trần Thị Hà"));
    }

    void cv_import_from_the_sidebar()
    {
        TempEnv env;
        const QString form = env.path(QStringLiteral("Downloads/cv_ha.xlsx"));
        QVERIFY(write_with_openpyxl(form, QStringLiteral(R"(
import datetime
ws = wb.active
ws['A1'] = 'PHIẾU THÔNG TIN ỨNG VIÊN'
ws['C3'] = 'Kế toán'
ws['C5'] = 'Trần Thị'; ws['E5'] = 'Hà'
ws['C6'] = datetime.datetime(1995, 3, 12); ws['E6'] = 'Nữ'
ws['E8'] = '0912345678'
ws['C14'] = 'ĐH Kinh tế/Kế toán'
)")));
        // A workbook without the form's layout has to fail alone: the good form is still imported,
        // and the summary counts 1/2 and names this file.
        const QString stranger = env.path(QStringLiteral("Downloads/khac.xlsx"));
        QVERIFY(write_with_openpyxl(stranger, QStringLiteral("wb.active['A1'] = 'Bảng lương'")));

        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        prompts.answer_open_files(QStringList{form, stranger});
        click_sidebar(app, QStringLiteral("📥  IMPORT"), QStringLiteral("📄 Import CV file Excel"));
        // The forms are read on a thread of their own; the summary comes at the end.
        QTRY_COMPARE(prompts.last().title, QStringLiteral("Import hoàn tất (có lỗi)"));
        QVERIFY(prompts.verify());
        QVERIFY2(prompts.last().text.startsWith(QStringLiteral("Đã import thành công 1/2 file.")),
                 qPrintable(prompts.last().text));
        QVERIFY(prompts.last().text.contains(QStringLiteral("khac.xlsx")));

        // An empty database takes the mapped names as its columns.
        const CandidateTable& t = app.df_main();
        QCOMPARE(t.row_count(), 1);
        // The name is spread over two cells, C5 and E5, and comes out joined with a space.
        QCOMPARE(t.cell(0, QStringLiteral("Họ và tên")), QStringLiteral("Trần Thị Hà"));
        // The cell holds a real date, not text; it is stored day first, so 12 March 1995 becomes
        // 12/03/1995.
        QCOMPARE(t.cell(0, QStringLiteral("Ngày sinh")), QStringLiteral("12/03/1995"));
        QCOMPARE(t.cell(0, QStringLiteral("Số điện thoại")), QStringLiteral("0912345678"));
        // C14 holds "ĐH Kinh tế/Kế toán", and the school is only the part before the slash.
        QCOMPARE(t.cell(0, QStringLiteral("Trường đào tạo")), QStringLiteral("ĐH Kinh tế"));
        QCOMPARE(t.cell(0, QStringLiteral("Chuyên ngành")), QStringLiteral("Kế toán"));
        CandidateTable saved;
        DatabaseStore(app.db_path()).init_database(saved);
        QCOMPARE(saved.cell(0, QStringLiteral("Họ và tên")), QStringLiteral("Trần Thị Hà"));
    }

    void missing_modules_report_their_file()
    {
        TempEnv env;
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        click_sidebar(app, QStringLiteral("📅  CALENDAR"), QStringLiteral("📅 Calendar 3"));
        QCOMPARE(prompts.last().title, QStringLiteral("Lỗi File"));
        QCOMPARE(prompts.last().text, QStringLiteral("Không tìm thấy file calendar3 trong hệ thống!"));
    }
};

QTEST_MAIN(TestImportsInWindow)
#include "tst_imports_in_window.moc"
