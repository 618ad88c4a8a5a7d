// Page arithmetic, identity duplicates and date display of the grid, without widgets.
#include "core/candidate_table.h"
#include "table/grid_display.h"
#include "table/paging.h"

#include <QtTest>

namespace {

// "1 … 3 4 [5] 6 7 … 10"
QString describe(const std::vector<PageButton>& buttons)
{
    // The row of buttons becomes one string, so page numbers, order, gaps and the active page are
    // all checked by a single comparison and a failure is easy to read.
    QStringList parts;
    for (const PageButton& b : buttons) {
        if (b.is_gap())
            parts << QStringLiteral("…");
        else if (b.active)
            parts << QStringLiteral("[%1]").arg(b.page);
        else
            parts << QString::number(b.page);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Table-driven checks of plain functions; only the duplicate tests build a CandidateTable. Several
// slots have the same name as the function they test and hide it inside the class, so the calls
// need a leading "::" to reach the global function.
class TestGridLogic : public QObject {
    Q_OBJECT
private slots:
    void page_count_data();
    void page_count();
    void page_slice_clamps_and_cuts_data();
    void page_slice_clamps_and_cuts();
    void page_buttons_window_data();
    void page_buttons_window();
    void identity_column_data();
    void identity_column();
    void duplicates_over_whole_column_compared_exactly();
    void duplicates_without_column();
    void date_columns_data();
    void date_columns();
    void date_display_data();
    void date_display();
};

void TestGridLogic::page_count_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("per_page");
    QTest::addColumn<int>("pages");
    // No rows still count as one page, so there is a valid page number to show.
    QTest::newRow("empty") << 0 << 50 << 1;
    QTest::newRow("one row") << 1 << 50 << 1;
    QTest::newRow("exactly full") << 250 << 50 << 5;
    QTest::newRow("230 at 50") << 230 << 50 << 5;
    // A started page counts in full: 250 rows fill 5 pages of 50, and row 251 opens a sixth.
    QTest::newRow("one over") << 251 << 50 << 6;
    QTest::newRow("100k at 20") << 100000 << 20 << 5000;
}

void TestGridLogic::page_count()
{
    QFETCH(int, total);
    QFETCH(int, per_page);
    QFETCH(int, pages);
    QCOMPARE(::page_count(total, per_page), pages);
}

// All rows use 50 rows per page. begin counts from 0 and end is one past the last row, so page 5
// of 230 rows is 200 to 230.
void TestGridLogic::page_slice_clamps_and_cuts_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("begin");
    QTest::addColumn<int>("end");
    QTest::newRow("first page") << 230 << 1 << 1 << 0 << 50;
    QTest::newRow("short last page") << 230 << 5 << 5 << 200 << 230;
    QTest::newRow("past the end") << 230 << 9 << 5 << 200 << 230;
    QTest::newRow("below 1") << 230 << 0 << 1 << 0 << 50;
    QTest::newRow("negative") << 230 << -4 << 1 << 0 << 50;
    // With no rows the page is still 1, and begin equals end, so a loop over the slice does
    // nothing.
    QTest::newRow("empty view") << 0 << 3 << 1 << 0 << 0;
    // The user was on page 5 when its last row went away. 200 rows make 4 pages, so page 4 with
    // rows 150 to 200 is shown.
    QTest::newRow("last row gone") << 200 << 5 << 4 << 150 << 200;
}

void TestGridLogic::page_slice_clamps_and_cuts()
{
    QFETCH(int, total);
    QFETCH(int, requested);
    const PageSlice slice = ::page_slice(total, 50, requested);
    QTEST(slice.page, "page");
    QTEST(slice.begin, "begin");
    QTEST(slice.end, "end");
    // The slice's own page count must agree with page_count(), so the two cannot drift apart.
    QCOMPARE(slice.pages, ::page_count(total, 50));
}

// The first and last page are always shown, with up to two pages on each side of the current one.
// A gap mark stands where page numbers are skipped.
void TestGridLogic::page_buttons_window_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("expected");
    QTest::newRow("middle") << 5 << 10 << "1 … 3 4 [5] 6 7 … 10";
    QTest::newRow("second") << 2 << 10 << "1 [2] 3 4 … 10";
    // The window for page 4 starts at 2, directly after page 1, so nothing is skipped and no mark
    // appears.
    QTest::newRow("no gap after 1") << 4 << 10 << "1 2 3 [4] 5 6 … 10";
    // The window starts at 3, so page 2 alone is hidden; it is still replaced by a mark. On the
    // right, 7 and 8 adjoin.
    QTest::newRow("gap of one page") << 5 << 8 << "1 … 3 4 [5] 6 7 8";
    QTest::newRow("near the end") << 7 << 10 << "1 … 5 6 [7] 8 9 10";
    QTest::newRow("last") << 10 << 10 << "1 … 8 9 [10]";
    QTest::newRow("first") << 1 << 10 << "[1] 2 3 … 10";
    QTest::newRow("single page") << 1 << 1 << "[1]";
    QTest::newRow("all fit") << 3 << 5 << "1 2 [3] 4 5";
}

