/*
 * Loads, saves and moves the workbook behind the candidate table. Rows stand in the file in the
 * reverse of their order in memory: init_database turns them round after reading and
 * write_database_to_disk writes them reversed. Reading streams cells into string pool ids and
 * builds the table from them; writing fills a temporary file and renames it over the old one. A
 * failed load leaves the path in unreadable_path_, and the next save to that path first sets the
 * file aside, so init_database has to run before the first save for that protection to work.
 */
#include "table/database_store.h"

#include "xlsx/cell_text.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/fs_path.h"
#include "core/input_limits.h"
#include "core/settings_file.h"
#include "core/settings_folder.h"
#include "xlsx/core_properties.h"
#include "xlsx/table_writer.h"
#include "xlsx/workbook_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Gives each column a distinct name in sheet order. "A", "A.1", "A" becomes "A", "A.1", "A.2",
// because the loop passes over a suffixed name that is already taken. The index in "Unnamed: 2"
// counts from 0, so that is the third column.
QStringList unique_header(const std::vector<QString>& raw)
{
    QStringList names;
    QSet<QString> seen;
    QHash<QString, int> suffix;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        QString name = raw[i].isEmpty() ? QStringLiteral("Unnamed: %1").arg(i) : raw[i];
        if (seen.contains(name)) {
            const QString base = name;
            // Remembers the last number used for each base name, so a name repeated many times
            // does not count up from 1 again.
            int n = suffix.value(base, 0);
            do {
                name = QStringLiteral("%1.%2").arg(base).arg(++n);
            } while (seen.contains(name));
            suffix[base] = n;
        }
        seen.insert(name);
        names.append(name);
    }
    return names;
}

// Makes the rename durable: without syncing the folder a crash right after the
// rename could bring the old directory entry back.
void sync_folder(const QString& folder)
{
#ifndef _WIN32
    // A folder can only be opened for reading, which is enough for fsync. Failure is ignored,
    // since the rename itself has already happened.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

QString std_error_text(const std::error_code& ec) { return QString::fromLocal8Bit(ec.message().c_str()); }


} // namespace

