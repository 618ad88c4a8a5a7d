/*
 * Turns rows of the candidate table into a filled copy of a workbook template, and picks the tasks
 * a timed check should run. The resolving half makes texts from mapping rows and notes which table
 * rows supplied them; the texts reach write_export_output inside an ExportJob, and the noted rows
 * are what _stamp_timestamp_column dates afterwards. Filling always precedes saving, and an error
 * or a stop request on the way returns early through FillResult. Rows and columns are 1-based here
 * but 0-based in the package editor, hence the many "- 1" terms.
 */
#include "export/export_engine.h"

#include "actions/host_window.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/file_names.h"
#include "export/export_config.h"
#include "export/trigger_pairs.h"
#include "mapping/mapping_engine.h"
#include "xlsx/package_editor.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace export2 {

namespace {

using mapping_engine::CellValue;

// One mapping row's source, read once and evaluated on many rows.
class SourceResolver {
public:
    // Sets either column_ or spec_, never both, and value() relies on that. With a column named
    // "A/B" the source "A/B" reads that cell; without one the same text is parsed as a spec. A
    // source that is not a string, such as a split object, skips the column lookup.
    SourceResolver(const CandidateTable& table, const ordered_json& source) : table_(table)
    {
        // A column name first, so a name holding "/" or " OR " reads as that one column.
        if (source.is_string())
            column_ = table.column_position(to_q(source.get<std::string>()));
        if (column_ < 0)
            spec_ = mapping_engine::MappingSpec::from_json(source);
    }

    // Does no range check of its own: the caller passes a position that exists in the table.
    QString value(int position) const
    {
        if (column_ >= 0)
            return table_.cell_at(position, column_);
        // Called back with the column names the spec mentions. An unknown column and a blank cell
        // both give the empty value, so the spec cannot tell them apart.
        return spec_->evaluate([this, position](QStringView token) {
            const int col = table_.column_position(token.toString());
            if (col < 0)
                return CellValue::empty();
            const QString text = table_.cell_at(position, col);
            return text.isEmpty() ? CellValue::empty() : CellValue::of_text(text);
        });
    }

private:
    // Held by reference, and column_ is a position found at construction, so a resolver must not
    // outlive the table or a change of its columns.
    const CandidateTable& table_;
    int column_ = -1;
    std::optional<mapping_engine::MappingSpec> spec_;
};

// The set answers "seen before?" while the vector keeps the order of first use: rows 4, 2, 4 leave
// 4, 2 in `used`.
void add_used(ResolvedRows& out, std::set<RowIndex>& seen, RowIndex row)
{
    if (seen.insert(row).second)
        out.used.push_back(row);
}

// The topmost row whose cell in `column` matches `pattern` (case-insensitive); -1 when
// none does or the pattern is not a valid expression.
int first_match(const CandidateTable& table, int column, const QString& pattern)
{
    // The match is not anchored: "ok" also finds "Not OK", and an empty pattern matches the top
    // row. A pattern for the whole cell needs ^ and $.
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid())
        return -1;
    for (int position = 0; position < table.row_count(); ++position)
        if (expression.match(table.cell_at(position, column)).hasMatch())
            return position;
    return -1;
}

} // namespace

QString _resolve_source_value(const CandidateTable& table, int position, const ordered_json& source)
{
    if (position < 0 || position >= table.row_count())
        return {};
    return SourceResolver(table, source).value(position);
}

ResolvedRows _resolve_candidates(const CandidateTable& table, const ordered_json& mapping_rows, bool manual_mode,
                                 const std::vector<RowIndex>& indexes)
{
    ResolvedRows out;
    if (table.column_count() == 0 || !mapping_rows.is_array())
        return out;
    std::set<RowIndex> seen;
    std::vector<SourceResolver> sources;
    // One resolver per mapping row, even for a row without a source, so that sources[k],
    // mapping_rows[k] and the k-th target cell keep belonging together.
    for (const ordered_json& row : mapping_rows)
        sources.emplace_back(table, row.is_object() && row.contains("source") ? row["source"] : ordered_json(""));

    if (manual_mode) {
        for (const RowIndex index : indexes) {
            // Indexes identify rows, positions say where they stand now; a negative position means
            // the row has left the table, and it is skipped.
            const int position = table.position_of(index);
            if (position < 0)
                continue;
            QStringList values;
            for (const SourceResolver& source : sources)
                values << source.value(position);
            out.rows.push_back(values);
            // An index given twice yields two output rows but one entry in `used`.
            add_used(out, seen, index);
        }
        return out;
    }

    // Several mapping rows usually share one condition, so each is searched once.
    std::map<std::pair<int, QString>, int> found;
    QStringList values;
    for (std::size_t k = 0; k < sources.size(); ++k) {
        const ordered_json& row = mapping_rows[k];
        const int condition_column = table.column_position(json_text(row, "condition_column"));
        int position = -1;
        // Only a missing condition or an unknown condition column falls back to the top row. A
        // usable condition that matches nothing keeps -1 and ends as a blank value instead, so
        // data from an unrelated row is not exported.
        if (!json_text(row, "condition_column").isEmpty() && condition_column >= 0) {
            const QString pattern = json_text(row, "condition_value");
            const auto key = std::make_pair(condition_column, pattern);
            const auto it = found.find(key);
            // A failed search is stored as -1 too, so it is not repeated for the next mapping row
            // with the same condition.
            position = it != found.end() ? it->second : (found[key] = first_match(table, condition_column, pattern));
        } else if (table.row_count() > 0) {
            position = 0;
        }
        // The blank holds this mapping row's place; leaving it out would shift every later value
        // to the wrong target cell. No row counts as used for it.
        if (position < 0) {
            values << QString();
            continue;
        }
        values << sources[k].value(position);
        add_used(out, seen, table.row_index_at(position));
    }
    out.rows.push_back(values);
    return out;
}

