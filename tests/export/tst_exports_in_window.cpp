// The exports from their sidebar buttons in the real main window, with the shipped
// default settings and template, on a database written by another program.
#include "actions/long_run.h"
#include "actions/sidebar.h"
#include "app/deferred_starts.h"
#include "app/tervalis_app.h"
#include "export/export2.h"
#include "export/export_config_dialog.h"
#include "export/task_picker_dialog.h"
#include "grid/candidate_grid.h"
#include "support/recording_shell.h"
#include "support/scripted_prompts.h"
#include "support/sidebar_clicks.h"
#include "support/temp_env.h"
#include "table/database_store.h"
#include "xlsx/workbook_reader.h"

#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace {


// Returns the first open dialog of type T, or null when there is none, so callers check the result
// before using it. The list holds QPointers, which turn null once their dialog is destroyed, and
// qobject_cast passes over a null pointer as it does over a dialog of another type.
template <class T>
T* open_dialog(TervalisApp& app)
{
    for (const QPointer<QDialog>& d : app.open_dialogs())
        if (auto* found = qobject_cast<T*>(d.data()))
            return found;
    return nullptr;
}

// A database with the columns the shipped export task reads.
const char* DATABASE = R"(
ws = wb.active
ws.title = 'DATA'
ws.append(['Họ và tên', 'Ngày sinh', 'Giới tính', 'Vị trí ứng tuyển', 'Trình độ', 'Chuyên ngành', 'Trường đào tạo',
           'Phân loại kinh nghiệm', 'Kinh nghiệm', 'Ngày phỏng vấn', 'Kết quả phỏng vấn', 'Ghi chú',
           'Tổng hợp kết quả tuyển dụng', 'Ngày trình kết quả'])
ws.append(['Phạm Văn D', '02/02/1992', 'Nam', 'Tín dụng', 'Đại học', 'Ngân hàng', 'ĐH Kinh tế', '', '2 năm',
           '20/07/2026 09:00', 'Phỏng vấn đạt', '', 'Cần trình kết quả', ''])
ws.append(['Lê Thị C', '03/03/1993', 'Nữ', 'Kế toán', 'Cao đẳng', 'Kế toán', 'CĐ Tài chính', 'Có kinh nghiệm', '1 năm',
           '19/07/2026 14:00', 'Không đạt', 'ghi chú', '', ''])
ws.append(['Trần Văn B', '01/01/1991', 'Nam', 'Giao dịch viên', 'Đại học', 'Tài chính', 'ĐH Ngân hàng', '', '',
           '18/07/2026 10:30', 'Phỏng vấn đạt', '', 'Cần trình kết quả', ''])
)";

// With VARNELLE_SHOTS set, the dialogs as the real window shows them are saved there.
void save_shot(QWidget* widget, const QString& name)
{
    // An unset or empty variable skips the picture. The folder has to exist already, because
    // saving a pixmap does not create directories. A failed save marks the test as failed but
    // returns only from this helper, so the caller goes on.
    const QString folder = qEnvironmentVariable("VARNELLE_SHOTS");
    if (!folder.isEmpty())
        QVERIFY(widget->grab().save(folder + QLatin1Char('/') + name));
}

} // namespace

