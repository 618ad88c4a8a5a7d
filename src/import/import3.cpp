/*
 * Copies values from Excel result files into rows the candidate table already has, matching source
 * and table rows by normalised reference values. A run goes through run_import_core(), which
 * checks the configuration and collects the paths. A background step then reads the files and
 * fills a SourceIndex, and apply_results() on the interface thread matches the table against it,
 * saves and reports. The two halves share one SourceRead, filled by the first and read by the
 * second. The blocks are resolved once for each half from the same configuration, which keeps the
 * index records and the target columns in the same order.
 */
#include "import/import3.h"

#include "actions/host_window.h"
#include "actions/lock_files.h"
#include "actions/long_run.h"
#include "actions/prompts.h"
#include "actions/save_report.h"
#include "core/console.h"
#include "core/download_folders.h"
#include "journal/import_journal.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace import3 {

namespace {

// Returned through resolve_blocks(), so it also reaches silent and folder runs; run_import()
// catches the same case earlier with its own box.
const QString NOT_CONFIGURED = QStringLiteral(
    "Chưa cấu hình. Vào ⚙️ CẤU HÌNH → 'Cấu hình Import Kết quả phỏng vấn' để khai báo khối tham chiếu + khối dữ "
    "liệu trước.");

// A box over the main window, or in a silent run a console line with every listed item.
void tell(HostWindow& host, bool silent, Prompts::Icon icon, const QString& title, const Summary& summary)
{
    if (silent) {
        const QString text = summary.detail.isEmpty() ? summary.text : summary.text + QLatin1Char('\n') + summary.detail;
        console_line(QString::fromUtf8(SILENT_PREFIX) + text);
        return;
    }
    host.prompts().report(host.widget(), icon, title, summary);
}

void fail(HostWindow& host, bool silent, const Summary& message)
{
    tell(host, silent, Prompts::Icon::Warning, QStringLiteral("Import Kết quả phỏng vấn"), message);
}

void fail(HostWindow& host, bool silent, const QString& message) { fail(host, silent, Summary{message, {}}); }

// Limited to ASCII because the column arithmetic counts from 'A': QChar::isLetter() would also
// accept a letter such as Đ, which gives no valid column digit.
bool is_ascii_letter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// A key for the diagnosis: its parts joined with " | ", between single quotes, with
// quotes, backslashes and control characters escaped so the sample stays on one line.
QString quoted_key(const QStringList& key)
{
    // The separator is for reading only: a value that itself contains " | " looks like two parts
    // here, while the encoded keys used for matching keep them apart.
    const QString joined = key.join(QStringLiteral(" | "));
    QString out = QStringLiteral("'");
    for (const QChar c : joined) {
        const char16_t u = c.unicode();
        // The named escapes come before the general control-character branch, which would
        // otherwise turn a tab into \x09. The width of 2 with zero fill gives character 1 as \x01.
        // Characters outside ASCII are kept as they are, so Vietnamese values stay readable.
        if (u == u'\\')
            out += QStringLiteral("\\\\");
        else if (u == u'\'')
            out += QStringLiteral("\\'");
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('\'');
}

// The checks for a run in progress and the start of the run both take their options from here, so
// a picked run and a scheduled one carry the same texts and differ only in the silent flag.
RunOptions run_options(bool silent)
{
    return {QStringLiteral("results-import"), QStringLiteral("Đang import kết quả"), QStringLiteral("File"), silent};
}

// What the reading hands to the interface thread.
struct SourceRead {
    // Holds one record per distinct key, each with its texts in the order of the blocks' targets;
    // apply_results() depends on that order.
    SourceIndex index;
    SourceStats stats;
    QStringList files_taken_up; // those a stop did not leave out: the batch's sources
};

// The closing message of a stopped run starts by saying where it stopped and what it kept.
Summary with_stop_note(Summary summary, const RunOptions& options, const RunEnd& end, const SourceStats& stats)
{
    if (!end.stopped)
        return summary;
    // A file that could not be read counts as finished too, since the run did reach it. With 10
    // files, 3 read, 1 unreadable and 6 left, the note says 4 processed and 6 not read.
    const int finished = stats.files_read + int(stats.error_lines.size());
    // Both arg() calls bind to the second literal alone, so a percent sign in the text from
    // stopped_line() is not taken for a placeholder.
    const QString note = stopped_line(options, end)
        + QStringLiteral(" Kết quả của %1 file đã xử lý xong được giữ lại; %2 file chưa đọc.")
              .arg(finished)
              .arg(stats.files_left);
    summary.text = note + QStringLiteral("\n\n") + summary.text;
    return summary;
}

// On the interface thread, once the files are read: the table as it is now is matched
// against what they gave, in one undoable batch, and saved.
void apply_results(HostWindow& host, const Import3Config& cfg, const SourceRead& read, const RunOptions& options,
                   const RunEnd& end, bool silent)
{
    // An error here ended the reading as a whole, unlike a single bad file, which becomes a line
    // in error_lines. The index may be partly filled, so none of it is applied.
    if (!end.error.isEmpty()) {
        host.set_progress(0);
        fail(host, silent, QStringLiteral("Lỗi khi đọc file kết quả: ") + end.error);
        return;
    }
    // Empty means that no row had all its reference values, so there is nothing to match and the
    // table is left alone. The stop note is added because an early stop may be the reason.
    if (read.index.empty()) {
        host.set_progress(0);
        fail(host, silent, with_stop_note(no_reference_text(read.stats), options, end, read.stats));
        return;
    }
    // The window stayed usable while the files were read: the columns are looked up again,
    // and the rows are matched as they are now, so a row deleted meanwhile gets nothing
    // and an edited one is matched by its current values.
    CandidateTable& table = host.df_main();
    QString error;
    // Only the table positions can differ from the first resolution. The configuration is the copy
    // captured at the start, so the targets come out in the order the index records were built
    // with.
    const std::optional<ResolvedBlocks> blocks = resolve_blocks(cfg, table, &error);
    if (!blocks) {
        host.set_progress(0);
        fail(host, silent, error);
        return;
    }
    // Created before the first cell is written and recorded only after a successful save; the
    // returns for no match and for a failed save leave without calling record().
    const BatchRecorder batch(table, host.db_path(), BatchKind::ResultsImport, read.files_taken_up);
    const MatchResult match = match_and_update(table, *blocks, read.index);
    // Tests matched rows, not updated cells: a run whose values are all in the table already still
    // counts as a success and does not show the mismatch diagnosis.
    if (match.matched_rows == 0) {
        host.set_progress(0, QStringLiteral("Không có dòng khớp"));
        tell(host, silent, Prompts::Icon::Warning, QStringLiteral("Không khớp được ứng viên nào"),
             with_stop_note(diagnosis_text(read.stats, *blocks, read.index, table), options, end, read.stats));
        return;
    }
    QString save_error;
    if (!host.save_database(true, &save_error)) {
        host.set_progress(0);
        if (silent)
            console_line(QString::fromUtf8(SILENT_PREFIX) + QStringLiteral("Không lưu được database: ") + save_error);
        else
            report_save_failure(host, save_error);
        return;
    }
    batch.record();
    tell(host, silent, Prompts::Icon::Information, QStringLiteral("Import xong"),
         with_stop_note(summary_text(read.stats, match), options, end, read.stats));
}

} // namespace

// ---------------------------------------------------------------- entry points

void run_import(HostWindow& host)
{
    const Import3Config cfg = load_import3_config();
    // Checked here as well as in resolve_blocks(), so that nobody picks files only to learn that
    // the import is not configured.
    if (cfg.references.empty() || cfg.data_maps.empty()) {
        host.prompts().warning(host.widget(), QStringLiteral("Chưa cấu hình"),
                               QStringLiteral("Chưa có cấu hình. Vào ⚙️ CẤU HÌNH → 'Cấu hình Import Kết quả phỏng "
                                              "vấn' để khai báo khối tham chiếu + khối dữ liệu trước."));
        return;
    }
    // Asked before the files are picked: a second run would be refused only after that.
    if (tell_if_running(host, run_options(false)))
        return;
    const QString start = cfg.source_folder.isEmpty()
                              ? download_folders::registered()
                              : cfg.source_folder;
    QStringList files = host.prompts().open_files(
        host.widget(), QStringLiteral("Chọn các file Excel kết quả phỏng vấn để import"), start,
        QStringLiteral("Excel Files (*.xlsx *.xlsm)"), true);
    if (files.isEmpty())
        return;
    // A picked lock file ends the import, whereas the folder scan just leaves such files out.
    if (lock_files::refuse_lock_files(host.prompts(), host.widget(), files, QStringLiteral("Import Kết quả phỏng vấn"),
                                      QStringLiteral("file kết quả")))
        return;
    run_import_core(host, files, false);
}

void run_folder_import(HostWindow& host, bool silent) { run_import_core(host, std::nullopt, silent); }

void run_import_core(HostWindow& host, const std::optional<QStringList>& files, bool silent)
{
    // Loaded once per run and then copied into the finishing step, so a change of settings during
    // the reading does not affect this run.
    const Import3Config cfg = load_import3_config();
    // Comes before resolve_blocks(), which would otherwise report the first reference column as
    // missing and hide that the table has no columns at all.
    if (host.df_main().column_count() == 0) {
        fail(host, silent, QStringLiteral("Database đang trống — chưa có cột nào để nhận kết quả phỏng vấn."));
        return;
    }
    QString error;
    // Resolving before any file is opened reports a wrong column at once, and it also gives the
    // span and source columns the reading needs.
    const std::optional<ResolvedBlocks> blocks = resolve_blocks(cfg, host.df_main(), &error);
    if (!blocks) {
        fail(host, silent, error);
        return;
    }

    QStringList paths;
    if (!files) {
        if (cfg.source_folder.isEmpty() || !QFileInfo(cfg.source_folder).isDir()) {
            fail(host, silent,
                 QStringLiteral("Thư mục nguồn không tồn tại: ")
                     + (cfg.source_folder.isEmpty() ? QStringLiteral("(chưa chọn)") : cfg.source_folder));
            return;
        }
        paths = folder_excel_files(cfg.source_folder);
        if (paths.isEmpty()) {
            fail(host, silent, QStringLiteral("Thư mục nguồn không có file Excel (.xlsx/.xlsm) nào: ") + cfg.source_folder);
            return;
        }
    } else {
        // Order is kept when empty names are dropped, because for equal keys the later file wins.
        for (const QString& path : *files)
            if (!path.isEmpty())
                paths.append(path);
        if (paths.isEmpty()) {
            fail(host, silent, QStringLiteral("Chưa chọn file nào để import."));
            return;
        }
    }

    // The files are read, repaired and indexed off the interface thread; the table is
    // only touched in the end, on the interface thread.
    const RunOptions options = run_options(silent);
    const SourceRequest request{cfg.sheet_name, cfg.start_row, blocks->span};
    // The worker gets its own copies of the blocks, the request and the paths, so it does not
    // depend on locals of this function, which may have returned by then.
    const ResolvedBlocks source_blocks = *blocks;
    // Held as a raw pointer by the worker, as the host is held by reference in the finishing step;
    // both objects must outlive the run.
    SpreadsheetApp* app = &host.spreadsheet_app();
    // Shared ownership keeps the result alive from the reading step to the finishing step,
    // whichever closure is destroyed first.
    auto read = std::make_shared<SourceRead>();
    start_long_run(
        host, options,
        [read, paths, request, source_blocks, app](RunControl& control) {
            const auto take_up = [&control](int number, int total, const QString& file_name) {
                // The stop is tested before the progress moves, so the display does not advance to
                // a file that is being left out.
                if (control.stop_requested())
                    return false;
                control.step(number, total, file_name);
                return true;
            };
            const std::vector<FileRows> files = read_source_files(paths, request, app, take_up);
            // Files that failed to read are included, as the run did take them up; only those left
            // out by a stop are missing from the batch's sources.
            for (const FileRows& file : files)
                if (!file.stopped_before)
                    read->files_taken_up.append(file.path);
            build_source_index(read->index, source_blocks, files, read->stats);
        },
        [&host, read, cfg, options, silent](const RunEnd& end) { apply_results(host, cfg, *read, options, end, silent); });
}

void check_and_fire_import3_automation(HostWindow& host)
{
    // Read anew at each check, so a changed time or folder takes effect without a restart.
    const Import3Config cfg = load_import3_config();
    if (cfg.schedule_time.isEmpty() || cfg.references.empty() || cfg.data_maps.empty() || cfg.source_folder.isEmpty())
        return;
    const CheckMoment moment = read_check_moment();
    // Only an exact match fires: a scheduled minute that passes without a check is not made up
    // later that day.
    if (moment.slot != cfg.schedule_time)
        return;
    // A run going on now (a button run): this day's run is not counted as done, so the
    // next check of the minute fires it once that run has ended.
    if (tell_if_running(host, run_options(true)))
        return;
    FiredKeySet& days = host.feature_state().get<Import3State>().fired_days;
    // The day is entered before the run starts, so the following checks in the same minute find it
    // and return. It stays entered when the run fails, so there is no retry that day.
    if (!days.add(moment.day))
        return;
    run_folder_import(host, true);
    days.trim();
}

// ---------------------------------------------------------------- parts of a run

int source_column_number(const QString& letters)
{
    const QString text = letters.trimmed();
    // Three letters at most, which also keeps the sum below far inside the range of int.
    if (text.isEmpty() || text.size() > 3)
        return 0;
    int number = 0;
    for (const QChar c : text) {
        if (!is_ascii_letter(c))
            return 0;
        // Base 26 with digits 1 to 26 and no zero. For "BC", B gives 2, then C gives 2 * 26 + 3 =
        // 55; "AA" gives 27, the column after Z.
        number = number * 26 + (c.toUpper().unicode() - u'A' + 1);
    }
    return number;
}

// `error` must not be null: it is written without a test on each failure and left untouched on
// success. The first problem ends the check, so a partly filled result is not handed out.
std::optional<ResolvedBlocks> resolve_blocks(const Import3Config& cfg, const CandidateTable& table, QString* error)
{
    if (cfg.references.empty() || cfg.data_maps.empty()) {
        *error = NOT_CONFIGURED;
        return std::nullopt;
    }
    ResolvedBlocks out;
    for (const Block& b : cfg.references) {
        const int position = table.column_position(b.db_col);
        if (position < 0) {
            *error = QStringLiteral("Database không có cột tham chiếu '") + b.db_col + QStringLiteral("'.");
            return std::nullopt;
        }
        const int column = source_column_number(b.src_col);
        if (column == 0) {
            *error = QStringLiteral("Vị trí cột nguồn tham chiếu không hợp lệ: '") + b.src_col
                + QStringLiteral("' (VD B).");
            return std::nullopt;
        }
        // Columns are numbered from 1 but rows are indexed from 0: letter F is column 6, stored as
        // index 5, and raises the span to at least 6. References are not merged, so naming one
        // database column twice adds two key parts, and both must match.
        out.references.push_back({b.db_col, b.src_col, position, column - 1});
        out.span = std::max(out.span, column);
    }
    for (const Block& b : cfg.data_maps) {
        const int position = table.column_position(b.db_col);
        if (position < 0) {
            *error = QStringLiteral("Database không có cột đích '") + b.db_col + QStringLiteral("'.");
            return std::nullopt;
        }
        const int column = source_column_number(b.src_col);
        if (column == 0) {
            *error = QStringLiteral("Vị trí cột nguồn lấy dữ liệu không hợp lệ: '") + b.src_col
                + QStringLiteral("' (VD F).");
            return std::nullopt;
        }
        // Keeps one target per database column, so no cell is written twice in a row. If a column
        // is mapped to C and later to F, it keeps its place in the list and its source index
        // changes from 2 to 5.
        const auto same = std::find_if(out.targets.begin(), out.targets.end(),
                                       [&](const ResolvedBlocks::Target& t) { return t.db_col == b.db_col; });
        if (same != out.targets.end())
            same->src_index = column - 1;
        else
            out.targets.push_back({b.db_col, position, column - 1});
        out.span = std::max(out.span, column);
    }
    return out;
}

QStringList folder_excel_files(const QString& folder)
{
    const QDir dir(folder);
    QStringList names;
    // Hidden files are asked for explicitly, as QDir leaves them out by default. No sorting is
    // requested because the names are sorted below.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        const QString lower = name.toLower();
        if ((lower.endsWith(QLatin1String(".xlsx")) || lower.endsWith(QLatin1String(".xlsm")))
            && !lock_files::is_lock_file(name))
            names.append(name);
    }
    // The order decides which file wins when two hold the same key, so it must not depend on the
    // file system. It is plain character order: "kq10.xlsx" comes before "kq2.xlsx", and the
    // values of "kq2.xlsx" prevail.
    std::sort(names.begin(), names.end());
    QStringList paths;
    for (const QString& name : names)
        paths.append(dir.filePath(name));
    return paths;
}

