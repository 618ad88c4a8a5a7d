#pragma once
#include <string>
#include <string_view>

// Names of the parts of a package and of their relationship parts.
namespace xlsx {

// Package path of a relationship target: relative to the folder of the source part,
// or absolute from the package root ("/xl/worksheets/sheet1.xml"); percent escapes
// decoded, "." and ".." resolved.
std::string resolve_target(std::string_view source_dir, std::string_view target);

// The folder of a part with its trailing slash ("xl/worksheets/"), "" at the root.
std::string folder_of(std::string_view part);

// The relationship part of a part: "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string rels_part_of(std::string_view part);

} // namespace xlsx
