/*
 * Opens the undo dialog for the current workbook's batches, or explains that there are none, so
 * the dialog is never opened with an empty list.
 */
#include "journal/undo_import.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "journal/import_journal.h"
#include "journal/undo_dialog.h"

void open_undo_import(HostWindow& host)
{
    const std::vector<ImportBatch> batches = batches_of_workbook(load_journal(), host.db_path());
    if (batches.empty()) {
        host.prompts().information(host.widget(), QStringLiteral("Hoàn tác Import"),
                                   QStringLiteral("Chưa có đợt import nào để hoàn tác.\nMỗi lần Import CV, Import danh "
                                                  "sách, Import kết quả phỏng vấn, Apply CV bóc tách bằng AI hay nhận "
                                                  "trạng thái đồng bộ team được ghi lại (%1 đợt gần nhất) để có thể "
                                                  "hoàn tác.")
                                       .arg(JOURNAL_SIZE));
        return;
    }
    // The dialog outlives this call and deletes itself when closed. It holds its own copy of the
    // batches, taken now, so later journal changes do not show in it.
    auto* dialog = new UndoImportDialog(host, batches, host.widget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    host.show_nonmodal_dialog(dialog);
}
