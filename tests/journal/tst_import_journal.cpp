// The import journal and its undo, with batches run for real by the features that
// record them.
#include "journal/batch_fixture.h"
#include "journal/undo_import.h"
#include "journal/import_journal.h"
#include "journal/undo_batches.h"
#include "journal/undo_dialog.h"
#include "support/capturing_console.h"
#include "support/manual_clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Drops the folders, since the sources lie in a temporary one whose path a data row cannot name.
QStringList base_names(const QStringList& files)
{
    QStringList out;
    for (const QString& f : files)
        out.append(QFileInfo(f).fileName());
    return out;
}

// Undoes the batch at `row` of the dialog (0 = newest), answering its question yes.
void undo_in_dialog(FakeHost& host, int row)
{
    // Reads the journal afresh, so `row` counts the batches recorded at the time of the call.
    UndoImportDialog dialog(host, load_journal(), &host.window);
    QVERIFY(dialog.list()->topLevelItemCount() > row);
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(row));
    // The button is enabled only once a batch is selected, so the selection has to come before the
    // click.
    QVERIFY(dialog.undo_button()->isEnabled());
    host.scripted_prompts.answer_question(true);
    // The click runs the whole undo, with its question and closing message, before it returns;
    // callers check the table and the last message right after.
    dialog.undo_button()->click();
    QVERIFY(host.scripted_prompts.verify());
}

