#pragma once
#include <QString>

// Where the features put what they make and where their file dialogs start. Two rules
// are in use, each named for what it is.
namespace download_folders {

// The download location the system has registered for the user; the home folder when
// there is none. XDG_DOWNLOAD_DIR comes first when it names a folder: on Linux that is
// the desktop's own setting, and how tests keep to a folder of their own. Exports,
// offers, the database, list and results imports.
QString registered();

// The folder "Downloads" in the home folder; the home folder itself when there is no
// such folder. The CV imports, the candidate-list export and the settings backup.
QString in_home();

} // namespace download_folders
