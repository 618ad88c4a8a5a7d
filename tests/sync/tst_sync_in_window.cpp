// Team sync in the real main window: the push after every write of the database, the
// inbox at start-up, the toolbar button and the settings dialog from the sidebar.
#include "actions/sidebar.h"
#include "app/tervalis_app.h"
#include "app/toolbar.h"
#include "share_fixture.h"
#include "support/capturing_console.h"
#include "support/scripted_prompts.h"
#include "support/timers.h"
#include "sync/team_sync.h"
#include "sync/sync_dialog.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Rows are looked up by CODE, and STATUS is the column the tests edit. Both names must match the
// header written to the workbook.
const QString CODE = QStringLiteral("Mã hồ sơ");
const QString STATUS = QStringLiteral("Trạng thái");

// A member's main window over its own database of three candidates, sync configured.
struct Window {
    // The order of the members matters: path is computed from share, and app gets a pointer to
    // prompts. With app last it is also destroyed first, while the others still exist.
    ShareFixture share;
    ScriptedPrompts prompts;
    QString path = share.env.path(QStringLiteral("db/database.xlsx"));
    std::unique_ptr<TervalisApp> app;

    explicit Window(bool auto_push = true)
    {
        // The sync settings are stored before the app is created, so the app finds them from its
        // first moment.
        share.configure(auto_push);
        write_workbook(path, candidates({CODE, STATUS}, {{QStringLiteral("HS01"), {}},
                                                         {QStringLiteral("HS02"), {}},
                                                         {QStringLiteral("HS03"), {}}}));
        app = std::make_unique<TervalisApp>(AppServices{&prompts});
        // qFatal ends the whole run. A QVERIFY here would merely return from the constructor, and
        // the test would go on without a database.
        if (!app->set_db_path(path, false))
            qFatal("cannot open the test database");
    }

    CandidateTable read(const QString& workbook) const
    {
        // A failed read prints its reason and returns the table as it stands, so the test fails
        // later on the compared value and the log says why.
        CandidateTable t;
        QString error;
        if (!read_table_from_workbook(workbook, QString(), t, &error))
            qWarning("%s", qPrintable(error));
        return t;
    }
    // The cell of `code` in a workbook (rows are stored oldest first).
    QString cell_in(const QString& workbook, const QString& code, const QString& column) const
    {
        // Reads the workbook again on each call, so the answer comes from the disk and not from
        // the app's memory. The markers in angle brackets keep a missing row or column apart from
        // a cell that is empty.
        const CandidateTable t = read(workbook);
        for (int p = 0; p < t.row_count(); ++p)
            if (t.cell_at(p, t.column_position(CODE)) == code)
                return t.column_position(column) < 0 ? QStringLiteral("<no column>")
                                                     : t.cell_at(p, t.column_position(column));
        return QStringLiteral("<no row>");
    }
    // Changes the app's table in memory at a row position; position 0 is HS01 and 1 is HS02. The
    // test then calls for the save itself.
    void set_status(int position, const QString& text)
    {
        app->df_main().set_cell_at(position, app->df_main().column_position(STATUS), text);
    }
};

// A toolbar button by its full label (a narrow window shows its emoji alone).
QPushButton* toolbar_button(QWidget& window, const QString& label)
{
    for (ToolbarButton* b : window.findChildren<ToolbarButton*>())
        if (b->label() == label)
            return b;
    // Callers must check for null, for instance when a label changed by a single space.
    return nullptr;
}

// With VARNELLE_SHOTS set, what the real window shows is saved there as pictures.
void save_shot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("VARNELLE_SHOTS");
    if (folder.isEmpty())
        return;
    QCoreApplication::processEvents(); // let the layout settle first
    // The folder has to exist already, as saving a picture does not create it. A failed save
    // counts as a failure of the running test.
    QVERIFY(widget->grab().save(folder + QLatin1Char('/') + name));
}

} // namespace

class TestSyncInWindow : public QObject {
    Q_OBJECT
private slots:
    void every_save_pushes_the_snapshot()
    {
        Window w;
        w.set_status(0, QStringLiteral("Đạt"));
        QVERIFY(w.app->save_database(true));
        // Byte equality means the snapshot is a plain copy of the workbook and not a second export
        // of the table.
        QCOMPARE(file_bytes(w.share.snapshot()), file_bytes(w.path));
        QCOMPARE(w.cell_in(w.share.snapshot(), QStringLiteral("HS01"), STATUS), QStringLiteral("Đạt"));

        // The delayed save after a grid edit pushes too.
        w.set_status(1, QStringLiteral("Loại"));
        w.app->schedule_save(700);
        QVERIFY(fire_timer(w.app->save_delay_timer()));
        // This check carries the proof: had the delayed save done nothing, both files would still
        // be equal from the first save, and the byte comparison below would pass.
        QCOMPARE(w.cell_in(w.share.snapshot(), QStringLiteral("HS02"), STATUS), QStringLiteral("Loại"));
        QCOMPARE(file_bytes(w.share.snapshot()), file_bytes(w.path));
    }

