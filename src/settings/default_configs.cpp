#include "settings/default_configs.h"

#include "core/settings_file.h"
#include "core/settings_folder.h"
#include "settings/settings_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const QStringList DEFAULT_CONFIG_FILES{
    QStringLiteral("ai_analysis_config.json"),  QStringLiteral("button_order.json"),
    QStringLiteral("column_droplists.json"),    QStringLiteral("column_visibility.json"),
    QStringLiteral("export2_sme_config.json"),  QStringLiteral("import_cv_mapping.json"),
    QStringLiteral("import_list_mapping.json"), QStringLiteral("offer_config.json"),
};

namespace {

// The shipped defaults name the shipped templates by file name alone; the installed copy
// names them by their full path in this installation's resource folder.
bool resolve_template_paths(ordered_json& value, const QDir& resources)
{
    bool changed = false;
    if (value.is_object()) {
        for (auto& [key, item] : value.items()) {
            if (key == "template_path" && item.is_string()) {
                const QString name = to_q(item.get<std::string>());
                if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
                    && QFileInfo(resources.filePath(name)).isFile()) {
                    item = to_std(QFileInfo(resources.filePath(name)).absoluteFilePath());
                    changed = true;
                }
            } else {
                changed |= resolve_template_paths(item, resources);
            }
        }
    } else if (value.is_array()) {
        for (ordered_json& item : value)
            changed |= resolve_template_paths(item, resources);
    }
    return changed;
}

// False when the copy could not be completed.
bool finish_copy(const QString& partial)
{
    // The copy is the user's own file from now on, even when the shipped one is read-only.
    QFile::setPermissions(partial, QFile::permissions(partial) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    settings_file::ReadResult read = settings_file::read(partial);
    if (!read.ok)
        return true; // not ours to judge: copied as shipped
    if (!resolve_template_paths(read.value, QDir(resources_dir())))
        return true;
    return settings_file::write(partial, read.value);
}

} // namespace

QString default_config_source_dir() { return QDir(resources_dir()).filePath(QStringLiteral("default_config")); }

void install_default_configs(const QString& source_dir)
{
    for (const QString& name : DEFAULT_CONFIG_FILES) {
        const QString target = settings_path(name);
        if (target.isEmpty() || QFileInfo::exists(target))
            continue;
        const QString source = QDir(source_dir).filePath(name);
        if (!QFileInfo::exists(source))
            continue;
        // Copy through a temporary name so that a half-copied file never passes for
        // the user's settings at the next start.
        const QString partial = target + QStringLiteral(".part");
        QFile::remove(partial);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, partial) || !finish_copy(partial)) {
            QFile::remove(partial);
            continue;
        }
        if (!QFile::rename(partial, target))
            QFile::remove(partial);
    }
}
