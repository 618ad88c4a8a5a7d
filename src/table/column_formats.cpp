/*
 * Keeps the looks of columns as one JSON object keyed by column name, and translates an entry into
 * a workbook style or a grid item look. Loading, editing and translating work on the map in
 * memory; only save_column_formats writes it to disk, so an edit lasts once a caller saves.
 * Content of the wrong type is tolerated: a map or entry that is not an object counts as no
 * format, and a "bold" that is not a boolean counts as false.
 */
#include "table/column_formats.h"

#include "core/console.h"
#include "settings/settings_registry.h"

namespace {
// Gives the workbook form of a colour: " #ff8000 " becomes "FF8000". Only one leading '#' is
// removed and the digits are not checked.
QString colour_digits(const QString& colour)
{
    QString c = colour.trimmed();
    if (c.startsWith(u'#'))
        c.remove(0, 1);
    return c.toUpper();
}
} // namespace

ColumnFormats load_column_formats()
{
    const settings_file::ReadResult r = settings_file::read(settings_path(QStringLiteral("column_formats.json")));
    if (!r.exists)
        return ordered_json::object();
    // A missing file has returned silently above; this case is reported. Valid JSON of another
    // type, such as an array, carries no read error, so it gets its own message.
    if (!r.ok || !r.value.is_object()) {
        console_line(QStringLiteral("Không đọc được file định dạng cột, dùng mặc định: %1")
                         .arg(r.ok ? QStringLiteral("nội dung không phải đối tượng JSON") : r.error));
        return ordered_json::object();
    }
    return r.value;
}

bool save_column_formats(const ColumnFormats& formats)
{
    QString error;
    if (!settings_file::write(settings_path(QStringLiteral("column_formats.json")), formats, &error)) {
        console_line(QStringLiteral("Không lưu được file định dạng cột: %1").arg(error));
        return false;
    }
    return true;
}

std::vector<std::optional<xlsx::ColumnStyle>> column_styles_for(const ColumnFormats& formats,
                                                                const QStringList& columns)
{
    // Slot i belongs to columns[i]; a skipped column must keep its nullopt slot, or later styles
    // would shift to the wrong column.
    std::vector<std::optional<xlsx::ColumnStyle>> styles(std::size_t(columns.size()));
    if (!formats.is_object())
        return styles;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const auto it = formats.find(columns[i].toStdString());
        if (it == formats.end() || !it->is_object())
            continue;
        xlsx::ColumnStyle s;
        const auto bold = it->find("bold");
        s.bold = bold != it->end() && bold->is_boolean() && bold->get<bool>();
        s.color = colour_digits(json_text(*it, "color"));
        s.bg = colour_digits(json_text(*it, "bg"));
        const QString align = json_text(*it, "align");
        if (align == QLatin1String("left") || align == QLatin1String("center") || align == QLatin1String("right"))
            s.align = align;
        styles[std::size_t(i)] = s;
    }
    return styles;
}

namespace {
// The pointer leads into `formats` and holds only as long as the map is not changed.
const ordered_json* format_of(const ColumnFormats& formats, const QString& column)
{
    if (!formats.is_object())
        return nullptr;
    const auto it = formats.find(column.toStdString());
    return it != formats.end() && it->is_object() ? &*it : nullptr;
}
} // namespace

std::optional<ItemFormat> item_format_for(const ColumnFormats& formats, const QString& column)
{
    const ordered_json* f = format_of(formats, column);
    if (!f)
        return std::nullopt;
    ItemFormat out;
    const auto bold = f->find("bold");
    out.bold = bold != f->end() && bold->is_boolean() && bold->get<bool>();
    out.color = json_text(*f, "color");
    out.bg = json_text(*f, "bg");
    const QString align = json_text(*f, "align");
    // Qt::AlignCenter centres on both axes, while left and right are horizontal only and need
    // AlignVCenter added to keep the text in the middle of the row.
    if (align == QLatin1String("center"))
        out.alignment = Qt::AlignCenter;
    else if (align == QLatin1String("right"))
        out.alignment = Qt::AlignRight | Qt::AlignVCenter;
    else if (align == QLatin1String("left"))
        out.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return out;
}

bool column_is_bold(const ColumnFormats& formats, const QString& column)
{
    const std::optional<ItemFormat> f = item_format_for(formats, column);
    return f && f->bold;
}

ordered_json& column_format_entry(ColumnFormats& formats, const QString& column)
{
    if (!formats.is_object())
        formats = ordered_json::object();
    // operator[] adds a null value for a new name, which the next check turns into an object. Use
    // the returned reference at once: adding or erasing another entry can invalidate it.
    ordered_json& entry = formats[column.toStdString()];
    if (!entry.is_object())
        entry = ordered_json::object();
    return entry;
}

bool remove_column_format(ColumnFormats& formats, const QString& column)
{
    // The type is checked first because erasing by key throws on a value that is not an object.
    return formats.is_object() && formats.erase(column.toStdString()) > 0;
}

bool move_column_format(ColumnFormats& formats, const QString& from, const QString& to)
{
    if (!formats.is_object())
        return false;
    const auto it = formats.find(from.toStdString());
    if (it == formats.end())
        return false;
    // The value is taken out before the erase destroys its element. A new name then goes to the
    // end of the ordered map, while an existing one keeps its place and gets the moved value.
    ordered_json moved = std::move(*it);
    formats.erase(from.toStdString());
    formats[to.toStdString()] = std::move(moved);
    return true;
}
