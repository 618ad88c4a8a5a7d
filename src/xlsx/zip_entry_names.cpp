/*
 * Turns entry names and package paths into one comparable key, so a lookup matches whatever the
 * slash direction or ASCII case; bytes outside A-Z pass through unchanged.
 */
#include "xlsx/zip_entry_names.h"

namespace xlsx {

std::string part_name_of_zip_entry(std::string_view entry_name)
{
    std::string part(entry_name);
    for (char& c : part)
        if (c == '\\')
            c = '/';
    return part;
}

std::string part_name_key(std::string_view name)
{
    std::string key = part_name_of_zip_entry(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

// Builds the key as add() does, so "XL\A.xml" finds an entry added as "xl/a.xml".
std::int64_t PartIndex::find(std::string_view name) const
{
    const auto it = by_key_.find(part_name_key(name));
    return it == by_key_.end() ? -1 : it->second;
}

} // namespace xlsx
