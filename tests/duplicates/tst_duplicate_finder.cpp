// The duplicate finder: how cells are compared, how rows are grouped, which columns it
// reads, and its dialog showing a group in the grid.
#include "duplicates/duplicate_columns.h"
#include "duplicates/duplicate_dialog.h"
#include "duplicates/duplicate_finder.h"
#include "duplicates/find_duplicates.h"
#include "core/settings_file.h"
#include "support/capturing_console.h"
#include "support/fake_host.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace duplicates;

namespace {

// Test rows are filled by position against this list: 0 name, 1 birth date, 2 phone, 3 email, 4 ID
// number, 5 date received. Changing the order shifts the meaning of the rows built on it.
const QStringList COLUMNS{"Họ và tên", "Ngày sinh", "Số điện thoại", "Email", "Số CCCD", "Ngày nhận hồ sơ"};

// Rows may be shorter than the column list: {"B"} fills the name alone, and the tests expect its
// other cells to count as blank.
CandidateTable table_of(const QStringList& columns, const QList<QStringList>& rows)
{
    CandidateTable t;
    t.set_columns(columns);
    for (const QStringList& r : rows)
        t.append_row(r);
    return t;
}

// Groups as positions, "0 1 | 2 3".
QString groups_text(const CandidateTable& t, const std::vector<DuplicateGroup>& groups)
{
    QStringList out;
    for (const DuplicateGroup& g : groups) {
        QStringList rows;
        // Positions are written instead of row indexes, so the expected text counts from 0 in
        // table order whatever indexes the table hands out.
        for (const CandidateTable::RowIndex i : g.rows)
            rows.append(QString::number(t.position_of(i)));
        out.append(rows.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(" | "));
}

QStringList q_list(const std::vector<std::string>& keys)
{
    QStringList out;
    for (const std::string& k : keys)
        out.append(QString::fromStdString(k));
    return out;
}

// Runs the key function that belongs to the kind and gives its result as a list, so that one test
// function can serve all kinds. A kind other than phone, email, id or name falls through to the
// birth date, so a misspelt kind in a data row would be compared as a date.
QStringList keys_of(const QString& kind, const QString& cell)
{
    const QByteArray utf8 = cell.toUtf8();
    // The view points into utf8 and does not own the bytes, so utf8 has to stay alive until the
    // key functions have returned. Its length is in bytes, not letters.
    const std::string_view v(utf8.constData(), std::size_t(utf8.size()));
    // Phones return early because one cell can hold several numbers; the other kinds give at most
    // one key.
    if (kind == QLatin1String("phone"))
        return q_list(phone_keys(v));
    std::string key;
    if (kind == QLatin1String("email"))
        key = email_key(v);
    else if (kind == QLatin1String("id"))
        key = id_number_key(v);
    else if (kind == QLatin1String("name"))
        key = name_key(v);
    else
        key = birth_date_key(v);
    // An empty key means the cell has nothing to compare by. It becomes an empty list, not a list
    // holding an empty string, so the data rows can write QStringList{} for it.
    return key.empty() ? QStringList{} : QStringList{QString::fromStdString(key)};
}

} // namespace

// Qt Test runs these slots in the order they are declared, and a slot ending in _data supplies the
// rows for the function of the same name without that ending. Nothing is kept in the class between
// tests.
class TestDuplicateFinder : public QObject {
    Q_OBJECT
private slots:
    void cells_are_compared_in_normal_form_data();
    void cells_are_compared_in_normal_form();
    void rows_are_grouped_data();
    void rows_are_grouped();
    void groups_name_what_their_rows_share();
    void columns_are_found_by_their_headers_data();
    void columns_are_found_by_their_headers();
    void settings_file_names_the_columns();
    void empty_or_missing_columns_give_no_groups();
    void recent_dates_leave_out_the_birth_date();
    void dialog_shows_a_group_in_the_grid();
    void dialog_searches_again_when_the_rows_moved();
    void closing_gives_back_the_rows_it_filtered();
    void button_tells_what_it_cannot_do();
};

void TestDuplicateFinder::cells_are_compared_in_normal_form_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QStringList>("keys");
    // The one key that the first six phone forms must all come down to.
    const QStringList an{"0912345678"};
    QTest::newRow("phone with blanks") << "phone" << "0912 345 678" << an;
    QTest::newRow("phone +84") << "phone" << "+84 912 345 678" << an;
    // Eleven digits: the 84 comes off and a 0 goes in front of the remaining nine, giving
    // 0912345678.
    QTest::newRow("phone 84") << "phone" << "84912345678" << an;
    QTest::newRow("phone (+84) with dots") << "phone" << "(+84) 912.345.678" << an;
    QTest::newRow("phone 0084") << "phone" << "0084-912-345-678" << an;
    // A spreadsheet cell that holds a number drops the leading 0, so nine digits get it back.
    QTest::newRow("phone lost its 0 in a number cell") << "phone" << "912345678" << an;
    // The country code with the 0 written after it as well stands for that one 0.
    QTest::newRow("phone (+84) then 0") << "phone" << "(+84) 0745 195 820" << QStringList{"0745195820"};
    QTest::newRow("phone +84 (0)") << "phone" << "+84 (0) 745.195.820" << QStringList{"0745195820"};
    QTest::newRow("phone 0084 then 0") << "phone" << "0084 0745195820" << QStringList{"0745195820"};
    // Twelve digits: without the 84 the rest is 0745195820, which has its 0 already, so no second
    // one is added.
    QTest::newRow("phone 84 then 0") << "phone" << "840745195820" << QStringList{"0745195820"};
    // Just the first 84 is the country code. The nine digits left, 845123456, happen to start with
    // 84 as well and must keep it, giving 0845123456.
    QTest::newRow("phone +84 then 84") << "phone" << "+84 845 123 456" << QStringList{"0845123456"};
    // Nine digits starting with 84 are a number that lost its 0, not a country code.
    QTest::newRow("phone 84… lost its 0 in a number cell") << "phone" << "845123456" << QStringList{"0845123456"};
    // The number starts with 0, so the 84 behind it is part of the number and stays.
    QTest::newRow("phone 084 is a local prefix") << "phone" << "0841234567" << QStringList{"0841234567"};
    // Slash and semicolon both separate numbers. The third number repeats the first, so the cell
    // gives two keys, in the order they were written.
    QTest::newRow("two phones in a cell") << "phone" << "0912345678 / 0987-654-321;0912345678"
                                          << QStringList{"0912345678", "0987654321"};
    // Eight digits are too few to identify a number, so the cell gives no key rather than one that
    // might join strangers.
    QTest::newRow("landline without area code") << "phone" << "3825 1234" << QStringList{};
    // Ten digits is the right length, but one digit repeated is filler; as a key it would group
    // all rows filled in that way.
    QTest::newRow("phone one digit repeated") << "phone" << "0000000000" << QStringList{};
    QTest::newRow("phone as words") << "phone" << "zalo" << QStringList{};
    // The cell ends in a non-breaking space (U+00A0), which has to be trimmed like an ordinary
    // blank.
    QTest::newRow("email case and blanks") << "email" << " An.Nguyen @Gmail.COM\u00a0" << QStringList{"an.nguyen@gmail.com"};
    QTest::newRow("email without @") << "email" << "không có" << QStringList{};
    QTest::newRow("email without name") << "email" << "@gmail.com" << QStringList{};
    // ID numbers go the other way from phones: the leading 0 is dropped from the key instead of
    // being put back, so this cell and the next row's 79095001234 meet.
    QTest::newRow("id with blanks") << "id" << "079 095 001 234" << QStringList{"79095001234"};
    QTest::newRow("id lost its 0 in a number cell") << "id" << "79095001234" << QStringList{"79095001234"};
    QTest::newRow("passport case") << "id" << "b1234567" << QStringList{"B1234567"};
    QTest::newRow("id too short") << "id" << "0123" << QStringList{};
    QTest::newRow("name diacritics and case") << "name" << "Nguyễn Văn An" << QStringList{"nguyen van an"};
    QTest::newRow("name extra spaces") << "name" << "  NGUYỄN   văn\tAN " << QStringList{"nguyen van an"};
    QTest::newRow("name đ as d") << "name" << "Đỗ Thị Đào" << QStringList{"do thi dao"};
    // Here the marks are separate characters after the plain letters, e followed by U+0302 and
    // U+0303. The text looks the same as the composed form but differs in bytes, and it must give
    // the same key.
    QTest::newRow("name typed with combining marks")
        << "name" << QString::fromUtf8("Nguye\u0302\u0303n Va\u0306n An") << QStringList{"nguyen van an"};
    QTest::newRow("name without marks") << "name" << "NGUYEN  Van An" << QStringList{"nguyen van an"};
    QTest::newRow("birth day first") << "birth" << "12/03/1995" << QStringList{"12/03/1995"};
    // Year-first dates are turned round to day/month/year and the time is cut off, so this equals
    // the key of the row above.
    QTest::newRow("birth as stored date") << "birth" << "1995-03-12 00:00:00" << QStringList{"12/03/1995"};
    QTest::newRow("birth empty") << "birth" << "  " << QStringList{};
}

