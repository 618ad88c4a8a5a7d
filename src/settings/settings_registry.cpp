/*
 * Finds a settings file's full path by looking its exact name up in the table of known files.
 */
#include "settings/settings_registry.h"

#include "core/settings_folder.h"

#include <QDir>

QString settings_path(const QString& file_name)
{
    for (const KnownConfigFile& f : KNOWN_CONFIG_FILES)
        if (file_name == QLatin1String(f.name))
            return QDir(QDir(settings_folder::root()).filePath(QLatin1String(f.subfolder))).filePath(file_name);
    return {};
}
