#include "duplicates/duplicate_columns.h"

#include "core/console.h"
#include "core/settings_file.h"
#include "settings/settings_registry.h"

#include <initializer_list>

namespace duplicates {

namespace {

const QString FILE_NAME = QStringLiteral("duplicate_columns.json");

struct Field {
    const char* key;
    QString DuplicateColumnNames::*name;
};
const Field FIELDS[] = {
    {"phone", &DuplicateColumnNames::phone},
    {"email", &DuplicateColumnNames::email},
    {"id_number", &DuplicateColumnNames::id_number},
    {"full_name", &DuplicateColumnNames::full_name},
    {"birth_date", &DuplicateColumnNames::birth_date},
};

int column_by_words(const QStringList& folded_columns, std::initializer_list<const char*> words)
{
    for (qsizetype i = 0; i < folded_columns.size(); ++i) {
        const QString padded = QLatin1Char(' ') + folded_columns[i] + QLatin1Char(' ');
        for (const char* w : words)
            if (padded.contains(QLatin1String(w)))
                return int(i);
    }
    return -1;
}

int column_for(const QStringList& columns, const QStringList& folded, const QString& named,
               std::initializer_list<const char*> words, QStringList& missing)
{
    if (named.trimmed().isEmpty())
        return column_by_words(folded, words);
    const int exact = int(columns.indexOf(named.trimmed()));
    if (exact < 0)
        missing.append(named.trimmed());
    return exact;
}

} // namespace

QString fold_text(QStringView text)
{
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    bool pending_space = false;
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c.isSpace()) {
            pending_space = !out.isEmpty();
            continue;
        }
        if (c == u'đ' || c == u'Đ')
            c = QLatin1Char('d');
        if (pending_space) {
            out.append(QLatin1Char(' '));
            pending_space = false;
        }
        out.append(c.toLower());
    }
    return out;
}

QString duplicate_columns_path() { return settings_path(FILE_NAME); }

DuplicateColumnNames load_duplicate_columns()
{
    DuplicateColumnNames names;
    const settings_file::ReadResult r = settings_file::read(duplicate_columns_path());
    if (!r.exists)
        return names;
    QString error = r.error;
    if (r.ok && !r.value.is_object())
        error = QStringLiteral("nội dung không phải một đối tượng JSON");
    if (!error.isEmpty()) {
        console_line(QStringLiteral("Lỗi đọc cấu hình cột tìm trùng, tìm cột theo tên tiêu đề: %1").arg(error));
        return names;
    }
    for (const Field& f : FIELDS)
        names.*f.name = json_text(r.value, f.key).trimmed();
    return names;
}

bool save_duplicate_columns(const DuplicateColumnNames& names, QString* error)
{
    ordered_json value = ordered_json::object();
    for (const Field& f : FIELDS)
        value[f.key] = to_std(names.*f.name);
    return settings_file::write(duplicate_columns_path(), value, error);
}

DuplicateColumns resolve_duplicate_columns(const QStringList& columns, const DuplicateColumnNames& names)
{
    QStringList folded;
    for (const QString& c : columns)
        folded.append(fold_text(c));
    DuplicateColumns out;
    out.phone = column_for(columns, folded, names.phone,
                           {"dien thoai", " sdt", "so dt", "di dong", "phone", "mobile"}, out.missing);
    out.email = column_for(columns, folded, names.email, {"email", "e-mail", " mail "}, out.missing);
    out.id_number = column_for(columns, folded, names.id_number,
                               {"cccd", "cmnd", "can cuoc", "chung minh", "ho chieu", "passport"}, out.missing);
    out.full_name = column_for(columns, folded, names.full_name,
                               {" ho ten", " ho va ten", "ten ung vien", "full name", " ho & ten"}, out.missing);
    out.birth_date = column_for(columns, folded, names.birth_date,
                                {"ngay sinh", "nam sinh", "date of birth", "birth", " dob "}, out.missing);
    return out;
}

} // namespace duplicates
