/*
 * Checks the candidate table, its column letters, the filtered view and the emptiness rule. The
 * table addresses a row in two ways: by position, which follows the shown order, and by index,
 * which stays with the row through moves and deletions until an insertion at the top renumbers
 * them. The tests change a table through one kind of call and read it back through the other to
 * keep the two apart. Cell texts live in a pool and are compared by id, which is why a reader on
 * another thread needs a detached copy. A revision number tells holders of a table that its
 * content has changed.
 */
#include "core/candidate_table.h"
#include "core/column_letters.h"

#include <QtTest>

#include <atomic>
#include <thread>

class TestCandidateTable : public QObject {
    Q_OBJECT

    static CandidateTable three_rows()
    {
        // Built afresh for each caller, so edits in one test do not reach another. Positions and
        // indexes both start as 0, 1, 2.
        CandidateTable t;
        t.set_columns({QStringLiteral("Tên"), QStringLiteral("SĐT")});
        t.append_row({QStringLiteral("An"), QStringLiteral("1")});
        t.append_row({QStringLiteral("Bình"), QStringLiteral("2")});
        t.append_row({QStringLiteral("Chi"), QStringLiteral("3")});
        return t;
    }
    static QStringList names(const CandidateTable& t)
    {
        QStringList out;
        // Walks positions, not indexes, so the list shows the current order of the rows.
        for (int p = 0; p < t.row_count(); ++p)
            out << t.cell_at(p, 0);
        return out;
    }

private slots:
    void column_letters_data()
    {
        // Indexes start at 0 and the letters have no zero digit: 26 single letters and 676 pairs
        // fill 0 to 701, so ZZ is 701 and AAA is 702.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("letters");
        QTest::newRow("A") << 0 << "A";
        QTest::newRow("Z") << 25 << "Z";
        QTest::newRow("AA") << 26 << "AA";
        QTest::newRow("AB") << 27 << "AB";
        QTest::newRow("ZZ") << 701 << "ZZ";
        QTest::newRow("AAA") << 702 << "AAA";
    }
    void column_letters()
    {
        QFETCH(int, index);
        QFETCH(QString, letters);
        QCOMPARE(excel_col_letter(index), letters);
        QCOMPARE(excel_col_index(letters), index);
    }

    void deleting_keeps_indexes_and_inserting_renumbers()
    {
        CandidateTable t = three_rows();
        // Takes row indexes and returns how many rows went. The gap stays: Chi keeps index 2
        // although it now stands at position 1.
        QCOMPARE(t.delete_rows({1}), 1);
        QCOMPARE(t.row_indexes(), (std::vector<int>{0, 2}));
        QVERIFY(!t.has_row(1));
        QCOMPARE(t.cell(2, QStringLiteral("Tên")), QStringLiteral("Chi"));

        // Values are matched to columns by name, not by order. "Khác" is not in the table and is
        // dropped with its values, while "Tên", which the new rows lack, stays empty.
        t.insert_rows_at_top({QStringLiteral("SĐT"), QStringLiteral("Khác")},
                             {{QStringLiteral("9"), QStringLiteral("bỏ qua")}, {QStringLiteral("8"), QString()}});
        // The two new rows take 0 and 1, An becomes 2 and Chi goes from 2 to 3, so an index
        // remembered from before an insertion may name another row.
        QCOMPARE(t.row_indexes(), (std::vector<int>{0, 1, 2, 3}));
        QCOMPARE(t.columns(), (QStringList{QStringLiteral("Tên"), QStringLiteral("SĐT")}));
        QCOMPARE(t.cell(0, QStringLiteral("SĐT")), QStringLiteral("9"));
        QCOMPARE(t.cell(0, QStringLiteral("Tên")), QString());
        QCOMPARE(t.cell(1, QStringLiteral("SĐT")), QStringLiteral("8"));
        QCOMPARE(t.cell(3, QStringLiteral("Tên")), QStringLiteral("Chi"));
    }

