#include "core/system_config.h"

#include "core/settings_file.h"
#include "core/settings_folder.h"

#include <QDir>

namespace system_config {

QString path()
{
    const QString forced = qEnvironmentVariable("VARNELLE_SYSTEM_CONFIG");
    return forced.isEmpty() ? QDir(resources_dir()).filePath(QStringLiteral("system.json")) : forced;
}

QString value(const char* key, const QString& fallback)
{
    const settings_file::ReadResult r = settings_file::read(path());
    if (!r.ok)
        return fallback;
    const QString v = json_text(r.value, key);
    return v.isEmpty() ? fallback : v;
}

} // namespace system_config
