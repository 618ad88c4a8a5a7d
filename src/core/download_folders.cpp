/*
 * Applies two independent folder rules, looking at the environment and the disk afresh on each
 * call and creating no folder.
 */
#include "core/download_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace download_folders {

namespace {
QString from_environment()
{
    const QString folder = qEnvironmentVariable("XDG_DOWNLOAD_DIR");
    // A variable that is set but names no existing folder counts as unset, so registered() goes on
    // to the system's location.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}
} // namespace

QString registered()
{
    if (const QString set = from_environment(); !set.isEmpty())
        return set;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QString in_home()
{
    const QDir home = QDir::home();
    return home.exists(QStringLiteral("Downloads")) ? home.filePath(QStringLiteral("Downloads")) : home.path();
}

} // namespace download_folders
