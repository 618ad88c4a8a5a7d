/*
 * Checks how mapping specs turn spreadsheet cell values into text, how cell addresses parse, and
 * how a table row keeps a split spec behind its display text. Most tests come in pairs: a slot
 * ending in _data fills a table, and Qt Test runs the slot of the matching name once per table
 * row. Spec tests read cells through a small in-memory sheet that also logs the tokens it was
 * asked for. Text and split specs go through both their own resolve function and the general JSON
 * entry point, and the two must agree. The last test is a sequence on one shared object, so its
 * steps depend on their order.
 */
#include "mapping/mapping_engine.h"
#include "mapping/split_binding.h"

#include <QTest>

#include <map>

using namespace mapping_engine;
using Kind = CellValue::Kind;

// Lets a CellValue be stored in a typed test column by addColumn and QFETCH. The macro specialises
// a Qt template, so it has to stand outside any namespace and name the type in full.
Q_DECLARE_METATYPE(mapping_engine::CellValue)

namespace {

// The sample form: A1 «Nguyễn», B1 «Văn A», C1 empty, D8 «Đại học ABC», D9 the number
// 2024, D10 «CNTT». Every token asked for is recorded.
struct SampleResolver {
    // S1 holds only spaces, to test what counts as empty. E1 has padding around its pieces, to
    // show trimming. F1 lies half a second past midnight. C1 is deliberately absent from the map.
    std::map<QString, CellValue> cells{
        {QStringLiteral("A1"), CellValue::of_text(QStringLiteral("Nguyễn"))},
        {QStringLiteral("B1"), CellValue::of_text(QStringLiteral("Văn A"))},
        {QStringLiteral("D8"), CellValue::of_text(QStringLiteral("Đại học ABC"))},
        {QStringLiteral("D9"), CellValue::of_integer(2024)},
        {QStringLiteral("D10"), CellValue::of_text(QStringLiteral("CNTT"))},
        {QStringLiteral("S1"), CellValue::of_text(QStringLiteral("  "))},
        {QStringLiteral("E1"), CellValue::of_text(QStringLiteral("  Đại học ABC / CNTT / 2024 "))},
        {QStringLiteral("F1"), CellValue::of_date_time(QDate(2024, 5, 1), QTime(0, 0, 0, 500))},
    };
    // Grows in call order, with repeats kept, across all resolvers taken from the same object, so
    // a test that checks it twice must clear it in between.
    QStringList asked;

    // The returned function captures this, so the SampleResolver must outlive it.
    TokenResolver resolver()
    {
        return [this](QStringView token) {
            asked.append(token.toString());
            // The lookup is exact, with no trimming or case folding. A spec such as "  D8 /  D10 "
            // can therefore pass only if the engine trims its tokens before asking.
            const auto it = cells.find(token.toString());
            // An unknown token reads as an empty cell, which is why malformed specs in the tables
            // below expect an empty result and not an error.
            return it == cells.end() ? CellValue::empty() : it->second;
        };
    }
};

// The dump writes keys in stored order and puts quotes around strings, so comparing dumps also
// catches a changed key order or an object saved as text.
QString dumped(const ordered_json& value)
{
    return QString::fromStdString(value.dump());
}

} // namespace

// The name of a _data slot must match its test slot exactly, or the test runs without its table
// and QFETCH fails.
class TestMappingEngine : public QObject {
    Q_OBJECT
private slots:
    void cell_to_text_data();
    void cell_to_text();
    void plain_text_keeps_raw_forms_data();
    void plain_text_keeps_raw_forms();
    void text_spec_data();
    void text_spec();
    void or_stops_at_first_alternative_with_data();
    void collect_tokens_lists_every_token();
    void split_piece_data();
    void split_piece();
    void split_spec_data();
    void split_spec();
    void mapping_value_dispatches_on_json_type();
    void describe_split_spec_data();
    void describe_split_spec();
    void cell_address_data();
    void cell_address();
    void split_binding_rule();
};

