#pragma once
#include <QString>

#include <array>

// The settings files the program knows, each with the subfolder of the settings folder
// it lives in. The single source of the file-to-folder map: the default installer, the
// settings backup and restore, and the data reset all go by it; a settings file missing
// here would be missing from the backup.
//
// Not listed, on purpose:
// - database/database.xlsx (and a workbook kept aside as unreadable): the data itself.
// - database/import_journal.json: the import batches of one workbook; put back beside
//   another database it would name rows that are not there.
// - mail_outbox/: mails waiting to be sent, not settings.
// No file here holds a secret (the AI key and the mail password live in the secret
// store; mail_server.json names the server, login and sender only), so each may be
// copied to the Downloads folder as it is, the AI key entry an older version left in
// ai_extract_config.json aside.
struct KnownConfigFile {
    const char* name;
    const char* subfolder; // "database" or "config"
};

inline constexpr auto KNOWN_CONFIG_FILES = std::to_array<KnownConfigFile>({
    {"column_formats.json", "database"},
    {"column_visibility.json", "database"},
    {"db_location.json", "database"},
    {"column_droplists.json", "database"},
    {"button_order.json", "database"},
    {"import_cv_mapping.json", "config"},
    {"import_list_mapping.json", "config"},
    {"ai_extract_config.json", "config"},
    {"ai_analysis_config.json", "config"},
    {"export2_sme_config.json", "config"},
    {"sync_config.json", "config"},
    {"offer_config.json", "config"},
    {"reminder_config.json", "config"},
    {"email_config.json", "config"},
    {"import_ketqua_config.json", "config"},
    {"mail_server.json", "config"},
    {"duplicate_columns.json", "config"},
    {"window_state.json", "database"},
});

// Full path of a known settings file in the settings folder; empty for an unknown name.
QString settings_path(const QString& file_name);
