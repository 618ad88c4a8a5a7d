// The matching rule of the global search and the column filters, the kept lower-cased
// texts, and the filter row's value lists.
#include "core/candidate_table.h"
#include "table/row_matching.h"

#include <QtTest>

// QTest columns keep their values by metatype, so the lists of expected rows in the date tests
// need one before addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// One column "Ô" of the given texts, rows numbered from 0.
CandidateTable one_column(const QStringList& texts)
{
    CandidateTable t;
    t.set_columns({QStringLiteral("Ô")});
    for (const QString& text : texts)
        t.append_row({text});
    return t;
}

// Lowers the typed text itself and starts from a fresh index, so a result cannot depend on texts
// indexed by an earlier call. Tests about reusing an index hold their own and call
// rows_matching_search directly.
std::vector<int> search(const CandidateTable& t, const QString& typed)
{
    LowerTextIndex index;
    return rows_matching_search(t, index, lowered_filter_text(typed));
}

// Unlike search, this hands the filter texts on as they are, so a caller passes them already
// lower-cased or runs them through lowered_filter_text first.
std::vector<int> filter(const CandidateTable& t, const ColumnFilters& filters)
{
    LowerTextIndex index;
    return rows_matching_filters(t, index, filters);
}

} // namespace

// QtTest runs a slot that has a _data partner once per row of that partner's table. Such slots
// build their table and index afresh, so rows cannot influence one another.
class TestRowMatching : public QObject {
    Q_OBJECT
private slots:
    void matching_rule_data();
    void matching_rule();
    void required_literal_of_patterns_data();
    void required_literal_of_patterns();
    void needle_never_hides_a_pattern_match();
    void search_looks_in_every_column_in_table_order();
    void filters_and_together_and_skip_missing_columns();
    void index_follows_edits_and_replaced_pools();
    void value_lists_sorted_by_character_code();
    void dates_are_found_as_the_grid_shows_them_data();
    void dates_are_found_as_the_grid_shows_them();
    void date_value_lists_show_the_grid_form();
};

