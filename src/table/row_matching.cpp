/*
 * Finds the rows that match a search or column filters, and lists a column's distinct values.
 * LowerTextIndex keeps a lower-cased copy of each pool text, addressed by pool id, plus the shown
 * form of texts that read as dates. TextMatcher tests those copies and remembers a verdict per id,
 * so a text repeated in many cells is tested once. The index must be synced with the table before
 * a matcher uses it, and search and filter texts must arrive already lower-cased, because the
 * matcher compares them as they are.
 */
#include "table/row_matching.h"

#include "table/grid_display.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <stdexcept>

// ---------------------------------------------------------------- LowerTextIndex

void LowerTextIndex::sync(const CandidateTable& table)
{
    // Held for the whole call so that the pool stays alive while its texts are read. The index
    // itself keeps only a weak reference; a different pool resets everything, since the same id
    // would then mean another text.
    const std::shared_ptr<const StringPool> pool = table.shared_pool();
    if (pool_.lock() != pool) {
        data_.clear();
        offsets_.assign(1, 0);
        shown_data_.clear();
        shown_offsets_.clear();
        pool_ = pool;
    }
    const std::size_t target = pool->size();
    // Ids already indexed are not looked at again; only texts added to the pool since the last
    // sync are appended.
    if (size() >= target)
        return;
    // Room for the new texts up front: growing a buffer of tens of megabytes step by
    // step cost more than lower-casing.
    std::size_t bytes = 0;
    for (Id id = Id(size()); id < target; ++id)
        bytes += pool->view(id).size() + 1;
    // The extra sixteenth leaves slack, as a small letter can take more UTF-8 bytes than its
    // capital.
    data_.reserve(data_.size() + bytes + bytes / 16);
    offsets_.reserve(target + 1);
    shown_offsets_.reserve(target);
    // Both appends add exactly one offset per id, in id order, which keeps the two offset arrays
    // addressable by id.
    for (Id id = Id(size()); id < target; ++id) {
        append_lowered(pool->view(id));
        append_shown_form(pool->view(id));
    }
}

void LowerTextIndex::append_shown_form(std::string_view text)
{
    // Only texts shaped like the dates the grid reads are parsed (a year alone, or a
    // separator after the day or the year): phone and ID numbers are many and are not.
    const auto separator_at = [&text](std::size_t i) {
        return i < text.size() && (text[i] == '-' || text[i] == '/' || text[i] == '.');
    };
    const bool digit_first = !text.empty() && text[0] >= '0' && text[0] <= '9';
    // "1995" passes by its length, "1/3/1995" by position 1, "12/03/1995" by position 2 and
    // "1995-03-12" by position 4. A 12-digit number has no separator there and is skipped.
    const bool may_be_date = digit_first && text.size() <= 32 &&
                             (text.size() == 4 || separator_at(1) || separator_at(2) || separator_at(4));
    if (may_be_date) {
        const QString stored = QString::fromUtf8(text.data(), qsizetype(text.size()));
        const QString shown = date_display_text(stored);
        // A date stored just as it is shown, such as "12/03/1995", needs no second form. Shown
        // forms all have the same length, so a start offset alone locates one.
        if (shown != stored && std::size_t(shown.size()) == DATE_SHOWN_LENGTH) {
            shown_offsets_.push_back(std::uint32_t(shown_data_.size()));
            const QByteArray bytes = shown.toLatin1();
            shown_data_.insert(shown_data_.end(), bytes.begin(), bytes.end());
            return;
        }
    }
    // The marker fills the slot of a text without a shown form, so later ids do not shift.
    shown_offsets_.push_back(NO_SHOWN_FORM);
}

namespace {

// Small letters of the Basic Multilingual Plane, looked up instead of asked of the
// Unicode tables character by character: lower-casing 700,000 texts after a load is
// the index's whole cost.
const std::vector<char16_t>& bmp_lower_table()
{
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(0x10000);
        // The counter is wider than char16_t, which would wrap from 0xFFFF to 0 and never end the
        // loop.
        for (char32_t c = 0; c < 0x10000; ++c)
            t[c] = char16_t(QChar::toLower(c));
        return t;
    }();
    return table;
}

// The one character whose small form is two characters (İ -> i + combining dot);
// surrogates are pairs. Texts with either go through QString::toLower.
bool needs_full_lowering(char16_t c) { return c == 0x0130 || QChar::isSurrogate(c); }

} // namespace