void TestDuplicateFinder::cells_are_compared_in_normal_form()
{
    QFETCH(QString, kind);
    QFETCH(QString, cell);
    QFETCH(QStringList, keys);
    QCOMPARE(keys_of(kind, cell), keys);
}

void TestDuplicateFinder::rows_are_grouped_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("groups");
    // The "x" in the middle row is no phone number, so that row stays out and the group is 0 and
    // 2.
    QTest::newRow("phone forms") << QList<QStringList>{{"A", "", "+84 912 345 678"}, {"B", "", "x"}, {"C", "", "0912345678"}}
                                 << "0 2";
    QTest::newRow("phone (+84) then 0 and without")
        << QList<QStringList>{{"A", "", "(+84) 0745 195 820"}, {"B", "", "0745195820"}, {"C", "", "+84 745195820"}}
        << "0 1 2";
    QTest::newRow("email case") << QList<QStringList>{{"A", "", "", "An@Mail.vn"}, {"B", "", "", "an@mail.vn "}} << "0 1";
    QTest::newRow("id number") << QList<QStringList>{{"A", "", "", "", "079095001234"}, {"B", "", "", "", "79095001234"}}
                               << "0 1";
    // The third row has the same name but a birth date one day later, so it does not join.
    QTest::newRow("name with birth date")
        << QList<QStringList>{{"Nguyễn Văn An", "12/03/1995"}, {"nguyen  van an", "1995-03-12"}, {"Nguyễn Văn An", "13/03/1995"}}
        << "0 1";
    QTest::newRow("name alone is not enough")
        << QList<QStringList>{{"Nguyễn Văn An", ""}, {"Nguyễn Văn An", ""}, {"Lê Chi", "01/01/2000"}} << "";
    // Groups grow through chains. A and C share a phone, B and C an email, C and D an ID number,
    // so all four form one group although A and D have nothing in common. E and F share 0922222222
    // and stay a group of their own.
    QTest::newRow("keys joined across kinds")
        << QList<QStringList>{{"A", "", "0911111111"},
                              {"B", "", "", "x@y.vn"},
                              {"C", "", "0911 111 111", "X@Y.VN", "123456789"},
                              {"D", "", "", "", "123 456 789"},
                              {"E", "", "0922222222"},
                              {"F", "", "+84922222222"}}
        << "0 1 2 3 | 4 5";
    // The two blank rows are identical, yet an empty cell is no key. In the third row "-", "không"
    // and "0" are filled in but give no key either.
    QTest::newRow("blank cells never match")
        << QList<QStringList>{{"", "", "", "", ""}, {"", "", "", "", ""}, {"", "", "-", "không", "0"}} << "";
}

