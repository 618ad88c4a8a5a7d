// The undo of an import and the duplicate finder from their IMPORT buttons in the real
// main window: an undo after a restart, the sidebar placing the buttons by an old order
// file, and a group of duplicates shown in the grid.
#include "actions/sidebar.h"
#include "app/tervalis_app.h"
#include "app/toolbar.h"
#include "core/settings_file.h"
#include "core/settings_folder.h"
#include "duplicates/duplicate_dialog.h"
#include "grid/candidate_grid.h"
#include "import/mapping_config.h"
#include "journal/import_journal.h"
#include "journal/undo_dialog.h"
#include "support/scripted_prompts.h"
#include "support/sidebar_clicks.h"
#include "support/temp_env.h"
#include "table/database_store.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The sidebar is searched by these exact texts, emoji and spacing included, so they must match the
// labels it shows.
const QString IMPORT_BOX = QStringLiteral("📥  IMPORT");
const QString UNDO = QStringLiteral("↩️ Hoàn tác Import");
const QString DUPLICATES = QStringLiteral("🔎 Tìm ứng viên trùng");

void click_import_box(TervalisApp& app, const QString& label) { click_sidebar(app, IMPORT_BOX, label); }

// Copies the whole table in row order, so that two tables, or one table at two moments, can be
// compared in a single check.
QList<QStringList> rows_of(const CandidateTable& t)
{
    QList<QStringList> out;
    for (int p = 0; p < t.row_count(); ++p)
        out.append(t.row_texts(p));
    return out;
}

template <typename Dialog>
Dialog* last_dialog(TervalisApp& app)
{
    // Gives null both when no dialog is open and when the last one is of another type, so callers
    // check the result before using it.
    return app.open_dialogs().isEmpty() ? nullptr : qobject_cast<Dialog*>(app.open_dialogs().last().data());
}

