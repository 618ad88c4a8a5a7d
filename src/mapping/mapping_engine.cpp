/*
 * Parses mapping specs and evaluates them against a caller-supplied resolver, which is the sole
 * source of cell values here. A spec becomes either a TextSpec, split into alternatives, parts and
 * tokens, or a SplitSpec with one source and a separator; MappingSpec holds one of the two and
 * forwards to it. Evaluation turns each resolved value into text with cell_to_text and then joins
 * or cuts that text. Parsing is separate from evaluation, so one parsed spec can serve many rows
 * with different resolvers. Two text forms exist side by side: cell_to_text for output, and
 * cell_plain_text for comparing.
 */
#include "mapping/mapping_engine.h"

#include "xlsx/cell_text.h"
#include "core/column_letters.h"

#include <QRegularExpression>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace mapping_engine {

namespace {

QString two_digit_date(const QDate& d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day(), d.month(), d.year());
    return QString::fromLatin1(buf);
}

QString clock_text(const QTime& t)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour(), t.minute(), t.second());
    return QString::fromLatin1(buf);
}

// The ".ffffff" tail a date-time or time carries in its plain form when it has
// milliseconds.
QString fraction_tail(const QTime& t)
{
    if (t.msec() == 0)
        return {};
    char buf[16];
    // Milliseconds are scaled to six digits and zero-padded: 7 ms gives ".007000" and 250 ms gives
    // ".250000".
    std::snprintf(buf, sizeof buf, ".%06d", t.msec() * 1000);
    return QString::fromLatin1(buf);
}

QString iso_date(const QDate& d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return QString::fromLatin1(buf);
}

