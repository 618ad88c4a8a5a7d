#pragma once
#include <QString>

class HostWindow;

// "📋 Export Danh sách ứng viên": the ticked rows, in grid order, with every column of
// the table (hidden ones too) into a new workbook the user names.
namespace export1 {

// The entry the EXPORT box calls; it runs run().
void run_export(HostWindow& host);
void run(HostWindow& host);

// The folder the save dialog starts in: Downloads in the home folder when it exists,
// otherwise the home folder.
QString default_folder();

// True when a write to `path` failed for want of access: the file is held open by
// another program or the folder takes no new file.
bool is_access_denied(const QString& path);

} // namespace export1
