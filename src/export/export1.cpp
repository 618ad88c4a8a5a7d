/*
 * Writes the ticked candidate rows, with all columns of the main table, into a new Excel workbook.
 * run() checks that there is something to export, copies the ticked rows into a table of its own,
 * asks for the file name and hands both to write_in_background(). That function writes the file on
 * a worker and reports the outcome in its end callback. When the write fails, is_access_denied()
 * examines the path to choose between the two error messages.
 */
#include "export/export1.h"

#include "actions/host_window.h"
#include "actions/long_run.h"
#include "actions/prompts.h"
#include "core/clock.h"
#include "core/download_folders.h"
#include "xlsx/table_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace export1 {

namespace {
const QString TITLE = QStringLiteral("Export danh sách ứng viên");

// The workbook is written off the interface thread: a large table takes a second or more.
void write_in_background(HostWindow& host, const QString& path, const CandidateTable& rows)
{
    struct Written {
        bool ok = false;
        QString error;
    };
    // Shared by the two callbacks below: the worker fills it and the end callback reads it. Both
    // outlive this function, so a local variable would be gone by then.
    auto written = std::make_shared<Written>();
    const int row_count = rows.row_count();
    const int column_count = rows.column_count();
    start_long_run(
        host, {QStringLiteral("list-export"), TITLE, {}, false},
        [written, path, rows](RunControl& control) {
            control.step(0, 0, QStringLiteral("Đang ghi file Excel"));
            xlsx::TableWriteOptions options;
            options.reverse_rows = false; // the rows go out in the order they were ticked
            written->ok = xlsx::write_table_workbook(path, rows, options, &written->error);
        },
        [&host, written, path, row_count, column_count](const RunEnd& end) {
            Prompts& prompts = host.prompts();
            QWidget* parent = host.widget();
            // The writer is given no way to check for a stop, so a stop request can arrive while
            // the file still gets finished. That is why success and stopped can both be true here.
            if (written->ok && end.stopped) {
                // The file is whole, but the user asked for none: it goes.
                QFile::remove(path);
                prompts.information(parent, TITLE, QStringLiteral("Đã dừng theo yêu cầu. Không tạo file export."));
                return;
            }
            if (!written->ok) {
                host.set_progress(0);
                if (is_access_denied(path))
                    prompts.critical(parent, QStringLiteral("Lỗi ghi file"),
                                     QStringLiteral("Không ghi được file - có thể file đang được mở trong Excel.\nHãy "
                                                    "đóng file rồi thử lại."));
                else
                    prompts.critical(parent, QStringLiteral("Lỗi export"),
                                     QStringLiteral("Không thể xuất file:\n%1")
                                         .arg(end.error.isEmpty() ? written->error : end.error));
                return;
            }
            prompts.information(parent, QStringLiteral("Export thành công"),
                                QStringLiteral("Đã xuất %1 dòng (đầy đủ %2 cột) ra file:\n%3")
                                    .arg(row_count)
                                    .arg(column_count)
                                    .arg(path));
        });
}
} // namespace

QString default_folder() { return download_folders::in_home(); }

// Tries the access again instead of reading the writer's error text. An existing file is opened
// for reading and writing, which leaves its contents alone; after that a temporary file is created
// in the folder, and it is removed when probe goes out of scope. A missing folder gives false, so
// the caller shows the general error.
bool is_access_denied(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        QFile existing(path);
        if (!existing.open(QIODevice::ReadWrite))
            return true;
    }
    const QDir folder = info.absoluteDir();
    if (!folder.exists())
        return false;
    QTemporaryFile probe(folder.filePath(QStringLiteral("export-XXXXXX.tmp")));
    return !probe.open();
}

void run_export(HostWindow& host) { run(host); }

void run(HostWindow& host)
{
    Prompts& prompts = host.prompts();
    QWidget* parent = host.widget();
    const CandidateTable& table = host.df_main();
    if (table.row_count() == 0) {
        prompts.warning(parent, TITLE, QStringLiteral("Chưa có dữ liệu để export."));
        return;
    }
    const std::vector<CandidateTable::RowIndex> ticked = host.get_checked_row_indexes();
    if (ticked.empty()) {
        prompts.information(parent, TITLE,
                            QStringLiteral("Bạn chưa tick chọn dòng nào.\nHãy tick vào ô vuông ở đầu các dòng cần xuất "
                                           "(hoặc ô 'ALL' để chọn tất cả)."));
        return;
    }
    // A separate table keeps the export independent of the grid's own one. Rows follow the order
    // of the ticked indexes.
    CandidateTable rows;
    rows.set_columns(table.columns());
    for (const CandidateTable::RowIndex index : ticked) {
        const int position = table.position_of(index);
        // A negative position means the row has left the table since it was ticked. With indexes
        // 4, 9 and 12 ticked and 9 gone, two rows are exported; only when none is left does the
        // export end with a warning.
        if (position >= 0)
            rows.append_row(table.row_texts(position));
    }
    if (rows.row_count() == 0) {
        prompts.warning(parent, TITLE, QStringLiteral("Các dòng đã tick không còn tồn tại trong dữ liệu."));
        return;
    }
    // Asked before the save dialog, so the user doesn't choose a file for an export that can't
    // start. The kind has to be the same text as in write_in_background(), or the running export
    // isn't recognised.
    if (tell_if_running(host, {QStringLiteral("list-export"), TITLE, {}, false}))
        return;

    host.set_progress(40, QStringLiteral("Đang chuẩn bị file export"));
    const QString proposed = QDir(default_folder()).filePath(
        QStringLiteral("DanhSachUngVien_%1.xlsx").arg(host.clock().now().toString(QStringLiteral("yyyyMMdd_HHmmss"))));
    QString path =
        prompts.save_file(parent, QStringLiteral("Lưu file export"), proposed, QStringLiteral("Excel Files (*.xlsx)"));
    // An empty path means the dialog was cancelled; the progress shown above is taken back.
    if (path.isEmpty()) {
        host.set_progress(0);
        return;
    }
    // A typed name "list" becomes "list.xlsx", while "list.XLSX" stays as it is.
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");

    write_in_background(host, path, rows);
}

} // namespace export1
