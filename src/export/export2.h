#pragma once
#include "core/candidate_table.h"
#include "export/export_engine.h"
#include "schedule/scheduled_check.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class HostWindow;
class QTimer;

// "📋 Tổng hợp kết quả tuyển dụng": runs an export task, from the button (the user picks
// the task), from a task's test run and from the timed check.
namespace export2 {

inline constexpr const char* EXPORT_AUTOMATION_LABEL = "Tự động chạy tác vụ export";

// Kept on the host window for its life: the check timer, the rows already fired today
// (_export_auto_fired_keys) and the outputs of the runs under way (the runs themselves
// are the window's long runs, one per task at a time).
struct ExportState {
    QTimer* timer = nullptr;
    FiredKeySet fired{ROW_AUTOMATION_FIRED_KEY_LIMITS};
    QStringList writing;
};

// The entry of the EXPORT box button: the task picker, or a message when no task exists.
void run_export(HostWindow& host);

// Starts one run of a task. Without `indexes` the ticked rows decide the mode (some
// ticked: manual mapping; none: auto mapping); with them exactly these rows run in
// manual mapping. Silent runs show no message boxes and write console lines instead.
// True when the run was started; refusals (a run of the same task still going among
// them) are told (or written) here.
bool _start_export_task(HostWindow& host, const QString& task_name,
                        const std::optional<std::vector<RowIndex>>& indexes, bool silent);

// Runs the job off the interface thread with a progress box ("Dừng" stops it before the
// output is saved) and acts on its end: stamps the date column and opens the output after
// success, says it stopped or reports the failure otherwise. False when a run of the same
// task is still going.
bool _run_export_job(HostWindow& host, const ExportJob& job);


// One timed check: runs every task due this minute for its matching rows.
void check_and_fire_export_automation(HostWindow& host);
// Starts the check every 20 s (once per host window). True when the timer runs.
bool start_export_automation_checker(HostWindow& host);

} // namespace export2
