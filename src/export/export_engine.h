#pragma once
#include "core/candidate_table.h"
#include "core/settings_file.h"
#include "schedule/scheduled_check.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class HostWindow;
namespace xlsx {
class PackageEditor;
}

// The template-filling export: which rows feed a task's run, how a run fills a copy of
// the template and saves it, and the date stamp after a run. The dialogs and the run
// itself on the user-interface thread are in export2.h.
namespace export2 {

using RowIndex = CandidateTable::RowIndex;

// --- choosing the data

// The text one source gives on one row (a table position): a source that is exactly a
// column name reads that cell, even when the name holds mapping-spec characters ("/",
// " OR "); anything else is a mapping spec or a split spec over column names.
QString _resolve_source_value(const CandidateTable& table, int position, const ordered_json& source);

struct ResolvedRows {
    std::vector<QStringList> rows; // one text per mapping row, in mapping order
    std::vector<RowIndex> used;    // rows that served as a source, first use first
};

// Manual-mapping mode: one output row per index still in the table, in the given order.
// Auto-mapping mode: exactly one output row, each mapping row taking its own source row,
// the topmost whose condition column matches the condition value (a case-insensitive
// Perl-compatible pattern; an invalid one finds nothing), or the top row when the
// mapping row has no usable condition. A table without columns gives no rows.
ResolvedRows _resolve_candidates(const CandidateTable& table, const ordered_json& mapping_rows, bool manual_mode,
                                 const std::vector<RowIndex>& indexes);

// "{folder}/{task name as a file_names::safe_stem, or Export}_{yyyyMMdd_HHmmss}{.ext}" with
// the template's extension in lower case; ".xlsx" when it has none or one that is not a
// workbook package's (.xlsx, .xlsm, .xltx, .xltm). When a file or a run still `writing`
// has that path, the first free "{stem}(n)_{…}" (two tasks may run in the same second).
QString output_path(const QString& folder, const QString& task_name, const QDateTime& now,
                    const QString& template_path, const QStringList& writing = {});

// --- filling the template

// Everything a run needs, made on the user-interface thread; the worker gets a copy.
struct ExportJob {
    QString task_name;
    QString template_path;
    QStringList target_cells; // of the mapping rows, in mapping order
    std::vector<QStringList> output_rows;
    bool auto_number = false;
    QString output_path;
    QString timestamp_column;
    std::vector<RowIndex> used_rows;
    bool silent = false;
};

// How far a run is: a stage ("Đang mở file mẫu", "Đang lưu file") with its percentage and,
// once rows are filled, the row in hand (1-based) of `rows`.
struct FillStep {
    int percent = 0;
    QString message;
    int row = 0;
    int rows = 0;
};
using FillProgress = std::function<void(const FillStep& step)>;
// Asked before each row and before saving: true ends the run without an output.
using FillStop = std::function<bool()>;

struct FillResult {
    bool ok = false;
    bool stopped = false; // asked to stop before the output was saved: nothing was written
    QString error;
    int rows_written = 0; // filled rows (with `stopped`: those filled before the stop)
};

// Opens the template in `workbook` and fills its active sheet: the first target cell's
// row is the template row; every further output row gets a new row below the previous
// one, styled like the template row, so whatever stood below the template row ends up
// below the last written row, and areas ending on the template row cover every
// written row. Values go in as text (an empty one clears the cell);
// with auto-numbering, column A gets 1, 2, 3, ... as numbers.
FillResult _build_output_workbook(xlsx::PackageEditor& workbook, const QString& template_path,
                                  const QStringList& target_cells, const std::vector<QStringList>& output_rows,
                                  bool auto_number, const FillProgress& progress, const FillStop& stop = {});

// Inserts `amount` rows at 1-based row `row`: cells, styles and heights below move down;
// merged areas starting at or below `row` move with them, those starting above stay.
// The new rows continue the row above them (the fill makes them copies of it), so the
// areas ending on that row grow over them: totals over the template row alone, the
// print area and the template row's formats and validations (see
// PackageEditor::insert_rows_continuing).
bool _insert_row_preserving_merges(xlsx::PackageEditor& workbook, int sheet, int row, int amount);
// Gives target_row the look of source_row for columns first_column..last_column (1-based).
bool _copy_row_style(xlsx::PackageEditor& workbook, int sheet, int source_row, int target_row, int first_column,
                     int last_column);

// A whole run as the worker does it: open, fill, save to the job's output path. A run
// stopped before the save leaves no file behind.
FillResult write_export_output(const ExportJob& job, const FillProgress& progress, const FillStop& stop = {});

// After a successful run: today's date (dd/MM/yyyy) into `column` of every used row
// still in the table, then a save with refresh; a failed save is a console line.
void _stamp_timestamp_column(HostWindow& host, const QString& column, const std::vector<RowIndex>& used_rows);

// --- the timed runs

// One task due now with the rows it fires for.
struct DueRun {
    QString task;
    std::vector<RowIndex> rows;
};

// The tasks whose time is this minute, each with the rows, from the top of the table,
// that match all its trigger pairs and did not fire for it today (their keys are
// recorded). Tasks without pairs or time are not ready; a task whose trigger column is
// not in the table is skipped without recording anything.
std::vector<DueRun> take_due_export_runs(const ordered_json& tasks, const CandidateTable& table, FiredKeySet& fired,
                                         const CheckMoment& moment);

} // namespace export2
