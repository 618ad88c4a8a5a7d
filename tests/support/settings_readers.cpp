#include "support/settings_readers.h"

#include "actions/button_order.h"
#include "ai/ai_key.h"
#include "ai/analysis_config.h"
#include "app/window_place.h"
#include "duplicates/duplicate_columns.h"
#include "email/email_config.h"
#include "export/export_config.h"
#include "import/import3_config.h"
#include "import/mapping_config.h"
#include "journal/import_journal.h"
#include "offer/offer_config.h"
#include "platform/mail_settings.h"
#include "schedule/reminders.h"
#include "settings/settings_registry.h"
#include "sync/sync_config.h"
#include "table/column_formats.h"
#include "table/database_store.h"
#include "table/droplists.h"

namespace {
const QString IMPORT_JOURNAL = QStringLiteral("import_journal.json");
} // namespace

QStringList all_settings_file_names()
{
    QStringList names;
    for (const KnownConfigFile& f : KNOWN_CONFIG_FILES)
        names.append(QString::fromLatin1(f.name));
    return names << IMPORT_JOURNAL;
}

QString settings_file_path(const QString& name)
{
    if (name == IMPORT_JOURNAL)
        return journal_path();
    return settings_path(name);
}

void read_with_its_feature(const QString& name)
{
    if (name == QLatin1String("column_formats.json"))
        (void)load_column_formats();
    else if (name == QLatin1String("db_location.json"))
        (void)DatabaseStore::get_db_path();
    else if (name == QLatin1String("column_droplists.json")) {
        (void)load_droplist_columns();
        (void)load_droplist_sets_config();
    } else if (name == QLatin1String("button_order.json"))
        (void)_load_button_order_config();
    else if (name == QLatin1String("import_cv_mapping.json"))
        (void)import_mapping::load(MappingKind::Cv);
    else if (name == QLatin1String("import_list_mapping.json"))
        (void)import_mapping::load(MappingKind::List);
    else if (name == QLatin1String("ai_extract_config.json"))
        (void)ai::load_ai_config();
    else if (name == QLatin1String("ai_analysis_config.json"))
        (void)cauhinh6::load_analysis_config();
    else if (name == QLatin1String("export2_sme_config.json"))
        (void)export2::load_all_configs();
    else if (name == QLatin1String("sync_config.json"))
        (void)dongbo::is_configured(dongbo::load_sync_config());
    else if (name == QLatin1String("offer_config.json"))
        (void)offer::load_offer_config();
    else if (name == QLatin1String("reminder_config.json"))
        (void)cauhinh11::load_reminder_config();
    else if (name == QLatin1String("email_config.json"))
        (void)load_email_config();
    else if (name == QLatin1String("import_ketqua_config.json"))
        (void)import3::load_import3_config();
    else if (name == QLatin1String("mail_server.json"))
        (void)load_mail_server_settings();
    else if (name == QLatin1String("duplicate_columns.json"))
        (void)duplicates::load_duplicate_columns();
    else if (name == QLatin1String("window_state.json"))
        (void)load_window_place();
    else if (name == IMPORT_JOURNAL)
        (void)load_journal();
}
