/*
 * Runs export tasks that fill an Excel template with candidate rows. The requests end in
 * _start_export_task(), which checks the saved task, picks its mapping and rows, and builds an
 * ExportJob. _run_export_job() then writes the output on a worker and, once it ends, stamps dates
 * and opens the file, or reports a stop or an error. The timed check takes the same path with
 * silent set, so its messages go to the console. The ExportState on the host holds what has to
 * last between calls: the timer, the fired keys and the outputs being written.
 */
#include "export/export2.h"

#include "actions/host_window.h"
#include "actions/long_run.h"
#include "actions/prompts.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/download_folders.h"
#include "export/export_config.h"
#include "export/task_picker_dialog.h"
#include "platform/shell.h"
#include "schedule/check_timer.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <memory>

namespace export2 {


void run_export(HostWindow& host)
{
    const ordered_json tasks = load_all_configs();
    QStringList names;
    for (const auto& [name, task] : tasks.items())
        names << to_q(name);
    if (names.isEmpty()) {
        host.prompts().information(host.widget(), QStringLiteral("Chưa có tác vụ"),
                                   QStringLiteral("Chưa có tác vụ export nào được cấu hình.\nVào ⚙️ CẤU HÌNH → 🌐 Cấu "
                                                  "hình Export để thêm tác vụ."));
        return;
    }
    auto* picker = new TaskPickerDialog(host, names, host.widget());
    // The picker is shown without blocking and frees itself when closed, so this function can
    // return at once.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    host.show_nonmodal_dialog(picker);
}

bool _start_export_task(HostWindow& host, const QString& task_name,
                        const std::optional<std::vector<RowIndex>>& indexes, bool silent)
{
    // Common exit for the checks below: it tells the user or writes a console line, then returns
    // false so that a check can return its result directly.
    const auto refuse = [&](const QString& title, const QString& text) {
        if (silent)
            console_line(QStringLiteral("[export tự động] Bỏ qua '%1': %2").arg(task_name, text));
        else
            host.prompts().warning(host.widget(), title, text);
        return false;
    };

    // Read again at each start, so a task saved a moment ago runs with its new settings. The
    // reference to the task further down points into this object, which therefore has to stay
    // alive to the end of the function.
    const ordered_json tasks = load_all_configs();
    const auto found = tasks.find(to_std(task_name));
    if (found == tasks.end() || !found->is_object() || found->empty())
        return refuse(QStringLiteral("Lỗi"), QStringLiteral("Không tìm thấy cấu hình cho tác vụ '%1'.").arg(task_name));
    const ordered_json& task = *found;

    const QString template_path = json_text(task, "template_path");
    if (template_path.isEmpty() || !QFileInfo(template_path).isFile())
        return refuse(QStringLiteral("Thiếu file mẫu"),
                      QStringLiteral("File Excel mẫu đã cấu hình không còn tồn tại.\nVào 🌐 Cấu hình Export để chọn lại."));

    // The mode follows from the rows. Given indexes mean manual mapping, even when the list is
    // empty; without them, 3 ticked rows mean manual and no ticked row means auto.
    const std::vector<RowIndex> rows = indexes ? *indexes : host.get_checked_row_indexes();
    const bool manual = indexes.has_value() || !rows.empty();
    const ordered_json mapping = task.value(manual ? "manual_mapping" : "auto_mapping", ordered_json::array());
    // Covers a missing mapping too, because the default above is an empty array.
    if (!mapping.is_array() || mapping.empty())
        return refuse(QStringLiteral("Thiếu cấu hình"),
                      QStringLiteral("Tác vụ '%1' chưa có cấu hình cho chế độ %2.\nVào 🌐 Cấu hình Export để bổ sung.")
                          .arg(task_name, manual ? QStringLiteral("THỦ CÔNG (đã tick dòng)")
                                                 : QStringLiteral("TỰ ĐỘNG (không tick dòng)")));

    // Besides the output rows this returns the table rows they came from, which are needed after
    // the run to stamp the date column.
    ResolvedRows resolved = _resolve_candidates(host.df_main(), mapping, manual, rows);
    if (resolved.rows.empty())
        return refuse(QStringLiteral("Không có dữ liệu"), QStringLiteral("Không có dữ liệu để xuất."));

    ExportJob job;
    job.task_name = task_name;
    job.template_path = template_path;
    for (const ordered_json& row : mapping)
        job.target_cells << json_text(row, "target_cell");
    job.output_rows = std::move(resolved.rows);
    job.auto_number = json_flag(task, "auto_number");
    // The outputs of runs still under way go into the choice of the name, because their files may
    // not be on disk yet.
    job.output_path =
        output_path(download_folders::registered(), task_name, host.clock().now(), template_path,
                    host.feature_state().get<ExportState>().writing);
    job.timestamp_column = json_text(task, "timestamp_column");
    job.used_rows = std::move(resolved.used);
    job.silent = silent;
    return _run_export_job(host, job);
}

namespace {

// The box is passed as a function so that it opens only when the run isn't silent. A silent run
// must not wait for an answer from the user.
void tell(HostWindow& host, bool silent, const QString& line, const std::function<void()>& box)
{
    if (silent)
        console_line(QStringLiteral("[export tự động] %1").arg(line));
    else
        box();
}

// Passes the writer's progress on to the run. While rows are being filled, only the last one
// carries its message: of 40 rows, steps 1 to 39 send an empty text. A step without a row count
// sends its message alone.
void report_step(RunControl& control, const FillStep& step)
{
    if (step.rows > 0)
        control.step(step.row, step.rows, step.row == step.rows ? step.message : QString());
    else
        control.step(0, 0, step.message);
}

// The dates are stamped before the file is opened, so they stay even if no application can open
// it: the export itself has succeeded. That case is told as a warning, not as a failed run.
void finish_done_run(HostWindow& host, const ExportJob& job, int rows_written)
{
    _stamp_timestamp_column(host, job.timestamp_column, job.used_rows);
    if (host.shell().open_path(job.output_path))
        return;
    const QString error = QStringLiteral("không có ứng dụng nào mở được loại file này");
    tell(host, job.silent,
         QStringLiteral("Đã xuất %1 dòng nhưng không tự mở được file %2: %3").arg(rows_written).arg(job.output_path, error),
         [&] {
             host.prompts().warning(host.widget(), QStringLiteral("Không tự mở được file"),
                                    QStringLiteral("Đã xuất %1 dòng ra file nhưng không tự mở lên được:\n%2\n\nLỗi: %3")
                                        .arg(rows_written)
                                        .arg(job.output_path, error));
         });
}

// Two tasks may run side by side, one task once at a time.
QString run_kind(const QString& task_name) { return QStringLiteral("export:") + task_name; }

// A stopped run wrote nothing: no output (the workbook is saved only as a whole) and no
// date stamps.
void finish_stopped_run(HostWindow& host, const ExportJob& job, const RunOptions& options, const FillResult& result)
{
    // Rebuilt from the writer's own counts, so the message tells how far it got, such as 12 rows
    // out of 40.
    const RunEnd at{true, {}, result.rows_written, int(job.output_rows.size())};
    const QString text = QStringLiteral("%1\nChưa tạo file kết quả và chưa ghi ngày vào dòng nào; dữ liệu giữ nguyên.")
                             .arg(stopped_line(options, at));
    tell(host, job.silent, QStringLiteral("Đã dừng xuất file '%1'. %2").arg(job.task_name, text), [&] {
        host.prompts().information(host.widget(), QStringLiteral("Đã dừng xuất file"), text);
    });
}

} // namespace

bool _run_export_job(HostWindow& host, const ExportJob& job)
{
    const RunOptions options{run_kind(job.task_name),
                             QStringLiteral("Đang xuất file '%1'").arg(job.task_name), QStringLiteral("Dòng"),
                             job.silent};
    // The worker stores its result here and the end callback reads it; shared ownership keeps it
    // alive after this function returns.
    auto result = std::make_shared<FillResult>();
    const LongRun* run = start_long_run(
        host, options,
        [job, result](RunControl& control) {
            *result = write_export_output(
                job, [&control](const FillStep& step) { report_step(control, step); },
                [&control] { return control.stop_requested(); });
        },
        [&host, job, options, result](const RunEnd& end) {
            // Done before the outcome is looked at, so the path is released after success, stop
            // and failure alike.
            host.feature_state().get<ExportState>().writing.removeAll(job.output_path);
            if (result->ok)
                return finish_done_run(host, job, result->rows_written);
            if (result->stopped)
                return finish_stopped_run(host, job, options, *result);
            // The writer's own error comes first; the run's error is used when the writer left
            // none.
            const QString error = result->error.isEmpty() ? end.error : result->error;
            host.set_progress(0);
            tell(host, job.silent, QStringLiteral("Lỗi xuất file: %1").arg(error), [&] {
                host.prompts().critical(host.widget(), QStringLiteral("Lỗi xuất file"), error);
            });
        });
    // No run means it was refused. The path is then not added to the writing list, since no end
    // callback would come to remove it.
    if (!run)
        return false;
    host.feature_state().get<ExportState>().writing << job.output_path;
    return true;
}

// Called by the timer. Works out which tasks are due now and for which rows, and starts each as a
// silent run in manual mapping, as if those rows were ticked.
void check_and_fire_export_automation(HostWindow& host)
{
    ordered_json tasks = load_all_configs();
    // A task still running takes no rows now, and remembers none: they fire at a later
    // check once its run has ended.
    for (auto it = tasks.begin(); it != tasks.end();)
        it = is_running(host, run_kind(to_q(it.key()))) ? tasks.erase(it) : std::next(it);
    ExportState& state = host.feature_state().get<ExportState>();
    for (const DueRun& run : take_due_export_runs(tasks, host.df_main(), state.fired, read_check_moment()))
        _start_export_task(host, run.task, run.rows, true);
    state.fired.trim();
}

// The timer and the fired keys both live in the host's ExportState, so they last as long as the
// host and not just for this call.
bool start_export_automation_checker(HostWindow& host)
{
    return start_scheduled_check(host, host.feature_state().get<ExportState>().timer,
                                 {QString::fromUtf8(EXPORT_AUTOMATION_LABEL), check_and_fire_export_automation,
                                  EXPORT_AUTOMATION_CHECK_INTERVAL_MS});
}

} // namespace export2