// The length goes first, so the borders between parts are part of the key: "ab" + "c" and "a" +
// "bc" give different keys although their joined text is equal.
void SourceIndex::append_part(std::string& key, std::string_view part)
{
    std::size_t n = part.size();
    // Seven bits of the length per byte, lowest first, with the high bit set while more follow. A
    // part of 200 bytes gets the prefix C8 01; one below 128 bytes takes a single byte.
    while (n >= 0x80) {
        key += char(0x80 | (n & 0x7F));
        n >>= 7;
    }
    key += char(n);
    key.append(part);
}

namespace {

// Expects parts that are already normalised. It must build the same bytes as the loop in
// match_and_update(), or no table row would be found.
std::string encoded_key(const QStringList& parts)
{
    std::string key;
    for (const QString& part : parts) {
        const QByteArray utf8 = part.toUtf8();
        SourceIndex::append_part(key, std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
    return key;
}

// A cell's normalised text in UTF-8. Most reference cells (codes, phone numbers, lower-
// case ASCII) are already normalised and are used as they are; the rest go through the
// same trimming and lower-casing as the source side.
std::string_view normalised_utf8(std::string_view cell, std::string& scratch)
{
    // Takes unsigned char because a UTF-8 byte above 0x7F would be negative where char is signed.
    // These are the ASCII characters that QString::trimmed() strips.
    auto is_space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // Only the two ends are tested for spaces, as inner ones belong to the value. A capital or a
    // non-ASCII byte sends the cell down the slower path: "nv 01" is used directly, "NV01" is
    // converted.
    bool plain = cell.empty() || (!is_space(std::uint8_t(cell.front())) && !is_space(std::uint8_t(cell.back())));
    for (std::size_t i = 0; plain && i < cell.size(); ++i) {
        const auto c = std::uint8_t(cell[i]);
        plain = c < 0x80 && !(c >= 'A' && c <= 'Z');
    }
    if (plain)
        return cell;
    const QByteArray utf8 = normalised_text(QString::fromUtf8(cell.data(), qsizetype(cell.size()))).toUtf8();
    // The result then points into `scratch`, otherwise into the cell itself, so it must be used
    // before the next call with the same buffer and before the cell is changed.
    scratch.assign(utf8.constData(), std::size_t(utf8.size()));
    return scratch;
}

} // namespace

// `slot_` maps an encoded key to its position in `keys_` and `records_`, two lists that must grow
// together.
void SourceIndex::put(const QStringList& key, const QStringList& record)
{
    Record r;
    r.texts = record;
    r.utf8.reserve(std::size_t(record.size()));
    for (const QString& text : record)
        r.utf8.push_back(text.toStdString());
    // The size before the append is the position a new key will get. The first key gets 0 and the
    // second 1; when the first comes again, the stored 0 is returned, records_[0] is replaced and
    // `keys_` stays as it is.
    const auto [it, added] = slot_.try_emplace(encoded_key(key), int(keys_.size()));
    if (!added) {
        records_[std::size_t(it->second)] = std::move(r);
        return;
    }
    keys_.push_back(key);
    records_.push_back(std::move(r));
}

// The pointer leads into `records_`, so a later put() can make it invalid or change what it points
// to. The same holds for find_encoded().
const QStringList* SourceIndex::find(const QStringList& key) const
{
    const Record* r = find_encoded(encoded_key(key));
    return r ? &r->texts : nullptr;
}

const SourceIndex::Record* SourceIndex::find_encoded(const std::string& key) const
{
    const auto it = slot_.find(key);
    return it == slot_.end() ? nullptr : &records_[std::size_t(it->second)];
}

void add_rows_to_index(SourceIndex& index, const ResolvedBlocks& blocks, const std::vector<QStringList>& rows,
                       SourceStats& stats)
{
    // Covers rows that end before the column asked for: such a reference makes the row incomplete,
    // such a data column gives an empty text.
    auto value_at = [](const QStringList& row, int column) {
        return column < row.size() ? row[column] : QString();
    };
    QStringList key;
    QStringList record;
    for (const QStringList& row : rows) {
        ++stats.rows_scanned;
        key.clear();
        bool complete = true;
        for (const ResolvedBlocks::Reference& r : blocks.references) {
            QString part = normalised_text(value_at(row, r.src_index));
            // One empty reference rules the row out; otherwise rows without a code would all share
            // a key and overwrite one another.
            if (part.isEmpty()) {
                complete = false;
                break;
            }
            key.append(std::move(part));
        }
        if (!complete)
            continue;
        record.clear();
        // Data is trimmed but keeps its case, unlike the key. With reference B and target F, a row
        // holding " NV01 " in B and "Pass " in F is stored as "nv01" with "Pass".
        for (const ResolvedBlocks::Target& t : blocks.targets)
            record.append(value_at(row, t.src_index).trimmed());
        index.put(key, record);
    }
}

void build_source_index(SourceIndex& index, const ResolvedBlocks& blocks, const std::vector<FileRows>& files,
                        SourceStats& stats)
{
    for (const FileRows& file : files) {
        // Tested before ok(), so a file the stop left out is counted as left and gets no error
        // line.
        if (file.stopped_before) {
            ++stats.files_left;
            continue;
        }
        if (!file.ok()) {
            stats.error_lines.append(QFileInfo(file.path).fileName() + QStringLiteral(": ") + file.error);
            continue;
        }
        ++stats.files_read;
        add_rows_to_index(index, blocks, file.rows, stats);
    }
}

// Does not stop at an empty part as the matching does, so the diagnosis also shows table rows that
// could not match because a reference is blank.
QStringList table_key(const CandidateTable& table, const ResolvedBlocks& blocks, int position)
{
    QStringList key;
    key.reserve(qsizetype(blocks.references.size()));
    for (const ResolvedBlocks::Reference& r : blocks.references)
        key.append(normalised_text(table.cell_at(position, r.db_position)));
    return key;
}

MatchResult match_and_update(CandidateTable& table, const ResolvedBlocks& blocks, const SourceIndex& index)
{
    MatchResult result;
    const int rows = table.row_count();
    // Declared outside the loop so that their buffers are reused from row to row.
    std::string key, scratch;
    for (int position = 0; position < rows; ++position) {
        key.clear();
        bool complete = true;
        for (const ResolvedBlocks::Reference& r : blocks.references) {
            const std::string_view part = normalised_utf8(table.view_at(position, r.db_position), scratch);
            if (part.empty()) {
                complete = false;
                break;
            }
            // Copies the part into the key at once, which matters because the next reference may
            // overwrite `scratch`.
            SourceIndex::append_part(key, part);
        }
        if (!complete)
            continue;
        // The key is complete before any cell is written, so a target that is also a reference
        // column does not disturb the matching of its own row. Several table rows may find the
        // same record, and each is filled.
        const SourceIndex::Record* record = index.find_encoded(key);
        if (!record)
            continue;
        ++result.matched_rows;
        // Relies on the index having been built with the same targets in the same order: entry i
        // of the record belongs to target i.
        for (std::size_t i = 0; i < blocks.targets.size(); ++i) {
            const int column = blocks.targets[i].db_position;
            // A cell already holding the text is left as it is; writing it again would
            // change nothing.
            if (table.view_at(position, column) != record->utf8[i]) {
                ++result.updated_cells;
                table.set_cell_at(position, column, record->texts[qsizetype(i)]);
            }
        }
    }
    return result;
}

// ---------------------------------------------------------------- texts

ItemList unreadable_files(const SourceStats& stats)
{
    return {QStringLiteral("⚠️ %1 file không đọc được:").arg(stats.error_lines.size()), stats.error_lines};
}

Summary no_reference_text(const SourceStats& stats)
{
    return make_summary(
        QStringLiteral("Đã đọc %1 file nhưng không có dòng nguồn nào đủ giá trị tham chiếu.").arg(stats.files_read),
        {{QStringLiteral("Một số file không đọc được:"), stats.error_lines}});
}

QString sample_text(const std::vector<QStringList>& keys)
{
    if (keys.empty())
        return QStringLiteral("(không có)");
    QStringList items;
    for (const QStringList& key : keys)
        items.append(quoted_key(key));
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

Summary diagnosis_text(const SourceStats& stats, const ResolvedBlocks& blocks, const SourceIndex& index,
                       const CandidateTable& table)
{
    constexpr int SAMPLE_SIZE = 5;
    QStringList letters, names;
    for (const ResolvedBlocks::Reference& r : blocks.references) {
        letters.append(r.src_col);
        names.append(r.db_col);
    }
    // Takes the first five keys in the order they were met, or all of them when there are fewer;
    // without the limit the end iterator would pass the end of the list.
    const std::vector<QStringList> source_sample(
        index.keys().begin(), index.keys().begin() + std::min<std::ptrdiff_t>(SAMPLE_SIZE, index.size()));
    std::vector<QStringList> table_sample;
    for (int position = 0; position < std::min(SAMPLE_SIZE, table.row_count()); ++position)
        table_sample.push_back(table_key(table, blocks, position));

    // The arg() calls apply to the first literal only. Column names and sample values are joined
    // on afterwards, so a "%1" inside them is shown as it stands.
    const QString head = QStringLiteral("Đã đọc %1 file (%2 dòng nguồn) nhưng KHÔNG khớp ứng viên nào để điền kết quả.\n\n")
               .arg(stats.files_read)
               .arg(stats.rows_scanned)
        + QStringLiteral("Đang khớp cột nguồn [") + letters.join(QStringLiteral(", "))
        + QStringLiteral("] ↔ cột database [") + names.join(QStringLiteral(", ")) + QStringLiteral("].\n")
        + QStringLiteral("• Giá trị tham chiếu ĐỌC ĐƯỢC từ nguồn (mẫu): ") + sample_text(source_sample)
        + QStringLiteral("\n• Giá trị tham chiếu trong database (mẫu): ") + sample_text(table_sample)
        + QStringLiteral("\n\nKiểm tra: vị trí cột nguồn (chữ cái Excel) đúng chưa · 'Dòng bắt đầu lấy dữ liệu' đúng "
                         "chưa · giá trị 2 bên có thật sự trùng không (số có số 0 đứng đầu, khoảng trắng...).");
    return make_summary(head, {unreadable_files(stats)});
}

// Rows are counted on two sides: scanned rows include those with incomplete references, and
// matched rows are table rows. One source row whose code stands in two table rows reads as 1 row
// and 2 matches.
Summary summary_text(const SourceStats& stats, const MatchResult& match)
{
    return make_summary(QStringLiteral("Đã đọc %1 file nguồn (%2 dòng), khớp %3 ứng viên, cập nhật %4 ô kết quả vào database.")
               .arg(stats.files_read)
               .arg(stats.rows_scanned)
               .arg(match.matched_rows)
                            .arg(match.updated_cells),
                        {unreadable_files(stats)});
}

} // namespace import3
