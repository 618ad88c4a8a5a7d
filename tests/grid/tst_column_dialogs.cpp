// The column visibility dialog and the database location dialog, with the path rules
// of the new location, on the real main window where the grid or the workbook matters.
#include "support/capturing_console.h"
#include "app/tervalis_app.h"
#include "core/console.h"
#include "core/settings_file.h"
#include "settings/settings_registry.h"
#include "support/fake_host.h"
#include "support/scripted_prompts.h"
#include "support/temp_env.h"
#include "grid/candidate_grid.h"
#include "grid/column_visibility_dialog.h"
#include "table/database_store.h"
#include "table/db_location.h"
#include "grid/db_location_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// The order matters to the grid checks below. The grid has the tick column at position 0, so a
// data column sits one place to the right of its index here: "SĐT" has index 1 and is grid column
// 2, "Ghi chú" has index 3 and is grid column 4.
const QStringList COLUMNS{QStringLiteral("Họ tên"), QStringLiteral("SĐT"), QStringLiteral("Email"),
                          QStringLiteral("Ghi chú")};

// Puts a real workbook with two candidates at `path`, so that a window started afterwards has rows
// to show. Both dialogs can then be tested against a loaded table, and the tests on moving the
// workbook count these two rows again at the end.
void write_database(const QString& path)
{
    CandidateTable t;
    t.insert_rows_at_top(COLUMNS, {{QStringLiteral("An"), QStringLiteral("0901"), QStringLiteral("an@x.vn"), QString()},
                                   {QStringLiteral("Bình"), QStringLiteral("0902"), QString(), QStringLiteral("gọi lại")}});
    // The folder of the workbook may not exist yet in a fresh temporary environment, so it is made
    // first; mkpath also succeeds when the folder is already there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(DatabaseStore(path).write_database_to_disk(t, ordered_json::object()));
}

// A function rather than a constant, so the path is worked out when a test asks for it, after that
// test has set up its own environment.
QString visibility_file() { return settings_path(QStringLiteral("column_visibility.json")); }

// A main window over a temporary environment with scripted answers. The member order is part of
// the design: members are destroyed in reverse, so the app goes first, then the prompts whose
// address it was given, and the environment last.
struct Window {
    TempEnv env;
    ScriptedPrompts prompts;
    std::unique_ptr<TervalisApp> app;
    Window()
    {
        // The workbook has to be in its default place before the app is built, because the tests
        // expect the rows to be loaded as soon as the window exists.
        write_database(DatabaseStore::default_db_path());
        app = std::make_unique<TervalisApp>(AppServices{&prompts});
    }
};

// Finds the dialog that a run() call has just opened in the app. The result is null when no dialog
// or more than one is open, and also when the single open one is of another class, so one null
// check covers all three cases.
template <class Dialog>
Dialog* only_dialog(TervalisApp& app)
{
    if (app.open_dialogs().size() != 1)
        return nullptr;
    return qobject_cast<Dialog*>(app.open_dialogs().first().data());
}

} // namespace