void TestMappingEngine::cell_to_text_data()
{
    QTest::addColumn<CellValue>("value");
    QTest::addColumn<QString>("text");
    const QDate may1(2024, 5, 1);
    QTest::newRow("empty") << CellValue::empty() << "";
    QTest::newRow("text kept with its spaces") << CellValue::of_text(QStringLiteral("  a b ")) << "  a b ";
    QTest::newRow("whole number") << CellValue::of_integer(2024) << "2024";
    QTest::newRow("negative whole number") << CellValue::of_integer(-5) << "-5";
    QTest::newRow("fractional with whole value") << CellValue::of_number(5.0) << "5";
    // 1e20 is whole but beyond the 64-bit integer range (about 9.2e18), so a conversion through
    // such an integer could not produce these digits.
    QTest::newRow("large whole fractional in full") << CellValue::of_number(1e20) << "100000000000000000000";
    QTest::newRow("tenth") << CellValue::of_number(0.1) << "0.1";
    QTest::newRow("quarter") << CellValue::of_number(3.25) << "3.25";
    QTest::newRow("tiny in exponent form") << CellValue::of_number(0.00001) << "1e-05";
    // The sum is not exactly the double 0.3, so the shortest text that reads back to the same
    // value needs 17 significant digits.
    QTest::newRow("shortest round trip") << CellValue::of_number(0.1 + 0.2) << "0.30000000000000004";
    QTest::newRow("true") << CellValue::of_boolean(true) << "True";
    QTest::newRow("false") << CellValue::of_boolean(false) << "False";
    QTest::newRow("date") << CellValue::of_date(may1) << "01/05/2024";
    QTest::newRow("date-time at midnight") << CellValue::of_date_time(may1, QTime(0, 0)) << "01/05/2024";
    // Midnight is judged to the second: 00:00:00.500 still drops the time part.
    QTest::newRow("half a second past midnight")
        << CellValue::of_date_time(may1, QTime(0, 0, 0, 500)) << "01/05/2024";
    QTest::newRow("date-time") << CellValue::of_date_time(may1, QTime(14, 30, 5)) << "01/05/2024 14:30:05";
    QTest::newRow("early year padded") << CellValue::of_date(QDate(987, 2, 3)) << "03/02/0987";
    QTest::newRow("time of day") << CellValue::of_time(QTime(8, 30)) << "08:30:00";
}

void TestMappingEngine::cell_to_text()
{
    QFETCH(CellValue, value);
    QFETCH(QString, text);
    // The qualified name is required, because inside the class the slot of the same name hides the
    // free function.
    QCOMPARE(mapping_engine::cell_to_text(value), text);
}

// Contrast with the cell_to_text table: here 5.0 keeps its ".0", a midnight time is written out,
// and dates run year first.
void TestMappingEngine::plain_text_keeps_raw_forms_data()
{
    QTest::addColumn<CellValue>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole fractional keeps .0") << CellValue::of_number(5.0) << "5.0";
    QTest::newRow("huge fractional in exponent form") << CellValue::of_number(1.5e16) << "1.5e+16";
    QTest::newRow("whole number") << CellValue::of_integer(5) << "5";
    QTest::newRow("fraction") << CellValue::of_number(2.5) << "2.5";
    QTest::newRow("date-time with hyphens")
        << CellValue::of_date_time(QDate(2024, 5, 1), QTime(0, 0)) << "2024-05-01 00:00:00";
    // The fraction is written with six digits, so 250 milliseconds become 250000.
    QTest::newRow("date-time with milliseconds")
        << CellValue::of_date_time(QDate(2024, 5, 1), QTime(7, 8, 9, 250)) << "2024-05-01 07:08:09.250000";
    QTest::newRow("date") << CellValue::of_date(QDate(2024, 5, 1)) << "2024-05-01";
    QTest::newRow("time") << CellValue::of_time(QTime(8, 30)) << "08:30:00";
    QTest::newRow("text") << CellValue::of_text(QStringLiteral(" x ")) << " x ";
    QTest::newRow("boolean") << CellValue::of_boolean(true) << "True";
}

void TestMappingEngine::plain_text_keeps_raw_forms()
{
    QFETCH(CellValue, value);
    QFETCH(QString, text);
    QCOMPARE(cell_plain_text(value), text);
}

