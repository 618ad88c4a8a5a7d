#pragma once
#include <QString>

// Where the features put what they make and where their file dialogs start. Two rules
// are in use, each named for what it is. Both give XDG_DOWNLOAD_DIR first when it names
// a folder (the desktop's own setting on Linux, and how tests keep to a folder of their
// own).
namespace download_folders {

// The download location the system has registered for the user; the home folder when
// there is none. Exports, offers, the database and list imports.
QString registered();

// The folder "Downloads" in the home folder; the home folder itself when there is no
// such folder. The CV imports, the candidate-list export and the settings backup.
QString in_home();

} // namespace download_folders