void LowerTextIndex::append_lowered(std::string_view text)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii) {
        for (char c : text)
            data_.push_back((c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c);
    } else {
        append_lowered_unicode(text);
    }
    // The NUL keeps neighbouring texts apart, and mark_containing subtracts it to find where a
    // text ends.
    data_.push_back('\0');
    // Offsets are stored in 32 bits, so the buffer must stop growing before a position no longer
    // fits.
    if (data_.size() > 0xFFFFFFF0u)
        throw std::length_error("search index full");
    offsets_.push_back(std::uint32_t(data_.size()));
}

void LowerTextIndex::append_lowered_unicode(std::string_view text)
{
    static thread_local QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    static thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArrayView bytes(text.data(), qsizetype(text.size()));
    // Sized for the longest possible result; `end` marks what was really decoded, and the rest of
    // the buffer is leftover.
    scratch_.resize(decoder.requiredSpace(bytes.size()));
    QChar* const begin = scratch_.data();
    QChar* const end = decoder.appendToBuffer(begin, bytes);
    const std::vector<char16_t>& lower = bmp_lower_table();
    bool changed = false;
    for (QChar* c = begin; c != end; ++c) {
        const char16_t u = c->unicode();
        if (needs_full_lowering(u)) {
            // The whole buffer is lowered again. Characters before this one may already be small,
            // which a second lowering leaves as they are.
            const QByteArray lowered = lowered_filter_text(QStringView(begin, end)).toUtf8();
            data_.insert(data_.end(), lowered.begin(), lowered.end());
            return;
        }
        if (lower[u] != u) {
            *c = QChar(lower[u]);
            changed = true;
        }
    }
    if (!changed) {
        // Nothing changed, so the original bytes are copied and the encoding step is spared.
        data_.insert(data_.end(), text.begin(), text.end());
        return;
    }
    encoded_.resize(encoder.requiredSpace(end - begin));
    const char* const written = encoder.appendToBuffer(encoded_.data(), QStringView(begin, end));
    data_.insert(data_.end(), encoded_.constData(), written);
}

void LowerTextIndex::mark_containing(std::string_view needle, std::vector<std::uint8_t>& flags) const
{
    // Every text contains the empty needle, so all flags are set and no scan is needed.
    flags.assign(size(), needle.empty() ? 1 : 0);
    if (needle.empty() || data_.empty())
        return;
    const char* base = data_.data();
    const std::size_t total = data_.size();
    std::size_t pos = 0;
    while (pos < total) {
        const void* hit = memmem(base + pos, total - pos, needle.data(), needle.size());
        if (!hit)
            break;
        const std::size_t at = std::size_t(static_cast<const char*>(hit) - base);
        // The first offset beyond the hit is the start of the next text, so the hit lies in the
        // one before. With "abc" and "defg" the offsets are 0, 4, 9; a hit at 5 finds 9 at index
        // 2, which gives id 1 and text_end 8.
        const auto next = std::upper_bound(offsets_.begin(), offsets_.end(), std::uint32_t(at));
        const Id id = Id(next - offsets_.begin() - 1);
        const std::size_t text_end = *next - 1; // the text's NUL
        if (at + needle.size() <= text_end) {
            flags[id] = 1;
            pos = *next; // one hit per text is enough
        } else {
            // A hit that covers the NUL belongs to no single text. The search moves on by one byte
            // only, because a proper hit may start inside this one.
            pos = at + 1;
        }
    }
}

// ---------------------------------------------------------------- patterns

QString lowered_filter_text(QStringView text) { return text.toString().toLower(); }

namespace {

// Characters that carry a pattern meaning.
const QString& pattern_characters()
{
    static const QString SPECIAL = QStringLiteral(".^$*+?{}[]\\|()");
    return SPECIAL;
}

bool has_pattern_characters(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return pattern_characters().contains(c); });
}

// Length of a "{m}", "{m,}", "{,n}" or "{m,n}" quantifier starting at `from` ('{'), 0 when
// the brace is a plain character.
qsizetype quantifier_braces(const QString& p, qsizetype from)
{
    qsizetype i = from + 1;
    bool digits = false;
    while (i < p.size() && p[i].isDigit()) {
        ++i;
        digits = true;
    }
    if (i < p.size() && p[i] == QLatin1Char(',')) {
        ++i;
        while (i < p.size() && p[i].isDigit()) {
            ++i;
            digits = true;
        }
    }
    // At least one digit is needed, so "{}" and "{,}" are plain characters. For "{2,3}" starting
    // at 0, i stops at 4 and the length is 5.
    return (digits && i < p.size() && p[i] == QLatin1Char('}')) ? i - from + 1 : 0;
}