// These rows fix the order of splitting: first at OR, then at quoted joiners, then at slashes. A
// change to that order alters results such as those for an OR or a slash inside quotes.
void TestMappingEngine::text_spec_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("result");
    // The examples of the sample form.
    QTest::newRow("one cell") << "A1" << "Nguyễn";
    QTest::newRow("empty cell") << "C1" << "";
    QTest::newRow("slash group") << "D8/D9/D10" << "Đại học ABC/2024/CNTT";
    QTest::newRow("joiner with space") << "A1&\" \"&B1" << "Nguyễn Văn A";
    QTest::newRow("or takes the first with data") << "B1 OR A1" << "Văn A";
    QTest::newRow("or skips an empty cell") << "C1 OR A1" << "Nguyễn";
    QTest::newRow("joiner kept beside an empty part") << "C1&\" \"&A1" << " Nguyễn";
    QTest::newRow("line-break joiner") << "C1&\"\n\"&A1" << "\nNguyễn";
    // Two empty cells joined by a slash give "/", which is not blank, so the first alternative
    // wins and A1 is not used.
    QTest::newRow("kept slash counts as data") << "C1/C1 OR A1" << "/";
    // Empty tokens vanish together with their slash. A real token whose cell is empty keeps it, as
    // in the row where "A1/C1" gives "Nguyễn/".
    QTest::newRow("empty tokens dropped") << "D8//D9/" << "Đại học ABC/2024";
    // OR edge cases.
    QTest::newRow("all alternatives empty") << "C1 OR C1 OR X9" << "";
    QTest::newRow("white space alone counts as empty") << "S1 OR A1" << "Nguyễn";
    // The first alternative yields a single space, which is blank, so the search moves on to B1.
    QTest::newRow("joined white space counts as empty") << "C1&\" \"&C1 OR B1" << "Văn A";
    QTest::newRow("lower-case or") << "C1 or A1" << "Nguyễn";
    QTest::newRow("mixed-case or") << "C1 oR A1" << "Nguyễn";
    QTest::newRow("line breaks and tabs around OR") << "C1\nOR\tA1" << "Nguyễn";
    // OR needs white space on both sides. Here the whole string is one token that the sheet does
    // not know.
    QTest::newRow("OR glued to a token is no separator") << "A1OR B1" << "";
    QTest::newRow("trailing OR without space is a token") << "C1 OR" << "";
    // Quotes do not protect OR. The spec falls apart into the tokens A1&" and "&B1, and neither
    // names a cell.
    QTest::newRow("or inside joiner quotes splits first") << "A1&\" or \"&B1" << "";
    // Trimming serves only to decide whether an alternative is blank; the chosen text keeps its
    // leading spaces.
    QTest::newRow("result not trimmed") << "C1 OR &\"  \"&A1" << "  Nguyễn";
    // Joiner edge cases.
    QTest::newRow("joiner alone is a constant") << "&\"Mr.\"&" << "Mr.";
    QTest::newRow("leading joiner") << "&\"Mr. \"&A1" << "Mr. Nguyễn";
    QTest::newRow("trailing joiner") << "A1&\"-\"&" << "Nguyễn-";
    QTest::newRow("empty joiner") << "A1&\"\"&B1" << "NguyễnVăn A";
    // Each joiner ends at the nearest closing quote and ampersand. A greedy match would swallow B1
    // and turn it into constant text.
    QTest::newRow("shortest joiner stretch") << "A1&\"x\"&B1&\"y\"&D10" << "NguyễnxVăn AyCNTT";
    QTest::newRow("joiner holding a slash") << "A1&\"/\"&D9" << "Nguyễn/2024";
    QTest::newRow("unclosed joiner is a broken token") << "A1&\"x" << "";
    QTest::newRow("joiner constant wins over a later alternative") << "C1&\"?\"&C1 OR A1" << "?";
    // Slash edge cases.
    QTest::newRow("spaces around tokens trimmed") << "  D8 /  D10 " << "Đại học ABC/CNTT";
    QTest::newRow("empty value keeps its slash") << "A1/C1" << "Nguyễn/";
    QTest::newRow("slashes only") << "///" << "";
    QTest::newRow("slash group inside a join") << "D8/D9&\" - \"&A1" << "Đại học ABC/2024 - Nguyễn";
    QTest::newRow("empty spec") << "" << "";
    QTest::newRow("blank spec") << "   \n " << "";
    QTest::newRow("date through cell_to_text") << "F1" << "01/05/2024";
}

