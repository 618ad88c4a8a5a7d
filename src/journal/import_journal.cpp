/*
 * Keeps a JSON journal of imports for undoing them: the rows an import added, the cells it changed
 * and what those held before. A BatchRecorder copies the table's cell ids before the import, and
 * record compares that copy with the table afterwards and appends the difference as one batch.
 * Appending and forgetting both read the whole file, change the list in memory and write it back.
 * New batches go to the end, and save_journal drops the oldest from the front beyond JOURNAL_SIZE.
 * Reading is all or nothing: one damaged entry makes the journal count as empty.
 */
#include "journal/import_journal.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/fs_path.h"
#include "core/settings_file.h"
#include "core/settings_folder.h"
#include "journal/row_fingerprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace {

const QString FILE_NAME = QStringLiteral("import_journal.json");
// Used for writing and reading alike. It has no fraction of a second, so a time read back is exact
// only to the second.
const QString TIME_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss");

struct KindName {
    BatchKind kind;
    const char* name;
    const char* label;
};
// The second entry is what the file stores, the third what the user sees. Changing a stored name
// makes a journal that holds it unreadable as a whole, because an unknown kind counts as damage. A
// new BatchKind needs a row here, or its batches are written with an empty kind and fail to load.
constexpr KindName KINDS[] = {
    {BatchKind::CvImport, "cv_import", "Import CV file Excel"},
    {BatchKind::ListImport, "list_import", "Import danh sách ứng viên"},
    {BatchKind::ResultsImport, "results_import", "Import kết quả phỏng vấn"},
    {BatchKind::AiApply, "ai_apply", "CV bóc tách bằng AI"},
    {BatchKind::SyncInbox, "sync_inbox", "Đồng bộ team (inbox)"},
    {BatchKind::AiAnalysis, "ai_analysis", "AI Phân tích cột"},
};

// Added rows are kept as one string of 16-digit fingerprints: a 100,000-row import is
// then one value of 1.6 MB that is read and written in a few milliseconds, not 100,000
// values.
std::string fingerprints_text(const std::vector<std::uint64_t>& values)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(values.size() * 16, '0');
    char* p = out.data();
    for (std::uint64_t v : values) {
        // Digits are filled from the right, lowest four bits first: 0x1f puts f at p[15], 1 at
        // p[14] and 0 in the places before. The fixed width lets parse_fingerprints split the
        // string without separators.
        for (int i = 15; i >= 0; --i) {
            p[i] = DIGITS[v & 0xf];
            v >>= 4;
        }
        p += 16;
    }
    return out;
}

[[noreturn]] void damaged(const char* what) { throw std::runtime_error(what); }

std::vector<std::uint64_t> parse_fingerprints(QStringView text)
{
    // 32 characters give two values, and empty text gives none, as for an import that added no
    // rows. With a remainder the string has lost or gained characters, so the borders between
    // values can no longer be relied on.
    if (text.size() % 16 != 0)
        damaged("dấu vân dòng có độ dài sai");
    std::vector<std::uint64_t> out(std::size_t(text.size() / 16));
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!parse_fingerprint(text.mid(qsizetype(i) * 16, 16), out[i]))
            damaged("dấu vân dòng không hợp lệ");
    return out;
}

// The journal is read with Qt's JSON reader: its order of keys does not matter here, and
// on a full journal (ten batches of 100,000 rows, 16 MB) it reads three times faster.
const QJsonValue& member(const QJsonObject& object, const char* key, QJsonValue::Type type, QJsonValue& slot)
{
    // QJsonObject::value returns by value, so the caller lends slot to hold the result, and the
    // returned reference stays valid for as long as that slot does.
    slot = object.value(QLatin1String(key));
    if (slot.isUndefined())
        throw std::runtime_error(std::string("thiếu mục \"") + key + "\"");
    if (slot.type() != type)
        throw std::runtime_error(std::string("mục \"") + key + "\" sai kiểu");
    return slot;
}

QString text_member(const QJsonObject& object, const char* key)
{
    QJsonValue slot;
    return member(object, key, QJsonValue::String, slot).toString();
}

QStringList text_list(const QJsonObject& object, const char* key)
{
    QJsonValue slot;
    QStringList out;
    for (const QJsonValue& v : member(object, key, QJsonValue::Array, slot).toArray()) {
        if (!v.isString())
            damaged("danh sách có mục không phải chữ");
        out.append(v.toString());
    }
    return out;
}

