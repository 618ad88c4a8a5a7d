#include "table/column_formats.h"

#include "core/console.h"
#include "settings/settings_registry.h"

namespace {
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