// Qt Test runs the private slots one by one, and a slot with a `_data` partner once for each row
// of that partner. Tests of the visibility dialog alone use FakeHost, which counts saves and
// records prompts; tests where the grid, the settings files or the workbook matter use Window.
// State is built inside each test, so none depends on what an earlier one left.
class TestColumnDialogs : public QObject {
    Q_OBJECT

private slots:
    // Two ways of having nothing to configure. Both must end in the same message, although its
    // text speaks of missing columns only.
    void visibility_needs_rows_and_columns_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("no columns") << QStringList();
        QTest::newRow("columns, no rows") << COLUMNS;
    }
    void visibility_needs_rows_and_columns()
    {
        QFETCH(QStringList, columns);
        TempEnv env;
        FakeHost host;
        // Setting the columns adds no rows, so the second data row gives a table with four columns
        // that is still empty.
        host.main_table.set_columns(columns);
        cauhinh2::run(host);
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Ẩn / Hiện Cột"));
        QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Chưa có dữ liệu (chưa có cột nào) để cấu hình."));
        // The refusal comes before a dialog is made: the host has been handed none.
        QVERIFY(host.dialogs.isEmpty());
    }

    void visibility_dialog_lists_the_columns()
    {
        TempEnv env;
        FakeHost host;
        // One row is enough to get past the check for an empty table. It gives a value for the
        // first column alone, since the cells play no part in this test.
        host.main_table.insert_rows_at_top(COLUMNS, {{QStringLiteral("An")}});
        // One hidden name is a column of the table and the other is not. The second must not
        // disturb the list of boxes, and it must still be in the set after Cancel.
        host.hidden = {QStringLiteral("Email"), QStringLiteral("Cột cũ")};
        cauhinh2::run(host);
        // value(0) gives an empty entry when the list has none, so a dialog that failed to open
        // shows up in the QVERIFY below rather than as a crash.
        auto* dialog = qobject_cast<ColumnVisibilityDialog*>(host.dialogs.value(0).data());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Ẩn / Hiện Cột"));
        QCOMPARE(dialog->size(), QSize(380, 520));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("👁️  Ẩn / Hiện Cột"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("hint"))->text(),
                 QStringLiteral("Bỏ tick để ẨN cột tương ứng khỏi bảng dữ liệu chính."));
        QCOMPARE(dialog->show_all_button()->text(), QStringLiteral("✔️ Hiện tất cả"));
        QCOMPARE(dialog->hide_all_button()->text(), QStringLiteral("⬜ Ẩn tất cả"));
        QCOMPARE(dialog->cancel_button()->text(), QStringLiteral("Hủy"));
        QCOMPARE(dialog->save_button()->text(), QStringLiteral("💾 Lưu cấu hình"));
        // A tick means the column is shown. With "Email" hidden, the other three boxes start
        // ticked and that one does not.
        for (const QString& c : COLUMNS)
            QCOMPARE(dialog->box_for(c)->isChecked(), c != QStringLiteral("Email"));

        QTest::mouseClick(dialog->hide_all_button(), Qt::LeftButton);
        for (const QString& c : COLUMNS)
            QVERIFY(!dialog->box_for(c)->isChecked());
        QTest::mouseClick(dialog->show_all_button(), Qt::LeftButton);
        for (const QString& c : COLUMNS)
            QVERIFY(dialog->box_for(c)->isChecked());

        // All four boxes are ticked at this point, so a Cancel that wrote them back would empty
        // the hidden set. The set must instead be what it was at the start, old name included,
        // with no save counted.
        QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(host.hidden, (QSet<QString>{QStringLiteral("Email"), QStringLiteral("Cột cũ")}));
        QCOMPARE(host.hidden_columns_saves, 0);
    }

    void hiding_every_column_is_refused()
    {
        TempEnv env;
        FakeHost host;
        host.main_table.insert_rows_at_top(COLUMNS, {{QStringLiteral("An")}});
        // Three of the four columns are hidden already, so a single untick takes the dialog to
        // four of four, the state that saving must refuse.
        host.hidden = {QStringLiteral("Họ tên"), QStringLiteral("SĐT"), QStringLiteral("Email")};
        ColumnVisibilityDialog dialog(host, nullptr);
        // The dialog is built directly here, not through run(), so the test shows it itself.
        // Without that, the later check that it is still visible after the refusal could not pass.
        dialog.show();
        // One column is visible; unticking it leaves nothing to show.
        dialog.box_for(QStringLiteral("Ghi chú"))->setChecked(false);
        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Không hợp lệ"));
        QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Không thể ẩn TẤT CẢ các cột."));
        QVERIFY(dialog.isVisible());
        // A refused save leaves no trace in the host: nothing stored, no new rendering, and the
        // set still holds the three names it began with, without "Ghi chú".
        QCOMPARE(host.hidden_columns_saves, 0);
        QCOMPARE(host.display_count, 0);
        QCOMPARE(host.hidden.size(), 3);
    }

    void saving_visibility_in_the_window()
    {
        Window w;
        // A name hidden earlier that is no longer a column drops out with this save.
        w.app->apply_default_column_visibility({QStringLiteral("Cột cũ")});
        cauhinh2::run(*w.app);
        auto* dialog = only_dialog<ColumnVisibilityDialog>(*w.app);
        QVERIFY(dialog);
        dialog->box_for(QStringLiteral("SĐT"))->setChecked(false);
        dialog->box_for(QStringLiteral("Email"))->setChecked(false);
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        QCOMPARE(w.prompts.last().title, QStringLiteral("Đã lưu"));
        QCOMPARE(w.prompts.last().text, QStringLiteral("Đã lưu cấu hình ẩn/hiện cột."));
        QVERIFY(!dialog->isVisible());

        // Compared as a whole set, which proves both halves of the save: the two unticked columns
        // are in, and the old name that has no box is out.
        QCOMPARE(w.app->hidden_columns(), (QSet<QString>{QStringLiteral("SĐT"), QStringLiteral("Email")}));
        // Sorted by character code: "E" before "S".
        QCOMPARE(settings_file::read(visibility_file()).value, ordered_json::parse(R"(["Email", "SĐT"])"));
        // Grid positions are data positions plus one, so 1 to 4 stand for "Họ tên", "SĐT", "Email"
        // and "Ghi chú"; the middle two are the hidden ones.
        QTableWidget* grid = w.app->grid()->table();
        QVERIFY(!grid->isColumnHidden(1));
        QVERIFY(grid->isColumnHidden(2));
        QVERIFY(grid->isColumnHidden(3));
        QVERIFY(!grid->isColumnHidden(4));
        // Only the grid hides them: the table keeps every column.
        QCOMPARE(w.app->df_main().columns(), COLUMNS);

        // The next start reads them before the first rendering.
        w.app.reset();
        // The first window is gone before the second is built, and both use the same environment,
        // so what the second one hides can only have come from disk.
        w.app = std::make_unique<TervalisApp>(AppServices{&w.prompts});
        QVERIFY(w.app->grid()->table()->isColumnHidden(2));
        QVERIFY(!w.app->grid()->table()->isColumnHidden(1));
    }

    void visibility_write_failure_is_a_console_line()
    {
        Window w;
        CapturingConsole console;
        // Removing comes first because mkpath cannot make a folder where a file of that name
        // exists. The result is ignored, as there may be no such file yet. The folder then stands
        // in the way of the settings file and makes the write fail.
        QFile::remove(visibility_file());
        QVERIFY(QDir().mkpath(visibility_file()));
        cauhinh2::run(*w.app);
        auto* dialog = only_dialog<ColumnVisibilityDialog>(*w.app);
        dialog->box_for(QStringLiteral("Ghi chú"))->setChecked(false);
        // Called directly to see the return value: save() reports success although the file could
        // not be written, so a failed write counts as a console message and not as a refusal.
        QVERIFY(dialog->save());
        QVERIFY(console.contains(QStringLiteral("Không lưu được cấu hình ẩn/hiện cột: ")));
        // Still confirmed, and the grid shows the new visibility for this run.
        QCOMPARE(w.prompts.last().title, QStringLiteral("Đã lưu"));
        QVERIFY(w.app->grid()->table()->isColumnHidden(4));
    }

    // Each row gives what the user typed, the verdict and the resulting path. The verdict travels
    // as an int, and for Missing the path is left empty because it is not compared.
    void new_path_rules_data()
    {
        QTest::addColumn<QString>("typed"); // relative to the temporary root
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected"); // relative to the root
        QTest::newRow("empty") << "   " << int(DbPathChoice::Missing) << "";
        QTest::newRow("existing folder") << "Data/ungvien" << int(DbPathChoice::Move) << "Data/ungvien/database.xlsx";
        QTest::newRow("existing folder, trailing separator")
            << "Data/ungvien/" << int(DbPathChoice::Move) << "Data/ungvien/database.xlsx";
        // "Data/ds" is not a folder on disk, so it is taken as a file name that lacks its
        // extension. The same form of input in "Data/ungvien" means a folder, because that one
        // exists.
        QTest::newRow("no extension") << "Data/ds" << int(DbPathChoice::Move) << "Data/ds.xlsx";
        // Nothing named "Data/moi" exists, so the separator at the end is the sole sign that a
        // folder is meant. Without it the rule above would give "Data/moi.xlsx".
        QTest::newRow("new folder with separator") << "Data/moi/" << int(DbPathChoice::Move) << "Data/moi/database.xlsx";
        QTest::newRow("xlsx in any case") << "Data/DS.XLSX" << int(DbPathChoice::Move) << "Data/DS.XLSX";
        QTest::newRow("xls kept") << "Data/cu.xls" << int(DbPathChoice::Move) << "Data/cu.xls";
        QTest::newRow("trimmed") << "  Data/ds.xlsx  " << int(DbPathChoice::Move) << "Data/ds.xlsx";
        QTest::newRow("same path") << "db/database.xlsx" << int(DbPathChoice::Unchanged) << "db/database.xlsx";
        QTest::newRow("same path, other spelling")
            << "db/../db/./database.xlsx" << int(DbPathChoice::Unchanged) << "db/../db/./database.xlsx";
        // The comparison with the current path comes after the typed text has been completed: "db"
        // becomes "db/database.xlsx", which is the current workbook. The next row reaches the same
        // path by way of the added extension.
        QTest::newRow("the folder of the current workbook") << "db" << int(DbPathChoice::Unchanged) << "db/database.xlsx";
        QTest::newRow("same name without extension") << "db/database" << int(DbPathChoice::Unchanged)
                                                     << "db/database.xlsx";
    }
    void new_path_rules()
    {
        QFETCH(QString, typed);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        TempEnv env;
        QDir root(env.root());
        // These folders are what tells an existing folder from a new name in the data rows. No
        // workbook is created, so the rules are tested on paths and folders alone.
        root.mkpath(QStringLiteral("Data/ungvien"));
        root.mkpath(QStringLiteral("db"));
        const QString current = root.filePath(QStringLiteral("db/database.xlsx"));
        const QString trimmed = typed.trimmed();
        // The root is put in front of the trimmed part, so the blanks around it survive: "
        // Data/ds.xlsx  " becomes two blanks, the full path, two blanks. Blank input goes through
        // untouched, since replacing an empty string would insert the root at every position.
        const QString input = trimmed.isEmpty() ? typed : typed.replace(trimmed, root.filePath(trimmed));
        const DbPathChoice choice = choose_new_db_path(input, current);
        QCOMPARE(int(choice.kind), kind);
        // Both sides are cleaned first, so a row passes when the paths mean the same file, even if
        // the result keeps a spelling with "..".
        if (kind != DbPathChoice::Missing)
            QCOMPARE(QDir::cleanPath(choice.path), QDir::cleanPath(root.filePath(expected)));
    }

    // The first two cases show where the folder dialog starts: in the folder of the typed path, or
    // in that of the current workbook when the field is blank. The last two show that a chosen
    // folder keeps the file name of the given path and falls back to "database.xlsx" when there is
    // none.
    void folder_dialog_helpers()
    {
        QCOMPARE(folder_dialog_start(QStringLiteral("/a/b/c.xlsx"), QStringLiteral("/x/database.xlsx")),
                 QDir::toNativeSeparators(QStringLiteral("/a/b")));
        QCOMPARE(folder_dialog_start(QStringLiteral("  "), QStringLiteral("/x/y/database.xlsx")),
                 QDir::toNativeSeparators(QStringLiteral("/x/y")));
        QCOMPARE(path_in_folder(QStringLiteral("/moi"), QStringLiteral("/x/ds.xlsx")),
                 QDir::toNativeSeparators(QStringLiteral("/moi/ds.xlsx")));
        QCOMPARE(path_in_folder(QStringLiteral("/moi"), QString()),
                 QDir::toNativeSeparators(QStringLiteral("/moi/database.xlsx")));
    }

    void location_dialog_look_and_browse()
    {
        Window w;
        const QString old_path = w.app->db_path();
        cauhinh3::run(*w.app);
        auto* dialog = only_dialog<DbLocationDialog>(*w.app);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Đổi vị trí lưu Database"));
        QCOMPARE(dialog->size(), QSize(520, 200));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("📁  Đổi vị trí lưu Database"));
        QVERIFY(dialog->current_field()->isReadOnly());
        QCOMPARE(dialog->current_field()->text(), old_path);
        QCOMPARE(dialog->new_path_field()->text(), old_path);
        QCOMPARE(dialog->browse_button()->text(), QStringLiteral("📂 Chọn thư mục..."));
        // Shown with a plain "&" (doubled in the label so it is not a mnemonic).
        QCOMPARE(dialog->save_button()->text().replace(QStringLiteral("&&"), QStringLiteral("&")),
                 QStringLiteral("✅ Chuyển & Lưu cấu hình"));

        // Cancelled folder dialog: nothing changes.
        w.prompts.answer_directory(QString());
        QTest::mouseClick(dialog->browse_button(), Qt::LeftButton);
        QCOMPARE(w.prompts.last().kind, QStringLiteral("existing_directory"));
        QCOMPARE(w.prompts.last().title, QStringLiteral("Chọn thư mục lưu database"));
        QCOMPARE(w.prompts.last().text, QFileInfo(old_path).absolutePath());
        QCOMPARE(dialog->new_path_field()->text(), old_path);

        // The chosen folder replaces the folder part of the field and the file name stays. Nothing
        // creates "Share", so choosing a folder is shown to be a change of text only.
        const QString folder = w.env.path(QStringLiteral("Share"));
        w.prompts.answer_directory(folder);
        QTest::mouseClick(dialog->browse_button(), Qt::LeftButton);
        QCOMPARE(dialog->new_path_field()->text(), folder + QStringLiteral("/database.xlsx"));
        QVERIFY(w.prompts.verify());

        QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        // The field holds the new folder by now, yet Cancel leaves the app on its old path: the
        // field takes effect through the save button alone.
        QCOMPARE(w.app->db_path(), old_path);
    }

    void moving_the_database_data()
    {
        QTest::addColumn<QString>("typed"); // relative to the temporary root
        QTest::addColumn<QString>("moved_to");
        QTest::newRow("existing folder") << "Data/ungvien" << "Data/ungvien/database.xlsx";
        QTest::newRow("no extension") << "Data/ds" << "Data/ds.xlsx";
    }
    void moving_the_database()
    {
        QFETCH(QString, typed);
        QFETCH(QString, moved_to);
        Window w;
        QDir(w.env.root()).mkpath(QStringLiteral("Data/ungvien"));
        const QString old_path = w.app->db_path();
        const QString target = w.env.path(moved_to);
        cauhinh3::run(*w.app);
        auto* dialog = only_dialog<DbLocationDialog>(*w.app);

        // "No" to the question keeps everything.
        dialog->new_path_field()->setText(w.env.path(typed));
        // The dialog stays open with the typed path in it after "No", which is why the second
        // click below can repeat the request without entering it again.
        w.prompts.answer_question(false);
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        QCOMPARE(w.prompts.last().title, QStringLiteral("Xác nhận"));
        QCOMPARE(w.prompts.last().text,
                 QStringLiteral("Chuyển database sang:\n%1\n\nBạn có chắc chắn?").arg(QDir::toNativeSeparators(target)));
        QVERIFY(dialog->isVisible());
        QCOMPARE(w.app->db_path(), old_path);

        w.prompts.answer_question(true);
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        QVERIFY(w.prompts.verify());
        QCOMPARE(w.prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(w.prompts.last().title, QStringLiteral("Thành công"));
        QCOMPARE(w.prompts.last().text, QStringLiteral("Đã chuyển database sang:\n%1").arg(QDir::toNativeSeparators(target)));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(w.app->db_path(), target);
        // A move and not a copy: the old file is gone. The store must also give the new path by
        // itself, apart from what the window remembers, and the two rows must still be loaded.
        QVERIFY(!QFile::exists(old_path));
        QCOMPARE(DatabaseStore::get_db_path(), target);
        QCOMPARE(w.app->df_main().row_count(), 2);
        QCOMPARE(w.app->df_main().cell_at(0, 0), QStringLiteral("An"));
    }

    // Three refusals follow each other in one dialog: a blank path, the current path and an
    // occupied target. Each attempt must leave the dialog usable for the next one.
    void location_refusals_keep_the_dialog_open()
    {
        Window w;
        const QString old_path = w.app->db_path();
        cauhinh3::run(*w.app);
        auto* dialog = only_dialog<DbLocationDialog>(*w.app);

        dialog->new_path_field()->setText(QStringLiteral("  "));
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        QCOMPARE(w.prompts.last().kind, QStringLiteral("warning"));
        QCOMPARE(w.prompts.last().title, QStringLiteral("Thiếu thông tin"));
        QCOMPARE(w.prompts.last().text, QStringLiteral("Vui lòng chọn đường dẫn mới."));

        dialog->new_path_field()->setText(old_path);
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        QCOMPARE(w.prompts.last().kind, QStringLiteral("information"));
        QCOMPARE(w.prompts.last().title, QStringLiteral("Không đổi"));
        QCOMPARE(w.prompts.last().text, QStringLiteral("Đường dẫn mới trùng với đường dẫn hiện tại."));

        // A folder that already holds a database.xlsx: the move's error box, nothing moved.
        const QString taken = w.env.path(QStringLiteral("Taken"));
        QDir().mkpath(taken);
        QFile other(taken + QStringLiteral("/database.xlsx"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("someone else's");
        // Closing writes the text out before the move is attempted. The content is no workbook, so
        // the comparison at the end would show it if the move had overwritten the file.
        other.close();
        dialog->new_path_field()->setText(taken);
        // The question is asked before the occupied target is reported, so this case needs a "yes"
        // to get as far as the error box.
        w.prompts.answer_question(true);
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        QVERIFY(w.prompts.verify());
        QCOMPARE(w.prompts.last().kind, QStringLiteral("critical"));
        QCOMPARE(w.prompts.last().title, QStringLiteral("Lỗi đổi vị trí database"));
        QCOMPARE(w.prompts.last().text,
                 QStringLiteral("Không thể chuyển đường dẫn database:\nĐã có file tại '%1', vui lòng chọn vị trí khác.")
                     .arg(taken + QStringLiteral("/database.xlsx")));
        QVERIFY(dialog->isVisible());
        QCOMPARE(w.app->db_path(), old_path);
        QVERIFY(QFile::exists(old_path));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("someone else's"));
        QCOMPARE(w.app->df_main().row_count(), 2);
        // No location file has been written either, so a failed move does not leave the program
        // pointing at the other file.
        QVERIFY(!QFile::exists(DatabaseStore::location_file()));
    }
};

// Supplies the main function with a QApplication, which the widgets need. The include after it
// brings in the moc output, required because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestColumnDialogs)
#include "tst_column_dialogs.moc"