    // A table without columns takes the inserted header as it is, in the given order; B stays
    // before A.
    void first_insertion_defines_columns()
    {
        CandidateTable t;
        t.insert_rows_at_top({QStringLiteral("B"), QStringLiteral("A")}, {{QStringLiteral("b"), QStringLiteral("a")}});
        QCOMPARE(t.columns(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
        QCOMPARE(t.cell(0, QStringLiteral("A")), QStringLiteral("a"));
    }

    void moving_rows_keeps_indexes()
    {
        CandidateTable t = three_rows();
        // The arguments are the indexes of the moved row and of the target, then whether to land
        // below it. They are not positions: in the next call 2 still means Chi, which by then
        // stands first.
        QVERIFY(t.move_row(2, 0, false)); // Chi above An
        QCOMPARE(names(t), (QStringList{"Chi", "An", "Bình"}));
        QVERIFY(t.move_row(2, 1, true)); // Chi below Bình
        QCOMPARE(names(t), (QStringList{"An", "Bình", "Chi"}));
        QVERIFY(t.move_row(0, -1, true)); // no target: to the bottom
        QCOMPARE(names(t), (QStringList{"Bình", "Chi", "An"}));
        // The indexes travelled with their rows: Bình 1, Chi 2, An 0.
        QCOMPARE(t.row_indexes(), (std::vector<int>{1, 2, 0}));
        QVERIFY(!t.move_row(7, 0, true));
    }

    void column_changes()
    {
        CandidateTable t = three_rows();
        QVERIFY(t.add_column(QStringLiteral("Ghi chú")));
        // A name already in use is refused, both here and when renaming, because cells are looked
        // up by column name.
        QVERIFY(!t.add_column(QStringLiteral("Tên")));
        QCOMPARE(t.cell(0, QStringLiteral("Ghi chú")), QString());
        QVERIFY(!t.rename_column(QStringLiteral("Tên"), QStringLiteral("SĐT")));
        QVERIFY(t.rename_column(QStringLiteral("Tên"), QStringLiteral("Họ tên")));
        QCOMPARE(t.column_position(QStringLiteral("Họ tên")), 0);
        QCOMPARE(t.cell(1, QStringLiteral("Họ tên")), QStringLiteral("Bình"));
        QVERIFY(t.delete_column(QStringLiteral("SĐT")));
        QCOMPARE(t.columns(), (QStringList{QStringLiteral("Họ tên"), QStringLiteral("Ghi chú")}));
        // Deleting "SĐT" moved "Ghi chú" from position 2 to 1, so this write and the read below
        // also check that cells follow the shift.
        QVERIFY(t.set_cell(2, QStringLiteral("Ghi chú"), QStringLiteral("ok")));
        QVERIFY(!t.set_cell(9, QStringLiteral("Ghi chú"), QStringLiteral("ok")));
        QCOMPARE(t.cell(2, QStringLiteral("Ghi chú")), QStringLiteral("ok"));
    }

    void equal_texts_share_one_id()
    {
        CandidateTable t = three_rows();
        // Row 0 now holds the same number as row 2. Equal texts must give equal ids, so ids can be
        // compared in place of strings.
        t.set_cell(0, QStringLiteral("SĐT"), QStringLiteral("3"));
        QCOMPARE(t.id_at(0, 1), t.id_at(2, 1));
        QCOMPARE(t.id_at(0, 0) == t.id_at(1, 0), false);
    }

    void filtered_view_skips_deleted_rows()
    {
        CandidateTable t = three_rows();
        FilteredView v;
        v.show_all(t);
        t.delete_rows({0});
        // The view holds row indexes, so after the deletion it keeps 1 and 2 and does not renumber
        // them to 0 and 1.
        v.drop_missing(t);
        QCOMPARE(v.rows(), (std::vector<int>{1, 2}));
    }

    // A worker reads its detached copy while the interface thread keeps editing the
    // table, which grows (and moves) the table's string pool under it.
    void worker_reads_a_detached_copy_while_the_table_is_edited()
    {
        CandidateTable table;
        std::vector<QStringList> rows;
        for (int i = 0; i < 2000; ++i)
            rows.push_back({QStringLiteral("Ứng viên %1").arg(i), QStringLiteral("09%1").arg(i)});
        table.insert_rows_at_top({QStringLiteral("Họ tên"), QStringLiteral("SĐT")}, rows);
        // Taken before the worker starts, with a string pool of its own; a shared pool would be
        // read while the edits below grow it.
        const CandidateTable copy = table.detached_copy();
        QVERIFY(&copy.pool() != &table.pool());

        // The worker counts mismatches instead of using QCOMPARE, which is left to the test's own
        // thread.
        std::atomic<int> mismatches{0};
        std::atomic<bool> editing{true};
        std::thread worker([&] {
            // The do-while gives at least one full pass even if the edits end before the worker
            // gets going.
            do {
                for (int p = 0; p < copy.row_count(); ++p)
                    if (copy.cell_at(p, 0) != QStringLiteral("Ứng viên %1").arg(p))
                        ++mismatches;
            } while (editing.load());
        });
        // Each of the 2000 cells is rewritten 100 times with a new text. Row 0 is last written at
        // i = 198000, the largest multiple of 2000 below 200000, which the final check expects.
        for (int i = 0; i < 200000; ++i)
            table.set_cell_at(i % 2000, 0, QStringLiteral("Sửa %1").arg(i));
        editing = false;
        // Must come before the copy and the atomics leave scope, as the worker uses them by
        // reference.
        worker.join();
        QCOMPARE(mismatches.load(), 0);
        QCOMPARE(table.cell_at(0, 0), QStringLiteral("Sửa 198000"));
    }

    void revision_follows_every_change()
    {
        CandidateTable t;
        t.insert_rows_at_top({QStringLiteral("A")}, {{QStringLiteral("x")}});
        std::uint64_t seen = t.revision();
        // Moves seen forward on each call, so every check covers just the steps since the previous
        // one.
        auto changed = [&] {
            const bool c = t.revision() != seen;
            seen = t.revision();
            return c;
        };
        t.set_cell_at(0, 0, QStringLiteral("x"));
        QVERIFY(!changed()); // the same text is no change
        t.set_cell_at(0, 0, QStringLiteral("y"));
        QVERIFY(changed());
        t.add_column(QStringLiteral("B"));
        QVERIFY(changed());
        t.rename_column(QStringLiteral("B"), QStringLiteral("C"));
        QVERIFY(changed());
        t.insert_rows_at_top({QStringLiteral("A")}, {{QStringLiteral("z")}});
        QVERIFY(changed());
        t.move_row(0, 1, true);
        QVERIFY(changed());
        // No row has index 42, so nothing is deleted and the revision must stay.
        t.delete_rows({42});
        QVERIFY(!changed());
        t.delete_rows({0});
        QVERIFY(changed());
        t.delete_column(QStringLiteral("C"));
        QVERIFY(changed());
        // A table built anew never reads as the one it replaced.
        CandidateTable other;
        // The same content as t has by now, one column A with one cell "y", and still the
        // revisions must differ.
        other.insert_rows_at_top({QStringLiteral("A")}, {{QStringLiteral("y")}});
        QVERIFY(other.revision() != t.revision());
    }

    void emptiness()
    {
        CandidateTable t;
        QVERIFY(is_database_empty(nullptr));
        QVERIFY(is_database_empty(&t));
        // A lone "Unnamed: 0" column counts as no data, unlike the real name below.
        t.set_columns({QStringLiteral("Unnamed: 0")});
        QVERIFY(is_database_empty(&t));
        t.set_columns({QStringLiteral("Tên")});
        QVERIFY(!is_database_empty(&t)); // real names, no rows: not empty
    }
};

QTEST_GUILESS_MAIN(TestCandidateTable)
#include "tst_candidate_table.moc"
