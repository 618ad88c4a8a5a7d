#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// How the entries of a ZIP package name its parts. Every reader of packages (the
// workbook reader, the imports, the template editor) finds parts through these, so that
// a package loads the same way whichever of them opens it.
namespace xlsx {

// The part a ZIP entry holds, as a package path ("xl/worksheets/sheet1.xml"). Some
// Windows programs write the entry names with backslashes ("xl\worksheets\sheet1.xml");
// spreadsheet applications read those as folder separators, and so do we.
std::string part_name_of_zip_entry(std::string_view entry_name);

// The form in which part names compare: the part name in ASCII lower case, since the
// package format compares part names without regard to case. Entry names and package
// paths give the same key for the same part.
std::string part_name_key(std::string_view name);

// The entries of a package by the part they hold. A package may hold one part in two
// entries; spreadsheet applications then read the last one (a later entry replaces an
// earlier one of its name), and so does every reader here and the template editor.
class PartIndex {
public:
    void clear() { by_key_.clear(); }
    void reserve(std::size_t count) { by_key_.reserve(count); }
    // Entries go in in package order.
    void add(std::string_view entry_name, std::int64_t entry) { by_key_[part_name_key(entry_name)] = entry; }
    // The entry that holds part `name`; -1 when none does.
    std::int64_t find(std::string_view name) const;

private:
    std::unordered_map<std::string, std::int64_t> by_key_;
};

} // namespace xlsx