// Five rows in two groups: rows 1 and 3 (name and birth date), rows 4 and 5 (e-mail).
void import_duplicates(TervalisApp& app, ScriptedPrompts& prompts, const TempEnv& env)
{
    // Rows 1 and 3 match only once accents, case and date format are set aside: 12/03/1995 and
    // 1995-03-12 are the same day. Rows 4 and 5 have e-mails that differ in case alone, and their
    // names are in a different word order. "Lê Chi" belongs to no group.
    const QString base = env.path(QStringLiteral("Downloads/base.xlsx"));
    QVERIFY(write_with_openpyxl(base, QStringLiteral(R"(
ws = wb.active
ws.title = 'DATA'
ws.append(['Họ và tên', 'Ngày sinh', 'Số điện thoại', 'Email', 'Ngày nộp hồ sơ'])
ws.append(['Nguyễn Văn An', '12/03/1995', '0912345678', 'an@mail.vn', '01/02/2024'])
ws.append(['Lê Chi', '', '0900000001', '', ''])
ws.append(['NGUYEN VAN AN', '1995-03-12', '', '', '15/06/2024'])
ws.append(['Trần Bình', '', '+84 987 654 321', 'binh@mail.vn', ''])
ws.append(['Bình Trần', '', '', 'Binh@Mail.vn', ''])
)")));
    prompts.answer_open_file(base);
    app.action_import_database();
    QCOMPARE(app.table()->rowCount(), 5);
}

// Reads what the grid shows at the moment, which may be one group only, whereas rows_of reads the
// table behind it. Names are in grid column 1.
QStringList names_in_grid(TervalisApp& app)
{
    QStringList shown;
    for (int r = 0; r < app.table()->rowCount(); ++r)
        shown.append(app.table()->item(r, 1)->text());
    return shown;
}

} // namespace

class TestUndoAndDuplicatesInWindow : public QObject {
    Q_OBJECT
private slots:
    void list_import_undone_after_a_restart();
    void duplicates_shown_in_the_grid();
    void closing_the_duplicates_window_shows_every_row_data();
    void closing_the_duplicates_window_shows_every_row();
    void rows_deleted_meanwhile_leave_the_groups();
};

// Two windows run one after the other over the same TempEnv. The first imports a list and is
// destroyed at the end of its scope, so the second can know about that import only from disk.
void TestUndoAndDuplicatesInWindow::list_import_undone_after_a_restart()
{
    TempEnv env;
    const QString base = env.path(QStringLiteral("Downloads/base.xlsx"));
    QVERIFY(write_with_openpyxl(base, QStringLiteral(R"(
ws = wb.active
ws.title = 'DATA'
ws.append(['Họ và tên', 'Ngày sinh', 'Số điện thoại', 'Ghi chú'])
ws.append(['Người cũ', '01/01/1990', '0900000001', ''])
ws.append(['Người cũ hai', '', '0900000002', 'có hẹn'])
)")));
    const QString list = env.path(QStringLiteral("Downloads/danh_sach.xlsx"));
    QVERIFY(write_with_openpyxl(list, QStringLiteral(R"(
import datetime
ws = wb.active
ws.title = 'DATA'
ws.append(['Họ và tên', 'Ngày sinh', 'SĐT'])
ws.append(['Trần Thị Hà', datetime.datetime(1995, 3, 12), '0912345678'])
ws.append(['Lê Văn An', datetime.datetime(2000, 1, 2), '0987654321'])
)")));
    ordered_json config = import_mapping::default_config(MappingKind::List);
    config["sheet_name"] = "DATA";
    // The keys are the table's headers and the values are column letters in the list file, so its
    // column C, headed "SĐT", fills "Số điện thoại" although the names differ.
    config["mapping"]["Họ và tên"] = "A";
    config["mapping"]["Ngày sinh"] = "B";
    config["mapping"]["Số điện thoại"] = "C";
    // Must be stored before the import starts, because the test queues only a file answer and
    // picks no columns by hand.
    QVERIFY(cauhinh8::save_mapping_config(config, nullptr));
    // An order file from before the two buttons: their slots' old labels, moved up.
    QVERIFY(settings_file::write(QDir(settings_folder::database_dir()).filePath(QStringLiteral("button_order.json")),
                                 ordered_json{{"📥  IMPORT", {"📥 Import 6", "📥 Import 5", "📄 Import CV file Excel"}}}));

    // Declared outside the scope because the rows noted in the first run are compared after the
    // undo in the second.
    QList<QStringList> before;
    {
        ScriptedPrompts prompts;
        TervalisApp app(AppServices{&prompts});
        // The old file names "Import 6" before "Import 5", and that order is kept under the new
        // labels: the duplicate finder first, then the undo. Only three labels are compared
        // because the file orders just these.
        QCOMPARE(app.sidebar()->section(IMPORT_BOX)->labels().mid(0, 3),
                 (QStringList{DUPLICATES, UNDO, "📄 Import CV file Excel"}));
        prompts.answer_open_file(base);
        app.action_import_database();
        // Taken after the first import and before the list import, so this is the exact state the
        // undo has to bring back.
        before = rows_of(app.df_main());
        QCOMPARE(before.size(), 2);
        prompts.answer_open_file(list);
        click_import_box(app, QStringLiteral("👥 Import Danh sách ứng viên"));
        QVERIFY(prompts.verify());
        QCOMPARE(prompts.last().text, QStringLiteral("Đã Import 2 dòng thành công!"));
        QCOMPARE(app.df_main().row_count(), 4);
    }

    // A new run reads the table back from the workbook and the batch from the journal.
    ScriptedPrompts prompts;
    TervalisApp app(AppServices{&prompts});
    // Two old rows and two imported ones. The test never asked for a save, so the first run wrote
    // them by itself.
    QCOMPARE(app.df_main().row_count(), 4);
    click_import_box(app, UNDO);
    UndoImportDialog* dialog = last_dialog<UndoImportDialog>(app);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // Only the list import is offered; loading the initial database left no batch to undo.
    QCOMPARE(dialog->list()->topLevelItemCount(), 1);
    QCOMPARE(dialog->list()->topLevelItem(0)->text(2), QStringLiteral("danh_sach.xlsx"));
    dialog->list()->setCurrentItem(dialog->list()->topLevelItem(0));
    prompts.answer_question(true);
    dialog->undo_button()->click();
    QVERIFY(prompts.verify());
    QCOMPARE(prompts.last().title, QStringLiteral("Hoàn tác Import"));
    QVERIFY2(prompts.last().text.startsWith(QStringLiteral("Đã hoàn tác 1 đợt import:\n- Xóa 2 dòng đã thêm")),
             qPrintable(prompts.last().text));

    QCOMPARE(rows_of(app.df_main()), before);
    QCOMPARE(app.table()->rowCount(), 2);
    CandidateTable saved;
    DatabaseStore(app.db_path()).init_database(saved);
    // The undo must reach the workbook too, or the removed rows would return at the next start.
    QCOMPARE(rows_of(saved), before);
    // The undone batch has left the journal, so it cannot be undone a second time.
    QVERIFY(load_journal().empty());
}

void TestUndoAndDuplicatesInWindow::duplicates_shown_in_the_grid()
{
    TempEnv env;
    ScriptedPrompts prompts;
    TervalisApp app(AppServices{&prompts});
    import_duplicates(app, prompts, env);

    click_import_box(app, DUPLICATES);
    QVERIFY(prompts.verify());
    auto* dialog = last_dialog<duplicates::DuplicateDialog>(app);
    QVERIFY(dialog);
    // Five rows make two groups, in table order: the "Nguyễn Văn An" pair, then the e-mail pair at
    // index 1.
    QCOMPARE(dialog->list()->topLevelItemCount(), 2);

    // Choosing the second group leaves exactly its two rows in the grid.
    dialog->list()->setCurrentItem(dialog->list()->topLevelItem(1));
    QCOMPARE(app.table()->rowCount(), 2);
    QStringList shown;
    for (int r = 0; r < app.table()->rowCount(); ++r)
        shown.append(app.table()->item(r, 1)->text());
    QCOMPARE(shown, (QStringList{"Trần Bình", "Bình Trần"}));

    dialog->show_all_button()->click();
    QCOMPARE(app.table()->rowCount(), 5);
    // Choosing a group narrows only the grid; the table behind it keeps its five rows.
    QCOMPARE(app.df_main().row_count(), 5);
    dialog->close();
}

// The three ways reach the dialog differently, as a button click, a key press and a close event,
// so each gets a row of its own.
void TestUndoAndDuplicatesInWindow::closing_the_duplicates_window_shows_every_row_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("its close button") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("the window's X") << "x";
}

// Nothing in the grid says it shows only a group: once the window that chose the group
// is gone, the grid holds every row again.
void TestUndoAndDuplicatesInWindow::closing_the_duplicates_window_shows_every_row()
{
    QFETCH(QString, how);
    TempEnv env;
    ScriptedPrompts prompts;
    TervalisApp app(AppServices{&prompts});
    import_duplicates(app, prompts, env);
    click_import_box(app, DUPLICATES);
    // The dialog may be deleted once it is closed. A QPointer then turns null, where a plain
    // pointer would dangle in the check after closing.
    QPointer<duplicates::DuplicateDialog> dialog = last_dialog<duplicates::DuplicateDialog>(app);
    QVERIFY(dialog);
    dialog->list()->setCurrentItem(dialog->list()->topLevelItem(1));
    // The label counts the rows shown, so a change from 2 to 5 proves that the filter was lifted.
    QCOMPARE(app.grid()->row_count_label()->text(), QStringLiteral("Trang 1/1  •  Tổng 2 dòng"));

    if (how == QLatin1String("button")) {
        // Stays null if no button carries the text "Đóng", and the check after the loop then stops
        // the test before the click.
        QPushButton* close = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Đóng"))
                close = b;
        QVERIFY(close);
        close->click();
    } else if (how == QLatin1String("escape")) {
        // Sent to the list rather than to the dialog, so the key also has to find its way up from
        // the child widget.
        QTest::keyClick(dialog->list(), Qt::Key_Escape);
    } else {
        QVERIFY(dialog->close());
    }
    // Either outcome counts as closed: the dialog is deleted, or it still exists but is hidden.
    QVERIFY(dialog.isNull() || !dialog->isVisible());
    QVERIFY(app.open_dialogs().isEmpty());
    QCOMPARE(app.grid()->row_count_label()->text(), QStringLiteral("Trang 1/1  •  Tổng 5 dòng"));
    QCOMPARE(names_in_grid(app),
             (QStringList{"Nguyễn Văn An", "Lê Chi", "NGUYEN VAN AN", "Trần Bình", "Bình Trần"}));
    QVERIFY(prompts.verify());
}

// A row deleted from a group in the grid: back in the window, the groups are searched
// again, so a group left with one row is gone, and closing the window shows every row.
void TestUndoAndDuplicatesInWindow::rows_deleted_meanwhile_leave_the_groups()
{
    TempEnv env;
    ScriptedPrompts prompts;
    TervalisApp app(AppServices{&prompts});
    // Both windows must be able to become active here, because returning to the duplicates window
    // is what starts the new search.
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    import_duplicates(app, prompts, env);
    click_import_box(app, DUPLICATES);
    auto* dialog = last_dialog<duplicates::DuplicateDialog>(app);
    QVERIFY(dialog);
    // Activation arrives from the window system some time later, so it is waited for rather than
    // checked once.
    QTRY_VERIFY(dialog->isActiveWindow());
    dialog->list()->setCurrentItem(dialog->list()->topLevelItem(1));
    QCOMPARE(names_in_grid(app), (QStringList{"Trần Bình", "Bình Trần"}));

    // In the main window: tick "Bình Trần" and delete it.
    app.activateWindow();
    QTRY_VERIFY(app.isActiveWindow());
    // Row 1 is counted in the filtered grid. The same person is at position 4 in the table, so the
    // deletion has to follow the row shown and not its number.
    CandidateGrid::row_checkbox(app.table(), 1)->setChecked(true);
    // Queued before the click, because the delete button asks for confirmation while the click is
    // being handled.
    prompts.answer_question(true);
    for (ToolbarButton* b : app.findChildren<ToolbarButton*>())
        if (b->label() == QStringLiteral("🗑️  Xóa dòng"))
            b->click();
    QCOMPARE(app.df_main().row_count(), 4);

    // Back in the duplicates window.
    dialog->activateWindow();
    QTRY_VERIFY(dialog->isActiveWindow());
    // The e-mail group has only "Trần Bình" left, and a single row is no duplicate, so one group
    // remains.
    QCOMPARE(dialog->list()->topLevelItemCount(), 1);
    QCOMPARE(dialog->list()->topLevelItem(0)->text(0), QStringLiteral("Nhóm 1 (2 dòng)"));
    dialog->list()->setCurrentItem(dialog->list()->topLevelItem(0));
    QCOMPARE(names_in_grid(app), (QStringList{"Nguyễn Văn An", "NGUYEN VAN AN"}));

    dialog->close();
    // "Lê Chi" and "Trần Bình" are in no group now, so their presence shows that the whole table
    // is back, without the deleted row.
    QCOMPARE(names_in_grid(app), (QStringList{"Nguyễn Văn An", "Lê Chi", "NGUYEN VAN AN", "Trần Bình"}));
    QVERIFY(prompts.verify());
}

// Supplies main() with a QApplication. The include after it is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(TestUndoAndDuplicatesInWindow)
#include "tst_undo_and_duplicates_in_window.moc"
