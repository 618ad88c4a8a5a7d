// The interview-results import.
//
//   bench_import3 [--files N] [--per-file N] [--table N] [--runs N]
//     writes N result files (20) of N rows (2,000) each, as the database writer writes
//     workbooks, and times what a run does before its save: reading every file (the
//     workbook reader; the files are healthy), building the source index and the one
//     matching pass over a candidate table of N rows (100,000) with one reference block
//     and four data blocks. The save of the changed table is timed on its own. Medians,
//     wall clock and the process's CPU time.
//
//   bench_import3 FILE... [--sheet NAME] [--start-row N] [--span N] [--rows]
//     reads each file through the three readers in order (workbook reader, tolerant
//     reader, repair by LibreOffice), as the import does, and prints which reader read
//     it, how many rows it gave and how long it took; with --rows also the rows, one JSON
//     array of cell texts per line (`span` texts each). For checking the readers from
//     outside on damaged files of one's own.
#include "bench_timing.h"
#include "candidate_data.h"
#include "import/import3.h"
#include "import/import3_readers.h"
#include "platform/libreoffice_spreadsheet_app.h"
#include "xlsx/table_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* reader_name(import3::Reader reader)
{
    switch (reader) {
    case import3::Reader::Xlsx:
        return "xlsx";
    case import3::Reader::Text:
        return "tolerant";
    case import3::Reader::Repair:
        return "repair";
    case import3::Reader::None:
        break;
    }
    return "none";
}

int read_files(const QStringList& files, const import3::SourceRequest& request, bool print_rows)
{
    LibreOfficeSpreadsheetApp app;
    int failures = 0;
    for (const QString& file : files) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<import3::FileRows> read = import3::read_source_files({file}, request, &app);
        const qint64 ms = timer.elapsed();
        const import3::FileRows& r = read.front();
        std::printf("%s: reader=%s rows=%zu ms=%lld\n", qPrintable(file), reader_name(r.reader), r.rows.size(), ms);
        if (!r.ok()) {
            ++failures;
            std::printf("  %s\n", qPrintable(r.error));
            continue;
        }
        if (!print_rows)
            continue;
        for (const QStringList& row : r.rows) {
            QJsonArray cells;
            for (int c = 0; c < request.span; ++c)
                cells.append(c < row.size() ? row[c] : QString());
            std::printf("%s\n", QJsonDocument(cells).toJson(QJsonDocument::Compact).constData());
        }
    }
    return failures == 0 ? 0 : 1;
}

