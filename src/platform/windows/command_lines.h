#pragma once
// Command lines and environments for the programs the Windows shell functions start.
// Plain text work without Windows calls, so it is tested on every platform.
#include <string>
#include <vector>

namespace win {

// `"<cmd_exe>" /c ""<script>""`: cmd removes the outer pair of quotes and runs the quoted
// script path, spaces, '&' and parentheses included. Empty when the path holds a quote,
// which no Windows path can.
std::wstring batch_command_line(const std::wstring& cmd_exe, const std::wstring& script);

// `"<attrib_exe>" +h "<folder>"`, without trailing backslashes (a backslash before the
// closing quote would escape it). Empty when the path holds a quote.
std::wstring attrib_hide_command_line(const std::wstring& attrib_exe, const std::wstring& folder);

// The "NAME=VALUE" entries whose upper-cased name starts with none of `prefixes`
// (upper-case ASCII), in their order. Entries of the drive folders ("=C:=C:\\x") stay.
std::vector<std::wstring> environment_without(const std::vector<std::wstring>& entries,
                                              const std::vector<std::wstring>& prefixes);

// An environment block for CreateProcessW: each entry followed by a NUL, and one more NUL.
std::wstring environment_block(const std::vector<std::wstring>& entries);

} // namespace win