void TestDuplicateFinder::rows_are_grouped()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, groups);
    const CandidateTable t = table_of(COLUMNS, rows);
    // No names are passed in, so the columns are looked up by their headers.
    const DuplicateColumns columns = resolve_duplicate_columns(t.columns(), {});
    std::vector<DuplicateGroup> found = find_duplicate_groups(t, columns);
    // Rows inside a group come in table order.
    for (DuplicateGroup& g : found)
        QVERIFY(std::is_sorted(g.rows.begin(), g.rows.end(), [&](int a, int b) { return t.position_of(a) < t.position_of(b); }));
    QCOMPARE(groups_text(t, found), groups);
}

void TestDuplicateFinder::groups_name_what_their_rows_share()
{
    const CandidateTable t = table_of(COLUMNS, {{"Nguyễn Văn An", "12/03/1995", "0912345678", "an@mail.vn"},
                                                {"Lê Chi", "", "", ""},
                                                {"NGUYỄN VĂN AN", "12/03/1995", "+84912345678", "AN@mail.vn"}});
    const std::vector<DuplicateGroup> groups = find_duplicate_groups(t, resolve_duplicate_columns(t.columns(), {}));
    QCOMPARE(int(groups.size()), 1);
    // The texts show the normal form of the shared value, not what was typed, and come in the
    // order phone, email, name with birth date. The ID column is empty in these rows and adds no
    // entry.
    QCOMPARE(groups[0].matches, (QStringList{"SĐT 0912345678", "Email an@mail.vn", "Họ tên + ngày sinh nguyen van an · 12/03/1995"}));
}

