#pragma once
#include <QString>
#include <QStringList>

// The settings files shipped with the program, installed in this order.
extern const QStringList DEFAULT_CONFIG_FILES;

// The shipped defaults folder: "default_config" in the resource folder.
QString default_config_source_dir();

// Copies each shipped default settings file into the settings folder unless the user
// already has that file. A "template_path" that names a file of the resource folder by
// its name alone is installed as that file's full path. Missing sources and copy
// failures are skipped silently; safe to run at every start.
void install_default_configs(const QString& source_dir = default_config_source_dir());