QString output_path(const QString& folder, const QString& task_name, const QDateTime& now,
                    const QString& template_path, const QStringList& writing)
{
    // The output is opened with whatever the system associates with its extension, so
    // it only ever gets the extension of a workbook package.
    static const QStringList WORKBOOK_SUFFIXES{QStringLiteral("xlsx"), QStringLiteral("xlsm"), QStringLiteral("xltx"),
                                               QStringLiteral("xltm")};
    // Lower case first, so "Form.XLSM" keeps ".xlsm", while "form.xls" is not in the list and gets
    // ".xlsx".
    const QString suffix = QFileInfo(template_path).suffix().toLower();
    const QString tail = QLatin1Char('_') + now.toString(QStringLiteral("yyyyMMdd_HHmmss"))
                         + (WORKBOOK_SUFFIXES.contains(suffix) ? QLatin1Char('.') + suffix : QStringLiteral(".xlsx"));
    return file_names::unique_path(folder, file_names::safe_stem(task_name, QStringLiteral("Export")), tail, writing);
}

bool _insert_row_preserving_merges(xlsx::PackageEditor& workbook, int sheet, int row, int amount)
{
    // The editor's insertion moves merged areas that start at or below the row and
    // leaves the ones starting above exactly as they are, which is the fill's rule.
    if (row < 2)
        return workbook.insert_rows(sheet, row - 1, amount); // no row above to continue
    // The editor wants the 0-based row above the gap: inserting at row 6 continues row 5, which is
    // passed as 4.
    return workbook.insert_rows_continuing(sheet, row - 2, amount);
}

bool _copy_row_style(xlsx::PackageEditor& workbook, int sheet, int source_row, int target_row, int first_column,
                     int last_column)
{
    return workbook.copy_row_style(sheet, source_row - 1, target_row - 1, first_column - 1, last_column - 1);
}

FillResult _build_output_workbook(xlsx::PackageEditor& workbook, const QString& template_path,
                                  const QStringList& target_cells, const std::vector<QStringList>& output_rows,
                                  bool auto_number, const FillProgress& progress, const FillStop& stop)
{
    FillResult result;
    const auto fail = [&](const QString& why) {
        result.error = why;
        return result;
    };
    if (!workbook.open(template_path))
        return fail(QStringLiteral("Không mở được file mẫu %1:\n%2").arg(template_path, workbook.error()));
    std::vector<TargetCell> targets;
    // All target cells are parsed before the first edit, so a bad address ends the run with
    // nothing changed in the sheet.
    for (const QString& text : target_cells) {
        const auto cell = _parse_cell(text);
        if (!cell)
            return fail(QStringLiteral("Ô đích không hợp lệ: '%1'").arg(text));
        targets.push_back(*cell);
    }
    if (targets.empty())
        return fail(QStringLiteral("Tác vụ không có ô đích nào."));
    const int sheet = workbook.active_sheet();
    if (sheet < 0 || sheet >= int(workbook.sheets().size()))
        return fail(QStringLiteral("File mẫu không có sheet nào."));
    if (!workbook.sheets()[std::size_t(sheet)].is_worksheet)
        return fail(QStringLiteral("Sheet đang chọn của file mẫu (%1) không phải là bảng tính.")
                        .arg(workbook.sheets()[std::size_t(sheet)].name));
    // A sheet that cannot be read gives no width here and fails at the first edit.
    const int width = workbook.last_used_column(sheet) + 1;
    // Only the first target decides the row; the others lend just their column. Targets C5 and D9
    // both fill row 5, and three output rows fill rows 5, 6 and 7.
    const int template_row = targets.front().row;
    const int count = int(output_rows.size());
    const auto edit_failed = [&] { return fail(QStringLiteral("Lỗi khi điền file mẫu: %1").arg(workbook.error())); };

    // All new rows go in at once below the template row: the same result as one row
    // below the current row at a time, without moving what stands below N times.
    if (count > 1 && !_insert_row_preserving_merges(workbook, sheet, template_row + 1, count - 1))
        return edit_failed();
    for (int i = 0; i < count; ++i) {
        // `ok` is still false on this return, so a stopped fill cannot pass for a finished one.
        if (stop && stop()) {
            result.stopped = true;
            result.rows_written = i;
            return result;
        }
        // Filling takes the range from 10 to below 90: four rows report 10, 30, 50, 70. The 80LL
        // makes the product 64-bit, so a large row number cannot overflow it.
        if (progress)
            progress({10 + int(80LL * i / count), QStringLiteral("Đang điền dòng %1/%2").arg(i + 1).arg(count), i + 1,
                      count});
        const int row = template_row + i;
        // The first output row is the template row itself and needs no copy; a width of 0 means
        // there is no column to style.
        if (i > 0 && width > 0 && !_copy_row_style(workbook, sheet, template_row, row, 1, width))
            return edit_failed();
        const QStringList& values = output_rows[std::size_t(i)];
        for (std::size_t k = 0; k < targets.size(); ++k) {
            // value() gives an empty text past the end of a short row, so the leftover targets are
            // cleared like any blank one and no template text remains in them.
            const QString value = values.value(qsizetype(k));
            const bool ok = value.isEmpty() ? workbook.clear_value(sheet, row - 1, targets[k].col - 1)
                                            : workbook.set_text(sheet, row - 1, targets[k].col - 1, value);
            if (!ok)
                return edit_failed();
        }
        // After the mapped values, so a value mapped to column A gives way to the number.
        if (auto_number && !workbook.set_number(sheet, row - 1, 0, i + 1))
            return edit_failed();
    }
    // With no output rows the loop is skipped and the fill still succeeds, reporting 0 rows and
    // leaving the template row as it was.
    result.ok = true;
    result.rows_written = count;
    return result;
}