void TestDuplicateFinder::columns_are_found_by_their_headers_data()
{
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<int>>("expected"); // phone, email, id, name, birth
    // The interview date must not be taken for the birth date, although both headers begin with
    // "Ngày".
    QTest::newRow("Vietnamese headers")
        << QStringList{"STT", "Họ và tên", "Ngày sinh", "Số điện thoại", "Email", "Số CCCD", "Ngày phỏng vấn"}
        << QList<int>{3, 4, 5, 1, 2};
    // Covers headers without diacritics, a number after the phone header, a hyphen in "E-mail" and
    // two ID kinds in one header.
    QTest::newRow("short and unmarked") << QStringList{"Ho ten", "Nam sinh", "SĐT 1", "E-mail", "CMND/CCCD"}
                                        << QList<int>{2, 3, 4, 0, 1};
    QTest::newRow("English") << QStringList{"Full name", "Date of birth", "Mobile", "Mail", "Passport"}
                             << QList<int>{2, 3, 4, 0, 1};
    // Both headers speak of a phone; the leftmost is taken and the relative's number is not read.
    QTest::newRow("first of two phone columns") << QStringList{"Điện thoại", "Điện thoại người thân"}
                                                << QList<int>{0, -1, -1, -1, -1};
    // "Tên team" shares a word with the name header and "Mã hồ sơ" is a code of sorts, but neither
    // may be picked.
    QTest::newRow("nothing to compare") << QStringList{"Tên team", "Ghi chú", "Mã hồ sơ"} << QList<int>{-1, -1, -1, -1, -1};
}

void TestDuplicateFinder::columns_are_found_by_their_headers()
{
    QFETCH(QStringList, headers);
    QFETCH(QList<int>, expected);
    const DuplicateColumns c = resolve_duplicate_columns(headers, {});
    // The order in this list has to match the expected column: phone, email, ID number, name,
    // birth date.
    QCOMPARE((QList<int>{c.phone, c.email, c.id_number, c.full_name, c.birth_date}), expected);
    // missing lists names that were asked for and not found. Nothing was asked for here, so it
    // stays empty even where a column came out as -1.
    QVERIFY(c.missing.isEmpty());
}