// The table is built in a local and moved to `out` at the very end, so a failed read leaves the
// caller's table as it was.
bool read_table_from_workbook(const QString& path, const QString& sheet_name, CandidateTable& out, QString* error,
                              std::int64_t max_cells)
{
    xlsx::WorkbookReader reader;
    if (!reader.open(path)) {
        if (error)
            *error = reader.error();
        return false;
    }
    // Chart sheets hold no cells: a chart sheet of that name is no sheet to read, and a
    // chart sheet in front is passed over for the first worksheet.
    int sheet = 0;
    if (!sheet_name.isEmpty()) {
        sheet = reader.worksheet_index(sheet_name);
        if (sheet < 0) {
            if (error)
                *error = QStringLiteral("Không có sheet '%1' trong file").arg(sheet_name);
            return false;
        }
    } else {
        sheet = reader.first_worksheet();
        if (sheet < 0) {
            if (error)
                *error = QStringLiteral("file không có sheet dữ liệu nào");
            return false;
        }
    }

    CandidateTable table;
    StringPool& pool = table.pool();
    const bool date1904 = reader.date1904();
    // Marks a shared string not interned yet. EMPTY cannot serve for this, because it is the
    // proper id of an empty text.
    constexpr StringPool::Id UNSEEN = std::numeric_limits<StringPool::Id>::max();
    std::vector<StringPool::Id> shared_ids(reader.shared_string_count(), UNSEEN);
    // Most texts of a database are shared strings: size the pool for them up front
    // instead of growing it (and touching every page again) while the cells stream in.
    std::size_t shared_bytes = 0;
    for (std::size_t i = 0; i < reader.shared_string_count(); ++i)
        shared_bytes += reader.shared_string(i).size();
    // The extra 1024 entries and an eighth more bytes leave room for texts that are not shared
    // strings: 8000 shared bytes reserve 9000.
    pool.reserve(reader.shared_string_count() + 1024, shared_bytes + shared_bytes / 8);

    std::vector<QString> header;
    std::vector<std::vector<StringPool::Id>> rows; // sheet rows 2.. in order
    int width = 0;
    std::string scratch;
    std::int64_t filled = 0;

    const bool ok = reader.stream_sheet(sheet, [&](const xlsx::CellRef& c) {
        StringPool::Id id;
        // A shared string is interned once, at its first use; later cells with the same index only
        // look up the id.
        if (c.kind == xlsx::CellKind::Text && c.shared_index >= 0) {
            StringPool::Id& cached = shared_ids[std::size_t(c.shared_index)];
            if (cached == UNSEEN)
                cached = pool.intern(c.text);
            id = cached;
        } else {
            scratch.clear();
            append_database_cell_text(scratch, c, date1904);
            id = pool.intern(scratch);
        }
        // Empty cells count neither towards the limit nor towards the width, so trailing columns
        // and rows that hold only formatting do not appear in the table.
        if (id == StringPool::EMPTY)
            return true;
        // Returning false stops the stream. `filled` is then max_cells + 1, which tells this stop
        // from a read error afterwards.
        if (++filled > max_cells)
            return false;
        width = std::max(width, c.col + 1);
        if (c.row == 0) {
            if (header.size() <= std::size_t(c.col))
                header.resize(std::size_t(c.col) + 1);
            header[std::size_t(c.col)] = pool.text(id);
            return true;
        }
        // Sheet rows count from 0 here and row 0 is the header, so row 1 lands in rows[0]. Blank
        // rows in between stay as empty vectors: with only rows 1 and 4 filled, rows has four
        // entries.
        const std::size_t r = std::size_t(c.row - 1);
        if (rows.size() <= r)
            rows.resize(r + 1);
        std::vector<StringPool::Id>& row = rows[r];
        // Room for a usual row up front; a row that reaches a far column grows to it
        // alone, and the table keeps short rows short.
        if (row.empty())
            row.reserve(std::size_t(std::clamp(width, 8, 256)));
        if (row.size() <= std::size_t(c.col))
            row.resize(std::size_t(c.col) + 1, StringPool::EMPTY);
        row[std::size_t(c.col)] = id;
        return true;
    });
    // Has to come before the check of `ok`: the stream may end as failed because the callback
    // stopped it, and the reader's error would not name the limit.
    if (filled > max_cells) {
        if (error)
            *error = QStringLiteral("Sheet có quá nhiều ô dữ liệu (hơn %L1 ô), không phải một bảng ứng viên đọc được")
                         .arg(max_cells);
        return false;
    }
    if (!ok) {
        if (error)
            *error = reader.error();
        return false;
    }

    // Pads the header to the widest row. Three named columns and a data cell in the fifth give
    // width 5, and the last two become "Unnamed: 3" and "Unnamed: 4".
    header.resize(std::size_t(width));
    table.set_columns(width == 0 ? QStringList() : unique_header(header));
    for (auto& row : rows)
        table.append_row_ids(std::move(row));
    out = std::move(table);
    return true;
}

void drop_empty_rows(CandidateTable& table)
{
    // Rows are collected first and deleted together, because deleting during the walk would shift
    // the positions still to be visited. The list holds row indexes, not positions, as delete_rows
    // takes those.
    std::vector<CandidateTable::RowIndex> empty;
    for (int p = 0; p < table.row_count(); ++p) {
        bool blank = true;
        for (int c = 0; c < table.column_count() && blank; ++c)
            blank = table.id_at(p, c) == StringPool::EMPTY;
        if (blank)
            empty.push_back(table.row_index_at(p));
    }
    table.delete_rows(empty);
    table.renumber_from_top();
}

QString DatabaseStore::default_db_path()
{
    return QDir(settings_folder::database_dir()).filePath(QStringLiteral("database.xlsx"));
}

QString DatabaseStore::location_file()
{
    return QDir(settings_folder::database_dir()).filePath(QStringLiteral("db_location.json"));
}