// The cell is placed in row 1 behind a row holding "xyz 1", so a typed text added here must not
// match "xyz 1", or the expected row list would be wrong.
void TestRowMatching::matching_rule_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("matches");
    // Case, with Vietnamese capitals on either side.
    QTest::newRow("small finds capital") << "hà" << "Nguyễn Thị HÀ" << true;
    QTest::newRow("capital finds small") << "HÀ" << "hà nội" << true;
    QTest::newRow("mixed finds mixed") << "Hà" << "Thanh Hà" << true;
    // Lower-casing turns Hạ into hạ, which still differs from hà: case is ignored, tone marks are
    // not.
    QTest::newRow("other tone mark") << "hà" << "Hạ Long" << false;
    QTest::newRow("Đ and đ") << "đạt" << "ĐẠT vòng 1" << true;
    QTest::newRow("substring") << "an" << "Lan Anh" << true;
    QTest::newRow("not there") << "bình" << "Lan Anh" << false;
    QTest::newRow("empty cell") << "a" << "" << false;
    // Pattern characters keep their meaning.
    QTest::newRow("dot is any character") << "a.c" << "xabcx" << true;
    QTest::newRow("dot, no match") << "a.c" << "ac" << false;
    QTest::newRow("anchor start") << "^lan" << "Lan Anh" << true;
    QTest::newRow("anchor start, inside") << "^anh" << "Lan Anh" << false;
    QTest::newRow("anchor end") << "anh$" << "Lan Anh" << true;
    QTest::newRow("alternation") << "hùng|dũng" << "Trần Dũng" << true;
    // The pattern is unanchored, so "0912" inside the longer cell is enough: 09 followed by the
    // two digits 1 and 2.
    QTest::newRow("class and count") << "09[0-9]{2}" << "0912 345" << true;
    QTest::newRow("star") << "nguyễn.*hà" << "Nguyễn Thị Thu Hà" << true;
    QTest::newRow("question") << "colou?r" << "COLOR" << true;
    // The cell is lowered to "hương", and \w must accept ư and ơ for the anchored pattern to cover
    // the whole word. That takes Unicode character properties.
    QTest::newRow("word class knows Vietnamese") << "^\\w+$" << "Hương" << true;
    QTest::newRow("empty-matching pattern on empty cell") << "^$" << "" << true;
    QTest::newRow("escaped dot is a dot") << "a\\.c" << "abc" << false;
    // The dot stands for the X in "gmailxcom", so a plain search for the typed text would miss
    // this cell while the pattern finds it.
    QTest::newRow("dot in an address") << "@gmail.com" << "AN@GMAILXCOM" << true;
    QTest::newRow("dot in an address, no literal part") << "@gmail.com" << "an@yahoo.com" << false;
    QTest::newRow("optional letter") << "nguye?n" << "NGUYN" << true;
    QTest::newRow("optional group") << "(trần )?hà" << "Hà" << true;
    QTest::newRow("repeated letter") << "hà+ nội" << "hààà nội" << true;
    // {0} removes the a altogether, leaving "qw". A needle that still contained the a would hide
    // this match.
    QTest::newRow("zero repeats") << "qa{0}w" << "QW" << true;
    // Texts that are not valid patterns are searched as they stand.
    QTest::newRow("lone parenthesis, found") << "(" << "Ghi chú (cũ)" << true;
    QTest::newRow("lone parenthesis, not found") << "(" << "Ghi chú" << false;
    QTest::newRow("double plus, found") << "abc++" << "ABC++ và Java" << true;
    // As a pattern, ++ is a possessive repeat and would find "abcc". The expected miss shows the
    // text is taken literally, so both plus signs must be in the cell.
    QTest::newRow("double plus, not as a pattern") << "abc++" << "abcc" << false;
    QTest::newRow("unclosed class") << "[a" << "x[ay" << true;
    QTest::newRow("unclosed class, no literal") << "[a" << "a" << false;
    QTest::newRow("star first") << "*vip" << "Khách *VIP*" << true;
    // A lazy quantifier and a brace that is no quantifier stay patterns.
    QTest::newRow("lazy quantifier") << "a+?b" << "aab" << true;
    // The brace is a literal that + repeats, so "x}}" fits. Searched as plain text, "x}+" would
    // not be in the cell, which makes this match proof of the pattern reading.
    QTest::newRow("literal brace then plus") << "x}+" << "x}}" << true;
}

void TestRowMatching::matching_rule()
{
    QFETCH(QString, typed);
    QFETCH(QString, cell);
    QFETCH(bool, matches);
    // Row 0 is a decoy: a matcher that accepts everything would return {0, 1} and fail, even for
    // the cases that expect a match.
    const CandidateTable t = one_column({QStringLiteral("xyz 1"), cell});
    const std::vector<int> expected = matches ? std::vector<int>{1} : std::vector<int>{};
    // Same rule for the search box and for a filter box.
    QCOMPARE(search(t, typed), expected);
    QCOMPARE(filter(t, {{QStringLiteral("Ô"), lowered_filter_text(typed)}}), expected);
    // Asked text by text, the plain path gives the same verdict as the whole-index pass.
    LowerTextIndex index;
    // No search function stands between the matcher and the index here, so the index has to be
    // brought up to the table's texts before one is looked up by its id.
    index.sync(t);
    TextMatcher one_by_one(lowered_filter_text(typed));
    QCOMPARE(one_by_one.matches(index, t.id_at(1, 0)), matches);
}

