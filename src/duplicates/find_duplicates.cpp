#include "duplicates/find_duplicates.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "core/console.h"
#include "duplicates/duplicate_dialog.h"

#include <QDialog>
#include <QFileInfo>

#include <algorithm>

namespace duplicates {

namespace {

const QString TITLE = QStringLiteral("Tìm ứng viên trùng");

// A settings file with every name empty, for the user to fill in where the headers are
// not recognised.
void offer_settings_file()
{
    if (QFileInfo::exists(duplicate_columns_path()))
        return;
    QString error;
    if (!save_duplicate_columns({}, &error))
        console_line(QStringLiteral("Không tạo được file cấu hình cột tìm trùng: %1").arg(error));
}

// The user works in the grid with the dialog open: it goes to the lower right of the
// window, clear of the few rows a group shows at the top of the grid.
void place_below_the_rows(QWidget* window, QDialog* dialog)
{
    if (!window || !window->isVisible())
        return;
    const QRect frame = window->frameGeometry();
    const int width = std::min(900, frame.width() * 3 / 5);
    const int height = std::min(480, frame.height() / 2);
    dialog->resize(width, height);
    dialog->move(frame.right() - width - 24, frame.bottom() - height - 48);
}

} // namespace

void find_duplicates(HostWindow& host)
{
    const CandidateTable& table = host.df_main();
    if (table.row_count() == 0) {
        host.prompts().information(host.widget(), TITLE, QStringLiteral("Database chưa có dòng nào."));
        return;
    }
    offer_settings_file();
    const DuplicateColumns columns =
        resolve_duplicate_columns(table.columns(), load_duplicate_columns());
    if (!columns.any_key()) {
        host.prompts().warning(host.widget(), TITLE,
                               QStringLiteral("Không tìm thấy cột để so: cần cột %1.\nNếu database đặt tên cột khác, "
                                              "khai báo tên cột trong file:\n%2")
                                   .arg(needed_columns_sentence(), duplicate_columns_path()));
        return;
    }
    auto* dialog = new DuplicateDialog(host, host.widget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    host.show_nonmodal_dialog(dialog);
    place_below_the_rows(host.widget(), dialog);
}

} // namespace duplicates