void TestMappingEngine::text_spec()
{
    QFETCH(QString, spec);
    QFETCH(QString, result);
    SampleResolver cells;
    QCOMPARE(resolve_cell_group(cells.resolver(), spec), result);
    // Wrapping the spec as a JSON string must lead to the same result as the direct call.
    QCOMPARE(resolve_mapping_value(cells.resolver(), ordered_json(to_std(spec))), result);
}

void TestMappingEngine::or_stops_at_first_alternative_with_data()
{
    SampleResolver cells;
    QCOMPARE(resolve_cell_group(cells.resolver(), QStringLiteral("C1/C1 OR A1")), QStringLiteral("/"));
    // C1 is asked for twice, once per mention, and A1 not at all. The result text alone could not
    // show that later alternatives are left unread.
    QCOMPARE(cells.asked, (QStringList{QStringLiteral("C1"), QStringLiteral("C1")}));
    cells.asked.clear();
    QCOMPARE(resolve_cell_group(cells.resolver(), QStringLiteral("C1 OR B1 OR A1")), QStringLiteral("Văn A"));
    QCOMPARE(cells.asked, (QStringList{QStringLiteral("C1"), QStringLiteral("B1")}));
}

void TestMappingEngine::collect_tokens_lists_every_token()
{
    QStringList tokens;
    // Unlike resolving, collecting does not stop at an alternative. Joiner constants are left out,
    // and $D$4 keeps its dollars as written.
    MappingSpec::from_json("A&\" \"&B/ C OR $D$4 OR &\"x\"&").collect_tokens(tokens);
    // The second call appends to the same list, so E follows the tokens already there.
    MappingSpec::from_json(make_split_spec(QStringLiteral("E"), QStringLiteral("/"), QStringLiteral("left")))
        .collect_tokens(tokens);
    QCOMPARE(tokens, (QStringList{"A", "B", "C", "$D$4", "E"}));
}

void TestMappingEngine::split_piece_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("piece");
    QTest::newRow("left") << "a/b/c" << "/" << "left" << "a";
    // Middle means the second piece, not the central one: of a, b, c, d it is b.
    QTest::newRow("middle is the second piece") << "a/b/c/d" << "/" << "middle" << "b";
    QTest::newRow("right is the last piece") << "a/b/c/d" << "/" << "right" << "d";
    QTest::newRow("spaces kept") << "a / b" << "/" << "left" << "a ";
    QTest::newRow("no delimiter, left") << "abc" << "/" << "left" << "abc";
    QTest::newRow("no delimiter, right") << "abc" << "/" << "right" << "abc";
    QTest::newRow("no delimiter, middle") << "abc" << "/" << "middle" << "";
    QTest::newRow("one occurrence, middle") << "a/b" << "/" << "middle" << "b";
    // An empty delimiter acts as one that never occurs: left gives the whole text and middle gives
    // nothing.
    QTest::newRow("empty delimiter, left") << "a/b" << "" << "left" << "a/b";
    QTest::newRow("empty delimiter, middle") << "a/b" << "" << "middle" << "";
    QTest::newRow("several characters, case-sensitive") << "xANDyandz" << "and" << "left" << "xANDy";
    QTest::newRow("one space") << "Nguyễn Văn A" << " " << "right" << "A";
    // The match takes the first two characters, leaving an empty piece and "a"; the last piece is
    // "a".
    QTest::newRow("non-overlapping from the left") << "aaa" << "aa" << "right" << "a";
    QTest::newRow("unknown side acts as left") << "a/b" << "/" << "top" << "a";
}

void TestMappingEngine::split_piece()
{
    QFETCH(QString, text);
    QFETCH(QString, delimiter);
    QFETCH(QString, side);
    QFETCH(QString, piece);
    QCOMPARE(mapping_engine::split_piece(text, delimiter, split_side_of(side)), piece);
}