    void auto_push_off_leaves_the_share_alone_but_the_button_pushes()
    {
        Window w(false);
        w.set_status(0, QStringLiteral("Đạt"));
        QVERIFY(w.app->save_database(true));
        // With auto_push off not even the team folder is made; the button below has to create what
        // it needs.
        QVERIFY(!QFileInfo::exists(w.share.team_folder()));

        QPushButton* sync = toolbar_button(*w.app, QStringLiteral("🔄  Đồng bộ"));
        QVERIFY(sync);
        // Wide enough for the buttons to show their full labels in the picture.
        w.app->resize(1600, 800);
        w.app->show();
        save_shot(w.app->findChild<QWidget*>(QStringLiteral("toolbar")), QStringLiteral("sync_toolbar.png"));
        // The click is passed in as a function, so inbox_run_ends covers the run from its start to
        // its end, and the checks after it see the finished result.
        QVERIFY(inbox_run_ends(*w.app, [&] { sync->click(); }));
        QCOMPARE(w.prompts.last().title, QStringLiteral("Đồng bộ hoàn tất"));
        // An empty inbox is no error: it counts as 0 updates and the push still takes place.
        QCOMPARE(w.prompts.last().text,
                 QStringLiteral("- Nhận 0 cập nhật trạng thái từ team lead.\n- Đã đẩy snapshot mới nhất lên ổ share."));
        QCOMPARE(file_bytes(w.share.snapshot()), file_bytes(w.path));
        QCOMPARE(w.app->sidebar()->progress_bar()->value(), 100);
    }

    void unreachable_share_never_fails_the_save()
    {
        Window w;
        // Blocked after the window is set up, so the sync settings are valid and the push fails
        // only when it is tried.
        block_with_file(w.share.root);
        CapturingConsole console;
        w.set_status(0, QStringLiteral("Đạt"));
        QVERIFY(w.app->save_database(true));
        // The database counts as saved although the push failed; the last check of this test reads
        // the value back from the file.
        QVERIFY(!w.app->is_modified());
        QVERIFY(!w.app->save_warning()->isVisible());
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().first().startsWith(QStringLiteral("Bỏ qua đẩy snapshot: ")));
        QVERIFY(w.prompts.records().isEmpty());
        QCOMPARE(w.cell_in(w.path, QStringLiteral("HS01"), STATUS), QStringLiteral("Đạt"));
    }

    void team_lead_messages_arrive_at_start_up()
    {
        Window w;
        // Two messages for two columns: the first sets two cells and the second one, which makes
        // the 3 updates named in the progress text. The number and the boolean are there to test
        // how values that are not text are stored.
        ordered_json first = ordered_json::object();
        first["HS01"] = "Đã ký";
        first["HS02"] = 5;
        ordered_json second = ordered_json::object();
        second["HS01"] = true;
        QVERIFY(!dongbo::write_inbox_message(w.share.member(), STATUS, first).isEmpty());
        QVERIFY(!dongbo::write_inbox_message(w.share.member(), QStringLiteral("Duyệt"), second).isEmpty());

        QVERIFY(inbox_run_ends(*w.app, [&] { w.app->run_deferred_starts(); }));
        // Messages that were applied are removed, so the next start does not count them again.
        QVERIFY(w.share.inbox_files().isEmpty());
        QCOMPARE(w.app->sidebar()->progress_bar()->value(), 100);
        QCOMPARE(w.app->sidebar()->progress_bar()->format(), QStringLiteral("Đồng bộ: nhận 3 cập nhật trạng thái - %p%"));
        // Saved, and the snapshot the team lead reads carries the values.
        for (const QString& workbook : {w.path, w.share.snapshot()}) {
            QCOMPARE(w.cell_in(workbook, QStringLiteral("HS01"), STATUS), QStringLiteral("Đã ký"));
            QCOMPARE(w.cell_in(workbook, QStringLiteral("HS02"), STATUS), QStringLiteral("5"));
            // The database had no column of this name, so applying the message must add it. The
            // boolean is stored as True with a capital letter.
            QCOMPARE(w.cell_in(workbook, QStringLiteral("HS01"), QStringLiteral("Duyệt")), QStringLiteral("True"));
            // An empty cell, not the <no column> marker: a row without a value in the message
            // still gets the new column.
            QCOMPARE(w.cell_in(workbook, QStringLiteral("HS03"), QStringLiteral("Duyệt")), QString());
        }
        QVERIFY(!w.app->is_modified());
    }

    void settings_dialog_opens_from_the_sidebar()
    {
        Window w;
        CollapsibleSection* section = w.app->sidebar()->section(QStringLiteral("⚙️  CẤU HÌNH"));
        QVERIFY(section);
        // The section is opened before its button is looked up and clicked, as a user would do it.
        section->set_open(true);
        QVERIFY(section->button(QStringLiteral("🌐  Cấu hình Đồng bộ Team")));
        section->button(QStringLiteral("🌐  Cấu hình Đồng bộ Team"))->click();
        QCOMPARE(w.app->open_dialogs().size(), 1);
        // qobject_cast gives null for a dialog of another class, so the check below also proves
        // which dialog was opened.
        auto* dialog = qobject_cast<SyncConfigDialog*>(w.app->open_dialogs().first().data());
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // Not modal, so the main window can still be used while the settings are open.
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->team_field()->text(), w.share.team);
        save_shot(dialog, QStringLiteral("sync_config_dialog.png"));
        // Closes the dialog without accepting it, before the window it belongs to is destroyed.
        dialog->reject();
    }
};

QTEST_MAIN(TestSyncInWindow)
#include "tst_sync_in_window.moc"
