#include "core/settings_file.h"

#include "core/fs_path.h"
#include "core/json_input.h"
#include "core/write_all.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace settings_file {

namespace {
// A link planted in the settings folder would have another file read as settings, or
// rewritten by the next save (a save replaces what the link points at).
const QString LINK_REFUSED = QStringLiteral("file là một liên kết (symlink), không dùng");
} // namespace

ReadResult read(const QString& path)
{
    ReadResult r;
    if (is_symlink(path)) {
        r.exists = true;
        r.error = LINK_REFUSED;
        return r;
    }
    QFile f(path);
    if (!f.exists())
        return r;
    r.exists = true;
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = f.errorString();
        return r;
    }
    if (f.size() > input_limits::JSON_MAX_BYTES) {
        r.error = QStringLiteral("file quá lớn (%1 byte)").arg(f.size());
        return r;
    }
    json_input::Parsed<ordered_json> parsed = json_input::parse_ordered(f.readAll());
    r.ok = parsed.ok;
    r.value = std::move(parsed.value);
    r.error = parsed.error;
    return r;
}

std::string dump(const ordered_json& value)
{
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool write(const QString& path, const ordered_json& value, QString* error)
{
    if (is_symlink(path)) {
        if (error)
            *error = LINK_REFUSED;
        return false;
    }
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("không tạo được thư mục %1").arg(info.absolutePath());
        return false;
    }
    // QSaveFile writes to a temporary file beside the target and renames it over the
    // target on commit; on any failure the old file stays as it was.
    QSaveFile out(path);
    // Unbuffered, so a short write (disk full, size limit) shows in write()'s count: a
    // buffered QSaveFile flushes at commit, drops the shortfall and commits a cut file.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    const std::string text = dump(value);
    if (!write_all(out, text, error)) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace settings_file

QString json_text(const ordered_json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

QString json_text(const ordered_json& object, const char* key, const QString& fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    return json_text(*it);
}

QStringList json_text_list(const ordered_json& value)
{
    QStringList out;
    if (value.is_array())
        for (const auto& v : value)
            out.append(json_text(v));
    return out;
}