// Split specs trim their piece, whereas split_piece itself keeps the spaces.
void TestMappingEngine::split_spec_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("result");
    QTest::newRow("left trimmed") << R"({"op":"split_delim","source":"E1","delimiter":"/","side":"left"})"
                                  << "Đại học ABC";
    QTest::newRow("middle trimmed") << R"({"source":"E1","delimiter":"/","side":"middle"})" << "CNTT";
    QTest::newRow("right trimmed") << R"({"source":"E1","delimiter":"/","side":"right"})" << "2024";
    QTest::newRow("side missing is left") << R"({"source":"E1","delimiter":"/"})" << "Đại học ABC";
    QTest::newRow("op never tested") << R"({"op":"other","source":"E1","delimiter":"/","side":"right"})"
                                     << "2024";
    QTest::newRow("no delimiter in value, middle") << R"({"source":"A1","delimiter":"/","side":"middle"})" << "";
    // With no "#" in the value the last piece is the whole text, still trimmed at both ends.
    QTest::newRow("no delimiter in value, right") << R"({"source":"E1","delimiter":"#","side":"right"})"
                                                  << "Đại học ABC / CNTT / 2024";
    QTest::newRow("delimiter missing, left") << R"({"source":"E1","side":"left"})" << "Đại học ABC / CNTT / 2024";
    QTest::newRow("delimiter missing, middle") << R"({"source":"E1","side":"middle"})" << "";
    QTest::newRow("source missing") << R"({"delimiter":"/","side":"left"})" << "";
    // The source is looked up as it stands, so OR has no meaning here and the unknown token reads
    // as empty.
    QTest::newRow("source is one token, not an expression") << R"({"source":"C1 OR A1","delimiter":"/"})" << "";
    // The number becomes "2024" first; cutting at "0" gives "2" and "24".
    QTest::newRow("number source through cell_to_text") << R"({"source":"D9","delimiter":"0","side":"right"})"
                                                        << "24";
    // F1 becomes "01/05/2024" before the split, so the second piece is the month.
    QTest::newRow("date source") << R"({"source":"F1","delimiter":"/","side":"middle"})" << "05";
    // Members of the wrong JSON type must give an empty result; an exception from reading them as
    // strings would fail the test.
    QTest::newRow("non-text members") << R"({"source":5,"delimiter":null,"side":[1]})" << "";
}

void TestMappingEngine::split_spec()
{
    QFETCH(QString, json);
    QFETCH(QString, result);
    SampleResolver cells;
    const ordered_json spec = ordered_json::parse(json.toStdString());
    QCOMPARE(resolve_split_spec(cells.resolver(), spec), result);
    QCOMPARE(resolve_mapping_value(cells.resolver(), spec), result);
}

void TestMappingEngine::mapping_value_dispatches_on_json_type()
{
    SampleResolver cells;
    QCOMPARE(resolve_mapping_value(cells.resolver(), ordered_json::object()), QString());
    QCOMPARE(resolve_mapping_value(cells.resolver(), ordered_json()), QString());
    // A1 holds data, so the empty result shows that an array is not searched for specs.
    QCOMPARE(resolve_mapping_value(cells.resolver(), ordered_json::array({"A1"})), QString());
    // A text spec is never taken for a split spec, even when it reads like one.
    QCOMPARE(resolve_mapping_value(cells.resolver(), ordered_json(R"({"source":"A1"})")), QString());
}

void TestMappingEngine::describe_split_spec_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("left") << R"({"op":"split_delim","source":"D8","delimiter":"/","side":"left"})"
                          << "[Tách] D8 · bên trái dấu \"/\"";
    QTest::newRow("middle") << R"({"source":"A","delimiter":" - ","side":"middle"})"
                            << "[Tách] A · ở giữa dấu \" - \"";
    QTest::newRow("right") << R"({"source":"Họ tên","delimiter":" ","side":"right"})"
                           << "[Tách] Họ tên · bên phải dấu \" \"";
    // An unknown side is shown as "?", although split_piece treats it as left.
    QTest::newRow("unknown side") << R"({"source":"D8","delimiter":"/","side":"up"})" << "[Tách] D8 · ? dấu \"/\"";
    QTest::newRow("missing side is left") << R"({"source":"D8","delimiter":"/"})" << "[Tách] D8 · bên trái dấu \"/\"";
    QTest::newRow("missing source and delimiter") << R"({"side":"right"})" << "[Tách] ? · bên phải dấu \"\"";
}

void TestMappingEngine::describe_split_spec()
{
    QFETCH(QString, json);
    QFETCH(QString, text);
    QCOMPARE(mapping_engine::describe_split_spec(ordered_json::parse(json.toStdString())), text);
}

