/*
 * Derives workbook and folder paths from typed text or a picked folder; it works on path names
 * only and moves no workbook. Typed input goes through choose_new_db_path, while the two folder
 * helpers supply the dialog's start folder and the path after a pick.
 */
#include "table/db_location.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString DEFAULT_NAME = QStringLiteral("database.xlsx");

QString absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

bool ends_with_separator(const QString& path)
{
    return path.endsWith(u'/') || path.endsWith(QDir::separator());
}
} // namespace

DbPathChoice choose_new_db_path(const QString& typed, const QString& current)
{
    QString path = typed.trimmed();
    // Blank input returns the default kind, Missing, with an empty path.
    if (path.isEmpty())
        return {};
    const QString lower = path.toLower();
    if (!lower.endsWith(QLatin1String(".xlsx")) && !lower.endsWith(QLatin1String(".xls"))) {
        // A name ending in a separator is a folder even before it exists; appending
        // ".xlsx" to it would make a hidden file named ".xlsx".
        if (QFileInfo(path).isDir() || ends_with_separator(path))
            path = QDir::cleanPath(QDir(path).filePath(DEFAULT_NAME));
        else
            path += QStringLiteral(".xlsx");
    }
    // Both sides are made absolute and cleaned, so "x/../a.xlsx" equals "a.xlsx"; letter case
    // still counts.
    if (absolute(path) == absolute(current))
        return {DbPathChoice::Unchanged, path};
    return {DbPathChoice::Move, QDir::toNativeSeparators(path)};
}

QString folder_dialog_start(const QString& typed, const QString& current)
{
    const QString base = typed.trimmed().isEmpty() ? current : typed.trimmed();
    return QDir::toNativeSeparators(QFileInfo(base).absolutePath());
}

QString path_in_folder(const QString& folder, const QString& current)
{
    // Empty when `current` is empty or ends in a separator, hence the fallback name.
    const QString name = QFileInfo(current).fileName();
    return QDir::toNativeSeparators(QDir(folder).filePath(name.isEmpty() ? DEFAULT_NAME : name));
}