void TestGridLogic::page_buttons_window()
{
    QFETCH(int, current);
    QFETCH(int, pages);
    QTEST(describe(::page_buttons(current, pages)), "expected");
}

// The expected number is the index of the first matching column, or -1 when there is none.
void TestGridLogic::identity_column_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<int>("expected");
    QTest::newRow("none") << QStringList{"Họ tên", "Email"} << -1;
    // Both the second and third columns qualify; the leftmost one wins.
    QTest::newRow("cccd not first") << QStringList{"Họ tên", "Số CCCD", "CMND"} << 1;
    QTest::newRow("first column") << QStringList{"CMND/CCCD", "Họ tên"} << 0;
    QTest::newRow("capital Vietnamese") << QStringList{"Họ tên", "MÃ ỨNG VIÊN"} << 1;
    QTest::newRow("without accents") << QStringList{"Ho ten", "Ma ung vien"} << 1;
    QTest::newRow("can cuoc") << QStringList{"A", "B", "Số Căn Cước"} << 2;
    // The same text with its accents stored as separate combining characters, which must match
    // like the composed form.
    QTest::newRow("decomposed accents")
        << QStringList{"Họ tên", QStringLiteral("Số căn cước").normalized(QString::NormalizationForm_D)} << 1;
    // Sharing single words with a known name is not enough: "Mã" and "viên", or "Căn", do not make
    // a match.
    QTest::newRow("near miss") << QStringList{"Mã nhân viên", "Căn hộ"} << -1;
}

void TestGridLogic::identity_column()
{
    QFETCH(QStringList, columns);
    QTEST(::identity_column(columns), "expected");
}

void TestGridLogic::duplicates_over_whole_column_compared_exactly()
{
    CandidateTable table;
    table.set_columns({"Họ tên", "Số CCCD"});
    // Two "012", two blanks and a single "777", with near copies that differ by a zero, a space or
    // letter case. The other column holds "x" in all rows.
    const QStringList ids{"012", "012", "12", "0012 ", "abc", "ABC", "", "", "777"};
    for (const QString& id : ids)
        table.append_row({"x", id});
    // contains() is asked with the id of a pooled text, not with the text itself.
    const DuplicateValues dups = DuplicateValues::of_column(table, 1);
    QVERIFY(dups.contains(table.id_at(0, 1)));
    QVERIFY(!dups.contains(table.id_at(2, 1)));  // "12" is not "012"
    QVERIFY(!dups.contains(table.id_at(3, 1)));  // trailing space differs
    QVERIFY(!dups.contains(table.id_at(4, 1)));  // case differs
    QVERIFY(dups.contains(table.id_at(6, 1)));   // two blanks repeat; the grid never flags blanks
    QVERIFY(!dups.contains(table.id_at(8, 1)));
    QVERIFY(!dups.contains(table.id_at(0, 0))); // "x" repeats in another column only
    // A text interned after the scan is not a duplicate.
    QVERIFY(!dups.contains(table.pool().intern(QStringLiteral("new"))));

    // A second scan of the same object forgets the first one.
    DuplicateValues again = dups;
    // Now "777" is in rows 0 and 8, while "012" is left in row 1 alone, so the answers for both
    // values must swap.
    table.set_cell_at(0, 1, QStringLiteral("777"));
    again.scan(table, 1);
    QVERIFY(again.contains(table.id_at(8, 1)));
    QVERIFY(!again.contains(table.id_at(1, 1))); // "012" is left once
    // Scanning the other column replaces the earlier result: "x" now repeats, and "777" is no
    // longer reported.
    again.scan(table, 0);
    QVERIFY(again.contains(table.id_at(0, 0)));
    QVERIFY(!again.contains(table.id_at(8, 1)));
}