void write_file(const QString& path, const QByteArray& bytes)
{
    // Truncate replaces the old content, so no tail of a longer file is left. The file is closed
    // when f goes out of scope, and its bytes are then on hand for the next reader.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Qt Test runs the private slots one by one and takes the rows for a slot from the one of the same
// name ending in _data. Each test makes its own TempEnv, and so begins without a journal, and its
// own FakeHost. Most tests follow one pattern: fill the table, run batches, perhaps edit by hand,
// undo, then compare the table, the journal and the message.
class TestImportJournal : public QObject {
    Q_OBJECT
private slots:
    void each_kind_of_batch_is_undone_exactly_data();
    void each_kind_of_batch_is_undone_exactly();
    void cv_import_into_an_empty_table_is_undone_to_no_columns();
    void a_column_typed_into_since_the_batch_is_kept();
    void hand_edits_since_the_batch_are_kept();
    void added_rows_are_found_after_moves_and_deletions();
    void identical_rows_the_batch_added_are_the_ones_removed();
    void undo_of_an_older_batch_takes_the_newer_ones_with_it();
    void failed_save_records_nothing_data();
    void failed_save_records_nothing();
    void failed_save_of_the_undo_keeps_the_batches();
    void declined_question_changes_nothing();
    void batch_recorded_while_the_dialog_is_open_is_not_undone_unasked();
    void batches_are_undone_only_in_their_own_workbook();
    void damaged_journal_is_an_empty_one_data();
    void damaged_journal_is_an_empty_one();
    void journal_keeps_the_last_ten();
    void journal_that_is_a_link_is_neither_read_nor_written();
    void dialog_names_files_and_describes_the_rest();
};

void TestImportJournal::each_kind_of_batch_is_undone_exactly_data()
{
    // The kind goes to BatchFixture::run; the other columns are what the journal entry must hold
    // afterwards. The inbox row leaves its files empty because message names are made at run time.
    // Its two changed cells include the one in the column it adds, so a cell of a new column
    // counts as changed as well.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("added_rows");
    QTest::addColumn<int>("changed_cells");
    QTest::addColumn<QStringList>("added_columns");
    QTest::newRow("cv import") << "cv_import" << "Import CV file Excel" << QStringList{"cv_dung.xlsx", "cv_em.xlsx"} << 2
                               << 0 << QStringList{};
    QTest::newRow("list import") << "list_import" << "Import danh sách ứng viên" << QStringList{"danh_sach.xlsx"} << 2
                                 << 0 << QStringList{};
    // HS01 two cells, HS02 its note, HS03 two cells; HS02's result was "Đạt" already.
    QTest::newRow("results import") << "results_import" << "Import kết quả phỏng vấn" << QStringList{"ket_qua.xlsx"}
                                    << 0 << 5 << QStringList{};
    QTest::newRow("ai apply") << "ai_apply" << "CV bóc tách bằng AI" << QStringList{"cv_giang.pdf"} << 1 << 0
                              << QStringList{};
    QTest::newRow("sync inbox") << "sync_inbox" << "Đồng bộ team (inbox)" << QStringList{} << 0 << 2
                                << QStringList{"Trạng thái"};
}

void TestImportJournal::each_kind_of_batch_is_undone_exactly()
{
    QFETCH(QString, kind);
    QFETCH(QString, label);
    QFETCH(QStringList, files);
    QFETCH(int, added_rows);
    QFETCH(int, changed_cells);
    QFETCH(QStringList, added_columns);
    TempEnv env;
    // A fixed clock makes the batch's time exact, both in the journal and as the text shown in the
    // dialog.
    ManualClock clock(QDateTime(QDate(2026, 3, 9), QTime(9, 15, 42)));
    BatchFixture batches(env);
    FakeHost host;
    set_table(host, COLUMNS, starting_rows());
    const TableTexts before = texts_of(host.main_table);

    batches.run(kind, host);
    // A failed check inside the fixture returns only from the fixture's method, so this test has
    // to stop itself here.
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(host.scripted_prompts.verify());
    // Without a real change by the batch, the comparison after the undo would pass even if the
    // undo did nothing.
    QVERIFY(texts_of(host.main_table) != before);

    const std::vector<ImportBatch> journal = load_journal();
    QCOMPARE(int(journal.size()), 1);
    const ImportBatch& batch = journal.front();
    QCOMPARE(QString::fromUtf8(batch_kind_name(batch.kind)), kind);
    QCOMPARE(batch_kind_label(batch.kind), label);
    QCOMPARE(batch.time, clock.now());
    // The names of the inbox messages are not known beforehand, so only their number and prefix
    // are checked.
    if (kind == QLatin1String("sync_inbox")) {
        QCOMPARE(batch.files.size(), 2); // the two messages, by name
        QVERIFY(batch.files[0].startsWith(QStringLiteral("status_")));
    } else {
        QCOMPARE(base_names(batch.files), files);
    }
    QCOMPARE(int(batch.added_rows.size()), added_rows);
    // The count runs over the cells of all changed rows: for the results import 2 + 1 + 2 = 5.
    QCOMPARE(batch.changed_cell_count(), changed_cells);
    QCOMPARE(batch.added_columns, added_columns);

    // The dialog shows it as the user knows it.
    {
        // This dialog lives in a block of its own, so it is gone before undo_in_dialog opens
        // another on the same host.
        UndoImportDialog dialog(host, journal, &host.window);
        const QTreeWidgetItem* item = dialog.list()->topLevelItem(0);
        QCOMPARE(item->text(0), QStringLiteral("09/03/2026 09:15:42"));
        QCOMPARE(item->text(1), label);
        QCOMPARE(item->text(3), QString::number(added_rows));
        QCOMPARE(item->text(4), QString::number(changed_cells));
        // Nothing has been selected yet.
        QVERIFY(!dialog.undo_button()->isEnabled());
    }

    // Taken after the batch's own save, so the check below counts the undo's save alone.
    const int saves = int(host.saves.size());
    undo_in_dialog(host, 0);
    COMPARE_TABLES(texts_of(host.main_table), before);
    QCOMPARE(int(host.saves.size()), saves + 1);
    QVERIFY(host.saves.last()); // with refresh
    // The undo has to save the table as well as change it, or the window would be left with
    // unsaved changes.
    QVERIFY(!host.is_modified());
    QVERIFY(load_journal().empty());
    const ScriptedPrompts::Record told = host.scripted_prompts.last();
    QCOMPARE(told.kind, QStringLiteral("information"));
    QCOMPARE(told.title, QStringLiteral("Hoàn tác Import"));
    // Only the beginning is compared, because further lines may follow: the inbox batch also
    // removes the column it made. For the CV import the counts read 2 rows and 0 cells.
    QVERIFY2(told.text.startsWith(QStringLiteral("Đã hoàn tác 1 đợt import:\n- Xóa %1 dòng đã thêm\n- Trả %2 ô về giá "
                                                 "trị cũ")
                                      .arg(added_rows)
                                      .arg(changed_cells)),
             qPrintable(told.text));
    // This phrase heads the list of things left alone; with no edits since the batch there must be
    // no such list.
    QVERIFY2(!told.text.contains(QStringLiteral("Giữ nguyên")), qPrintable(told.text));
}

void TestImportJournal::cv_import_into_an_empty_table_is_undone_to_no_columns()
{
    TempEnv env;
    BatchFixture batches(env);
    FakeHost host;
    // The table has not been filled first, so the import has to create the columns it maps, and
    // the journal must name both as added.
    batches.cv_import(host);
    QVERIFY(host.scripted_prompts.verify());
    QCOMPARE(host.main_table.columns(), (QStringList{"Họ và tên", "Số điện thoại"}));
    QCOMPARE(load_journal().front().added_columns, (QStringList{"Họ và tên", "Số điện thoại"}));

    undo_in_dialog(host, 0);
    // Removing the two rows is not enough: the empty columns have to go too, or the table would
    // differ from the one before the import.
    QCOMPARE(host.main_table.column_count(), 0);
    QCOMPARE(host.main_table.row_count(), 0);
    QVERIFY(host.scripted_prompts.last().text.contains(QStringLiteral("- Xóa 2 cột do đợt import tạo ra")));
}

// A row typed in by hand after the batch gives one of the batch's columns a text: that
// column stays with it, the other goes.
void TestImportJournal::a_column_typed_into_since_the_batch_is_kept()
{
    TempEnv env;
    BatchFixture batches(env);
    FakeHost host;
    batches.cv_import(host);
    QVERIFY(host.scripted_prompts.verify());
    QCOMPARE(load_journal().front().added_columns, (QStringList{"Họ và tên", "Số điện thoại"}));
    host.main_table.append_row({QString(), QStringLiteral("0987654321")});

    // Calls the undo directly, without the dialog and its question, to get at the separate counts
    // in its outcome.
    const UndoRun run = undo_newest_batches(host, {load_journal().front().id});
    QVERIFY(run.saved);
    // The two form rows go first. "Họ và tên" is then blank in the one row left and is removed;
    // "Số điện thoại" still holds 0987654321 and stays, together with the hand-typed row.
    QCOMPARE(run.outcome.rows_removed, 2);
    QCOMPARE(run.outcome.columns_removed, 1);
    QCOMPARE(run.outcome.kept_columns, QStringList{"Số điện thoại"});
    COMPARE_TABLES(texts_of(host.main_table), (TableTexts{{"Số điện thoại"}, {{"0987654321"}}}));
    QVERIFY(undo_summary_text(run.outcome).text.endsWith(QStringLiteral("- Cột 'Số điện thoại' (đang có dữ liệu)")));
}

void TestImportJournal::hand_edits_since_the_batch_are_kept()
{
    TempEnv env;
    BatchFixture batches(env);
    FakeHost host;
    set_table(host, COLUMNS, starting_rows());
    batches.results_import(host);
    QVERIFY(host.scripted_prompts.verify());

    // After the batch: another cell of HS01's row, and the very cell the batch wrote in
    // HS02's row. HS03 stays as the batch left it.
    CandidateTable& t = host.main_table;
    // set_cell wants a row index, not a position, hence row_index_at.
    QVERIFY(t.set_cell(t.row_index_at(0), QStringLiteral("Số điện thoại"), QStringLiteral("0912000000")));
    QVERIFY(t.set_cell(t.row_index_at(1), QStringLiteral("Ghi chú"), QStringLiteral("hẹn thứ 2")));
    // Taken after the edits: the expected table is this one with the batch's untouched changes
    // taken back, not the starting table.
    const TableTexts edited = texts_of(t);

    const UndoRun run = undo_newest_batches(host, {load_journal().front().id});
    QVERIFY(run.found);
    QVERIFY(run.saved);
    // The batch wrote five cells. A row edited since, in whichever cell, keeps everything the
    // batch wrote in it: HS01 keeps two and HS02 one, so only HS03's two go back to their old
    // values.
    QCOMPARE(run.outcome.cells_restored, 2);
    QCOMPARE(int(run.outcome.kept_rows.size()), 2);

    TableTexts expected = edited;
    // HS03, at position 2, is the only row that returns to its starting texts.
    expected.rows[2] = starting_rows()[2];
    COMPARE_TABLES(texts_of(t), expected);
    // The message names the batch's cells that were kept, not those edited by hand: HS01 is listed
    // with "Kết quả" and "Ghi chú", though it was the phone number that changed.
    QCOMPARE(undo_summary_text(run.outcome).text,
             QStringLiteral("Đã hoàn tác 1 đợt import:\n- Xóa 0 dòng đã thêm\n- Trả 2 ô về giá trị cũ\n\n"
                            "Giữ nguyên như bạn đã sửa sau đợt import:\n"
                            "- Dòng 'Nguyễn Văn An': Kết quả, Ghi chú\n"
                            "- Dòng 'Trần Thị Bình': Ghi chú"));
}

void TestImportJournal::added_rows_are_found_after_moves_and_deletions()
{
    TempEnv env;
    BatchFixture batches(env);
    FakeHost host;
    set_table(host, COLUMNS, starting_rows());
    batches.list_import(host); // Đỗ Hà, Vũ Lan
    batches.cv_import(host);   // Phạm Dũng, Hoàng Em above them
    QVERIFY(host.scripted_prompts.verify());
    CandidateTable& t = host.main_table;
    // Each import puts its rows on top, so the order is now Phạm Dũng, Hoàng Em, Đỗ Hà, Vũ Lan and
    // then the three starting rows.
    QCOMPARE(t.cell_at(0, 0), QStringLiteral("Phạm Dũng"));
    QCOMPARE(t.cell_at(3, 0), QStringLiteral("Vũ Lan"));

    // Đỗ Hà edited, Vũ Lan moved to the bottom, Hoàng Em deleted.
    QVERIFY(t.set_cell(t.row_index_at(2), QStringLiteral("Ghi chú"), QStringLiteral("đã gọi")));
    // Every call looks its row up by the position it has at that moment. Moving position 3 to the
    // bottom leaves positions 0 to 2 as they were, so Hoàng Em is still at 1 for the deletion
    // below.
    QVERIFY(t.move_row(t.row_index_at(3), -1, true));
    QCOMPARE(t.delete_rows({t.row_index_at(1)}), 1);

    const std::vector<ImportBatch> journal = load_journal();
    QCOMPARE(int(journal.size()), 2);
    // The journal is kept oldest first, while the undo takes its ids newest first; hence back()
    // before front().
    const UndoRun run = undo_newest_batches(host, {journal.back().id, journal.front().id});
    QCOMPARE(run.outcome.batches, 2);
    // Of the four added rows, Phạm Dũng is found in place and Vũ Lan at the bottom, and both are
    // removed. Đỗ Hà has changed and Hoàng Em is gone, so these two are counted as kept.
    QCOMPARE(run.outcome.rows_removed, 2);
    QCOMPARE(run.outcome.added_rows_kept, 2);

    std::vector<QStringList> expected_rows{{"Đỗ Hà", "", "0911000111", "", "", "đã gọi"}};
    for (const QStringList& r : starting_rows())
        expected_rows.push_back(r);
    // A second host builds the expected table through the same table code, so both sides are read
    // in the same way.
    FakeHost expected;
    set_table(expected, COLUMNS, expected_rows);
    COMPARE_TABLES(texts_of(t), texts_of(expected.main_table));
    QVERIFY(undo_summary_text(run.outcome).text
                .endsWith(QStringLiteral("\n- 2 dòng đã thêm nhưng sau đó đã được sửa hoặc xóa")));
}

void TestImportJournal::identical_rows_the_batch_added_are_the_ones_removed()
{
    TempEnv env;
    BatchFixture batches(env);
    FakeHost host;
    set_table(host, COLUMNS, starting_rows());
    batches.cv_import(host);
    // A row added by hand between two imports of the same forms.
    host.main_table.insert_rows_at_top({"Họ và tên"}, {{"Thêm tay"}});
    // The table the undo must bring back: the hand-made row on top, the first import's pair under
    // it.
    const TableTexts before_second = texts_of(host.main_table);
    batches.cv_import(host);
    QVERIFY(host.scripted_prompts.verify());
    // Both imports gave the same texts, at positions 0 and 1 and again at 3 and 4, so the texts
    // alone cannot tell which pair to remove. Taking the lower pair would leave "Thêm tay" below
    // the forms, and the comparison after the undo would fail.
    QCOMPARE(host.main_table.cell_at(3, 0), QStringLiteral("Phạm Dũng")); // the same rows twice

    undo_in_dialog(host, 0);
    COMPARE_TABLES(texts_of(host.main_table), before_second);
    // The first import's batch stays in the journal and can still be undone.
    QCOMPARE(int(load_journal().size()), 1);
}

void TestImportJournal::undo_of_an_older_batch_takes_the_newer_ones_with_it()
{
    TempEnv env;
    BatchFixture batches(env);
    FakeHost host;
    set_table(host, COLUMNS, starting_rows());
    const TableTexts start = texts_of(host.main_table);
    batches.results_import(host);
    // The state between the oldest batch and the two after it, which the first undo has to reach
    // exactly.
    const TableTexts after_results = texts_of(host.main_table);
    batches.list_import(host);
    batches.ai_apply(host);
    QVERIFY(host.scripted_prompts.verify());
    // Forgets what was shown during the imports, so that the first question on record below is the
    // dialog's.
    host.scripted_prompts.clear_records();

    // Newest first in the dialog; the undo of the middle one takes the newest too.
    {
        UndoImportDialog dialog(host, load_journal(), &host.window);
        QCOMPARE(dialog.list()->topLevelItem(0)->text(1), QStringLiteral("CV bóc tách bằng AI"));
        QCOMPARE(dialog.list()->topLevelItem(2)->text(1), QStringLiteral("Import kết quả phỏng vấn"));
        // Item 1 is the list import; the AI batch above it was applied later and has to be undone
        // before it.
        dialog.list()->setCurrentItem(dialog.list()->topLevelItem(1));
        host.scripted_prompts.answer_question(true);
        QVERIFY(dialog.undo_chosen());
    }
    const QString asked = host.scripted_prompts.records_of(QStringLiteral("question")).first().text;
    QVERIFY2(asked.startsWith(QStringLiteral("Hoàn tác 2 đợt import, từ đợt mới nhất đến đợt ")), qPrintable(asked));
    // Three rows are one from the AI batch and two from the list. The results import is not part
    // of this undo, so no cells are to be restored.
    QVERIFY2(asked.contains(QStringLiteral("\n- Xóa 3 dòng đã thêm\n- Trả 0 ô về giá trị cũ")), qPrintable(asked));
    COMPARE_TABLES(texts_of(host.main_table), after_results);
    QCOMPARE(int(load_journal().size()), 1);

    // The results import is now the newest batch, at row 0, and its undo leads back to the
    // starting table.
    undo_in_dialog(host, 0);
    COMPARE_TABLES(texts_of(host.main_table), start);
    QVERIFY(load_journal().empty());
}

void TestImportJournal::failed_save_records_nothing_data()
{
    // Every kind that BatchFixture::run knows is listed, because each feature records its batch
    // itself.
    QTest::addColumn<QString>("kind");
    QTest::newRow("cv import") << "cv_import";
    QTest::newRow("list import") << "list_import";
    QTest::newRow("results import") << "results_import";
    QTest::newRow("ai apply") << "ai_apply";
    QTest::newRow("sync inbox") << "sync_inbox";
}

void TestImportJournal::failed_save_records_nothing()
{
    // The journal describes the workbook: a batch that did not reach it may still be
    // dropped by the user (or, from the inbox, is applied again by the next run).
    QFETCH(QString, kind);
    TempEnv env;
    BatchFixture batches(env);
    FakeHost host;
    set_table(host, COLUMNS, starting_rows());
    // Set before the batch runs, so that the batch's own save is the one that fails.
    host.fail_saves = true;
    batches.run(kind, host);
    QVERIFY(host.scripted_prompts.verify());
    // The batch did change the table in the window; it is only the workbook that lacks it.
    QVERIFY(host.is_modified());
    // Not even an empty journal may be written, so the test looks for the file instead of calling
    // load_journal(), which would return an empty list either way.
    QVERIFY(!QFile::exists(journal_path()));
}

void TestImportJournal::failed_save_of_the_undo_keeps_the_batches()
{
    TempEnv env;
    BatchFixture batches(env);
    FakeHost host;
    set_table(host, COLUMNS, starting_rows());
    const TableTexts start = texts_of(host.main_table);
    batches.list_import(host);
    QVERIFY(host.scripted_prompts.verify());

    // Saves start to fail only after the import, so the batch is in the workbook and in the
    // journal when the undo begins.
    host.fail_saves = true;
    undo_in_dialog(host, 0);
    const ScriptedPrompts::Record told = host.scripted_prompts.last();
    QCOMPARE(told.kind, QStringLiteral("critical"));
    QCOMPARE(told.title, QStringLiteral("Lỗi lưu database"));
    QVERIFY(told.text.contains(host.save_error));
    // The undone table stays in the window, unsaved, like any other change; the
    // workbook still holds the batch, and so does the journal.
    COMPARE_TABLES(texts_of(host.main_table), start);
    QVERIFY(host.is_modified());
    // Dropping the batch here would leave the workbook with imported rows that could no longer be
    // undone.
    QCOMPARE(int(load_journal().size()), 1);
}

void TestImportJournal::declined_question_changes_nothing()
{
    TempEnv env;
    BatchFixture batches(env);
    FakeHost host;
    set_table(host, COLUMNS, starting_rows());
    batches.list_import(host);
    QVERIFY(host.scripted_prompts.verify());
    const TableTexts after = texts_of(host.main_table);
    const int saves = int(host.saves.size());

    // Opened directly rather than through undo_in_dialog, which answers yes.
    UndoImportDialog dialog(host, load_journal(), &host.window);
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(0));
    host.scripted_prompts.answer_question(false);
    QVERIFY(!dialog.undo_chosen());
    COMPARE_TABLES(texts_of(host.main_table), after);
    // A refusal must not save either, even though the table would come out the same.
    QCOMPARE(int(host.saves.size()), saves);
    QCOMPARE(int(load_journal().size()), 1);
}

