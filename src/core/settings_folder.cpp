/*
 * Builds the paths of the per-user data folders and picks the folder of shipped resources. Nothing
 * is cached: the environment is read again on each call, so a variable changed while the program
 * runs shows in the next path. Only ensure_database_dir() creates anything; the other functions
 * just return paths.
 */
#include "core/settings_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace settings_folder {

QString root()
{
    const QString appdata = qEnvironmentVariable("APPDATA");
    const QString base = !appdata.isEmpty()
                             ? appdata
                             : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("PelmoraApp"));
}

QString database_dir() { return QDir(root()).filePath(QStringLiteral("database")); }

QString config_dir() { return QDir(root()).filePath(QStringLiteral("config")); }

// mkpath() also returns true when the folder is already there, so calling this again is harmless.
bool ensure_database_dir() { return QDir().mkpath(database_dir()); }

} // namespace settings_folder

QString resources_dir()
{
    const QString forced = qEnvironmentVariable("VARNELLE_RESOURCES");
    if (!forced.isEmpty())
        return forced;
    // applicationDirPath() needs an application object; before one exists the working directory is
    // used instead.
    const QString exe_dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    const QString installed = QDir(exe_dir).filePath(QStringLiteral("_internal/resources"));
    if (QDir(installed).exists())
        return installed;
    return QDir(exe_dir).filePath(QStringLiteral("resources"));
}
