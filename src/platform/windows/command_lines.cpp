/*
 * Builds command lines and an environment block as plain strings. The two command line functions
 * look for quotes in their paths before wrapping them, and give an empty string where they refuse.
 * environment_without filters "NAME=VALUE" entries; environment_block joins such a list into one
 * string.
 */
#include "platform/windows/command_lines.h"

#include <cwctype>

namespace win {

namespace {
std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

bool has_quote(const std::wstring& text) { return text.find(L'"') != std::wstring::npos; }
} // namespace

std::wstring batch_command_line(const std::wstring& cmd_exe, const std::wstring& script)
{
    if (script.empty() || has_quote(script) || has_quote(cmd_exe))
        return {};
    // For the script C:\a b\x.cmd the tail is /c ""C:\a b\x.cmd"": the inner pair keeps the space
    // inside the path.
    return quoted(cmd_exe) + L" /c " + quoted(quoted(script));
}

std::wstring attrib_hide_command_line(const std::wstring& attrib_exe, const std::wstring& folder)
{
    std::wstring path = folder;
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    // Tested after the trimming, so a folder made of slashes alone ends empty and is refused too.
    if (path.empty() || has_quote(path) || has_quote(attrib_exe))
        return {};
    return quoted(attrib_exe) + L" +h " + quoted(path);
}

std::vector<std::wstring> environment_without(const std::vector<std::wstring>& entries,
                                              const std::vector<std::wstring>& prefixes)
{
    std::vector<std::wstring> kept;
    for (const std::wstring& entry : entries) {
        // A drive folder entry starts with '=': its name is "=C:", never a variable's.
        const std::size_t equals = entry.find(L'=', 1);
        // Without a further '=' the position is npos, and the whole entry counts as the name.
        std::wstring name = entry.substr(0, equals);
        for (wchar_t& c : name)
            c = wchar_t(std::towupper(c));
        bool dropped = false;
        // compare stops at the end of the name, so a name shorter than the prefix does not match.
        for (const std::wstring& prefix : prefixes)
            dropped = dropped || name.compare(0, prefix.size(), prefix) == 0;
        if (!dropped)
            kept.push_back(entry);
    }
    return kept;
}

std::wstring environment_block(const std::vector<std::wstring>& entries)
{
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

} // namespace win