// A '+' right after a quantifier ("abc++", "a*+"): the regular-expression engine would
// read a possessive quantifier, but for a user typing in a filter it is the classic
// "multiple repeat" mistake, so such a text is not treated as a pattern.
bool has_stacked_quantifier(const QString& p)
{
    bool in_class = false;
    bool after_quantifier = false;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == QLatin1Char('\\')) {
            // Skips the escaped character, so the '+' in "a*\+" is a plain sign and not a stacked
            // one.
            ++i;
            after_quantifier = false;
            continue;
        }
        if (in_class) {
            if (c == QLatin1Char(']'))
                in_class = false;
            continue;
        }
        if (c == QLatin1Char('[')) {
            in_class = true;
            after_quantifier = false;
            if (i + 1 < p.size() && p[i + 1] == QLatin1Char('^'))
                ++i;
            if (i + 1 < p.size() && p[i + 1] == QLatin1Char(']'))
                ++i; // a leading ']' is a member of the class
            continue;
        }
        // "a*+" ends here on its second sign. A lazy "a*?" passes, since only '+' is refused after
        // a quantifier.
        if (c == QLatin1Char('+') && after_quantifier)
            return true;
        if (c == QLatin1Char('{')) {
            const qsizetype length = quantifier_braces(p, i);
            after_quantifier = length > 0;
            if (length > 0)
                i += length - 1;
            continue;
        }
        // A '?' right after '(' opens a construct such as "(?:" and repeats nothing, so it does
        // not count as a quantifier.
        const bool opens_group = i > 0 && p[i - 1] == QLatin1Char('(') && c == QLatin1Char('?');
        after_quantifier = !opens_group && (c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('?'));
    }
    return false;
}

} // namespace

std::optional<QRegularExpression> filter_pattern(const QString& lowered)
{
    // No pattern means that the caller searches for the text literally, signs included.
    if (!has_pattern_characters(lowered) || has_stacked_quantifier(lowered))
        return std::nullopt;
    // Word classes such as \w must know Vietnamese letters.
    QRegularExpression re(lowered, QRegularExpression::UseUnicodePropertiesOption);
    // A half-typed pattern such as "(" or "[a" is invalid and falls back to literal search as
    // well.
    if (!re.isValid())
        return std::nullopt;
    // Compiles the pattern now instead of during the first matches.
    re.optimize();
    return re;
}

// Returns the longest run of plain characters that every match must contain, for a quick byte
// search ahead of the engine. Wherever a character might be absent or not adjacent the run ends,
// so the result may be shorter than possible but never wrong. "ab[0-9]cde+f" has the runs "ab",
// "cde" and "f" and gives "cde"; an empty result rules nothing out.
QString required_literal(const QString& pattern)
{
    // With '|' no single branch is required, and escapes and "(?" or "(*" constructs can change
    // what the characters mean, so no literal is claimed. A surrogate pair could be cut in half by
    // the per-character steps below.
    if (pattern.contains(QLatin1Char('|')) || pattern.contains(QLatin1Char('\\'))
        || pattern.contains(QLatin1String("(?")) || pattern.contains(QLatin1String("(*"))
        || std::any_of(pattern.begin(), pattern.end(), [](QChar c) { return c.isSurrogate(); }))
        return {};
    QString best;
    QString run;
    const auto end_run = [&] {
        // The strict comparison keeps the earlier of two runs of equal length.
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    int depth = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('[')) {
            // A class is one unknown character; skip to its end ("[]" and "[^]" keep a
            // leading ']' inside).
            end_run();
            qsizetype j = i + 1;
            if (j < pattern.size() && pattern[j] == QLatin1Char('^'))
                ++j;
            if (j < pattern.size() && pattern[j] == QLatin1Char(']'))
                ++j;
            while (j < pattern.size() && pattern[j] != QLatin1Char(']'))
                ++j;
            // Leaves i on the closing ']', which the loop's own increment then passes.
            i = j;
            continue;
        }
        if (c == QLatin1Char('{')) {
            end_run();
            if (const qsizetype length = quantifier_braces(pattern, i); length > 0)
                i += length - 1;
            continue;
        }
        if (c == QLatin1Char('(')) {
            end_run();
            ++depth;
            continue;
        }
        if (c == QLatin1Char(')')) {
            // Clamped because an unmatched ')' must not push the depth below zero, where a later
            // '(' would look like plain text.
            depth = std::max(0, depth - 1);
            continue;
        }
        // Text inside a group is never used, since the group itself may be optional: "(ab)?c"
        // requires only "c".
        if (depth > 0 || pattern_characters().contains(c)) {
            end_run();
            continue;
        }
        const QChar next = i + 1 < pattern.size() ? pattern[i + 1] : QChar();
        // In "ab?c" the 'b' may be missing, so "a" and "c" become separate runs. '{' counts too,
        // as "{0,2}" allows none.
        if (next == QLatin1Char('?') || next == QLatin1Char('*') || next == QLatin1Char('{')) {
            end_run(); // this character may be absent
            continue;
        }
        run.append(c);
        // "ab+c" gives "ab" and then "c", because "abbc" matches without containing "abc".
        if (next == QLatin1Char('+'))
            end_run(); // repeated: what follows is not next to it
    }
    end_run();
    return best;
}