FillResult write_export_output(const ExportJob& job, const FillProgress& progress, const FillStop& stop)
{
    // Wraps the callback so that the steps below and the fill can report without testing for an
    // empty function each time.
    const auto report = [&](const FillStep& step) {
        if (progress)
            progress(step);
    };
    report({5, QStringLiteral("Đang mở file mẫu")});
    xlsx::PackageEditor workbook;
    FillResult result = _build_output_workbook(workbook, job.template_path, job.target_cells, job.output_rows,
                                               job.auto_number, report, stop);
    if (!result.ok || result.stopped)
        return result;
    // Saving is the last step: once begun it ends with a whole file.
    if (stop && stop()) {
        // The fill has already set `ok`, so it is taken back here: `ok` must mean that the output
        // was saved. The same holds for a failed save below.
        result.ok = false;
        result.stopped = true;
        return result;
    }
    report({95, QStringLiteral("Đang lưu file"), result.rows_written, result.rows_written});
    // Creates the output folder with any missing parents; one that already exists is left alone.
    QDir().mkpath(QFileInfo(job.output_path).absolutePath());
    if (!workbook.save_as(job.output_path)) {
        result.ok = false;
        result.error = QStringLiteral("Không lưu được file %1:\n%2").arg(job.output_path, workbook.error());
        return result;
    }
    report({100, QStringLiteral("Hoàn tất"), result.rows_written, result.rows_written});
    return result;
}

void _stamp_timestamp_column(HostWindow& host, const QString& column, const std::vector<RowIndex>& used_rows)
{
    CandidateTable& table = host.df_main();
    if (column.isEmpty() || used_rows.empty() || !table.has_column(column))
        return;
    // Read once, so all rows of a run get the same date even if midnight passes during the loop.
    const QString today = host.clock().now().toString(QStringLiteral("dd/MM/yyyy"));
    for (const RowIndex row : used_rows)
        table.set_cell(row, column, today);
    // One save after the loop covers all the stamped rows.
    QString error;
    if (!host.save_database(true, &error))
        console_line(QStringLiteral("Không lưu được cột thời gian thao tác: %1").arg(error));
}

std::vector<DueRun> take_due_export_runs(const ordered_json& tasks, const CandidateTable& table, FiredKeySet& fired,
                                         const CheckMoment& moment)
{
    std::vector<DueRun> due;
    if (!tasks.is_object() || !is_table_loaded(table))
        return due;
    for (const auto& [name, task] : tasks.items()) {
        if (!task.is_object())
            continue;
        const std::vector<trigger_pairs::TriggerPair> pairs = trigger_pairs::resolve_trigger_pairs(task);
        const QString time = json_text(task, "schedule_time");
        // The time is compared as text with the slot, so it must be written in the same form, and
        // a task is due only in a check made for that very slot.
        if (pairs.empty() || time.isEmpty() || time != moment.slot)
            continue;
        QStringList columns;
        for (const auto& pair : pairs)
            columns << pair.col;
        const QString task_name = to_q(name);
        // Taking a row also records its key in `fired`, so a second call on the same day does not
        // return it again; the caller has to act on what it gets.
        std::vector<RowIndex> rows = take_due_rows(table, fired, task_name, moment.day, columns, [&](int position) {
            return trigger_pairs::row_matches_triggers(
                [&](const QString& col) { return table.cell_at(position, table.column_position(col)); }, pairs);
        });
        // A due task with no fresh matching row is left out, so no DueRun comes with an empty row
        // list.
        if (!rows.empty())
            due.push_back({task_name, std::move(rows)});
    }
    return due;
}

} // namespace export2
