/*
 * Opens the duplicate dialog over the host's main table, after two checks that can end the run
 * with a message: the table needs a row, and at least one kind of key needs its column. Between
 * the two it sees to the column settings file, so that the path named in the second message
 * normally leads to a file the user can edit.
 */
#include "duplicates/import6.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "core/console.h"
#include "duplicates/duplicate_dialog.h"

#include <QFileInfo>

namespace import6 {

namespace {

const QString TITLE = QStringLiteral("Tìm ứng viên trùng");

// A settings file with every name empty, for the user to fill in where the headers are
// not recognised.
void offer_settings_file()
{
    // An existing file is left alone, so names the user has entered survive later runs.
    if (QFileInfo::exists(duplicates::duplicate_columns_path()))
        return;
    QString error;
    // A failed write goes to the console and the run continues, since the table's own headers may
    // be enough.
    if (!duplicates::save_duplicate_columns({}, &error))
        console_line(QStringLiteral("Không tạo được file cấu hình cột tìm trùng: %1").arg(error));
}

} // namespace

void run_import(HostWindow& host)
{
    const CandidateTable& table = host.df_main();
    if (table.row_count() == 0) {
        host.prompts().information(host.widget(), TITLE, QStringLiteral("Database chưa có dòng nào."));
        return;
    }
    offer_settings_file();
    const duplicates::DuplicateColumns columns =
        duplicates::resolve_duplicate_columns(table.columns(), duplicates::load_duplicate_columns());
    if (!columns.any_key()) {
        host.prompts().warning(host.widget(), TITLE,
                               QStringLiteral("Không tìm thấy cột để so: cần cột số điện thoại, email, CCCD/CMND, hoặc "
                                              "cả họ tên và ngày sinh.\nNếu database đặt tên cột khác, khai báo tên "
                                              "cột trong file:\n%1")
                                   .arg(duplicates::duplicate_columns_path()));
        return;
    }
    auto* dialog = new duplicates::DuplicateDialog(host, host.widget());
    // The function returns while the dialog is still open, so the dialog has to free itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    host.show_nonmodal_dialog(dialog);
}

} // namespace import6
