/*
 * Decides which table columns hold the phone, e-mail, ID number, name and birth date, and which
 * combinations of them count as a key. Loading, saving and resolving all loop over key_columns(),
 * whose member pointers link a settings key to its name and its position. key_kinds() does the
 * same for the kinds of key and also supplies the wording of the sentences shown to the user.
 * resolve_duplicate_columns() turns headers and configured names into positions, which any_key()
 * and can_compare() then test.
 */
#include "duplicates/duplicate_columns.h"

#include "core/console.h"
#include "core/settings_file.h"
#include "settings/settings_registry.h"


namespace duplicates {

namespace {

const QString FILE_NAME = QStringLiteral("duplicate_columns.json");

// The leftmost matching column wins, whatever the order of the words: the outer loop runs over the
// columns. Returns -1 when no header matches.
int column_by_words(const QStringList& folded_columns, const std::vector<const char*>& words)
{
    for (qsizetype i = 0; i < folded_columns.size(); ++i) {
        // The added blanks let a word ask for a word boundary, even at the ends of a header: "
        // mail " matches the header "mail" but not "mailing", and " sdt" matches "sdt 2".
        const QString padded = QLatin1Char(' ') + folded_columns[i] + QLatin1Char(' ');
        for (const char* w : words)
            if (padded.contains(QLatin1String(w)))
                return int(i);
    }
    return -1;
}

int column_for(const QStringList& columns, const QStringList& folded, const QString& named,
               const std::vector<const char*>& words, QStringList& missing)
{
    if (named.trimmed().isEmpty())
        return column_by_words(folded, words);
    // A configured name must equal the header exactly, case and diacritics included. When it is
    // not found, the header words are not tried: the position stays -1 and the name is reported in
    // `missing`.
    const int exact = int(columns.indexOf(named.trimmed()));
    if (exact < 0)
        missing.append(named.trimmed());
    return exact;
}

// "a, b, c, hoặc d"
QString listed_with_or(const QStringList& items)
{
    // No items give an empty text and a single item stands alone, without "hoặc".
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(", hoặc ") + items.last();
}

} // namespace

// The header words must be written as fold_text() leaves a header: lower case, no diacritics,
// single spaces. "SĐT" is compared as "sdt", so a word spelled with "đ" would never match. A blank
// at the start or end of a word is deliberate, see column_by_words().
const std::vector<KeyColumn>& key_columns()
{
    static const std::vector<KeyColumn> columns{
        {"phone", &DuplicateColumnNames::phone, &DuplicateColumns::phone,
         {"dien thoai", " sdt", "so dt", "di dong", "phone", "mobile"}, QStringLiteral("SĐT")},
        {"email", &DuplicateColumnNames::email, &DuplicateColumns::email, {"email", "e-mail", " mail "},
         QStringLiteral("Email")},
        {"id_number", &DuplicateColumnNames::id_number, &DuplicateColumns::id_number,
         {"cccd", "cmnd", "can cuoc", "chung minh", "ho chieu", "passport"}, QStringLiteral("CCCD/CMND")},
        {"full_name", &DuplicateColumnNames::full_name, &DuplicateColumns::full_name,
         {" ho ten", " ho va ten", "ten ung vien", "full name", " ho & ten"}, QStringLiteral("Họ tên")},
        {"birth_date", &DuplicateColumnNames::birth_date, &DuplicateColumns::birth_date,
         {"ngay sinh", "nam sinh", "date of birth", "birth", " dob "}, QStringLiteral("Ngày sinh")},
    };
    return columns;
}

// Name and birth date form one kind with two columns, so neither counts without the other. The
// order here is also the order of the items in both sentences.
const std::array<KeyKind, 4>& key_kinds()
{
    static const std::array<KeyKind, 4> kinds{{
        {QStringLiteral("SĐT"), QStringLiteral("số điện thoại"), QStringLiteral("số điện thoại"),
         {&DuplicateColumns::phone}},
        {QStringLiteral("Email"), QStringLiteral("email"), QStringLiteral("email"), {&DuplicateColumns::email}},
        {QStringLiteral("CCCD/CMND"), QStringLiteral("số CCCD/CMND"), QStringLiteral("CCCD/CMND"),
         {&DuplicateColumns::id_number}},
        {QStringLiteral("Họ tên + ngày sinh"), QStringLiteral("họ tên và ngày sinh"),
         QStringLiteral("cả họ tên và ngày sinh"), {&DuplicateColumns::full_name, &DuplicateColumns::birth_date}},
    }};
    return kinds;
}

bool can_compare(const KeyKind& kind, const DuplicateColumns& columns)
{
    for (int DuplicateColumns::*column : kind.columns)
        if (columns.*column < 0)
            return false;
    return true;
}

// With a name column at 2 and all other positions -1 this is false: the last kind lacks its birth
// date, and the others have no column at all.
bool DuplicateColumns::any_key() const
{
    for (const KeyKind& kind : key_kinds())
        if (can_compare(kind, *this))
            return true;
    return false;
}

QString same_key_sentence()
{
    QStringList items;
    for (const KeyKind& kind : key_kinds())
        items << QStringLiteral("cùng ") + kind.shared;
    return listed_with_or(items);
}

QString needed_columns_sentence()
{
    QStringList items;
    for (const KeyKind& kind : key_kinds())
        items << kind.needed;
    return listed_with_or(items);
}

QString fold_text(QStringView text)
{
    // Decomposing splits "ệ" into "e" and two combining marks, which the loop then drops. "  Số
    // ĐIỆN thoại " ends up as "so dien thoai".
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    bool pending_space = false;
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c.isSpace()) {
            // A blank is only remembered here and written before the next visible character, so
            // leading and trailing blanks vanish and a run becomes one space.
            pending_space = !out.isEmpty();
            continue;
        }
        // "đ" is a letter of its own in Unicode and has no decomposition, so dropping marks would
        // leave it as it is.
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
    // Valid JSON can still be an array or a number; looking up keys needs an object, so this is
    // treated like a read error.
    if (r.ok && !r.value.is_object())
        error = QStringLiteral("nội dung không phải một đối tượng JSON");
    if (!error.isEmpty()) {
        console_line(QStringLiteral("Lỗi đọc cấu hình cột tìm trùng, tìm cột theo tên tiêu đề: %1").arg(error));
        return names;
    }
    for (const KeyColumn& column : key_columns())
        names.*column.name = json_text(r.value, column.settings_key).trimmed();
    return names;
}

bool save_duplicate_columns(const DuplicateColumnNames& names, QString* error)
{
    ordered_json value = ordered_json::object();
    // All the columns are written, those without a name too, in the order of key_columns().
    for (const KeyColumn& column : key_columns())
        value[column.settings_key] = to_std(names.*column.name);
    return settings_file::write(duplicate_columns_path(), value, error);
}

DuplicateColumns resolve_duplicate_columns(const QStringList& columns, const DuplicateColumnNames& names)
{
    QStringList folded;
    // Folded once for all the key columns; `folded` keeps the same positions as `columns`, so an
    // index found in one holds for the other.
    for (const QString& c : columns)
        folded.append(fold_text(c));
    DuplicateColumns out;
    for (const KeyColumn& column : key_columns())
        out.*column.position = column_for(columns, folded, names.*column.name, column.header_words, out.missing);
    return out;
}

} // namespace duplicates
