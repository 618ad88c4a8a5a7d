/*
 * Loads and saves the offer settings as one JSON object and looks up a button's entries in them.
 * Loading copies the values into plain Qt vectors, so nothing of the parsed JSON stays in use, and
 * saving rebuilds the whole object from those vectors. Both directions go through the same
 * settings path, and failures end as console lines instead of exceptions raised here.
 */
#include "offer/offer_config.h"

#include "core/console.h"
#include "core/settings_file.h"
#include "core/settings_folder.h"
#include "schedule/scheduled_check.h"
#include "settings/settings_registry.h"

#include <QDir>
#include <QFileInfo>

namespace offer {

// Built during static initialisation, so a static object in another source file must not read it
// while it is itself being initialised.
const QStringList OFFER_MODULES = [] {
    QStringList modules;
    for (int k = 1; k <= 10; ++k)
        modules << QStringLiteral("offer%1").arg(k);
    return modules;
}();

QString OfferConfig::sheet_for(const QString& button) const
{
    for (const auto& [name, sheet] : sheet_map)
        if (name == button)
            return sheet;
    return {};
}

// The pointer leads into this config's own vector: it dies with the config or when `automation`
// grows.
const OfferAutomation* OfferConfig::automation_for(const QString& button) const
{
    for (const auto& [name, entry] : automation)
        if (name == button)
            return &entry;
    return nullptr;
}

QString default_offer_template()
{
    const QFileInfo file(QDir(resources_dir()).filePath(QLatin1String(DEFAULT_OFFER_TEMPLATE_FILE)));
    return file.isFile() ? file.absoluteFilePath() : QString();
}

namespace {

OfferConfig default_config()
{
    OfferConfig config;
    config.template_path = default_offer_template();
    return config;
}

// An entry that is not an object is read as an empty one, so one damaged button does not spoil the
// rest.
OfferAutomation normalised_entry(const ordered_json& stored)
{
    const ordered_json entry = stored.is_object() ? stored : ordered_json::object();
    OfferAutomation automation;
    automation.triggers = trigger_pairs::resolve_trigger_pairs(entry);
    const QString time = json_text(entry, "schedule_time");
    automation.schedule_time = is_time_option(time) ? time : QString();
    return automation;
}

} // namespace

OfferConfig load_offer_config()
{
    const settings_file::ReadResult read = settings_file::read(settings_path(QLatin1String(OFFER_CONFIG_FILE)));
    // A file that reads well but holds, say, an array gives the defaults silently; the console
    // line needs a file that exists and failed to read.
    if (!read.ok || !read.value.is_object()) {
        if (read.exists && !read.ok)
            console_line(QStringLiteral("Lỗi đọc cấu hình offer: %1").arg(read.error));
        return default_config();
    }
    const ordered_json& root = read.value;
    OfferConfig config;
    config.template_path = json_text(root, "template_path");
    config.name_col = json_text(root, "name_col");
    // A value of another type is passed over and leaves the list empty.
    if (const auto map = root.find("sheet_map"); map != root.end() && map->is_object())
        for (const auto& [button, sheet] : map->items())
            config.sheet_map.emplace_back(to_q(button), json_text(sheet));
    if (const auto automation = root.find("automation"); automation != root.end() && automation->is_object())
        for (const auto& [button, entry] : automation->items())
            config.automation.emplace_back(to_q(button), normalised_entry(entry));
    return config;
}

bool save_offer_config(const OfferConfig& config)
{
    ordered_json root = ordered_json::object();
    root["template_path"] = to_std(config.template_path);
    ordered_json sheets = ordered_json::object();
    for (const auto& [button, sheet] : config.sheet_map)
        sheets[to_std(button)] = to_std(sheet);
    root["sheet_map"] = sheets;
    root["name_col"] = to_std(config.name_col);
    ordered_json automation = ordered_json::object();
    for (const auto& [button, entry] : config.automation)
        automation[to_std(button)] = ordered_json{{"triggers", trigger_pairs::trigger_pairs_json(entry.triggers)},
                                                  {"schedule_time", to_std(entry.schedule_time)}};
    root["automation"] = automation;
    QString error;
    if (settings_file::write(settings_path(QLatin1String(OFFER_CONFIG_FILE)), root, &error))
        return true;
    console_line(QStringLiteral("Lỗi lưu cấu hình offer: %1").arg(error));
    return false;
}

} // namespace offer
