#include "settings/default_configs.h"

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
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, partial))
            continue;
        if (!QFile::rename(partial, target))
            QFile::remove(partial);
    }
}