// The literal is the longest run of characters that must stand in each matching text. "@gmail.com"
// has the runs "@gmail" and "com" around the dot, and the longer one is expected.
void TestRowMatching::required_literal_of_patterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("literal");
    QTest::newRow("address") << "@gmail.com" << "@gmail";
    // The space before .* belongs to the run, so "nguyễn " with seven characters beats " hà" with
    // three.
    QTest::newRow("anchors and any") << "^nguyễn .* hà$" << "nguyễn ";
    QTest::newRow("optional letters drop out") << "colou?r" << "colo";
    // b may be missing, so it joins neither neighbour. That leaves "a" and "c", equally long, and
    // the first is expected.
    QTest::newRow("count may be zero") << "ab{0,2}c" << "a";
    // b+ guarantees one b, so the run may end with it, but not continue into cd: in "xabbcd" the
    // text "xabcd" does not occur.
    QTest::newRow("repeat keeps one") << "xab+cd" << "xab";
    QTest::newRow("group contents are not sure") << "(abcdef)?gh" << "gh";
    QTest::newRow("class is one unknown") << "ab[xyz]cde" << "cde";
    // A ] directly after the opening bracket is a member of the class, not its end. Ending the
    // class there would give the wrong literal "a]bc".
    QTest::newRow("class with bracket") << "[]a]bc" << "bc";
    // A match may come from either side, so neither "hà" nor "lan" is certain, and an empty
    // literal rules nothing out.
    QTest::newRow("alternatives") << "hà|lan" << "";
    QTest::newRow("escapes") << "09\\d{8}" << "";
    // Under the x option the space in the pattern is ignored and it matches "ab". Taking "a b" as
    // the literal would lose that match.
    QTest::newRow("inline options") << "(?x)a b" << "";
    QTest::newRow("nothing literal") << "^$" << "";
}

void TestRowMatching::required_literal_of_patterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, literal);
    QCOMPARE(required_literal(pattern), literal);
}

// The needle only saves pattern runs: with or without it, the same texts match.
void TestRowMatching::needle_never_hides_a_pattern_match()
{
    // These go to TextMatcher without lowered_filter_text, so they have to be written in small
    // letters. Each must also be a valid pattern, which the loop checks, since a text searched
    // literally would prove nothing about the needle.
    const QStringList patterns{"@gmail.com", "^nguyễn .* hà$", "colou?r", "ab{0,2}c", "xab+cd", "(abc)?gh",
                               "ab[xyz]cde", "[]a]bc", "a+?b", "n.u", "^.{3}$", "(hà )+nội", "ng(u|ư)yễn",
                               "x*y", "thị?", "^$", "[^a]b"};
    // Row p of the table holds texts[p], which the loop relies on to compare verdicts. The texts
    // include near misses such as "abbbc" for ab{0,2}c and the empty text for ^$.
    const QStringList texts{"an@gmail.com", "AN@GMAILXCOM", "@gmailcom", "Nguyễn Thị Hà", "nguyễn hà", "COLOR",
                            "colour", "ac", "abbc", "abbbc", "xabbbbcd", "xacd", "gh", "abcgh", "abycde",
                            "]bc", "abc", "aab", "nâu", "abc", "ab", "hà hà nội", "nội", "ngưyễn", "y", "thi",
                            "th", "", "bb", "xb"};
    CandidateTable t = one_column(texts);
    LowerTextIndex index;
    index.sync(t);
    for (const QString& pattern : patterns) {
        // The reference verdict: the bare expression run over the lowered text with no needle in
        // front of it, so a disagreement points at the matcher.
        const QRegularExpression plain_run(pattern, QRegularExpression::UseUnicodePropertiesOption);
        QVERIFY2(plain_run.isValid(), qPrintable(pattern));
        TextMatcher lazy(pattern);
        // The same pattern is tried both ways: one matcher is asked text by text, the other is
        // prepared over the synced index first. Both must agree with the reference.
        TextMatcher whole(pattern);
        whole.prepare_for_whole_table(index);
        QVERIFY(lazy.is_pattern());
        for (int p = 0; p < t.row_count(); ++p) {
            const bool expected = plain_run.match(lowered_filter_text(texts[p])).hasMatch();
            QVERIFY2(lazy.matches(index, t.id_at(p, 0)) == expected, qPrintable(pattern + " / " + texts[p]));
            QVERIFY2(whole.matches(index, t.id_at(p, 0)) == expected, qPrintable(pattern + " / " + texts[p]));
        }
    }
}

