#pragma once
#include "core/candidate_table.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the global search and the column filters find rows. A filter text t (already
// lower-cased) matches a cell when t, read as a regular-expression pattern, is found
// anywhere in the lower-cased cell text. Most texts typed are plain words; those are
// plain substring searches over lower-cased copies of the table's distinct texts, kept
// in a LowerTextIndex so that no keystroke lower-cases the table again.

// The lower-cased copy of every text of a candidate table's string pool, in one flat
// UTF-8 buffer, by pool id. The pool only grows, so an edit, an import or a move only
// adds texts at the end, and sync() lower-cases just those; a table whose pool was
// replaced (a reload, a reset) is indexed anew.
class LowerTextIndex {
public:
    using Id = StringPool::Id;

    void sync(const CandidateTable& table);
    std::size_t size() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
    std::string_view view(Id id) const
    {
        return std::string_view(data_.data() + offsets_[id], offsets_[id + 1] - offsets_[id] - 1);
    }
    // Sets flags[id] = 1 for every text that contains `needle` (lower-cased UTF-8);
    // `flags` gets one entry per indexed text.
    void mark_containing(std::string_view needle, std::vector<std::uint8_t>& flags) const;
    std::size_t memory_bytes() const
    {
        return data_.capacity() + offsets_.capacity() * sizeof(std::uint32_t) + shown_data_.capacity() +
               shown_offsets_.capacity() * sizeof(std::uint32_t);
    }
    // How a date-named column shows the text (dd/mm/yyyy, see date_display_text), when
    // that differs from the text itself; empty otherwise.
    std::string_view shown_view(Id id) const
    {
        const std::uint32_t at = shown_offsets_[id];
        if (at == NO_SHOWN_FORM)
            return {};
        return std::string_view(shown_data_.data() + at, DATE_SHOWN_LENGTH);
    }

    static constexpr std::size_t DATE_SHOWN_LENGTH = 10; // "dd/mm/yyyy"

private:
    static constexpr std::uint32_t NO_SHOWN_FORM = 0xFFFFFFFFu;
    void append_lowered(std::string_view text);
    void append_shown_form(std::string_view text);
    void append_lowered_unicode(std::string_view text);

    std::weak_ptr<const StringPool> pool_;
    // Texts one after the other, each followed by a NUL so that no match spans two.
    std::vector<char> data_;
    std::vector<std::uint32_t> offsets_; // size() + 1 entries
    // The shown forms of the texts that read as dates, one after the other.
    std::vector<char> shown_data_;
    std::vector<std::uint32_t> shown_offsets_; // one per text, NO_SHOWN_FORM for most
    QString scratch_;                          // a text being lowered
    QByteArray encoded_;                 // and its UTF-8 form
};

// Lower-casing as the filters use it: Unicode-aware, so Vietnamese capitals ("HÀ") meet
// their small letters ("hà").
QString lowered_filter_text(QStringView text);

// One filter text, ready to test the texts of an index: a plain substring when it has
// no pattern characters or is not a valid pattern, otherwise a regular expression.
class TextMatcher {
public:
    using Id = StringPool::Id;

    // `lowered` is the filter text already lower-cased.
    explicit TextMatcher(const QString& lowered);
    bool is_pattern() const { return pattern_.has_value(); }

    // The verdict for one indexed text, remembered per id.
    bool matches(const LowerTextIndex& index, Id id);
    // The verdict for a cell of a date-named column: its text or its shown form matches.
    bool matches_date_cell(const LowerTextIndex& index, Id id);
    // Works out every verdict of a plain text at once, one pass over the index: faster
    // than asking text by text when most texts get asked (the global search looks at
    // every cell).
    void prepare_for_whole_table(const LowerTextIndex& index);

private:
    bool test(std::string_view text);

    // Lower-cased UTF-8 text that every matching text contains: the whole filter text,
    // or for a pattern a run of its literal characters (empty when none is certain).
    std::string needle_;
    std::optional<QRegularExpression> pattern_;
    std::vector<std::int8_t> verdicts_;       // -1 unknown, 0 no, 1 yes
    std::vector<std::int8_t> shown_verdicts_; // the same for the shown forms
    QString scratch_;                   // a text decoded for the pattern
};

// A run of literal characters that every match of `pattern` must contain, so that only
// the texts holding it need a pattern run ("@gmail" for "@gmail.com"). Empty when the
// pattern guarantees none (alternatives, escapes, inline options, optional parts).
QString required_literal(const QString& pattern);
// The pattern a filter text stands for, or nullopt when it is not a valid pattern
// (an unclosed parenthesis, "abc++"): such a text is then searched as plain text.
std::optional<QRegularExpression> filter_pattern(const QString& lowered);

// Rows (row indexes in table order) in which at least one cell matches `lowered`; all
// rows for an empty text. A cell of a date-named column also matches through the form
// the grid shows it in, so "12/03/1995" finds the stored "1995-03-12 00:00:00".
std::vector<CandidateTable::RowIndex> rows_matching_search(const CandidateTable& table, LowerTextIndex& index,
                                                           const QString& lowered);

// Rows that satisfy every filter (column name -> lower-cased text) whose text is not
// empty and whose column exists; date-named columns match their shown form too.
using ColumnFilters = std::map<QString, QString>;
std::vector<CandidateTable::RowIndex> rows_matching_filters(const CandidateTable& table, LowerTextIndex& index,
                                                            const ColumnFilters& filters);

// A column's distinct texts over the whole table (the empty text included when present),
// sorted by character code, the first `limit` of them. A date-named column lists its
// texts as the grid shows them, in date order.
QStringList distinct_values_of_column(const CandidateTable& table, int column, int limit);
