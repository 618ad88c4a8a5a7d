// Loads a workbook the way the program loads its database and reports the time and
// the process's peak memory. Usage:
//   bench_load <workbook> [--runs N] [--print] [--save OUT.xlsx] [--inflate-only]
// --print     prints the loaded table: the header, then one JSON array of cell texts per
//             row, in table order (newest first), so anyone can check the reader.
// --save OUT  saves the loaded table to OUT exactly as the program saves its database
//             (temporary file, flushed, atomic rename, column formats from
//             --formats FILE.json when given).
// --inflate-only  only inflates the sheet and shared-string parts (the floor any reader
//             pays), for comparison.
#include "core/candidate_table.h"
#include "core/settings_file.h"
#include "table/database_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

long peak_rss_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string json_string(std::string_view s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

void print_table(const CandidateTable& t)
{
    std::string line = "[";
    for (int c = 0; c < t.column_count(); ++c) {
        if (c)
            line += ", ";
        line += json_string(t.columns()[c].toStdString());
    }
    std::cout << line << "]\n";
    for (int p = 0; p < t.row_count(); ++p) {
        line = "[";
        for (int c = 0; c < t.column_count(); ++c) {
            if (c)
                line += ", ";
            line += json_string(t.view_at(p, c));
        }
        std::cout << line << "]\n";
    }
}

// Inflates every part under xl/worksheets/ and xl/sharedStrings.xml; gives bytes read.
long long inflate_parts(const QString& path)
{
    int err = 0;
    zip_t* z = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &err);
    if (!z)
        return -1;
    long long total = 0;
    std::vector<char> buf(1 << 18);
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const std::string name = zip_get_name(z, zip_uint64_t(i), 0);
        if (name.rfind("xl/worksheets/", 0) != 0 && name != "xl/sharedStrings.xml")
            continue;
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f)
            continue;
        zip_int64_t got;
        while ((got = zip_fread(f, buf.data(), buf.size())) > 0)
            total += got;
        zip_fclose(f);
    }
    zip_close(z);
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::cerr << "usage: bench_load <workbook> [--runs N] [--print] [--save OUT] [--formats F] [--inflate-only]\n";
        return 2;
    }
    const QString path = args[1];
    int runs = 1;
    bool print = false, inflate_only = false;
    QString save_to, formats_file;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--print"))
            print = true;
        else if (args[i] == QLatin1String("--inflate-only"))
            inflate_only = true;
        else if (args[i] == QLatin1String("--save") && i + 1 < args.size())
            save_to = args[++i];
        else if (args[i] == QLatin1String("--formats") && i + 1 < args.size())
            formats_file = args[++i];
    }

    std::vector<double> times;
    if (inflate_only) {
        long long bytes = 0;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            bytes = inflate_parts(path);
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("inflate_ms=%.1f bytes=%lld peak_rss_mb=%.1f\n", median(times), bytes, peak_rss_kib() / 1024.0);
        return bytes < 0 ? 1 : 0;
    }

    CandidateTable table;
    for (int r = 0; r < runs; ++r) {
        table = CandidateTable();
        QElapsedTimer t;
        t.start();
        DatabaseStore store(path);
        store.init_database(table);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    if (print) {
        print_table(table);
    } else {
        std::printf("load_ms=%.1f rows=%d cols=%d distinct_texts=%zu peak_rss_mb=%.1f\n", median(times),
                    table.row_count(), table.column_count(), table.pool().size(), peak_rss_kib() / 1024.0);
    }

    if (!save_to.isEmpty()) {
        ordered_json formats = ordered_json::object();
        if (!formats_file.isEmpty())
            formats = settings_file::read(formats_file).value;
        DatabaseStore out(save_to);
        std::vector<double> save_times;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            if (!out.write_database_to_disk(table, formats))
                return 1;
            save_times.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        if (!print)
            std::printf("save_ms=%.1f\n", median(save_times));
    }
    return 0;
}
