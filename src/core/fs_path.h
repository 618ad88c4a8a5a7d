#pragma once
#include <QString>

#include <filesystem>

// A path for std::filesystem, from its UTF-16 text: every letter of the name survives
// on Windows, where the ANSI code page would turn many into "?".
inline std::filesystem::path fs_path(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

// True when the path itself is a symbolic link (whatever it points at, even nothing).
inline bool is_symlink(const QString& path)
{
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(fs_path(path), ec));
}