void TestRowMatching::search_looks_in_every_column_in_table_order()
{
    CandidateTable t;
    t.set_columns({QStringLiteral("Họ tên"), QStringLiteral("Quê quán"), QStringLiteral("Ghi chú")});
    t.append_row({QStringLiteral("Trần An"), QStringLiteral("Hà Nội"), QString()});
    t.append_row({QStringLiteral("Lê Bình"), QStringLiteral("Huế"), QString()});
    t.append_row({QStringLiteral("Vũ Chi"), QString(), QStringLiteral("gặp chị HÀ")});
    t.append_row({QStringLiteral("Hà Dũng"), QStringLiteral("Hà Tĩnh"), QStringLiteral("hà")});
    // Results name rows by number, not by place: with row 1 gone, the remaining rows still answer
    // as 0, 2 and 3.
    t.delete_rows({1});
    QCOMPARE(search(t, QStringLiteral("hà")), (std::vector<int>{0, 2, 3}));
    // An empty text gives every row, a row that matches in several columns comes once.
    QCOMPARE(search(t, QString()), (std::vector<int>{0, 2, 3}));
    // The anchor applies to each cell by itself. Row 0 matches through its second column, "Hà
    // Nội", while the "HÀ" at the end of row 2's note does not count.
    QCOMPARE(search(t, QStringLiteral("^hà")), (std::vector<int>{0, 3}));
    // Moves change the order the rows come in.
    t.move_row(3, 0, false);
    // Row 3 was put in front of row 0, so the order is now 3, 0, 2 and the matches follow it
    // instead of being sorted by number.
    QCOMPARE(search(t, QStringLiteral("hà")), (std::vector<int>{3, 0, 2}));
}

void TestRowMatching::filters_and_together_and_skip_missing_columns()
{
    CandidateTable t;
    t.set_columns({QStringLiteral("Họ tên"), QStringLiteral("Kết quả")});
    t.append_row({QStringLiteral("Lan Anh"), QStringLiteral("Đạt")});
    t.append_row({QStringLiteral("An"), QStringLiteral("Không đạt")});
    t.append_row({QStringLiteral("Bình"), QStringLiteral("Đạt")});
    t.append_row({QStringLiteral("Anh Thư"), QStringLiteral("Vắng")});
    // Picking "An" keeps the longer names that hold it.
    QCOMPARE(filter(t, {{QStringLiteral("Họ tên"), QStringLiteral("an")}}), (std::vector<int>{0, 1, 3}));
    // Both filters must hold: row 2 has the result "Đạt" but no "an" in its name. Row 1 stays
    // because "Không đạt" contains "đạt".
    QCOMPARE(filter(t, {{QStringLiteral("Họ tên"), QStringLiteral("an")}, {QStringLiteral("Kết quả"), QStringLiteral("đạt")}}),
             (std::vector<int>{0, 1}));
    // Anchoring the result drops "Không đạt" and leaves row 0, so filter boxes read patterns just
    // as the search box does.
    QCOMPARE(filter(t, {{QStringLiteral("Họ tên"), QStringLiteral("an")}, {QStringLiteral("Kết quả"), QStringLiteral("^đạt")}}),
             (std::vector<int>{0}));
    // Empty texts and columns that are gone do not narrow anything.
    QCOMPARE(filter(t, {{QStringLiteral("Họ tên"), QString()}, {QStringLiteral("Cột đã xóa"), QStringLiteral("zzz")}}),
             (std::vector<int>{0, 1, 2, 3}));
    QCOMPARE(filter(t, {}), (std::vector<int>{0, 1, 2, 3}));
}