QString DatabaseStore::get_db_path()
{
    const QString fallback = default_db_path();
    const settings_file::ReadResult r = settings_file::read(location_file());
    if (!r.exists)
        return fallback;
    const QString error = !r.ok                  ? r.error
                          : !r.value.is_object() ? QStringLiteral("nội dung không phải đối tượng JSON")
                                                 : QString();
    if (!error.isEmpty()) {
        console_line(QStringLiteral("Lỗi đọc cấu hình đường dẫn database, dùng đường dẫn mặc định: %1").arg(error));
        return fallback;
    }
    const auto it = r.value.find("custom_db_path");
    if (it == r.value.end() || !it->is_string())
        return fallback;
    const QString custom = QString::fromStdString(it->get<std::string>());
    // Only the folder must exist; the file may be missing, and init_database then creates it.
    // While the folder is absent the default is used without changing the location file, so the
    // custom path counts again once the folder is back.
    if (custom.isEmpty() || !QFileInfo(custom).absoluteDir().exists())
        return fallback;
    return custom;
}

DatabaseStore::DatabaseStore(QString path) : path_(std::move(path)) {}

// The file stays in the same folder, so the final rename does not cross volumes, and it keeps its
// extension: "database.xlsx" gives "database.tmp.xlsx", a plain "data" gives "data.tmp".
QString DatabaseStore::temp_path_for(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    const QString name = suffix.isEmpty() ? base + QStringLiteral(".tmp") : base + QStringLiteral(".tmp.") + suffix;
    return info.dir().filePath(name);
}

void DatabaseStore::init_database(CandidateTable& table)
{
    table.clear();
    if (QFileInfo::exists(path_)) {
        QString error;
        CandidateTable loaded;
        if (!read_table_from_workbook(path_, QString(), loaded, &error)) {
            console_line(QStringLiteral("Lỗi đọc file Excel, tiến hành tạo lại file trống: %1").arg(error));
            // Returns without writing, so the file stays as it is until a save calls
            // keep_unreadable_file_aside().
            unreadable_path_ = path_;
            return;
        }
        unreadable_path_.clear();
        table = std::move(loaded);
        // Undoes the reversed order of the file; it must stay paired with options.reverse_rows in
        // write_database_to_disk, or each load and save would flip the table.
        table.reverse_rows();
        table.renumber_from_top();
        return;
    }
    unreadable_path_.clear();
    write_database_to_disk(table, ordered_json::object());
}

// Gives true when nothing stands in the way of the save, either because no unreadable file is at
// path_ or because it has been renamed. On false the caller must not write.
bool DatabaseStore::keep_unreadable_file_aside()
{
    if (unreadable_path_.isEmpty() || unreadable_path_ != path_ || !QFileInfo::exists(path_)) {
        unreadable_path_.clear();
        return true;
    }
    const QFileInfo info(path_);
    const QString stamp = app_clock().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // "database.xlsx" becomes "database.unreadable-yyyyMMdd-HHmmss.xlsx" with the current time
    // filled in, in the same folder.
    const QString kept = info.dir().filePath(
        QStringLiteral("%1.unreadable-%2.%3").arg(info.completeBaseName(), stamp, info.suffix()));
    std::error_code ec;
    std::filesystem::rename(fs_path(path_), fs_path(kept), ec);
    // unreadable_path_ stays set here, so the next save tries again to keep the file instead of
    // replacing it.
    if (ec) {
        last_error_ = QStringLiteral("không giữ lại được file database không đọc được (%1), "
                                     "bỏ qua lần lưu này để không mất dữ liệu: %2")
                          .arg(path_, std_error_text(ec));
        console_line(QStringLiteral("Lỗi ghi file Excel: %1").arg(last_error_));
        return false;
    }
    console_line(QStringLiteral("File database cũ không đọc được đã được giữ lại tại: %1").arg(kept));
    unreadable_path_.clear();
    return true;
}