ImportBatch batch_from_json(const QJsonValue& value)
{
    if (!value.isObject())
        damaged("một đợt không phải đối tượng JSON");
    const QJsonObject v = value.toObject();
    ImportBatch b;
    b.id = text_member(v, "id");
    b.time = QDateTime::fromString(text_member(v, "time"), TIME_FORMAT);
    if (!b.time.isValid())
        damaged("thời gian không hợp lệ");
    const std::optional<BatchKind> kind = batch_kind_of(text_member(v, "kind"));
    if (!kind)
        damaged("loại đợt không rõ");
    b.kind = *kind;
    QJsonValue database;
    // The one optional key. Without it database stays empty, a case batch_belongs_to handles.
    if (v.contains(QLatin1String("database")))
        b.database = member(v, "database", QJsonValue::String, database).toString();
    b.files = text_list(v, "files");
    b.added_columns = text_list(v, "added_columns");
    b.added_rows = parse_fingerprints(text_member(v, "added_rows"));
    QJsonValue slot;
    for (const QJsonValue& r : member(v, "changed_rows", QJsonValue::Array, slot).toArray()) {
        if (!r.isObject())
            damaged("một dòng đã đổi không phải đối tượng JSON");
        const QJsonObject o = r.toObject();
        ChangedRow row;
        if (!parse_fingerprint(text_member(o, "row"), row.fingerprint))
            damaged("dấu vân dòng không hợp lệ");
        QJsonValue position;
        const double at = member(o, "position", QJsonValue::Double, position).toDouble();
        // Numbers arrive as doubles, so the position must prove to be whole and not negative: -1
        // fails the first test, and 2.5 the second, since int turns it into 2.
        if (at < 0 || at != double(int(at)))
            damaged("vị trí dòng không hợp lệ");
        row.position = int(at);
        row.label = text_member(o, "label");
        QJsonValue cells;
        for (const QJsonValue& c : member(o, "cells", QJsonValue::Array, cells).toArray()) {
            const QJsonArray a = c.toArray();
            // A cell is an array of column, old text and new text. The size test stands before the
            // element tests, so a[2] is not read from a short array.
            if (!c.isArray() || a.size() != 3 || !a[0].isString() || !a[1].isString() || !a[2].isString())
                damaged("một ô đã đổi không hợp lệ");
            row.cells.push_back({a[0].toString(), a[1].toString(), a[2].toString()});
        }
        b.changed_rows.push_back(std::move(row));
    }
    return b;
}

ordered_json batch_to_json(const ImportBatch& b)
{
    // The keys and types written here are the ones batch_from_json demands, so the two must change
    // together; a mismatch makes the whole journal fail to load.
    ordered_json v = ordered_json::object();
    v["id"] = to_std(b.id);
    v["time"] = to_std(b.time.toString(TIME_FORMAT));
    v["kind"] = batch_kind_name(b.kind);
    v["database"] = to_std(b.database);
    v["files"] = ordered_json::array();
    for (const QString& f : b.files)
        v["files"].push_back(to_std(f));
    v["added_columns"] = ordered_json::array();
    for (const QString& c : b.added_columns)
        v["added_columns"].push_back(to_std(c));
    v["added_rows"] = fingerprints_text(b.added_rows);
    ordered_json rows = ordered_json::array();
    for (const ChangedRow& r : b.changed_rows) {
        ordered_json row = ordered_json::object();
        // Stored as text because a JSON number read as a double is exact only up to 2^53, while a
        // fingerprint has 64 bits.
        row["row"] = to_std(fingerprint_text(r.fingerprint));
        row["position"] = r.position;
        row["label"] = to_std(r.label);
        ordered_json cells = ordered_json::array();
        for (const CellChange& c : r.cells)
            cells.push_back(ordered_json::array({to_std(c.column), to_std(c.old_text), to_std(c.new_text)}));
        row["cells"] = std::move(cells);
        rows.push_back(std::move(row));
    }
    v["changed_rows"] = std::move(rows);
    return v;
}

} // namespace

const char* batch_kind_name(BatchKind kind)
{
    for (const KindName& k : KINDS)
        if (k.kind == kind)
            return k.name;
    return "";
}