// A result sheet as interview days produce them: STT, code, name, phone, position, then
// result, interviewer, evaluation and interview date.
CandidateTable result_sheet(const CandidateTable& candidates, int file, int rows)
{
    CandidateTable sheet;
    sheet.set_columns({QStringLiteral("STT"), QStringLiteral("Mã UV"), QStringLiteral("Họ tên"), QStringLiteral("SĐT"),
                       QStringLiteral("Vị trí"), QStringLiteral("Kết quả"), QStringLiteral("Người PV"),
                       QStringLiteral("Đánh giá"), QStringLiteral("Ngày PV")});
    bench::Random random(std::uint64_t(7919 * (file + 1)));
    const int count = candidates.row_count();
    for (int i = 0; i < rows; ++i) {
        const int p = random.below(count);
        sheet.append_row({QString::number(i + 1), candidates.cell_at(p, 0), candidates.cell_at(p, 1),
                          candidates.cell_at(p, 4), candidates.cell_at(p, 14), QString::fromUtf8(random.pick(bench::RESULTS)),
                          QString::fromUtf8(random.pick(bench::INTERVIEWERS)),
                          QStringLiteral("Điểm %1/10").arg(random.below(11)),
                          QStringLiteral("2024-05-%1 09:00:00").arg(1 + file % 28, 2, 10, QLatin1Char('0'))});
    }
    return sheet;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int files = 20, rows = 2000, table_rows = 100000, runs = 5;
    import3::SourceRequest request{QString(), 2, 9};
    bool print_rows = false;
    QStringList inputs;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == QLatin1String("--files") && has_value)
            files = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--per-file") && has_value)
            rows = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--rows"))
            print_rows = true;
        else if (a == QLatin1String("--table") && has_value)
            table_rows = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--runs") && has_value)
            runs = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--sheet") && has_value)
            request.sheet_name = args[++i];
        else if (a == QLatin1String("--start-row") && has_value)
            request.start_row = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--span") && has_value)
            request.span = std::max(1, args[++i].toInt());
        else
            inputs.append(a);
    }
    if (!inputs.isEmpty())
        return read_files(inputs, request, print_rows);

    QTemporaryDir dir;
    QString error;
    const CandidateTable base = bench::make_candidate_table(table_rows);
    QStringList paths;
    xlsx::TableWriteOptions options;
    options.reverse_rows = false;
    for (int f = 0; f < files; ++f) {
        paths.append(dir.filePath(QStringLiteral("KetQua-%1.xlsx").arg(f + 1, 2, 10, QLatin1Char('0'))));
        if (!xlsx::write_table_workbook(paths.last(), result_sheet(base, f, rows), options, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }

    import3::Import3Config cfg;
    cfg.references = {{QStringLiteral("Mã ứng viên"), QStringLiteral("B")}};
    cfg.data_maps = {{QStringLiteral("Kết quả"), QStringLiteral("F")},
                     {QStringLiteral("Người phỏng vấn"), QStringLiteral("G")},
                     {QStringLiteral("Đánh giá"), QStringLiteral("H")},
                     {QStringLiteral("Ngày phỏng vấn"), QStringLiteral("I")}};
    const std::optional<import3::ResolvedBlocks> blocks = import3::resolve_blocks(cfg, base, &error);
    if (!blocks) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    request = {QString(), 2, blocks->span};

    std::vector<qint64> read_ms, index_ms, match_ms, total_ms, total_cpu, read_cpu, index_cpu, match_cpu;
    import3::MatchResult match;
    import3::SourceStats stats;
    CandidateTable database;
    for (int run = 0; run < runs; ++run) {
        database = base.detached_copy();
        stats = {};
        QElapsedTimer timer;
        timer.start();
        const qint64 cpu_start = process_cpu_ms();
        const std::vector<import3::FileRows> read = import3::read_source_files(paths, request, nullptr);
        const qint64 t_read = timer.elapsed();
        const qint64 c_read = process_cpu_ms();
        import3::SourceIndex index;
        import3::build_source_index(index, *blocks, read, stats);
        const qint64 t_index = timer.elapsed();
        const qint64 c_index = process_cpu_ms();
        match = import3::match_and_update(database, *blocks, index);
        const qint64 t_match = timer.elapsed();
        const qint64 c_match = process_cpu_ms();
        read_cpu.push_back(c_read - cpu_start);
        index_cpu.push_back(c_index - c_read);
        match_cpu.push_back(c_match - c_index);
        read_ms.push_back(t_read);
        index_ms.push_back(t_index - t_read);
        match_ms.push_back(t_match - t_index);
        total_ms.push_back(t_match);
        total_cpu.push_back(process_cpu_ms() - cpu_start);
        if (!stats.error_lines.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(stats.error_lines.join(QLatin1Char('\n'))));
            return 1;
        }
    }

    QElapsedTimer timer;
    timer.start();
    const qint64 save_cpu_start = process_cpu_ms();
    if (!xlsx::write_table_workbook(dir.filePath(QStringLiteral("database.xlsx")), database, {}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const qint64 save_ms = timer.elapsed();
    const qint64 save_cpu = process_cpu_ms() - save_cpu_start;

    std::printf("results import of %d files x %d rows (%d rows scanned) into %d candidates: read %lld ms (cpu %lld), "
                "index %lld ms (cpu %lld), match %lld ms (cpu %lld); total %lld ms (cpu %lld ms), %d matched, %d cells "
                "changed; median of %d\n",
                stats.files_read, rows, stats.rows_scanned, table_rows, median(read_ms), median(read_cpu),
                median(index_ms), median(index_cpu), median(match_ms), median(match_cpu), median(total_ms),
                median(total_cpu), match.matched_rows, match.updated_cells, runs);
    std::printf("then one save of %d rows: %lld ms (cpu %lld ms)\n", database.row_count(), save_ms, save_cpu);
    return 0;
}