void TestGridLogic::duplicates_without_column()
{
    CandidateTable table;
    table.set_columns({"A"});
    table.append_row({"1"});
    table.append_row({"1"});
    // -1 is what identity_column() gives when nothing matches, so its result can be passed on
    // unchecked. Index 5 lies past the last column and likewise yields no duplicates, although "1"
    // is there twice.
    const DuplicateValues none = DuplicateValues::of_column(table, -1);
    QVERIFY(!none.contains(table.id_at(0, 0)));
    QVERIFY(!DuplicateValues::of_column(table, 5).contains(table.id_at(0, 0)));
}

void TestGridLogic::date_columns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("is_date");
    QTest::newRow("ngày sinh") << "Ngày sinh" << true;
    QTest::newRow("capitals") << "NGÀY PHỎNG VẤN" << true;
    QTest::newRow("tháng") << "Tháng nhận việc" << true;
    QTest::newRow("năm sinh") << "Năm sinh" << true;
    QTest::newRow("thời gian") << "Thời gian PV" << true;
    QTest::newRow("decomposed") << QStringLiteral("Ngày sinh").normalized(QString::NormalizationForm_D) << true;
    // "Năm" counts together with "sinh" but not alone, since it also begins names such as years of
    // experience.
    QTest::newRow("năm alone") << "Năm kinh nghiệm" << false;
    // Accents are required here, unlike in the identity column names.
    QTest::newRow("no accents") << "Ngay sinh" << false;
    QTest::newRow("name") << "Họ tên" << false;
}

void TestGridLogic::date_columns()
{
    QFETCH(QString, name);
    QTEST(::is_date_column(name), "is_date");
}

// Dates that can be read are shown as day/month/year with two-digit day and month; other text
// comes back unchanged.
void TestGridLogic::date_display_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("stored date-time") << "1995-03-12 00:00:00" << "12/03/1995";
    QTest::newRow("date-time with fraction") << "1995-03-12 08:30:15.250000" << "12/03/1995";
    QTest::newRow("iso T") << "1995-03-12T08:30" << "12/03/1995";
    QTest::newRow("iso date") << "1995-03-12" << "12/03/1995";
    QTest::newRow("iso one digit") << "1995-3-2" << "02/03/1995";
    QTest::newRow("year first slashes") << "1995/03/12" << "12/03/1995";
    QTest::newRow("day first") << "12/03/1995" << "12/03/1995";
    // Both readings are possible, so the day comes first: 3 December, not 12 March.
    QTest::newRow("ambiguous reads day first") << "03/12/1995" << "03/12/1995";
    QTest::newRow("short day and month") << "1/3/1995" << "01/03/1995";
    QTest::newRow("dashes") << "12-03-1995" << "12/03/1995";
    QTest::newRow("dots") << "12.03.1995" << "12/03/1995";
    QTest::newRow("with time") << "12/03/1995 14:05" << "12/03/1995";
    // There is no month 25, so the text is read month first and shown as 25 December.
    QTest::newRow("only month-first valid") << "12/25/1995" << "25/12/1995";
    QTest::newRow("year alone") << "1995" << "01/01/1995";
    QTest::newRow("spaces around") << "  1995-03-12  " << "12/03/1995";
    QTest::newRow("garbage") << "không rõ" << "không rõ";
    QTest::newRow("empty") << "" << "";
    // Neither order gives a real date. The text is kept as it is and not rolled over into March.
    QTest::newRow("no such day") << "31/02/1995" << "31/02/1995";
    QTest::newRow("no such month") << "1995-13-01" << "1995-13-01";
    // The time is not displayed, yet an impossible hour makes the whole text count as unreadable.
    QTest::newRow("bad hour") << "1995-03-12 25:00:00" << "1995-03-12 25:00:00";
    QTest::newRow("mixed separators") << "12/03-1995" << "12/03-1995";
    QTest::newRow("two-digit year") << "12/03/95" << "12/03/95";
    QTest::newRow("digits run") << "19950312" << "19950312";
    QTest::newRow("short number") << "95" << "95";
    QTest::newRow("zero year") << "0995" << "0995";
    QTest::newRow("text around") << "sinh 1995" << "sinh 1995";
}

void TestGridLogic::date_display()
{
    QFETCH(QString, stored);
    QTEST(::date_display_text(stored), "shown");
}

// No application object is created; these functions need neither widgets nor an event loop.
QTEST_APPLESS_MAIN(TestGridLogic)
#include "tst_grid_logic.moc"
