#pragma once
#include "core/candidate_table.h"

#include <cstdint>
#include <vector>

// A row's identity for the import journal: a 64-bit fingerprint of its content, so a
// row is found again after sorting, moves, deletions of other rows and a restart (row
// indexes are renumbered by every insertion at the top and by loading, and the
// workbook keeps no id of its own).
//
// Only non-empty cells count, each with its column's name, and the order of columns
// does not: adding an empty column or moving a column leaves every fingerprint as it
// was, while any change of a text (or a column renamed under a text) gives another.
// Texts are hashed with SipHash under a fixed key, so fingerprints stay the same
// between runs and builds.
class RowHasher {
public:
    explicit RowHasher(const CandidateTable& table);

    std::uint64_t row_at(int position);
    // Every row, top to bottom.
    std::vector<std::uint64_t> all_rows();

private:
    std::uint64_t text_hash(StringPool::Id id);

    const CandidateTable& table_;
    std::vector<std::uint64_t> column_hashes_;
    std::vector<std::uint64_t> text_hashes_; // per pool id; 0 = not yet computed
};

// 16 lower-case hex digits, and back (false for anything else).
QString fingerprint_text(std::uint64_t value);
bool parse_fingerprint(QStringView text, std::uint64_t& value);
