// Times a CV import batch: bench_cv_import [--forms N] [--runs N]. Writes N small CV
// forms (default 200; 30 rows x 8 columns of Vietnamese text, a title in A1), then each
// run identifies every form (file name, sheet and check cell), reads it, resolves 15
// mapped columns (cells, slash groups, joins, OR, a split) and inserts the rows at the
// top of a database of 10,000 candidates; the database save that follows is timed on
// its own. Medians, wall clock and the process's CPU time.
#include "bench_timing.h"
#include "candidate_data.h"
#include "import/cv_import.h"
#include "xlsx/table_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int DATABASE_ROWS = 10000;
constexpr int FORM_ROWS = 30;
constexpr int FORM_COLUMNS = 8;

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One form: the title in A1, then a label and a value in every other cell, taken from
// one candidate of the benchmark table.
CandidateTable cv_form(const CandidateTable& candidates, int n)
{
    QStringList header{QStringLiteral("PHIẾU THÔNG TIN ỨNG VIÊN")};
    for (int c = 1; c < FORM_COLUMNS; ++c)
        header << QStringLiteral("Mục %1").arg(c);
    CandidateTable form;
    form.set_columns(header);
    const QStringList values = candidates.row_texts(n);
    for (int r = 0; r < FORM_ROWS; ++r) {
        QStringList row;
        for (int c = 0; c < FORM_COLUMNS; ++c)
            row << (c % 2 == 0 ? candidates.columns()[(r * 4 + c / 2) % candidates.column_count()]
                               : values[(r * 4 + c / 2) % values.size()]);
        form.append_row(row);
    }
    return form;
}

std::vector<mapping_engine::MappingSpec> cv_specs()
{
    const ordered_json specs = ordered_json::array({
        "B2", "D2", "F2", "H2 OR B3", "D3/F3/H3", "B4&\" \"&D4", "F4", "H4", "B5&\"\n\"&D5", "F5 OR H5",
        mapping_engine::make_split_spec("D4", ", ", "right"), "B6", "D6/F6", "H6", "B7 OR D7 OR F7",
    });
    std::vector<mapping_engine::MappingSpec> out;
    for (const auto& spec : specs)
        out.push_back(mapping_engine::MappingSpec::from_json(spec));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int forms = 200;
    int runs = 5;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--forms"))
            forms = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[++i].toInt());
    }

    QTemporaryDir dir;
    QString error;
    const CandidateTable candidates = bench::make_candidate_table(forms);
    xlsx::TableWriteOptions options;
    options.reverse_rows = false;
    QStringList files;
    for (int n = 0; n < forms; ++n) {
        files << dir.filePath(QStringLiteral("CV_ung_vien_%1.xlsx").arg(n));
        if (!xlsx::write_table_workbook(files.last(), cv_form(candidates, n), options, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    const mapping_engine::IdentificationCriteria criteria{QStringLiteral("cv_"), QStringLiteral("Sheet1"),
                                                          QStringLiteral("A1"), QStringLiteral("ứng viên")};
    const std::vector<mapping_engine::MappingSpec> specs = cv_specs();
    QStringList columns;
    for (std::size_t i = 0; i < specs.size(); ++i)
        columns << QString::fromUtf8(bench::COLUMNS[i + 1]);
    const CandidateTable database_template = bench::make_candidate_table(DATABASE_ROWS);

    std::vector<qint64> import_wall, import_cpu, save_wall, save_cpu;
    for (int run = 0; run < runs; ++run) {
        CandidateTable database = database_template;
        QElapsedTimer timer;
        timer.start();
        const qint64 cpu_start = process_cpu_ms();
        std::vector<QStringList> rows;
        for (const QString& file : files) {
            import1::CvFileResult result = import1::read_cv_file(file, criteria, specs);
            if (!result.ok) {
                std::fprintf(stderr, "%s\n", qPrintable(result.error));
                return 1;
            }
            rows.push_back(std::move(result.values));
        }
        database.insert_rows_at_top(columns, rows);
        import_wall.push_back(timer.elapsed());
        import_cpu.push_back(process_cpu_ms() - cpu_start);

        timer.restart();
        const qint64 save_cpu_start = process_cpu_ms();
        if (!xlsx::write_table_workbook(dir.filePath(QStringLiteral("database.tmp.xlsx")), database, {}, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        save_wall.push_back(timer.elapsed());
        save_cpu.push_back(process_cpu_ms() - save_cpu_start);
    }
    std::printf("CV batch of %d forms x %zu mapped columns into %d rows: %lld ms (cpu %lld ms); "
                "then save of %d rows: %lld ms (cpu %lld ms); median of %d\n",
                forms, specs.size(), DATABASE_ROWS, median(import_wall), median(import_cpu), forms + DATABASE_ROWS,
                median(save_wall), median(save_cpu), runs);
    return 0;
}