// A fractional number in its plain form: whole values keep ".0", and values of 1e16 and
// more take the exponent form ("1e+16"), as a fractional number prints by default.
QString plain_fractional(double v)
{
    // Fractions, NaN and infinities leave here. NaN already fails the comparison with its own
    // floor, but an infinity equals its floor, so it needs the isfinite test to avoid getting ".0"
    // or an exponent form.
    if (v != std::floor(v) || !std::isfinite(v))
        return QString::fromStdString(number_text(v));
    if (std::fabs(v) < 1e16)
        return QString::fromStdString(number_text(v)) + QStringLiteral(".0");
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

const QRegularExpression& or_separator()
{
    // White space is required on both sides, so "ORDER" or "A/OR/B" stays whole. With Unicode
    // properties on, \s also matches a non-breaking space, which pasted text often holds. The
    // expression is built once, on first use.
    static const QRegularExpression re(QStringLiteral("\\s+[Oo][Rr]\\s+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& joiner()
{
    // The shortest stretch: a joiner ends at the first "& after its opening &".
    static const QRegularExpression re(QStringLiteral("&\"(.*?)\"&"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

bool is_blank(const QString& s)
{
    for (QChar c : s)
        if (!c.isSpace())
            return false;
    return true;
}

} // namespace

QString cell_to_text(const CellValue& value)
{
    using Kind = CellValue::Kind;
    // Integer and Number share one form here, so 5 reads "5" whichever kind it has;
    // cell_plain_text is where they differ.
    switch (value.kind) {
    case Kind::Empty:
        return {};
    case Kind::Text:
        return value.text;
    case Kind::Integer:
    case Kind::Number:
        return QString::fromStdString(number_text(value.number));
    case Kind::Boolean:
        return value.number != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Date:
        return two_digit_date(value.date);
    case Kind::DateTime:
        // Date cells read from a workbook usually arrive as DateTime with a midnight time, so this
        // test is what shows them as a bare date. Milliseconds are not looked at: 00:00:00.250
        // counts as midnight.
        if (value.time.hour() == 0 && value.time.minute() == 0 && value.time.second() == 0)
            return two_digit_date(value.date);
        return two_digit_date(value.date) + QLatin1Char(' ') + clock_text(value.time);
    case Kind::Time:
        return clock_text(value.time);
    }
    return {};
}

QString cell_plain_text(const CellValue& value)
{
    using Kind = CellValue::Kind;
    // Only kinds whose plain form differs are handled here. A Number 5 reads "5.0" while an
    // Integer 5 falls to the default and reads "5". A DateTime keeps its clock even at midnight,
    // ending in " 00:00:00".
    switch (value.kind) {
    case Kind::Number:
        return plain_fractional(value.number);
    case Kind::Date:
        return iso_date(value.date);
    case Kind::DateTime:
        return iso_date(value.date) + QLatin1Char(' ') + clock_text(value.time) + fraction_tail(value.time);
    case Kind::Time:
        return clock_text(value.time) + fraction_tail(value.time);
    default:
        return cell_to_text(value);
    }
}

// ---------------------------------------------------------------- text specs

TextSpec TextSpec::parse(const QString& spec)
{
    // For D8/D9&" - "&E1 OR F2 this gives two alternatives. The first has the parts [D8, D9] and
    // [E1] with the joiner " - " between them; the second has the single part [F2] and no joiner.
    TextSpec out;
    // OR is split first, on the raw text, so an " or " inside a joiner's quotes splits too.
    const QStringList alternatives = spec.split(or_separator());
    out.alternatives_.reserve(std::size_t(alternatives.size()));
    for (const QString& alternative : alternatives) {
        Alternative alt;
        auto add_part = [&alt](QStringView text) {
            Part part;
            // Empty tokens are dropped, so "D8//D9" parses like "D8/D9". The part itself is added
            // even when it has no tokens, because evaluate relies on there being exactly one more
            // part than joiners.
            for (QStringView token : text.split(QLatin1Char('/'))) {
                token = token.trimmed();
                if (!token.isEmpty())
                    part.tokens.append(token.toString());
            }
            alt.parts.push_back(std::move(part));
        };
        qsizetype from = 0;
        auto it = joiner().globalMatch(alternative);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            add_part(QStringView(alternative).mid(from, m.capturedStart() - from));
            alt.joiners.append(m.captured(1));
            // The next part starts after the joiner's closing ampersand. Each match uses up both
            // of its ampersands, so the text between two matches is the part between two joiners.
            from = m.capturedEnd();
        }
        // Adds the stretch after the last joiner, or the whole alternative when there was none.
        // This call guarantees that an alternative has at least one part.
        add_part(QStringView(alternative).mid(from));
        out.alternatives_.push_back(std::move(alt));
    }
    return out;
}

QString TextSpec::evaluate_part(const Part& part, const TokenResolver& resolve)
{
    QString out;
    for (qsizetype i = 0; i < part.tokens.size(); ++i) {
        // The slash depends on the position, not on the value: with D8 = 5, D9 empty and D10 = 7
        // the result is "5//7". A group of two or more tokens is thus never blank, even when its
        // cells are.
        if (i > 0)
            out += QLatin1Char('/');
        out += cell_to_text(resolve(part.tokens[i]));
    }
    return out;
}

QString TextSpec::evaluate(const TokenResolver& resolve) const
{
    for (const Alternative& alt : alternatives_) {
        // Index 0 and index j + 1 are valid without a check because parse stores one more part
        // than joiners.
        QString text = evaluate_part(alt.parts[0], resolve);
        for (qsizetype j = 0; j < alt.joiners.size(); ++j) {
            text += alt.joiners[j];
            text += evaluate_part(alt.parts[std::size_t(j) + 1], resolve);
        }
        // Joiner text counts too, so an alternative with a visible joiner wins even when its cells
        // are empty. The winning text is returned untrimmed.
        if (!is_blank(text))
            return text;
    }
    return {};
}

void TextSpec::collect_tokens(QStringList& out) const
{
    // Includes the alternatives that evaluate might not reach, since which one wins depends on the
    // values.
    for (const Alternative& alt : alternatives_)
        for (const Part& part : alt.parts)
            out.append(part.tokens);
}

// ---------------------------------------------------------------- split specs

SplitSide split_side_of(const QString& side)
{
    if (side == QLatin1String("middle"))
        return SplitSide::Middle;
    if (side == QLatin1String("right"))
        return SplitSide::Right;
    return SplitSide::Left;
}

QString split_piece(const QString& text, const QString& delimiter, SplitSide side)
{
    // Handled apart because QString::split with an empty separator would cut between the
    // characters instead of leaving the text whole.
    if (delimiter.isEmpty())
        return side == SplitSide::Middle ? QString() : text;
    // Cut left to right at non-overlapping occurrences, so "aaa" around "aa" gives "" and "a".
    const QStringList pieces = text.split(delimiter);
    // split returns at least one piece, so first() and last() are valid even for empty text.
    // "12/34/56" cut at "/" gives 12, 34 and 56 for left, middle and right. Without the delimiter,
    // left and right both give the whole text and middle gives "".
    switch (side) {
    case SplitSide::Left:
        return pieces.first();
    case SplitSide::Right:
        return pieces.last();
    case SplitSide::Middle:
        return pieces.size() > 1 ? pieces[1] : QString();
    }
    return {};
}

SplitSpec SplitSpec::from_json(const ordered_json& object)
{
    // The "op" member is not consulted: being a JSON object is enough to be read as a split.
    SplitSpec s;
    s.source = json_text(object, "source");
    s.delimiter = json_text(object, "delimiter");
    s.side = split_side_of(json_text(object, "side", QStringLiteral("left")));
    return s;
}

QString SplitSpec::evaluate(const TokenResolver& resolve) const
{
    // The source goes to the resolver as stored: it is one token, not an expression.
    const QString text = cell_to_text(resolve(source));
    return split_piece(text, delimiter, side).trimmed();
}

// ---------------------------------------------------------------- any spec

MappingSpec MappingSpec::from_json(const ordered_json& spec)
{
    MappingSpec m;
    if (spec.is_object())
        m.spec_ = SplitSpec::from_json(spec);
    else
        m.spec_ = TextSpec::parse(json_text(spec));
    return m;
}

QString MappingSpec::evaluate(const TokenResolver& resolve) const
{
    return std::visit([&resolve](const auto& s) { return s.evaluate(resolve); }, spec_);
}

void MappingSpec::collect_tokens(QStringList& out) const
{
    // A split has just one token, its source, added as stored and even when empty, unlike the
    // tokens of a text spec.
    if (const auto* text = std::get_if<TextSpec>(&spec_))
        text->collect_tokens(out);
    else
        out.append(std::get<SplitSpec>(spec_).source);
}

QString resolve_cell_group(const TokenResolver& resolve, const QString& spec)
{
    // Parses the spec anew on each call. A caller with many rows should keep a parsed TextSpec or
    // MappingSpec instead.
    return TextSpec::parse(spec).evaluate(resolve);
}

QString resolve_split_spec(const TokenResolver& resolve, const ordered_json& spec)
{
    return SplitSpec::from_json(spec).evaluate(resolve);
}

QString resolve_mapping_value(const TokenResolver& resolve, const ordered_json& spec)
{
    return MappingSpec::from_json(spec).evaluate(resolve);
}

QString describe_split_spec(const ordered_json& spec)
{
    const bool has_source = spec.is_object() && spec.contains("source");
    const QString source = has_source ? json_text(spec, "source") : QStringLiteral("?");
    const QString side = json_text(spec, "side", QStringLiteral("left"));
    // An unknown side is shown as "?" although split_side_of evaluates it as left, so the display
    // reveals an odd stored value.
    QString label = QStringLiteral("?");
    if (side == QLatin1String("left"))
        label = QStringLiteral("bên trái");
    else if (side == QLatin1String("middle"))
        label = QStringLiteral("ở giữa");
    else if (side == QLatin1String("right"))
        label = QStringLiteral("bên phải");
    // The three texts go into one arg call, which fills the places in a single pass; chained calls
    // would replace a "%2" occurring inside the source name.
    return QStringLiteral("[Tách] %1 · %2 dấu \"%3\"").arg(source, label, json_text(spec, "delimiter"));
}

ordered_json make_split_spec(const QString& source, const QString& delimiter, const QString& side)
{
    ordered_json spec = ordered_json::object();
    spec["op"] = "split_delim";
    spec["source"] = to_std(source);
    spec["delimiter"] = to_std(delimiter);
    spec["side"] = to_std(side);
    return spec;
}

std::optional<CellAddress> parse_cell_address(QStringView text)
{
    constexpr int MAX_ROWS = 1048576;
    constexpr int MAX_COLS = 16384;
    // A single left-to-right scan: optional "$", letters, optional "$", digits, end. "$B$12" gives
    // column 1 and row 12, returned as {11, 1}. The text is not trimmed, so surrounding spaces
    // make it invalid.
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text[i] == QLatin1Char('$'))
        ++i;
    const qsizetype letters_from = i;
    // The ASCII test must come first: isalpha is only defined for values that fit an unsigned
    // char, and letters from other scripts must not count.
    while (i < n && text[i].unicode() < 128 && std::isalpha(text[i].unicode()))
        ++i;
    const qsizetype letter_count = i - letters_from;
    if (letter_count < 1 || letter_count > 3)
        return std::nullopt;
    const int col = excel_col_index(text.mid(letters_from, letter_count));
    if (i < n && text[i] == QLatin1Char('$'))
        ++i;
    const qsizetype digits_from = i;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
        ++i;
    // Text left over after the digits, as in "A1:B2", is refused here, as is a bare column. The
    // limit of nine digits keeps toInt within range, since 999999999 fits an int.
    if (i != n || i == digits_from || i - digits_from > 9)
        return std::nullopt;
    const int row = text.mid(digits_from).toInt();
    // The column is 0-based and the row still 1-based here: XFD is 16383 and passes, XFE is 16384
    // and fails, and "A0" fails on its row.
    if (col < 0 || col >= MAX_COLS || row < 1 || row > MAX_ROWS)
        return std::nullopt;
    return CellAddress{row - 1, col};
}

} // namespace mapping_engine
