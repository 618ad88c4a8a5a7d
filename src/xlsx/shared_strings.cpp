/*
 * Numbers the distinct texts of a table and writes them as the workbook's shared-string part.
 * collect_shared_strings() walks the column names and then the cells in written order, giving each
 * pool id its number. SharedStringsXml then renders that list in ranges, looking up cell texts in
 * the same pool, so both must be given the same table's pool.
 */
#include "xlsx/shared_strings.h"

#include "xlsx/cell_xml_text.h"

#include <algorithm>
#include <unordered_map>

namespace xlsx {

namespace {
bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Excel drops leading and trailing white space of a text unless told to keep it.
bool needs_preserve(std::string_view s) { return !s.empty() && (is_xml_space(s.front()) || is_xml_space(s.back())); }
} // namespace

SharedStrings collect_shared_strings(const CandidateTable& table, bool reverse)
{
    SharedStrings shared;
    const int columns = table.column_count();
    for (const QString& name : table.columns()) {
        if (name.isEmpty()) {
            shared.header_index.push_back(SharedStrings::UNUSED);
            continue;
        }
        shared.header_index.push_back(std::uint32_t(shared.headers.size()));
        shared.headers.push_back(name.toStdString());
        ++shared.references;
    }
    // A cell text equal to a column name reuses the name's entry; the length test
    // keeps that look-up off the path of nearly every text.
    std::unordered_map<std::string_view, std::uint32_t> header_of;
    std::vector<bool> header_length;
    // The map's views point into shared.headers, which must not change from here on.
    for (std::uint32_t i = 0; i < shared.headers.size(); ++i) {
        const std::string_view name = shared.headers[i];
        header_of.emplace(name, i);
        // Indexed by length in bytes: names "ID" and "Name" give 5 flags with 2 and 4 set, so a
        // text of 3 or 40 bytes skips the map.
        header_length.resize(std::max(header_length.size(), name.size() + 1));
        header_length[name.size()] = true;
    }
    const StringPool& pool = table.pool();
    shared.index_of.assign(pool.size(), SharedStrings::UNUSED);
    auto next = std::uint32_t(shared.headers.size());
    for (int n = 0; n < table.row_count(); ++n) {
        const int position = table_position(table, reverse, n);
        for (int c = 0; c < columns; ++c) {
            const StringPool::Id id = table.id_at(position, c);
            if (id == StringPool::EMPTY)
                continue;
            // Counts each use, repeated or not: 2 column names and cells A, A, B make 5 references
            // but 4 unique texts.
            ++shared.references;
            if (shared.index_of[id] != SharedStrings::UNUSED)
                continue;
            const std::string_view text = pool.view(id);
            if (text.size() < header_length.size() && header_length[text.size()]) {
                const auto header = header_of.find(text);
                if (header != header_of.end()) {
                    // The text shares the column name's number and stays out of `cells`, which
                    // lists only texts numbered after the headers.
                    shared.index_of[id] = header->second;
                    continue;
                }
            }
            // `next` stays equal to headers.size() + cells.size(), which text() relies on to find
            // an entry by its number.
            shared.index_of[id] = next++;
            shared.cells.push_back(id);
        }
    }
    return shared;
}

// Keeps references to the list and the pool, so both must outlive this object. An empty list
// becomes one self-closing element, which is why the epilog is then empty.
SharedStringsXml::SharedStringsXml(const SharedStrings& shared, const StringPool& pool) : shared_(shared), pool_(pool)
{
    prolog_ = std::string(XML_DECLARATION)
              + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\""
              + std::to_string(shared.references) + "\" uniqueCount=\"" + std::to_string(shared.unique_count()) + "\""
              + (shared.unique_count() ? ">" : "/>");
    epilog_ = shared.unique_count() ? "</sst>" : "";
}

// Changes nothing but `out`, so ranges can be rendered at the same time into separate buffers.
// Joined in order they form the part if the first one opens, the last one closes and the ranges
// meet without gaps.
void SharedStringsXml::render(std::size_t first, std::size_t last, bool opens, bool closes, XmlBuffer& out) const
{
    if (opens)
        out.append(prolog_);
    for (std::size_t i = first; i < last; ++i) {
        const std::string_view text = shared_.text(i, pool_);
        out.append(needs_preserve(text) ? "<si><t xml:space=\"preserve\">" : "<si><t>");
        append_cell_xml_text(out, text, Markup::Escape);
        out.append("</t></si>");
    }
    if (closes)
        out.append(epilog_);
}

} // namespace xlsx
