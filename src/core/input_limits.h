#pragma once
#include <cstdint>

// Limits on what others write (workbooks, team-share messages, server answers, settings
// files a user was sent). Each keeps a crafted file from crashing or freezing the program
// while staying far above anything a real team produces.
namespace input_limits {

// JSON nesting. The program's own settings nest five levels at most; printing and
// comparing JSON values recurses once per level, so a file nested tens of thousands of
// levels deep would overflow the stack.
inline constexpr int JSON_MAX_DEPTH = 64;

// A settings file, an update record or an AI answer. The largest real settings file
// (a long list of export tasks) is a few hundred kilobytes.
inline constexpr std::int64_t JSON_MAX_BYTES = 16 * 1024 * 1024;

// Non-empty cells of the database sheet. A 100,000-row database of 30 columns holds about
// 3 million; each cell costs a few bytes in memory, so this keeps a crafted sheet well
// under a gigabyte while leaving ten times the room a large team needs.
inline constexpr std::int64_t TABLE_MAX_CELLS = 30'000'000;

// The update server's latest-version record: a version, an address and release notes,
// a few kilobytes at most; a longer answer is refused rather than held in memory.
inline constexpr std::int64_t UPDATE_RECORD_MAX_BYTES = 1024 * 1024;

// An update's signed manifest and its signature: product, version, size and hash take
// about two hundred bytes, a signature 64.
inline constexpr std::int64_t UPDATE_MANIFEST_MAX_BYTES = 16 * 1024;

// A team-share status message. A real one sets a status for at most every candidate of a
// large database (100,000 codes of about 40 bytes, 4 MB). Parsed, a message takes about ten
// times its size in memory, so a crafted one stays near 300 MB; a bigger file is refused
// before it is read.
inline constexpr std::int64_t INBOX_MESSAGE_MAX_BYTES = 32 * 1024 * 1024;

// Characters (UTF-16 units, as spreadsheet applications count them) a cell holds: the
// limit of Excel, which refuses a workbook with a longer cell text. Longer text is cut
// there (core/cell_text.h).
inline constexpr int CELL_MAX_CHARS = 32767;

} // namespace input_limits