void TestImportJournal::batch_recorded_while_the_dialog_is_open_is_not_undone_unasked()
{
    TempEnv env;
    BatchFixture batches(env);
    FakeHost host;
    set_table(host, COLUMNS, starting_rows());
    batches.list_import(host);
    // The dialog is given the journal as it stands now, with the list import alone.
    UndoImportDialog dialog(host, load_journal(), &host.window);
    batches.ai_apply(host);
    QVERIFY(host.scripted_prompts.verify());
    const TableTexts after = texts_of(host.main_table);

    // Item 0 is still the list import in this dialog, but the AI batch is now newer in the
    // journal. Undoing the selected one would have to take the AI batch with it, which the
    // question did not mention.
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(0));
    host.scripted_prompts.answer_question(true);
    // The user said yes, yet nothing is undone: the journal is checked again after the answer, and
    // a warning takes the place of the undo.
    QVERIFY(!dialog.undo_chosen());
    QVERIFY(host.scripted_prompts.verify());
    QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("warning"));
    QVERIFY(host.scripted_prompts.last().text.startsWith(QStringLiteral("Nhật ký import đã thay đổi")));
    COMPARE_TABLES(texts_of(host.main_table), after);
    QCOMPARE(int(load_journal().size()), 2);
}

void TestImportJournal::batches_are_undone_only_in_their_own_workbook()
{
    TempEnv env;
    BatchFixture batches(env);
    FakeHost host;
    const QString first = env.path(QStringLiteral("data/ung_vien.xlsx"));
    const QString second = env.path(QStringLiteral("data/ban_sao.xlsx"));
    // Set before the import, since the batch records the workbook that is open when it runs.
    host.database_path = first;
    set_table(host, COLUMNS, starting_rows());
    const TableTexts before = texts_of(host.main_table);
    batches.list_import(host);
    QCOMPARE(load_journal().front().database, first);
    const TableTexts imported = texts_of(host.main_table);

    // Another workbook holding the same rows: the batch is neither offered nor undone there,
    // and that workbook's own batch goes into the same journal.
    host.database_path = second;
    host.scripted_prompts.clear_records();
    // With no batch for this workbook the user gets a message and no dialog, although the journal
    // is not empty.
    open_undo_import(host);
    QVERIFY(host.scripted_prompts.last().text.startsWith(QStringLiteral("Chưa có đợt import nào để hoàn tác.")));
    QVERIFY(host.dialogs.isEmpty());
    // Passing the other workbook's id straight to the undo is refused too, so the rule does not
    // depend on what the dialog lists.
    QVERIFY(!undo_newest_batches(host, {load_journal().front().id}).found);
    COMPARE_TABLES(texts_of(host.main_table), imported);
    batches.ai_apply(host);
    QCOMPARE(int(load_journal().size()), 2);

    // Back in its own workbook, only its batch is listed and undone; the other stays.
    host.database_path = QDir(env.path(QStringLiteral("data"))).filePath(QStringLiteral("./ung_vien.xlsx"));
    // (what the first workbook holds, loaded again)
    set_table(host, imported.columns, {imported.rows.begin(), imported.rows.end()});
    // The path was set with "./" in it, so the same workbook must be recognised when its path is
    // spelled differently.
    const std::vector<ImportBatch> own = batches_of_workbook(load_journal(), host.db_path());
    QCOMPARE(int(own.size()), 1);
    QCOMPARE(own.front().kind, BatchKind::ListImport);
    // The newest batch in the whole journal belongs to the other workbook. It must not stand in
    // the way: newest first applies within one workbook.
    const UndoRun run = undo_newest_batches(host, {own.front().id});
    QVERIFY(run.found && run.saved);
    COMPARE_TABLES(texts_of(host.main_table), before);
    QCOMPARE(int(load_journal().size()), 1);
    QCOMPARE(load_journal().front().database, second);

    // A batch recorded before batches named their workbook counts as the current one's;
    // the data reset forgets the batches of the workbook it deleted.
    ImportBatch unnamed = load_journal().front();
    // Copied from the second workbook's batch, with an id of its own and no workbook named.
    unnamed.id = QStringLiteral("older");
    unnamed.database.clear();
    QVERIFY(append_to_journal(unnamed));
    // Only the unnamed batch counts here, as the other one names the second workbook.
    QCOMPARE(int(batches_of_workbook(load_journal(), first).size()), 1);
    // Both go: the one that names this workbook, and the unnamed one, which counts as belonging to
    // whichever workbook is asked about.
    QVERIFY(forget_workbook_batches(second));
    QVERIFY(load_journal().empty());
}

