#pragma once
#include <QString>

// Path rules of the database location dialog.

// What the typed new path means.
struct DbPathChoice {
    enum Kind {
        Missing,   // nothing typed
        Unchanged, // the same workbook as now
        Move,      // move the workbook to `path`
    };
    Kind kind = Missing;
    QString path;
};

// The workbook path meant by `typed` (trimmed): a name ending in ".xlsx" or ".xls"
// (any letter case) is taken as it is; an existing folder, or a path ending in a
// separator, gets "database.xlsx" inside it; anything else gets ".xlsx" appended.
// Unchanged when its absolute form is that of `current`.
DbPathChoice choose_new_db_path(const QString& typed, const QString& current);

// Where the folder dialog starts: the folder of the typed path, or of `current`
// when nothing is typed.
QString folder_dialog_start(const QString& typed, const QString& current);

// The new path after picking `folder`: the folder with the current workbook's file
// name ("database.xlsx" when it has none).
QString path_in_folder(const QString& folder, const QString& current);