class TestExportsInWindow : public QObject {
    Q_OBJECT

private slots:
    // One long scenario whose steps depend on each other: the import supplies the rows, the task
    // export changes both the table and the ticks, and the list export then works on what is left.
    void exports_from_the_sidebar()
    {
        TempEnv env;
        const QString base = env.path(QStringLiteral("Downloads/base.xlsx"));
        QVERIFY(write_with_openpyxl(base, QString::fromUtf8(DATABASE)));
        ScriptedPrompts prompts;
        RecordingShell shell;
        // The environment, prompts and shell are declared before the window, so they are destroyed
        // after it and the pointers passed here stay valid for its whole life.
        TervalisApp app(AppServices{&prompts, nullptr, &shell});
        app.show();
        // The answer is queued first because the import asks for its file while the action runs.
        prompts.answer_open_file(base);
        app.action_import_database();
        // Four rows were appended to the sheet; the first supplies the column names, which leaves
        // three candidates.
        QCOMPARE(app.df_main().row_count(), 3);
        QCOMPARE(app.df_main().cell(0, QStringLiteral("Họ và tên")), QStringLiteral("Phạm Văn D"));

        // The shipped task over the shipped template, for the two ticked rows.
        CandidateGrid::row_checkbox(app.table(), 0)->click();
        // Row 1 stays unticked, so it can show below that the export leaves other rows alone.
        CandidateGrid::row_checkbox(app.table(), 2)->click();
        click_sidebar(app, QStringLiteral("📤  EXPORT"), QStringLiteral("📋 Tổng hợp kết quả tuyển dụng"));
        auto* picker = open_dialog<TaskPickerDialog>(app);
        QVERIFY(picker);
        save_shot(picker, QStringLiteral("window_task_picker.png"));
        picker->findChild<QPushButton*>(QStringLiteral("run"))->click();
        // The export goes on after the click returns. This wait keeps the event loop turning for
        // up to 60 seconds, and the output is examined only once no run is left.
        QTRY_VERIFY_WITH_TIMEOUT(app.feature_state().get<LongRuns>().running().isEmpty(), 60000);
        QVERIFY(prompts.verify());
        QCOMPARE(shell.opened.size(), 1);
        const QString output = shell.opened[0];
        QVERIFY(output.endsWith(QStringLiteral(".xlsm")));
        xlsx::WorkbookReader reader;
        QVERIFY2(reader.open(output), qPrintable(reader.error()));
        const std::optional<xlsx::Sheet> sheet = reader.read_sheet(reader.active_sheet());
        QCOMPARE(sheet->cell(7, 0)->number, 1.0);
        QCOMPARE(sheet->cell(7, 1)->text, QStringLiteral("Phạm Văn D"));
        // Two source columns are joined here: 'Ngân hàng' and 'ĐH Kinh tế' become one text with '
        // - ' between them.
        QCOMPARE(sheet->cell(7, 6)->text, QStringLiteral("Ngân hàng - ĐH Kinh tế"));
        // The experience class of this row is empty, so the cell holds '2 năm' alone, with no
        // separator.
        QCOMPARE(sheet->cell(7, 7)->text, QStringLiteral("2 năm"));
        // Only the day is kept: '20/07/2026 09:00' becomes '20/07/2026'.
        QCOMPARE(sheet->cell(7, 8)->text, QStringLiteral("20/07/2026"));
        QCOMPARE(sheet->cell(8, 0)->number, 2.0);
        // Table row 2 follows directly after table row 0, numbered 2, so the unticked row leaves
        // no gap.
        QCOMPARE(sheet->cell(8, 1)->text, QStringLiteral("Trần Văn B"));
        QCOMPARE(sheet->cell(8, 8)->text, QStringLiteral("18/07/2026"));
        QCOMPARE(sheet->cell(10, 0)->text, QStringLiteral("Tổng số ứng viên"));
        // The used rows carry today's date, in the table and in the saved database.
        const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(app.df_main().cell(0, QStringLiteral("Ngày trình kết quả")), today);
        QCOMPARE(app.df_main().cell(1, QStringLiteral("Ngày trình kết quả")), QString());
        CandidateTable saved;
        // A second store reads the file at the same path into an empty table, so the check sees
        // what was written to disk and not the window's own copy.
        DatabaseStore(app.db_path()).init_database(saved);
        QCOMPARE(saved.cell(2, QStringLiteral("Ngày trình kết quả")), today);

        // The list export of the rows ticked now.
        CandidateGrid::row_checkbox(app.table(), 1)->click();
        // The name is given without an extension; the file is opened below with '.xlsx' added,
        // which the export has to append itself.
        const QString list = env.path(QStringLiteral("Downloads/ds"));
        prompts.answer_save_file(list);
        click_sidebar(app, QStringLiteral("📤  EXPORT"), QStringLiteral("📋 Export Danh sách ứng viên"));
        QVERIFY(prompts.verify());
        QTRY_VERIFY(app.feature_state().get<LongRuns>().running().isEmpty());
        QCOMPARE(prompts.last().title, QStringLiteral("Export thành công"));
        xlsx::WorkbookReader written;
        QVERIFY(written.open(list + QStringLiteral(".xlsx")));
        // Three candidates would not fit in a sheet whose max_row is 1, so this also shows that
        // the earlier ticks on rows 0 and 2 no longer count.
        QCOMPARE(written.read_sheet(0)->max_row(), 1);

        // The settings dialog shows the shipped task with the template's full path.
        click_sidebar(app, QStringLiteral("⚙️  CẤU HÌNH"), QStringLiteral("📋  Cấu hình Export"));
        auto* settings = open_dialog<ExportConfigDialog>(app);
        QVERIFY(settings);
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        save_shot(settings, QStringLiteral("window_export_settings.png"));
        QCOMPARE(settings->tabs()->count(), 1);
        QVERIFY(QFileInfo(settings->tab(0)->template_field()->text()).isAbsolute());
        QCOMPARE(QFileInfo(settings->tab(0)->template_field()->text()).fileName(), QStringLiteral("THKQTD.xlsm"));
        settings->reject();

        // The timed check joins the deferred starts.
        run_deferred_starts(app);
        // The timer is looked up only after the deferred starts have run, and its pointer is
        // tested before it is used. The interval is in milliseconds, so 20000 means 20 seconds.
        QTimer* timer = app.feature_state().get<export2::ExportState>().timer;
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 20000);
    }
};

// Supplies main with a QApplication, which the widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestExportsInWindow)
#include "tst_exports_in_window.moc"
