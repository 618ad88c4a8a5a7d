#pragma once
#include "core/settings_file.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTime>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

// The mapping language shared by the imports and the export engine: a mapping spec
// turns the values of some source tokens (cell addresses, column letters or column
// names, whatever the caller's resolver understands) into the one text that goes into
// a column or a report cell.
//
// Text spec, three layers from loosest to tightest:
//   alternatives  "A OR B"      the first alternative that yields non-blank text wins
//   joiners       A&"text"&B    the quoted text goes between the parts, always
//   slash groups  D8/D9/D10     token values joined with the slashes kept
// Split spec: a JSON object {op, source, delimiter, side} taking the left, middle or
// right piece of one source value around a separator.
//
// Nothing here fails: tokens the resolver cannot give, missing members and nonsense
// specs all end up as empty values.
namespace mapping_engine {

// A raw cell value as a resolver hands it out.
struct CellValue {
    enum class Kind : std::uint8_t { Empty, Text, Integer, Number, Date, DateTime, Time, Boolean };
    Kind kind = Kind::Empty;
    double number = 0; // Integer, Number; Boolean as 0/1
    QString text;      // Text
    QDate date;        // Date, DateTime
    QTime time;        // DateTime, Time

    static CellValue empty() { return {}; }
    static CellValue of_text(const QString& t) { return {Kind::Text, 0, t, {}, {}}; }
    static CellValue of_integer(double v) { return {Kind::Integer, v, {}, {}, {}}; }
    static CellValue of_number(double v) { return {Kind::Number, v, {}, {}, {}}; }
    static CellValue of_boolean(bool b) { return {Kind::Boolean, b ? 1.0 : 0.0, {}, {}, {}}; }
    static CellValue of_date(const QDate& d) { return {Kind::Date, 0, {}, d, {}}; }
    static CellValue of_date_time(const QDate& d, const QTime& t) { return {Kind::DateTime, 0, {}, d, t}; }
    static CellValue of_time(const QTime& t) { return {Kind::Time, 0, {}, {}, t}; }
};

// Clean text of a value for a table cell: dates as dd/mm/yyyy (with " hh:mm:ss" unless
// the time is midnight), whole numbers without a fraction, other numbers in their
// shortest round-trip form, booleans "True"/"False", text untouched.
QString cell_to_text(const CellValue& value);

// The plain text form of a value that the file identification check compares against:
// a fractional number keeps its fraction ("5.0"), dates read yyyy-mm-dd with the time.
QString cell_plain_text(const CellValue& value);

// Gives the value of one token; a token it cannot resolve gives an empty value.
using TokenResolver = std::function<CellValue(QStringView token)>;

// A text spec read once and evaluated many times (a list import evaluates the same
// specs for every source row).
class TextSpec {
public:
    static TextSpec parse(const QString& spec);
    QString evaluate(const TokenResolver& resolve) const;
    // Every token the mapping may ask for, in its order, repeats kept.
    void collect_tokens(QStringList& out) const;

private:
    struct Part {
        QStringList tokens; // trimmed, never empty
    };
    struct Alternative {
        std::vector<Part> parts;    // one more than joiners
        QStringList joiners;
    };
    static QString evaluate_part(const Part& part, const TokenResolver& resolve);
    std::vector<Alternative> alternatives_;
};

enum class SplitSide { Left, Middle, Right };

struct SplitSpec {
    QString source;
    QString delimiter;
    SplitSide side = SplitSide::Left;

    static SplitSpec from_json(const ordered_json& object);
    QString evaluate(const TokenResolver& resolve) const;
};

// One stored mapping spec: a JSON object is a split spec, anything else a text spec.
class MappingSpec {
public:
    static MappingSpec from_json(const ordered_json& spec);
    QString evaluate(const TokenResolver& resolve) const;
    void collect_tokens(QStringList& out) const;

private:
    std::variant<TextSpec, SplitSpec> spec_;
};

// The piece of `text` on `side` of `delimiter`, untrimmed: every occurrence cuts, an
// empty delimiter leaves one piece, middle is the second piece or "" without one.
QString split_piece(const QString& text, const QString& delimiter, SplitSide side);
SplitSide split_side_of(const QString& side); // "left"/"middle"/"right", else left

QString resolve_cell_group(const TokenResolver& resolve, const QString& spec);
QString resolve_split_spec(const TokenResolver& resolve, const ordered_json& spec);
QString resolve_mapping_value(const TokenResolver& resolve, const ordered_json& spec);

// One-line display of a split spec in the mapping tables:
//   [Tách] D8 · bên trái dấu "/"
QString describe_split_spec(const ordered_json& spec);

// The JSON form the split assistant writes.
ordered_json make_split_spec(const QString& source, const QString& delimiter, const QString& side);

// 0-based (row, column) of an A1 address with optional "$" before the letters and the
// digits, letters in either case; nullopt for anything that is not one single cell
// of a worksheet (ranges, bare columns or rows, other sheets, past XFD1048576).
struct CellAddress {
    int row = 0;
    int col = 0;
};
std::optional<CellAddress> parse_cell_address(QStringView text);

} // namespace mapping_engine