void TestImportJournal::damaged_journal_is_an_empty_one_data()
{
    // Each row names one kind of damage, which the test applies to a sound journal.
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut short") << "cut";
    QTest::newRow("not an object") << "array";
    QTest::newRow("no batch list") << "no batches";
    QTest::newRow("fingerprints cut") << "short fingerprints";
    QTest::newRow("fingerprint not hex") << "bad fingerprint";
    QTest::newRow("unknown kind") << "kind";
    QTest::newRow("time unreadable") << "time";
    QTest::newRow("cell not a triple") << "cell";
    QTest::newRow("workbook not text") << "database";
}

void TestImportJournal::damaged_journal_is_an_empty_one()
{
    QFETCH(QString, damage);
    TempEnv env;
    BatchFixture batches(env);
    FakeHost host;
    set_table(host, COLUMNS, starting_rows());
    batches.results_import(host);
    batches.list_import(host);
    QVERIFY(host.scripted_prompts.verify());
    host.scripted_prompts.clear_records();
    const settings_file::ReadResult good = settings_file::read(journal_path());
    QVERIFY(good.ok);

    ordered_json broken = good.value;
    // Batch 0 is the results import, which has changed rows, and batch 1 the list import, which
    // has added rows; the damage below relies on this order. The reference points into `broken`,
    // so it may not be used in the branches that replace the array or erase it.
    ordered_json& first = broken["batches"][0];
    QByteArray bytes;
    if (damage == QLatin1String("cut")) {
        // Half of the text lacks the closing brackets, so it is not valid JSON at all. The other
        // cases stay valid JSON with wrong content.
        const std::string text = settings_file::dump(good.value);
        bytes = QByteArray::fromStdString(text.substr(0, text.size() / 2));
    } else {
        // A damage name that no branch knows would leave the journal sound, and the check for an
        // empty one below would then fail.
        if (damage == QLatin1String("array"))
            broken = ordered_json::array({good.value});
        else if (damage == QLatin1String("no batches"))
            broken.erase("batches");
        else if (damage == QLatin1String("short fingerprints"))
            broken["batches"][1]["added_rows"] = broken["batches"][1]["added_rows"].get<std::string>().substr(3);
        else if (damage == QLatin1String("bad fingerprint"))
            first["changed_rows"][0]["row"] = "zz00000000000000";
        else if (damage == QLatin1String("database"))
            first["database"] = 42;
        else if (damage == QLatin1String("kind"))
            first["kind"] = "excel_magic";
        else if (damage == QLatin1String("time"))
            first["time"] = "hôm qua";
        else if (damage == QLatin1String("cell"))
            first["changed_rows"][0]["cells"][0] = ordered_json::array({"Kết quả", ""});
        // Written out by the same dump function, so the damage is the only difference in content
        // from a good journal.
        bytes = QByteArray::fromStdString(settings_file::dump(broken));
    }
    write_file(journal_path(), bytes);

    CapturingConsole console;
    // One damaged batch empties the whole journal, although the other batch in it is intact.
    QVERIFY(load_journal().empty());
    // The reason follows the colon and differs from case to case, so only the fixed part is looked
    // for.
    QVERIFY2(console.contains(QStringLiteral("Nhật ký import bị hỏng, bắt đầu nhật ký trống: ")),
             qPrintable(console.lines().join('\n')));

    // The button says there is nothing to undo; the next batch starts a new journal.
    open_undo_import(host);
    QCOMPARE(host.scripted_prompts.last().kind, QStringLiteral("information"));
    QVERIFY(host.scripted_prompts.last().text.startsWith(QStringLiteral("Chưa có đợt import nào để hoàn tác.")));
    QVERIFY(host.dialogs.isEmpty());
    batches.ai_apply(host);
    // Just the new batch: nothing of the damaged journal is carried over.
    QCOMPARE(int(load_journal().size()), 1);
    QCOMPARE(load_journal().front().kind, BatchKind::AiApply);
}