void TestRowMatching::index_follows_edits_and_replaced_pools()
{
    CandidateTable t = one_column({QStringLiteral("An"), QStringLiteral("Bình")});
    LowerTextIndex index;
    // The index starts empty and is not synced by the test: the search has to fill it from the
    // table by itself.
    QCOMPARE(rows_matching_search(t, index, QStringLiteral("bình")), (std::vector<int>{1}));
    const std::size_t before = index.size();

    // An edit adds its text to the index; the old text stays indexed but no cell holds it.
    t.set_cell_at(1, 0, QStringLiteral("CHÂU"));
    t.set_cell_at(0, 0, QStringLiteral("Bình An"));
    QCOMPARE(rows_matching_search(t, index, QStringLiteral("châu")), (std::vector<int>{1}));
    // The old "Bình" of row 1 is still indexed, yet row 1 must not come back: matches are decided
    // by the texts the cells hold now.
    QCOMPARE(rows_matching_search(t, index, QStringLiteral("bình")), (std::vector<int>{0}));
    // Two edits brought two new texts, "CHÂU" and "Bình An". "An" and "Bình" keep their entries,
    // so nothing shrinks after an edit.
    QCOMPARE(index.size(), before + 2);
    QCOMPARE(index.view(t.id_at(1, 0)), std::string_view("châu"));

    // Rows inserted at the top and a moved row are found where they now are.
    t.insert_rows_at_top({QStringLiteral("Ô")}, {{QStringLiteral("ĐÀO")}});
    // The inserted row takes number 0 and the older rows become 1 and 2. Moving row 0 behind row 2
    // gives the order 1, 2, 0, so the search answers with number 0 while its position is 2.
    t.move_row(0, 2, true);
    QCOMPARE(rows_matching_search(t, index, QStringLiteral("đào")), (std::vector<int>{0}));
    QCOMPARE(t.position_of(0), 2);

    // A table that replaced its pool (reload, reset) is indexed anew, not mixed up.
    t = one_column({QStringLiteral("Xuân"), QStringLiteral("Bình")});
    QCOMPARE(rows_matching_search(t, index, QStringLiteral("châu")), (std::vector<int>{}));
    QCOMPARE(rows_matching_search(t, index, QStringLiteral("xuân")), (std::vector<int>{0}));
    // Equal sizes show that the former table's texts are gone, not merely unreachable.
    QCOMPARE(index.size(), t.pool().size());

    // The one capital whose small form is longer, and a letter outside the first plane.
    CandidateTable other = one_column({QStringLiteral("İSTANBUL"), QString::fromUcs4(U"\U00010400x")});
    // İ lowers to i plus a combining dot, which is three bytes in UTF-8 instead of two. Code that
    // assumes lowering keeps the length would cut or shift the text.
    QCOMPARE(rows_matching_search(other, index, lowered_filter_text(QStringLiteral("İstanbul"))), (std::vector<int>{0}));
    // U+10400 is a surrogate pair in UTF-16 and its small form is U+10428, so the pair must be
    // lowered as one character for this to match.
    QCOMPARE(rows_matching_search(other, index, lowered_filter_text(QString::fromUcs4(U"\U00010400"))),
             (std::vector<int>{1}));
}

void TestRowMatching::value_lists_sorted_by_character_code()
{
    const CandidateTable t = one_column({QStringLiteral("bình"), QStringLiteral("An"), QString(), QStringLiteral("Ánh"),
                                         QStringLiteral("an"), QStringLiteral("An"), QStringLiteral("Zô"), QString()});
    // Capitals before small letters, accented letters after z; the empty text first, once.
    QCOMPARE(distinct_values_of_column(t, 0, 500),
             (QStringList{QString(), QStringLiteral("An"), QStringLiteral("Zô"), QStringLiteral("an"),
                          QStringLiteral("bình"), QStringLiteral("Ánh")}));
    // The limit is applied after sorting and counts the empty text. Taking the first three
    // distinct values in row order would give "bình", "An" and the empty text instead.
    QCOMPARE(distinct_values_of_column(t, 0, 3), (QStringList{QString(), QStringLiteral("An"), QStringLiteral("Zô")}));

    // Many values: the first 500 in order, the same as sorting everything.
    CandidateTable many;
    many.set_columns({QStringLiteral("Mã"), QStringLiteral("Nhóm")});
    QStringList codes;
    for (int i = 0; i < 2000; ++i) {
        // 7919 and 2000 share no factor, so the remainder runs through 0 to 1999 once each in
        // scrambled order: 0, 1919, 1838 and so on. The codes are therefore distinct and arrive
        // unsorted.
        const QString code = QStringLiteral("UV%1").arg((i * 7919) % 2000);
        codes << code;
        many.append_row({code, QStringLiteral("N%1").arg(i % 3)});
    }
    // The order is by character, not by number: UV0, UV1, UV10, UV100, UV1000.
    codes.sort();
    QCOMPARE(distinct_values_of_column(many, 0, 500), codes.mid(0, 500));
    QCOMPARE(distinct_values_of_column(many, 1, 500), (QStringList{QStringLiteral("N0"), QStringLiteral("N1"), QStringLiteral("N2")}));
}

