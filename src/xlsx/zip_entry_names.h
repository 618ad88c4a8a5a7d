#pragma once
#include <string>
#include <string_view>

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

} // namespace xlsx
