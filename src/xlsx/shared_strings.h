#pragma once
#include "core/candidate_table.h"
#include "core/string_pool.h"
#include "xlsx/xml_buffer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The shared-string part of the database workbook: the list of every text in the sheet,
// which the sheet's cells refer to by number.
namespace xlsx {

// Table position of the n-th written row (the rows may be written last first).
inline int table_position(const CandidateTable& table, bool reverse, int n)
{
    return reverse ? table.row_count() - 1 - n : n;
}

// The list as Excel builds it: each text once, numbered in order of first use (header
// names first, then the cells row by row).
struct SharedStrings {
    static constexpr std::uint32_t UNUSED = 0xFFFFFFFF;
    std::vector<std::string> headers;        // non-empty column names, UTF-8
    std::vector<std::uint32_t> header_index; // per column, UNUSED when the name is empty
    std::vector<std::uint32_t> index_of;     // pool id -> shared index
    std::vector<StringPool::Id> cells;       // pool ids of the shared indexes after the headers
    std::uint64_t references = 0;

    std::size_t unique_count() const { return headers.size() + cells.size(); }
    std::string_view text(std::size_t index, const StringPool& pool) const
    {
        return index < headers.size() ? std::string_view(headers[index]) : pool.view(cells[index - headers.size()]);
    }
};

SharedStrings collect_shared_strings(const CandidateTable& table, bool reverse);

// xl/sharedStrings.xml for a list, written in ranges of entries so that the ranges can be
// deflated side by side.
class SharedStringsXml {
public:
    SharedStringsXml(const SharedStrings& shared, const StringPool& pool);

    // About how many bytes entry `index` takes, for cutting the part in pieces.
    std::size_t text_bytes(std::size_t index) const { return shared_.text(index, pool_).size() + 16; }
    // Appends entries [first, last), after the part's start when `opens` and before its
    // end when `closes`.
    void render(std::size_t first, std::size_t last, bool opens, bool closes, XmlBuffer& out) const;

private:
    const SharedStrings& shared_;
    const StringPool& pool_;
    std::string prolog_, epilog_;
};

} // namespace xlsx
