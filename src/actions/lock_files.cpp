/*
 * Recognises Excel's lock files by the "~$" at the start of the file name and keeps them out of
 * picked paths. The check for one file wraps its path in a list and goes through the list version,
 * so both word the warning alike.
 */
#include "actions/lock_files.h"

#include "actions/prompts.h"

#include <QFileInfo>

namespace lock_files {

bool is_lock_file(const QString& path)
{
    return QFileInfo(path).fileName().startsWith(QLatin1String("~$"));
}

QString refusal(const QString& expected)
{
    return QStringLiteral("Đây là file khóa tạm của Excel, không phải %1").arg(expected);
}

bool refuse_lock_files(Prompts& prompts, QWidget* parent, QStringList& paths, const QString& title,
                       const QString& expected)
{
    // The names are gathered before removeIf drops the paths, since the warning still needs them.
    QStringList refused;
    for (const QString& path : paths)
        if (is_lock_file(path))
            refused.append(QFileInfo(path).fileName());
    if (refused.isEmpty())
        return false;
    paths.removeIf(is_lock_file);
    prompts.report(parent, Prompts::Icon::Warning, title,
                   make_summary({}, {{refusal(expected) + QLatin1Char(':'), refused}}));
    return paths.isEmpty();
}

bool refuse_lock_file(Prompts& prompts, QWidget* parent, const QString& path, const QString& title,
                      const QString& expected)
{
    QStringList paths{path};
    return refuse_lock_files(prompts, parent, paths, title, expected);
}

} // namespace lock_files