void TestMappingEngine::cell_address_data()
{
    // Rows and columns are zero-based: "$b$12" gives row 11 and column 1.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row"); // -1: not an address
    QTest::addColumn<int>("col");
    QTest::newRow("A1") << "A1" << 0 << 0;
    QTest::newRow("lower case with dollars") << "$b$12" << 11 << 1;
    QTest::newRow("dollar before letters only") << "$AA3" << 2 << 26;
    // XFD is 24*676 + 6*26 + 4 = 16384 counted from one, hence column 16383. XFE is the first
    // column refused.
    QTest::newRow("last cell of a sheet") << "XFD1048576" << 1048575 << 16383;
    QTest::newRow("leading zero row") << "C007" << 6 << 2;
    QTest::newRow("past last column") << "XFE1" << -1 << -1;
    QTest::newRow("past last row") << "A1048577" << -1 << -1;
    QTest::newRow("row zero") << "A0" << -1 << -1;
    QTest::newRow("bare column") << "A" << -1 << -1;
    QTest::newRow("bare row") << "12" << -1 << -1;
    QTest::newRow("range") << "A1:B2" << -1 << -1;
    QTest::newRow("other sheet") << "Sheet1!A1" << -1 << -1;
    QTest::newRow("four letters") << "ABCD1" << -1 << -1;
    // Spaces are not trimmed here, so padded text does not parse as an address.
    QTest::newRow("surrounding spaces") << " A1" << -1 << -1;
    QTest::newRow("double dollar") << "$$A1" << -1 << -1;
    QTest::newRow("accented letter") << "Á1" << -1 << -1;
    QTest::newRow("empty") << "" << -1 << -1;
}

void TestMappingEngine::cell_address()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(int, col);
    const auto address = parse_cell_address(text);
    // The -1 in the table stands for "no address", so the sign of the row tells whether a value is
    // expected.
    QCOMPARE(address.has_value(), row >= 0);
    if (address) {
        QCOMPARE(address->row, row);
        QCOMPARE(address->col, col);
    }
}

void TestMappingEngine::split_binding_rule()
{
    const ordered_json split = make_split_spec(QStringLiteral("D8"), QStringLiteral(" "), QStringLiteral("right"));
    SplitBindings rows;
    // Showing a split returns its display text and also makes row 3 remember the object; the save
    // checks below rely on that.
    const QString display = rows.show(3, split);
    QCOMPARE(display, QStringLiteral("[Tách] D8 · bên phải dấu \" \""));
    QCOMPARE(rows.show(4, ordered_json("A1 OR B1")), QStringLiteral("A1 OR B1"));

    // Untouched (or only padded) rows save the object again, key order and all.
    QCOMPARE(dumped(rows.spec_for_save(3, display)), dumped(split));
    // Padding is ignored when the text is compared with what was shown, so the original object
    // comes back.
    QCOMPARE(dumped(rows.spec_for_save(3, QStringLiteral("  ") + display + QStringLiteral(" "))), dumped(split));
    // One more character makes it a text spec of the edited text.
    QCOMPARE(dumped(rows.spec_for_save(3, display + QStringLiteral("x"))), dumped(ordered_json(to_std(display + QStringLiteral("x")))));
    // The binding belongs to its row only.
    QCOMPARE(dumped(rows.spec_for_save(5, display)), dumped(ordered_json(to_std(display))));
    // A plain text spec is trimmed on saving.
    QCOMPARE(dumped(rows.spec_for_save(4, QStringLiteral(" A1 OR B1 "))), dumped(ordered_json("A1 OR B1")));
    // An operator button drops what the row kept, even if the text is restored later.
    rows.drop(3);
    // Matching text is not enough once the row has been dropped; saving then yields a plain
    // string.
    QVERIFY(!rows.holds_split(3, display));
    QCOMPARE(dumped(rows.spec_for_save(3, display)), dumped(ordered_json(to_std(display))));
    // A text spec shown over a row that held a split drops the split.
    rows.bind(6, split);
    // The new text equals the split's display text, so only clearing the binding in show can make
    // the next check pass.
    rows.show(6, ordered_json(to_std(display)));
    QVERIFY(!rows.holds_split(6, display));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMappingEngine)
#include "tst_mapping_engine.moc"