bool DatabaseStore::write_database_to_disk(const CandidateTable& table, const ColumnFormats& formats)
{
    if (!keep_unreadable_file_aside())
        return false;
    // A database folder that disappeared (a removed USB disk, a deleted folder) is made
    // again rather than losing the save.
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        last_error_ = QStringLiteral("không tạo được thư mục %1").arg(folder);
        console_line(QStringLiteral("Lỗi ghi file Excel: %1").arg(last_error_));
        return false;
    }
    const QString temp = temp_path_for(path_);
    // The options are filled before the rename below, while the old workbook is still at path_ and
    // its creation stamp can be read. The styles follow the order of table.columns().
    xlsx::TableWriteOptions options;
    options.reverse_rows = true;
    options.column_styles = column_styles_for(formats, table.columns());
    // The workbook keeps the day it was first made, not that of its latest save.
    options.created = xlsx::read_created_stamp(path_);
    QString error;
    if (!xlsx::write_table_workbook(temp, table, options, &error)) {
        QFile::remove(temp);
        last_error_ = error;
        console_line(QStringLiteral("Lỗi ghi file Excel: %1").arg(error));
        return false;
    }
    std::error_code ec;
    // std::filesystem::rename replaces an existing target, whereas QFile::rename refuses to. Until
    // this call succeeds the old workbook is untouched.
    std::filesystem::rename(fs_path(temp), fs_path(path_), ec);
    if (ec) {
        QFile::remove(temp);
        last_error_ = QStringLiteral("không thay được file %1 bằng bản vừa ghi: %2").arg(path_, std_error_text(ec));
        console_line(QStringLiteral("Lỗi ghi file Excel: %1").arg(last_error_));
        return false;
    }
    sync_folder(QFileInfo(path_).absolutePath());
    // Cleared before the after-write step runs, so that step already sees the state of a
    // successful save.
    last_error_.clear();
    if (after_write_)
        after_write_();
    return true;
}

// Covers three cases: an existing workbook is moved, a file already at the new path is taken over
// as it is, or an empty workbook is created there. Taking over happens when `move_existing` is
// false or there is no old file to move.
bool DatabaseStore::relocate(const QString& new_path_in, bool move_existing, QString* error)
{
    const QString old_path = path_;
    const QString new_path = QFileInfo(new_path_in).absoluteFilePath();
    // Puts path_ back because the creating branch changes it before its write can fail.
    auto fail = [&](const QString& message) {
        path_ = old_path;
        if (error)
            *error = message;
        return false;
    };
    if (!QDir().mkpath(QFileInfo(new_path).absolutePath()))
        return fail(QStringLiteral("Không tạo được thư mục '%1'").arg(QFileInfo(new_path).absolutePath()));

    const QString old_abs = QFileInfo(old_path).absoluteFilePath();
    // The comparison uses absolute paths, so choosing the current file again is not refused as an
    // existing target.
    if (move_existing && QFileInfo::exists(old_path) && old_abs != new_path) {
        // Needed because the rename below would silently replace a file at the target.
        if (QFileInfo::exists(new_path))
            return fail(QStringLiteral("Đã có file tại '%1', vui lòng chọn vị trí khác.").arg(new_path));
        std::error_code ec;
        std::filesystem::rename(fs_path(old_path), fs_path(new_path), ec);
        if (ec) {
            // Different volumes: copy, then delete the old file only once the copy is whole.
            ec.clear();
            std::filesystem::copy_file(fs_path(old_path), fs_path(new_path), ec);
            if (ec) {
                // Removes what a broken copy left behind. The target did not exist at the check
                // above, so this is not an older file of the user.
                QFile::remove(new_path);
                return fail(std_error_text(ec));
            }
            // The outcome is not checked: the copy is complete by now, and an old file that cannot
            // be deleted just stays as a second copy.
            std::filesystem::remove(fs_path(old_path), ec);
        }
        // The mark has to follow the moved file. With the old path in it, the next save would find
        // no match and replace the unreadable workbook instead of keeping it.
        if (unreadable_path_ == old_path)
            unreadable_path_ = new_path;
    } else if (!QFileInfo::exists(new_path)) {
        // Set before the write because write_database_to_disk writes to path_.
        path_ = new_path;
        if (!write_database_to_disk(CandidateTable(), ordered_json::object()))
            return fail(QStringLiteral("Không tạo được file database mới tại '%1'").arg(new_path));
    }

    path_ = new_path;
    // The location file is written last, after the workbook is in place, and holds just this one
    // key. If that fails, the move still stands for this object, but get_db_path() goes on reading
    // the earlier record.
    ordered_json location = ordered_json::object();
    location["custom_db_path"] = new_path.toStdString();
    QString write_error;
    if (!settings_file::write(location_file(), location, &write_error))
        console_line(QStringLiteral("Không lưu được cấu hình đường dẫn database: %1").arg(write_error));
    return true;
}
