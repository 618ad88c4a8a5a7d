// Runs an export task exactly as the program does (rows resolved through the task's
// manual mapping, the template filled on the package editor, the output saved) and
// reports the time from start to saved file. Usage:
//   bench_export_fill <template> <tasks.json> <candidates.xlsx> <out> [--task NAME]
//                     [--rows N] [--runs K]
//   bench_export_fill --make-task <tasks.json> <candidates.xlsx> [--columns N] [--row R]
// The first form loads the candidate workbook as the program loads its database (newest
// row on top), ticks its first N rows (500 by default), runs the named task (the first
// one by default) over the given template, whatever template the task names, and
// writes the filled output to <out>. It prints the median of K runs (3 by default) and
// the filled block (filled_rows=FIRST:LAST), which bench/export_output_check.py checks
// the output's totals and print area against.
// The second form writes a task whose manual table maps N target cells of row R (8 by
// default) from the workbook's columns, single columns and joins alike.
#include "core/candidate_table.h"
#include "core/settings_file.h"
#include "export/export_config.h"
#include "export/export_engine.h"
#include "table/database_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double cpu_ms()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
           + usage.ru_stime.tv_usec / 1e3;
}

QString column_letters(int col)
{
    QString letters;
    for (int c = col; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

QString option(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

bool load_candidates(const QString& path, CandidateTable& table)
{
    DatabaseStore store(path);
    store.init_database(table);
    if (table.row_count() == 0) {
        std::fprintf(stderr, "no candidate rows in %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int make_task(const QStringList& args)
{
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_export_fill --make-task <tasks.json> <candidates.xlsx> [--columns N] [--row R]\n");
        return 2;
    }
    CandidateTable table;
    if (!load_candidates(args[3], table))
        return 1;
    const int columns = option(args, QStringLiteral("--columns"), QStringLiteral("40")).toInt();
    const int row = option(args, QStringLiteral("--row"), QStringLiteral("8")).toInt();
    const QStringList names = table.columns();
    ordered_json manual = ordered_json::array();
    for (int col = 2; col <= columns; ++col) {
        const QString a = names[(col - 2) % names.size()];
        const QString b = names[(col + 5) % names.size()];
        // Every fourth target joins two columns, every seventh takes the first non-blank.
        const QString source = col % 4 == 0   ? a + QStringLiteral("&\" - \"&") + b
                               : col % 7 == 0 ? a + QStringLiteral(" OR ") + b
                                              : a;
        manual.push_back({{"target_cell", to_std(column_letters(col) + QString::number(row))}, {"source", to_std(source)}});
    }
    ordered_json task = ordered_json::object();
    task["template_path"] = "";
    task["auto_mapping"] = ordered_json::array();
    task["manual_mapping"] = std::move(manual);
    task["timestamp_column"] = "";
    task["auto_number"] = true;
    task["triggers"] = ordered_json::array();
    task["schedule_time"] = "";
    ordered_json tasks = ordered_json::object();
    tasks["Bench"] = std::move(task);
    QString error;
    if (!settings_file::write(args[2], tasks, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QStringLiteral("--make-task"))
        return make_task(args);
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: bench_export_fill <template> <tasks.json> <candidates.xlsx> <out> [--task NAME] "
                             "[--rows N] [--runs K]\n");
        return 2;
    }
    const QString template_path = QFileInfo(args[1]).absoluteFilePath();
    const settings_file::ReadResult read = settings_file::read(args[2]);
    if (!read.ok || !read.value.is_object() || read.value.empty()) {
        std::fprintf(stderr, "cannot read tasks from %s: %s\n", qPrintable(args[2]), qPrintable(read.error));
        return 1;
    }
    const QString name = option(args, QStringLiteral("--task"), to_q(read.value.begin().key()));
    if (!read.value.contains(to_std(name))) {
        std::fprintf(stderr, "no task '%s'\n", qPrintable(name));
        return 1;
    }
    const ordered_json& task = read.value[to_std(name)];
    const ordered_json mapping = task.value("manual_mapping", ordered_json::array());
    CandidateTable table;
    if (!load_candidates(args[3], table))
        return 1;
    const int rows = std::min(option(args, QStringLiteral("--rows"), QStringLiteral("500")).toInt(), table.row_count());
    const int runs = std::max(1, option(args, QStringLiteral("--runs"), QStringLiteral("3")).toInt());
    std::vector<export2::RowIndex> ticked;
    for (int position = 0; position < rows; ++position)
        ticked.push_back(table.row_index_at(position));

    std::vector<double> resolve_ms, fill_ms, total_ms, cpu;
    for (int run = 0; run < runs; ++run) {
        const double cpu_start = cpu_ms();
        QElapsedTimer timer;
        timer.start();
        export2::ResolvedRows resolved = export2::_resolve_candidates(table, mapping, true, ticked);
        export2::ExportJob job;
        job.task_name = name;
        job.template_path = template_path;
        for (const ordered_json& row : mapping)
            job.target_cells << json_text(row, "target_cell");
        job.output_rows = std::move(resolved.rows);
        job.auto_number = task.value("auto_number", false);
        job.output_path = QFileInfo(args[4]).absoluteFilePath();
        const double resolved_at = double(timer.nsecsElapsed()) / 1e6;
        const export2::FillResult result = export2::write_export_output(job, {});
        const double done_at = double(timer.nsecsElapsed()) / 1e6;
        if (!result.ok) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(result.error));
            return 1;
        }
        resolve_ms.push_back(resolved_at);
        fill_ms.push_back(done_at - resolved_at);
        total_ms.push_back(done_at);
        cpu.push_back(cpu_ms() - cpu_start);
    }
    // The first target cell's row is the template row, where the filled block starts.
    const auto first_target = export2::_parse_cell(mapping.empty() ? QString() : json_text(mapping[0], "target_cell"));
    const int data_row = first_target ? first_target->row : 0;
    std::printf("export_fill rows=%d targets=%d template=%s resolve_ms=%.1f fill_and_save_ms=%.1f total_ms=%.1f "
                "cpu_ms=%.1f filled_rows=%d:%d out=%s\n",
                rows, int(mapping.size()), qPrintable(QFileInfo(template_path).fileName()), median(resolve_ms),
                median(fill_ms), median(total_ms), median(cpu), data_row, data_row + rows - 1, qPrintable(args[4]));
    return 0;
}
