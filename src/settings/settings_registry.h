#pragma once
#include <QString>

#include <array>

// The settings files the program knows, each with the subfolder of the settings folder
// it lives in. The single source of the file-to-folder map: the default installer, the
// settings backup and restore, and the data reset all go by it.
struct KnownConfigFile {
    const char* name;
    const char* subfolder; // "database" or "config"
};

inline constexpr std::array<KnownConfigFile, 15> KNOWN_CONFIG_FILES{{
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
}};

// Full path of a known settings file in the settings folder; empty for an unknown name.
QString settings_path(const QString& file_name);