QTEST_GUILESS_MAIN(TestRowMatching)
#include "tst_row_matching.moc"

void TestRowMatching::dates_are_found_as_the_grid_shows_them_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("rows");
    const QString birth = QStringLiteral("Ngày sinh");
    QTest::newRow("whole shown date") << birth << QStringLiteral("12/03/1995") << QList<int>{0};
    // Row 0 is stored as "1995-03-12 00:00:00", which contains no "12/03". The match can come only
    // from the shown form, 12/03/1995.
    QTest::newRow("day and month") << birth << QStringLiteral("12/03") << QList<int>{0};
    QTest::newRow("month and year") << birth << QStringLiteral("/03/1995") << QList<int>{0};
    QTest::newRow("stored form still found") << birth << QStringLiteral("1995-03-12") << QList<int>{0};
    // Row 2 holds "Nhập 1995", which is no date and is searched as written, next to the real date
    // in row 0.
    QTest::newRow("year alone finds both forms") << birth << QStringLiteral("1995") << QList<int>{0, 2};
    // The anchor meets the start of the shown form: 05/11/2001 fits, 12/03/1995 does not.
    QTest::newRow("pattern over the shown form") << birth << QStringLiteral("^0[0-9]/") << QList<int>{1};
    // The cells are the same as in the cases above and the column name differs, so it is the
    // column that decides whether a cell is searched in date form.
    QTest::newRow("other column shows the stored text") << QStringLiteral("Ghi chú") << QStringLiteral("12/03/1995")
                                                        << QList<int>{};
}

void TestRowMatching::dates_are_found_as_the_grid_shows_them()
{
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QList<int>, rows);
    CandidateTable t;
    t.set_columns({column});
    t.append_row({QStringLiteral("1995-03-12 00:00:00")});
    t.append_row({QStringLiteral("2001-11-05 00:00:00")});
    t.append_row({QStringLiteral("Nhập 1995")});
    const std::vector<int> expected(rows.begin(), rows.end());
    QCOMPARE(search(t, typed), expected);
    QCOMPARE(filter(t, {{column, lowered_filter_text(typed)}}), expected);
}

void TestRowMatching::date_value_lists_show_the_grid_form()
{
    CandidateTable t;
    t.set_columns({QStringLiteral("Ngày phỏng vấn"), QStringLiteral("Mã")});
    // The same stored text goes into a date column and a plain one, so the two lists can differ
    // only because of the column.
    t.append_row({QStringLiteral("2024-05-06 00:00:00"), QStringLiteral("2024-05-06 00:00:00")});
    t.append_row({QStringLiteral("2023-12-31 00:00:00"), QStringLiteral("x")});
    // Without a time part this still shows as 06/05/2024, the same as the first row, so the two
    // stored texts must give one entry.
    t.append_row({QStringLiteral("2024-05-06"), QStringLiteral("y")});
    t.append_row({QStringLiteral("chưa hẹn"), QStringLiteral("z")});
    const std::vector<QStringList> lists{distinct_values_of_column(t, 0, 500), distinct_values_of_column(t, 1, 500)};
    // In date order, each shown form once; a text that is no date stays as it is.
    QCOMPARE(lists[0], (QStringList{QStringLiteral("31/12/2023"), QStringLiteral("06/05/2024"), QStringLiteral("chưa hẹn")}));
    // The plain column keeps the stored text with its time, and "2" sorts ahead of x, y and z.
    QCOMPARE(lists[1].first(), QStringLiteral("2024-05-06 00:00:00"));
}
