#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

class HostWindow;

// Copies of the settings files in the Downloads folder, and putting chosen copies back.
// Both go by the registry of known settings files; the database workbook is never
// touched.

// The user's Downloads folder, or the home folder when there is none.
QString downloads_folder();

// "Pelmora_CauHinh_yyyyMMdd_HHmmss"
QString backup_folder_name(const QDateTime& when);

struct BackupResult {
    enum class Status { Done, NothingToBackUp, Failed };
    Status status = Status::Done;
    int copied = 0;
    QString folder;
    QString error; // with Failed: which file and why; the files copied before it stay
};

// Copies every registry file that exists, in registry order, into a new backup folder
// in `downloads`, keeping their modification times. The AI settings file goes without
// its service key entry, so that no key ever lands in the Downloads folder.
BackupResult backup_settings(const QString& downloads, const QDateTime& when);

struct RestoreResult {
    QStringList restored; // registry names put back, in the order given
    QStringList skipped;  // names that are not registry names, and failed copies
};

// Puts each file whose name is a registry name (exactly, letter case included) back at
// its registered place, replacing the file there in one step.
RestoreResult restore_settings(const QStringList& files);

// Makes the restored settings take effect at once: column visibility, column formats,
// droplists, then the database location (which reloads the table) or else the page.
// Each step runs on its own; a failing one writes its console line.
void apply_restored_settings(HostWindow& host);