void TestImportJournal::journal_keeps_the_last_ten()
{
    TempEnv env;
    // Goes two past the limit, so that the two oldest batches have to drop out.
    for (int i = 1; i <= JOURNAL_SIZE + 2; ++i) {
        ImportBatch b;
        b.id = QStringLiteral("b%1").arg(i);
        b.time = QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(i);
        b.kind = BatchKind::ListImport;
        // The second value has all 64 bits set, the largest a fingerprint can be. It would not
        // survive being stored as a signed or floating-point number.
        b.added_rows = {std::uint64_t(i), ~std::uint64_t(0)};
        QVERIFY(append_to_journal(b));
    }
    const std::vector<ImportBatch> journal = load_journal();
    QCOMPARE(int(journal.size()), JOURNAL_SIZE);
    // With a limit of ten, b1 to b12 are appended and b1 and b2 are dropped. The ids here and
    // below are written out and must be changed along with JOURNAL_SIZE.
    QCOMPARE(journal.front().id, QStringLiteral("b3"));
    QCOMPARE(journal.back().id, QStringLiteral("b12"));
    QCOMPARE(journal.back().added_rows, (std::vector<std::uint64_t>{12, ~std::uint64_t(0)}));
}

void TestImportJournal::journal_that_is_a_link_is_neither_read_nor_written()
{
    TempEnv env;
    ImportBatch b;
    b.id = QStringLiteral("b1");
    b.time = QDateTime(QDate(2026, 1, 1), QTime(8, 0));
    b.kind = BatchKind::ListImport;
    b.added_rows = {1, 2};
    // Appending once creates a real journal in its proper place, which is then moved away and
    // replaced by a link.
    QVERIFY(append_to_journal(b));
    const QString elsewhere = env.path(QStringLiteral("elsewhere.json"));
    QVERIFY(QFile::rename(journal_path(), elsewhere));
    // The target is a valid journal with no batches, so an empty result alone would not show
    // whether the link was followed; the console message below does.
    write_file(elsewhere, "{\"batches\": []}");
    QVERIFY(QFile::link(elsewhere, journal_path()));

    CapturingConsole console;
    QVERIFY(load_journal().empty());
    QVERIFY(console.contains(QStringLiteral("Nhật ký import bị hỏng, bắt đầu nhật ký trống: file là một liên kết")));
    QVERIFY(!append_to_journal(b));
    QFile file(elsewhere);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The target must be byte for byte the same, so a refused append has not written through the
    // link.
    QCOMPARE(file.readAll(), QByteArray("{\"batches\": []}"));
}