// ---------------------------------------------------------------- TextMatcher

TextMatcher::TextMatcher(const QString& lowered) : pattern_(filter_pattern(lowered))
{
    // For literal text the needle is the whole test; for a pattern it is only a condition to be
    // met before the engine runs.
    needle_ = (pattern_ ? required_literal(lowered) : lowered).toUtf8().toStdString();
}

bool TextMatcher::matches(const LowerTextIndex& index, Id id)
{
    // Verdicts are -1 for untested, 0 for no and 1 for yes. Resizing keeps known verdicts and adds
    // new ids as untested, so one matcher must stay with one index.
    if (verdicts_.size() != index.size())
        verdicts_.resize(index.size(), -1);
    std::int8_t& verdict = verdicts_[id];
    if (verdict < 0)
        verdict = test(index.view(id)) ? 1 : 0;
    return verdict == 1;
}

bool TextMatcher::matches_date_cell(const LowerTextIndex& index, Id id)
{
    if (matches(index, id))
        return true;
    // Shown forms have their own cache because an id can occur in dated and undated columns alike.
    // "1995-03-12" matches "12/03" in a date column only, so that verdict must not reach
    // matches().
    if (shown_verdicts_.size() != index.size())
        shown_verdicts_.resize(index.size(), -1);
    std::int8_t& verdict = shown_verdicts_[id];
    if (verdict < 0) {
        const std::string_view shown = index.shown_view(id);
        verdict = !shown.empty() && test(shown) ? 1 : 0;
    }
    return verdict == 1;
}

void TextMatcher::prepare_for_whole_table(const LowerTextIndex& index)
{
    // An empty needle is in every text and would settle nothing, so verdicts are left to be worked
    // out on demand.
    if (needle_.empty())
        return;
    std::vector<std::uint8_t> flags;
    // One scan over the joined buffer replaces a separate search per text. It covers stored forms
    // only; shown forms are still tested in matches_date_cell.
    index.mark_containing(needle_, flags);
    verdicts_.resize(flags.size());
    // A text without the needle is out; a pattern still has to be run, lazily, on the
    // texts with it that are in cells.
    const std::int8_t with_needle = pattern_ ? -1 : 1;
    for (std::size_t id = 0; id < flags.size(); ++id)
        verdicts_[id] = flags[id] ? with_needle : 0;
}

bool TextMatcher::test(std::string_view text)
{
    // The byte search rejects most work cheaply. An empty needle is found at once, which leaves
    // the decision to the pattern.
    if (text.find(needle_) == std::string_view::npos)
        return false;
    if (!pattern_)
        return true;
    // Decoded into one reused buffer: a new string per text would cost more than the match.
    static thread_local QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    scratch_.resize(decoder.requiredSpace(qsizetype(text.size())));
    QChar* end = decoder.appendToBuffer(scratch_.data(), QByteArrayView(text.data(), qsizetype(text.size())));
    // Cut to the decoded length, otherwise leftovers of a longer text would be matched too and '$'
    // would look at the wrong end.
    scratch_.truncate(end - scratch_.constData());
    return pattern_->match(QStringView(scratch_)).hasMatch();
}

// ---------------------------------------------------------------- rows

std::vector<CandidateTable::RowIndex> rows_matching_search(const CandidateTable& table, LowerTextIndex& index,
                                                           const QString& lowered)
{
    // Returns the whole view before the index is touched, so an empty search costs no
    // lower-casing.
    if (lowered.isEmpty())
        return table.row_indexes();
    index.sync(table);
    TextMatcher matcher(lowered);
    // A search visits every column, so settling all texts in one pass pays off; the column filters
    // below rely on lazy verdicts instead.
    matcher.prepare_for_whole_table(index);
    std::vector<CandidateTable::RowIndex> out;
    const int columns = table.column_count();
    // Decided once per column, since folding the name for each cell would repeat the same work on
    // every row.
    std::vector<std::uint8_t> dated(static_cast<std::size_t>(columns), 0);
    for (int c = 0; c < columns; ++c)
        dated[std::size_t(c)] = is_date_column(table.columns()[c]);
    for (int p = 0; p < table.row_count(); ++p) {
        for (int c = 0; c < columns; ++c) {
            const StringPool::Id id = table.id_at(p, c);
            if (dated[std::size_t(c)] ? matcher.matches_date_cell(index, id) : matcher.matches(index, id)) {
                out.push_back(table.row_index_at(p));
                // One matching cell is enough; going on would add the row once per matching cell.
                break;
            }
        }
    }
    return out;
}

