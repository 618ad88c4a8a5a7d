#pragma once
#include <QString>

// The per-user settings folder: "PelmoraApp" in the roaming application-data folder
// (APPDATA), or in the user's configuration folder where APPDATA is not set.
namespace settings_folder {
QString root();
QString database_dir(); // database workbook and the grid/sidebar settings
QString config_dir();   // settings of the features
// Creates the database folder with its parents (done once at start).
bool ensure_database_dir();
} // namespace settings_folder

// The folder of shipped resources: "_internal/resources" beside an installed executable,
// "resources" beside a development build; VARNELLE_RESOURCES overrides both.
QString resources_dir();