void TestImportJournal::dialog_names_files_and_describes_the_rest()
{
    TempEnv env;
    FakeHost host;
    ImportBatch cv;
    cv.id = QStringLiteral("cv");
    cv.time = QDateTime(QDate(2026, 3, 9), QTime(9, 0));
    cv.kind = BatchKind::CvImport;
    cv.files = QStringList{env.path(QStringLiteral("Tải về/cv_an.xlsx"))};
    // The copy keeps the time too, so the two batches differ in id, kind and files but not in when
    // they ran.
    ImportBatch analysis = cv;
    analysis.id = QStringLiteral("ai");
    analysis.kind = BatchKind::AiAnalysis;
    // A column name may hold a "/": the description is no path.
    analysis.files = QStringList{QStringLiteral("Cấu hình AI 1: cột 'Ngày/tháng' → cột 'Phân loại'")};
    QVERIFY(append_to_journal(cv));
    QVERIFY(append_to_journal(analysis));
    QCOMPARE(load_journal().back().kind, BatchKind::AiAnalysis);

    UndoImportDialog dialog(host, load_journal(), &host.window);
    // With equal times, the batch appended last still comes first in the list.
    QCOMPARE(dialog.list()->topLevelItem(0)->text(1), QStringLiteral("AI Phân tích cột"));
    // For this kind the entry is a description and is shown whole. Cut at the "/" like a path, it
    // would begin at "tháng'".
    QCOMPARE(dialog.list()->topLevelItem(0)->text(2), analysis.files.first());
    // For a file batch only the name is shown, without its folders.
    QCOMPARE(dialog.list()->topLevelItem(1)->text(2), QStringLiteral("cv_an.xlsx"));
}

// Supplies main() with the application object that the dialogs need. The .moc file has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestImportJournal)
#include "tst_import_journal.moc"