std::vector<CandidateTable::RowIndex> rows_matching_filters(const CandidateTable& table, LowerTextIndex& index,
                                                            const ColumnFilters& filters)
{
    struct Active {
        int column;
        bool dates;
        TextMatcher matcher;
        bool matches(const LowerTextIndex& index, StringPool::Id id)
        {
            return dates ? matcher.matches_date_cell(index, id) : matcher.matches(index, id);
        }
    };
    std::vector<Active> active;
    for (const auto& [name, text] : filters) {
        const int column = table.column_position(name);
        // An empty filter text, or a column this table does not have, puts no condition on the
        // rows.
        if (!text.isEmpty() && column >= 0)
            active.push_back({column, is_date_column(name), TextMatcher(text)});
    }
    if (active.empty())
        return table.row_indexes();
    index.sync(table);
    std::vector<CandidateTable::RowIndex> out;
    for (int p = 0; p < table.row_count(); ++p) {
        // Stops at the first filter that fails. Each Active is taken by non-const reference
        // because matching fills its verdict cache.
        const bool all = std::all_of(active.begin(), active.end(),
                                     [&](Active& a) { return a.matches(index, table.id_at(p, a.column)); });
        if (all)
            out.push_back(table.row_index_at(p));
    }
    return out;
}

// ---------------------------------------------------------------- value lists

namespace {

QStringList first_sorted_texts(const StringPool& pool, std::vector<StringPool::Id>& ids, int limit)
{
    // Byte order of UTF-8 is character-code order.
    const auto less = [&pool](StringPool::Id a, StringPool::Id b) { return pool.view(a) < pool.view(b); };
    if (int(ids.size()) > limit) {
        // Moves the `limit` smallest texts to the front without ordering them, so only those few
        // have to be sorted and turned into strings.
        std::nth_element(ids.begin(), ids.begin() + limit, ids.end(), less);
        ids.resize(std::size_t(limit));
    }
    std::sort(ids.begin(), ids.end(), less);
    QStringList out;
    out.reserve(qsizetype(ids.size()));
    for (StringPool::Id id : ids)
        out.append(pool.text(id));
    return out;
}

// `seen` is a flag per pool id: it must cover the whole pool and be all zero on entry, and it is
// all zero again on return. `column` must be a valid position.
QStringList column_values(const CandidateTable& table, int column, int limit, std::vector<std::uint8_t>& seen)
{
    std::vector<StringPool::Id> ids;
    for (int p = 0; p < table.row_count(); ++p) {
        const StringPool::Id id = table.id_at(p, column);
        if (!seen[id]) {
            seen[id] = 1;
            ids.push_back(id);
        }
    }
    // Resets only the ids that were set, which costs the number of distinct values and not the
    // size of the pool.
    for (StringPool::Id id : ids)
        seen[id] = 0;
    if (!is_date_column(table.columns()[column]))
        return first_sorted_texts(table.pool(), ids, limit);
    // Stored dates sort by date ("yyyy-mm-dd ..."); the list shows them as the grid
    // does, each shown form once.
    QStringList shown;
    QSet<QString> listed;
    // All values are sorted here, without the limit, because several can share one shown form:
    // "1995-03-12" and "1995-03-12 08:30" both show as 12/03/1995. Cutting first could leave the
    // list short.
    for (const QString& text : first_sorted_texts(table.pool(), ids, int(ids.size()))) {
        const QString s = date_display_text(text);
        if (!listed.contains(s)) {
            listed.insert(s);
            shown.append(s);
        }
        // The limit counts shown forms, not stored texts.
        if (shown.size() >= limit)
            break;
    }
    return shown;
}

} // namespace

QStringList distinct_values_of_column(const CandidateTable& table, int column, int limit)
{
    // Sized from the same pool that the column's ids come from, so each id has its flag.
    std::vector<std::uint8_t> seen(table.pool().size(), 0);
    return column_values(table, column, limit, seen);
}