void TestDuplicateFinder::settings_file_names_the_columns()
{
    TempEnv env;
    // It has to exist before the first load, so that a message printed there would be caught.
    CapturingConsole console;
    QCOMPARE(load_duplicate_columns(), DuplicateColumnNames{}); // missing: by header, quietly
    QVERIFY(console.lines().isEmpty());

    DuplicateColumnNames names;
    // The table below also has columns with the usual phone and email headers, at 1 and 3. Getting
    // 2 and 4 instead shows that a name from the settings wins over the header search.
    names.phone = QStringLiteral("Liên lạc");
    names.email = QStringLiteral("Hộp thư");
    names.id_number = QStringLiteral("Số giấy tờ");
    QVERIFY(save_duplicate_columns(names));
    QCOMPARE(load_duplicate_columns(), names);

    const QStringList headers{"Họ và tên", "Số điện thoại", "Liên lạc", "Email", "Hộp thư"};
    const DuplicateColumns c = resolve_duplicate_columns(headers, names);
    QCOMPARE(c.phone, 2);
    QCOMPARE(c.email, 4);
    QCOMPARE(c.id_number, -1); // named, and the table lacks it: no guessing instead
    QCOMPARE(c.missing, QStringList{"Số giấy tờ"});
    // full_name was not set in the file, so this column is still found by its header.
    QCOMPARE(c.full_name, 0);

    QFile f(duplicate_columns_path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text breaks off after the colon, so the file exists but is not valid JSON.
    f.write("{\"phone\": ");
    f.close();
    // A broken file gives the same result as a missing one, without the names saved earlier; the
    // difference is the message on the console.
    QCOMPARE(load_duplicate_columns(), DuplicateColumnNames{});
    QVERIFY(console.contains(QStringLiteral("Lỗi đọc cấu hình cột tìm trùng, tìm cột theo tên tiêu đề: ")));
}

void TestDuplicateFinder::empty_or_missing_columns_give_no_groups()
{
    // No e-mail column, an empty phone column: the ID numbers still group.
    const QStringList headers{"Họ và tên", "Số điện thoại", "CCCD"};
    // The first two ID numbers differ by blanks alone and group; the third row has no ID number
    // and stays out.
    const CandidateTable t = table_of(headers, {{"A", "", "111222333"}, {"B", "", "111 222 333"}, {"C", "", ""}});
    const DuplicateColumns c = resolve_duplicate_columns(headers, {});
    QCOMPARE(c.email, -1);
    QCOMPARE(c.birth_date, -1);
    QCOMPARE(groups_text(t, find_duplicate_groups(t, c)), QStringLiteral("0 1"));

    // A name without a birth-date column is no key at all.
    const DuplicateColumns names_only = resolve_duplicate_columns({"Họ và tên", "Ghi chú"}, {});
    // any_key is false because a name counts only together with a birth date, and this table has
    // no column for one.
    QVERIFY(!names_only.any_key());
    const CandidateTable same_names = table_of({"Họ và tên", "Ghi chú"}, {{"A"}, {"A"}});
    QVERIFY(find_duplicate_groups(same_names, names_only).empty());
    // A table without columns or rows must give an empty result too.
    QVERIFY(find_duplicate_groups(CandidateTable(), names_only).empty());
}

void TestDuplicateFinder::recent_dates_leave_out_the_birth_date()
{
    const QStringList headers{"Họ và tên", "Ngày sinh", "Ngày nhận hồ sơ", "Ghi chú", "Ngày phỏng vấn", "Ngày nhận việc"};
    // Each cell tests one rule. 2030-01-01 is the latest date but sits in column 1, passed below
    // as the birth date; 03/04/2025 stands in the notes column; "chưa" is no date. That leaves two
    // dates, listed newest first and without the time: 05/03/2024, then 01/02/2024.
    const CandidateTable t = table_of(headers, {{"A", "2030-01-01", "01/02/2024", "03/04/2025", "2024-03-05 09:00:00", "chưa"}});
    QCOMPARE(recent_dates(t, 0, 1), (QStringList{"05/03/2024 (Ngày phỏng vấn)", "01/02/2024 (Ngày nhận hồ sơ)"}));
}

void TestDuplicateFinder::dialog_shows_a_group_in_the_grid()
{
    TempEnv env;
    FakeHost host;
    // Rows 0 and 3 share name and birth date, rows 2 and 4 the phone 0987654321. Lê Chi matches
    // nobody, so the list has two groups.
    host.main_table = table_of(COLUMNS, {{"Nguyễn Văn An", "12/03/1995", "0912345678", "", "", "01/02/2024"},
                                         {"Lê Chi", "", "0900000001"},
                                         {"Trần Bình", "", "0987654321"},
                                         {"Nguyễn Văn An", "12/03/1995", "", "", "", "15/06/2024"},
                                         {"Bình T.", "", "+84 987 654 321"}});
    // The grid's filter starts with all rows, as it would before the user opens the dialog.
    host.filtered.show_all(host.main_table);
    DuplicateDialog dialog(host, &host.window);
    QTreeWidget* list = dialog.list();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("Nhóm 1 (2 dòng)"));
    // Labels count from 1: the second member of the group is at position 3 and reads "Dòng 4".
    QCOMPARE(list->topLevelItem(0)->child(1)->text(0), QStringLiteral("Dòng 4"));
    QCOMPARE(list->topLevelItem(0)->child(1)->text(1), QStringLiteral("Nguyễn Văn An"));
    // The date shown is the one the application was received; the birth date of the same row is
    // not among the recent dates.
    QCOMPARE(list->topLevelItem(0)->child(1)->text(2), QStringLiteral("15/06/2024 (Ngày nhận hồ sơ)"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("SĐT 0987654321"));
    QVERIFY(dialog.columns_label()->text().contains(QStringLiteral("Email: 'Email'")));
    QVERIFY(dialog.columns_label()->text().contains(duplicate_columns_path()));

    // Choosing a row of the second group shows exactly that group.
    const int before = host.display_count;
    // The current item is a row, not the group heading, and still the whole group has to be shown.
    list->setCurrentItem(list->topLevelItem(1)->child(0));
    const CandidateTable& t = host.main_table;
    // The filter holds row indexes, so positions 2 and 4 are translated through the table first.
    QCOMPARE(host.filtered.rows(), (std::vector<CandidateTable::RowIndex>{t.row_index_at(2), t.row_index_at(4)}));
    // One choice must redraw the grid exactly once.
    QCOMPARE(host.display_count, before + 1);

    dialog.show_all_button()->click();
    QCOMPARE(host.filtered.size(), 5);
    // The finder itself changes nothing.
    QCOMPARE(host.main_table.row_count(), 5);
    QVERIFY(host.saves.isEmpty());
}

void TestDuplicateFinder::dialog_searches_again_when_the_rows_moved()
{
    TempEnv env;
    FakeHost host;
    host.main_table = table_of(COLUMNS, {{"A", "", "0912345678"}, {"B"}, {"C", "", "0912345678"}});
    host.filtered.show_all(host.main_table);
    DuplicateDialog dialog(host, &host.window);
    QCOMPARE(dialog.list()->topLevelItemCount(), 1);

    // An import puts a row at the top: every row index now names another row.
    host.main_table.insert_rows_at_top(COLUMNS, {{"Mới", "", "0912 345 678"}});
    // The call notices that the table has changed, searches again and returns false without
    // showing a group, because number 0 was chosen from a list that is now out of date. The caller
    // has to ask again.
    QVERIFY(!dialog.show_group(0));
    QCOMPARE(int(dialog.groups().size()), 1);
    // The new row's "0912 345 678" gives the same key as A and C, so the group has grown from two
    // rows to three.
    QCOMPARE(int(dialog.groups()[0].rows.size()), 3);
    QVERIFY(dialog.show_group(0));
    const CandidateTable& t = host.main_table;
    // After the insert B sits at position 2, so the group is found at 0, 1 and 3.
    QCOMPARE(host.filtered.rows(),
             (std::vector<CandidateTable::RowIndex>{t.row_index_at(0), t.row_index_at(1), t.row_index_at(3)}));

    // Two of its rows deleted in the grid: the group, left with one row, is gone rather
    // than shown as that one row.
    host.main_table.delete_rows({t.row_index_at(0), t.row_index_at(1)});
    // C is the last row with that phone number. The new search finds no group, so both the stored
    // groups and the visible list must end up empty.
    QVERIFY(!dialog.show_group(0));
    QVERIFY(dialog.groups().empty());
    QCOMPARE(dialog.list()->topLevelItemCount(), 0);
}

void TestDuplicateFinder::closing_gives_back_the_rows_it_filtered()
{
    TempEnv env;
    FakeHost host;
    host.main_table = table_of(COLUMNS, {{"A", "", "0912345678"}, {"B"}, {"C", "", "0912345678"}});
    host.filtered.show_all(host.main_table);
    {
        // The block destroys the first dialog before the second one is made, so that the two do
        // not both act on the same filter.
        DuplicateDialog dialog(host, &host.window);
        QVERIFY(dialog.show_group(0));
        QCOMPARE(host.filtered.size(), 2);
        // The grid still shows what the dialog put there, so closing brings back all three rows.
        dialog.reject();
        QCOMPARE(host.filtered.size(), 3);
    }
    // A grid the user has filtered since (or a save has shown whole) is left as it is.
    DuplicateDialog dialog(host, &host.window);
    QVERIFY(dialog.show_group(0));
    // Changes the filter behind the dialog's back, as a search by the user would.
    host.filtered.set_rows({host.main_table.row_index_at(1)});
    const int renders = host.display_count;
    dialog.reject();
    QCOMPARE(host.filtered.size(), 1);
    // An unchanged count shows that closing did not even redraw the grid.
    QCOMPARE(host.display_count, renders);
}

void TestDuplicateFinder::button_tells_what_it_cannot_do()
{
    TempEnv env;
    FakeHost host;
    // The host's table has no rows yet, so a message is the expected answer and no dialog.
    find_duplicates(host);
    QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Database chưa có dòng nào."));

    // There is a row now, but neither header can be compared. The user is warned, and the message
    // ends with the path of the settings file where the columns can be named.
    host.main_table = table_of({"Tên team", "Ghi chú"}, {{"A", ""}});
    find_duplicates(host);
    const ScriptedPrompts::Record told = host.scripted_prompts.last();
    QCOMPARE(told.kind, QStringLiteral("warning"));
    QCOMPARE(told.title, QStringLiteral("Tìm ứng viên trùng"));
    QVERIFY(told.text.endsWith(duplicate_columns_path()));
    // The file to fill in is there, every name empty.
    const settings_file::ReadResult r = settings_file::read(duplicate_columns_path());
    QVERIFY(r.ok);
    // The keys come in a fixed order and all five are there, so the user has no key names to
    // guess.
    QCOMPARE(QString::fromStdString(settings_file::dump(r.value)),
             QStringLiteral("{\n  \"phone\": \"\",\n  \"email\": \"\",\n  \"id_number\": \"\",\n  \"full_name\": \"\",\n"
                            "  \"birth_date\": \"\"\n}"));
    // Neither of the two refused calls may have opened a dialog.
    QVERIFY(host.dialogs.isEmpty());

    host.main_table = table_of(COLUMNS, {{"A", "", "0912345678"}, {"B", "", "0912345678"}});
    find_duplicates(host);
    QCOMPARE(host.dialogs.size(), 1);
    QVERIFY(qobject_cast<DuplicateDialog*>(host.dialogs.first().data()));
    // find_duplicates returns while its dialog is still open, so the test closes it here, before
    // host goes out of scope.
    host.dialogs.first()->close();
}

// The dialog tests create widgets, so this program needs the full main with a GUI application, not
// the guiless one.
QTEST_MAIN(TestDuplicateFinder)
#include "tst_duplicate_finder.moc"
