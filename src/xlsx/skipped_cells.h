#pragma once
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

// Cells whose reference names no cell of a sheet ("A0", "XFE1", garbage) are left out by
// every reader, which keeps the rest of the sheet: one bad cell must not make a whole
// database or result file unreadable. Nothing is left out silently, so each reading of
// a sheet that left cells out says so on the console, once, with their number.
namespace xlsx {

class SkippedCells {
public:
    // `reference` as the file gives it; empty for a cell that gives none.
    void note(std::string_view reference);
    // One console line naming the file, the sheet, the number left out and the first
    // reference, when any cell was left out.
    void report(const QString& path, const QString& sheet) const;

private:
    std::uint64_t count_ = 0;
    std::string first_;
};

} // namespace xlsx
