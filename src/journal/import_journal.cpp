#include "journal/import_journal.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/settings_file.h"
#include "core/settings_folder.h"
#include "journal/row_fingerprint.h"

#include <QDir>
#include <QUuid>

#include <stdexcept>

namespace {

const QString FILE_NAME = QStringLiteral("import_journal.json");
const QString TIME_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss");

struct KindName {
    BatchKind kind;
    const char* name;
    const char* label;
};
constexpr KindName KINDS[] = {
    {BatchKind::CvImport, "cv_import", "Import CV file Excel"},
    {BatchKind::ListImport, "list_import", "Import danh sách ứng viên"},
    {BatchKind::ResultsImport, "results_import", "Import kết quả phỏng vấn"},
    {BatchKind::AiApply, "ai_apply", "CV bóc tách bằng AI"},
    {BatchKind::SyncInbox, "sync_inbox", "Đồng bộ team (inbox)"},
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
        for (int i = 15; i >= 0; --i) {
            p[i] = DIGITS[v & 0xf];
            v >>= 4;
        }
        p += 16;
    }
    return out;
}

[[noreturn]] void damaged(const char* what) { throw std::runtime_error(what); }

std::vector<std::uint64_t> parse_fingerprints(const std::string& text)
{
    if (text.size() % 16 != 0)
        damaged("dấu vân dòng có độ dài sai");
    std::vector<std::uint64_t> out;
    out.reserve(text.size() / 16);
    for (std::size_t at = 0; at < text.size(); at += 16) {
        std::uint64_t v = 0;
        for (std::size_t i = at; i < at + 16; ++i) {
            const char c = text[i];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                damaged("dấu vân dòng không hợp lệ");
            v = (v << 4) | std::uint64_t(digit);
        }
        out.push_back(v);
    }
    return out;
}

const ordered_json& member(const ordered_json& object, const char* key, ordered_json::value_t type)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw std::runtime_error(std::string("thiếu mục \"") + key + "\"");
    const bool fits = it->type() == type || (type == ordered_json::value_t::number_integer && it->is_number_integer());
    if (!fits)
        throw std::runtime_error(std::string("mục \"") + key + "\" sai kiểu");
    return *it;
}

QString text_member(const ordered_json& object, const char* key)
{
    return to_q(member(object, key, ordered_json::value_t::string).get<std::string>());
}

QStringList text_list(const ordered_json& object, const char* key)
{
    QStringList out;
    for (const ordered_json& v : member(object, key, ordered_json::value_t::array)) {
        if (!v.is_string())
            damaged("danh sách có mục không phải chữ");
        out.append(to_q(v.get<std::string>()));
    }
    return out;
}

ImportBatch batch_from_json(const ordered_json& v)
{
    if (!v.is_object())
        damaged("một đợt không phải đối tượng JSON");
    ImportBatch b;
    b.id = text_member(v, "id");
    b.time = QDateTime::fromString(text_member(v, "time"), TIME_FORMAT);
    if (!b.time.isValid())
        damaged("thời gian không hợp lệ");
    const std::optional<BatchKind> kind = batch_kind_of(text_member(v, "kind"));
    if (!kind)
        damaged("loại đợt không rõ");
    b.kind = *kind;
    b.files = text_list(v, "files");
    b.added_columns = text_list(v, "added_columns");
    b.added_rows = parse_fingerprints(member(v, "added_rows", ordered_json::value_t::string).get<std::string>());
    for (const ordered_json& r : member(v, "changed_rows", ordered_json::value_t::array)) {
        if (!r.is_object())
            damaged("một dòng đã đổi không phải đối tượng JSON");
        ChangedRow row;
        if (!parse_fingerprint(text_member(r, "row"), row.fingerprint))
            damaged("dấu vân dòng không hợp lệ");
        row.position = member(r, "position", ordered_json::value_t::number_integer).get<int>();
        if (row.position < 0)
            damaged("vị trí dòng âm");
        row.label = text_member(r, "label");
        for (const ordered_json& c : member(r, "cells", ordered_json::value_t::array)) {
            if (!c.is_array() || c.size() != 3 || !c[0].is_string() || !c[1].is_string() || !c[2].is_string())
                damaged("một ô đã đổi không hợp lệ");
            row.cells.push_back({to_q(c[0].get<std::string>()), to_q(c[1].get<std::string>()),
                                 to_q(c[2].get<std::string>())});
        }
        b.changed_rows.push_back(std::move(row));
    }
    return b;
}

ordered_json batch_to_json(const ImportBatch& b)
{
    ordered_json v = ordered_json::object();
    v["id"] = to_std(b.id);
    v["time"] = to_std(b.time.toString(TIME_FORMAT));
    v["kind"] = batch_kind_name(b.kind);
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
    const settings_file::ReadResult r = settings_file::read(journal_path());
    if (!r.exists)
        return {};
    std::vector<ImportBatch> batches;
    QString error = r.error;
    if (error.isEmpty()) {
        try {
            if (!r.value.is_object())
                damaged("nội dung không phải một đối tượng JSON");
            for (const ordered_json& v : member(r.value, "batches", ordered_json::value_t::array))
                batches.push_back(batch_from_json(v));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (!error.isEmpty()) {
        console_line(QStringLiteral("Nhật ký import bị hỏng, bắt đầu nhật ký trống: %1").arg(error));
        return {};
    }
    return batches;
}

bool save_journal(const std::vector<ImportBatch>& batches, QString* error)
{
    ordered_json list = ordered_json::array();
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
    batches.push_back(std::move(batch));
    QString error;
    if (!save_journal(batches, &error)) {
        console_line(QStringLiteral("Không ghi được nhật ký import: %1").arg(error));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- recorder

BatchRecorder::BatchRecorder(const CandidateTable& table, BatchKind kind, QStringList files)
    : table_(table), kind_(kind), files_(std::move(files)), columns_(table.columns()), rows_(table.row_count())
{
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
    batch.files = files_;

    const QStringList& columns = table_.columns();
    const std::size_t old_width = std::size_t(columns_.size());
    std::vector<int> old_position(std::size_t(columns.size()));
    for (int c = 0; c < columns.size(); ++c) {
        old_position[std::size_t(c)] = int(columns_.indexOf(columns[c]));
        if (old_position[std::size_t(c)] < 0)
            batch.added_columns.append(columns[c]);
    }

    RowHasher hasher(table_);
    const int added = std::max(0, table_.row_count() - rows_);
    batch.added_rows.reserve(std::size_t(added));
    for (int p = 0; p < added; ++p)
        batch.added_rows.push_back(hasher.row_at(p));

    const StringPool& pool = table_.pool();
    for (int p = 0; p < rows_ && p + added < table_.row_count(); ++p) {
        const int now = p + added;
        ChangedRow row;
        for (int c = 0; c < columns.size(); ++c) {
            const int old_c = old_position[std::size_t(c)];
            const StringPool::Id before = old_c < 0 ? StringPool::EMPTY : cells_[std::size_t(p) * old_width + std::size_t(old_c)];
            const StringPool::Id after = table_.id_at(now, c);
            if (before != after && pool.view(before) != pool.view(after))
                row.cells.push_back({columns[c], pool.text(before), pool.text(after)});
        }
        if (row.cells.empty())
            continue;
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
    if (batch.added_rows.empty() && batch.changed_rows.empty() && batch.added_columns.empty())
        return true;
    return append_to_journal(std::move(batch));
}
