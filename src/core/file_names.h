#pragma once
#include <QString>
#include <QStringList>

// File names made from text others wrote: a candidate's name cell, an export task's name.
// Such text may hold line breaks, a NUL (which would cut the name short at the system
// call), characters Windows refuses in a name or a device name, and any length; what is
// written must be a single, valid name on both platforms.
namespace file_names {

// What a file-name component's length is counted in: Linux allows 255 bytes of UTF-8,
// Windows 255 UTF-16 units.
enum class Units { Utf8Bytes, Utf16 };
inline constexpr int MAX_NAME_LENGTH = 255;
Units native_units();

// The text as the stem of a file name: a tab or line break becomes a space, other control
// characters (C0, DEL, C1) and halves of broken surrogate pairs go, \ / : * ? " < > |
// become "_", blanks are trimmed and trailing dots dropped; a device name Windows reserves
// (CON, PRN, AUX, NUL, COM1…, LPT1…, with or without an extension) gets "_" after it.
// `fallback` when nothing is left.
QString safe_stem(const QString& text, const QString& fallback);

// `stem` + `tail` (an extension, maybe after a counter), the stem cut at a character
// boundary so that the whole fits in one file-name component.
QString fitted_name(const QString& stem, const QString& tail, Units units = native_units());

// "{folder}/{stem}{extension}", or the first "{stem}(n){extension}" that is neither on disk
// nor among `reserved` (paths promised to writes still running), each fitted.
QString unique_path(const QString& folder, const QString& stem, const QString& extension,
                    const QStringList& reserved = {});

// True for a name that can be looked up as is inside a folder: not empty, no folder part,
// no "..", no drive, no control character.
bool is_plain_file_name(const QString& name);

} // namespace file_names
