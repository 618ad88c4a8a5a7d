// Times the candidate-list import: bench_list_import [source.xlsx] [--rows N] [--runs N].
// Without a source it writes one: the benchmark candidate table of N rows (default
// 50,000, 30 columns) as a list with its header in row 1. Each run identifies the file,
// reads and resolves every row through 20 mapped columns (plain letters, joins, OR, a
// slash group, a split and a fixed cell) and inserts the rows at the top of a database
// of 10,000 candidates; the database save that follows is timed on its own. Medians,
// wall clock and the process's CPU time.
#include "bench_timing.h"
#include "candidate_data.h"
#include "import/list_import.h"
#include "mapping/mapping_engine.h"
#include "mapping/source_file.h"
#include "xlsx/table_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int DATABASE_ROWS = 10000;

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 20 of the database's 30 columns, fed from the source list's columns A..AD.
ordered_json list_mapping()
{
    ordered_json m = ordered_json::object();
    m["Mã ứng viên"] = "A";
    m["Họ và tên"] = "B";
    m["Ngày sinh"] = "C";
    m["Giới tính"] = "d";
    m["Số điện thoại"] = "E OR G";
    m["Email"] = "F";
    m["Số CCCD"] = "G";
    m["Địa chỉ"] = "J&\", \"&K";
    m["Quê quán"] = mapping_engine::make_split_spec("J", ", ", "right");
    m["Trình độ"] = "L";
    m["Trường"] = "M/N";
    m["Chuyên ngành"] = "N";
    m["Vị trí ứng tuyển"] = "O";
    m["Phòng ban"] = "P";
    m["Nguồn"] = "Q";
    m["Kết quả"] = "U";
    m["Đánh giá"] = "Z";
    m["Ghi chú"] = "AA&\"\n\"&Y";
    m["Trạng thái"] = "AB OR AC";
    m["Cập nhật lần cuối"] = "AD&\" (\"&A1&\")\"";
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString source;
    int rows = 50000;
    int runs = 5;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            source = args[i];
    }

    QTemporaryDir dir;
    QString error;
    if (source.isEmpty()) {
        source = dir.filePath(QStringLiteral("DanhSach-%1.xlsx").arg(rows));
        xlsx::TableWriteOptions options;
        options.reverse_rows = false;
        if (!xlsx::write_table_workbook(source, bench::make_candidate_table(rows), options, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    const ordered_json mapping = list_mapping();
    const CandidateTable database_template = bench::make_candidate_table(DATABASE_ROWS);

    std::vector<qint64> import_wall, import_cpu, save_wall, save_cpu;
    std::size_t imported = 0;
    for (int run = 0; run < runs; ++run) {
        CandidateTable database = database_template;
        QElapsedTimer timer;
        timer.start();
        const qint64 cpu_start = process_cpu_ms();
        mapping_engine::SourceCheck check = mapping_engine::validate_source_file(source, {});
        if (!check.valid) {
            std::fprintf(stderr, "%s\n", qPrintable(check.message));
            return 1;
        }
        const import2::ListRows list = import2::read_list_rows(*check.workbook, check.sheet, mapping, 2, {});
        check.workbook.reset();
        if (!list.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(list.error));
            return 1;
        }
        database.insert_rows_at_top(list.columns, list.rows);
        import_wall.push_back(timer.elapsed());
        import_cpu.push_back(process_cpu_ms() - cpu_start);
        imported = list.rows.size();

        timer.restart();
        const qint64 save_cpu_start = process_cpu_ms();
        if (!xlsx::write_table_workbook(dir.filePath(QStringLiteral("database.tmp.xlsx")), database, {}, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        save_wall.push_back(timer.elapsed());
        save_cpu.push_back(process_cpu_ms() - save_cpu_start);
    }
    std::printf("list import of %zu rows x %zu mapped columns into %d rows: %lld ms (cpu %lld ms); "
                "then save of %zu rows: %lld ms (cpu %lld ms); median of %d\n",
                imported, mapping.size(), DATABASE_ROWS, median(import_wall), median(import_cpu),
                imported + DATABASE_ROWS, median(save_wall), median(save_cpu), runs);
    return 0;
}