std::optional<BatchKind> batch_kind_of(const QString& name)
{
    for (const KindName& k : KINDS)
        if (name == QLatin1String(k.name))
            return k.kind;
    return std::nullopt;
}

QString batch_kind_label(BatchKind kind)
{
    for (const KindName& k : KINDS)
        if (k.kind == kind)
            return QString::fromUtf8(k.label);
    return {};
}

// For AiAnalysis the entries in files are not files, so they must not be treated as paths.
bool batch_sources_are_files(BatchKind kind) { return kind != BatchKind::AiAnalysis; }

int ImportBatch::changed_cell_count() const
{
    int n = 0;
    for (const ChangedRow& r : changed_rows)
        n += int(r.cells.size());
    return n;
}

QString journal_path() { return QDir(settings_folder::database_dir()).filePath(FILE_NAME); }

std::vector<ImportBatch> load_journal()
{
    QFile file(journal_path());
    // exists follows links, so a link that leads nowhere looks like no file. The second test keeps
    // it from passing as a journal not yet begun, and it is refused with a message below.
    if (!file.exists() && !is_symlink(file.fileName()))
        return {};
    std::vector<ImportBatch> batches;
    QString error;
    if (is_symlink(file.fileName())) {
        error = QStringLiteral("file là một liên kết (symlink), không dùng");
    } else if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else {
        QJsonParseError parse;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
        try {
            if (parse.error != QJsonParseError::NoError)
                throw std::runtime_error(parse.errorString().toStdString());
            if (!doc.isObject())
                damaged("nội dung không phải một đối tượng JSON");
            QJsonValue slot;
            for (const QJsonValue& v : member(doc.object(), "batches", QJsonValue::Array, slot).toArray())
                batches.push_back(batch_from_json(v));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    // batches may already hold entries read before the bad one; they are dropped too, so no caller
    // works from a partial list. The result looks the same as for a file that does not exist, and
    // only the console tells the difference.
    if (!error.isEmpty()) {
        console_line(QStringLiteral("Nhật ký import bị hỏng, bắt đầu nhật ký trống: %1").arg(error));
        return {};
    }
    return batches;
}

bool save_journal(const std::vector<ImportBatch>& batches, QString* error)
{
    ordered_json list = ordered_json::array();
    // The sizes are compared before subtracting because the type is unsigned. With a limit of 10,
    // 12 batches give first = 2 and lose the two oldest, while 3 batches would otherwise wrap to a
    // huge index. The limit counts the batches of all workbooks together.
    const std::size_t first = batches.size() > std::size_t(JOURNAL_SIZE) ? batches.size() - JOURNAL_SIZE : 0;
    for (std::size_t i = first; i < batches.size(); ++i)
        list.push_back(batch_to_json(batches[i]));
    ordered_json value = ordered_json::object();
    value["batches"] = std::move(list);
    return settings_file::write(journal_path(), value, error);
}

bool append_to_journal(ImportBatch batch)
{
    std::vector<ImportBatch> batches = load_journal();
    // The new batch has to go last, since save_journal drops from the front. A failed write is
    // reported on the console and by false, not thrown.
    batches.push_back(std::move(batch));
    QString error;
    if (!save_journal(batches, &error)) {
        console_line(QStringLiteral("Không ghi được nhật ký import: %1").arg(error));
        return false;
    }
    return true;
}

namespace {

// One spelling per file: absolute, cleaned, and without letter case where the file
// system ignores it.
QString workbook_key(const QString& path)
{
    // A relative path is resolved against the current folder and dots are removed, so
    // data/../a.xlsx and a.xlsx share a key. Only the text is compared: the file need not exist,
    // and links are not followed.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
#ifdef Q_OS_WIN
    return absolute.toCaseFolded();
#else
    return absolute;
#endif
}

} // namespace

bool batch_belongs_to(const ImportBatch& batch, const QString& database_path)
{
    // A batch without a database belongs to whichever workbook is asked about, so it is listed for
    // each one and is removed when any of them is forgotten.
    return batch.database.isEmpty() || workbook_key(batch.database) == workbook_key(database_path);
}

std::vector<ImportBatch> batches_of_workbook(const std::vector<ImportBatch>& batches, const QString& database_path)
{
    std::vector<ImportBatch> out;
    for (const ImportBatch& b : batches)
        if (batch_belongs_to(b, database_path))
            out.push_back(b);
    return out;
}

bool forget_workbook_batches(const QString& database_path, QString* error)
{
    std::vector<ImportBatch> batches = load_journal();
    // remove_if keeps the order of the remaining batches, so the oldest still stands first. With
    // no match the file is left untouched and the answer is true; false means that the write
    // failed.
    const auto gone = std::remove_if(batches.begin(), batches.end(),
                                     [&](const ImportBatch& b) { return batch_belongs_to(b, database_path); });
    if (gone == batches.end())
        return true;
    batches.erase(gone, batches.end());
    return save_journal(batches, error);
}

// ---------------------------------------------------------------- recorder

BatchRecorder::BatchRecorder(const CandidateTable& table, QString database, BatchKind kind, QStringList files)
    : table_(table), database_(std::move(database)), kind_(kind), files_(std::move(files)),
      columns_(table.columns()), rows_(table.row_count())
{
    // The recorder has to be built before the import touches the table. It copies only string ids,
    // row by row into one flat array, and take_batch looks up the old texts through the table's
    // pool, so these ids must still resolve there by then.
    const int width = int(columns_.size());
    cells_.resize(std::size_t(rows_) * std::size_t(width));
    std::size_t at = 0;
    for (int p = 0; p < rows_; ++p)
        for (int c = 0; c < width; ++c)
            cells_[at++] = table.id_at(p, c);
}

ImportBatch BatchRecorder::take_batch() const
{
    ImportBatch batch;
    batch.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    batch.time = app_clock().now();
    batch.kind = kind_;
    batch.database = database_;
    batch.files = files_;

    const QStringList& columns = table_.columns();
    const std::size_t old_width = std::size_t(columns_.size());
    std::vector<int> old_position(std::size_t(columns.size()));
    for (int c = 0; c < columns.size(); ++c) {
        // Columns are matched by name, so one that has moved is still compared with its former
        // self. -1 marks a column that was not there before.
        old_position[std::size_t(c)] = int(columns_.indexOf(columns[c]));
        if (old_position[std::size_t(c)] < 0)
            batch.added_columns.append(columns[c]);
    }

    RowHasher hasher(table_);
    // Rows are expected to be added at the top, with the old ones keeping their order below. From
    // 100 rows to 103, added is 3: rows 0 to 2 are new, old row 0 is now row 3 and old row 99 is
    // row 102. An import that appended or sorted rows would pair the wrong ones.
    const int added = std::max(0, table_.row_count() - rows_);
    batch.added_rows.reserve(std::size_t(added));
    for (int p = 0; p < added; ++p)
        batch.added_rows.push_back(hasher.row_at(p));

    const StringPool& pool = table_.pool();
    // If the table has fewer rows than before, added is 0 and the second bound stops the loop at
    // its present end.
    for (int p = 0; p < rows_ && p + added < table_.row_count(); ++p) {
        const int now = p + added;
        ChangedRow row;
        for (int c = 0; c < columns.size(); ++c) {
            const int old_c = old_position[std::size_t(c)];
            // The copy is indexed with the old width even when columns were added: at 5 old
            // columns, row 2 and column 3 give index 13. A new column has no old cell and reads as
            // empty, so text filled into it counts as a change.
            const StringPool::Id before = old_c < 0 ? StringPool::EMPTY : cells_[std::size_t(p) * old_width + std::size_t(old_c)];
            const StringPool::Id after = table_.id_at(now, c);
            // Equal ids settle a cell without touching its text. Differing ids are compared by
            // text, so the same text under two ids is not recorded as a change.
            if (before != after && pool.view(before) != pool.view(after))
                row.cells.push_back({columns[c], pool.text(before), pool.text(after)});
        }
        if (row.cells.empty())
            continue;
        // Fingerprint, position and label describe the row as the import left it; what it held
        // before is kept only in cells.
        row.fingerprint = hasher.row_at(now);
        row.position = now;
        row.label = table_.cell_at(now, 0);
        batch.changed_rows.push_back(std::move(row));
    }
    return batch;
}

bool BatchRecorder::record() const
{
    ImportBatch batch = take_batch();
    // An import that changed nothing adds no batch and still returns true, so true does not prove
    // that the journal has a new entry.
    if (batch.added_rows.empty() && batch.changed_rows.empty() && batch.added_columns.empty())
        return true;
    return append_to_journal(std::move(batch));
}
