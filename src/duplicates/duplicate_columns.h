#pragma once
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// The columns the duplicate finder compares. By default each is found by its header
// name; config/duplicate_columns.json names them where a team's headers differ.
namespace duplicates {

struct DuplicateColumnNames {
    QString phone;
    QString email;
    QString id_number;
    QString full_name;
    QString birth_date;
    bool operator==(const DuplicateColumnNames&) const = default;
};

QString duplicate_columns_path();
// Empty names (find by header) when the file is missing; when it cannot be read, too,
// with a console line.
DuplicateColumnNames load_duplicate_columns();
bool save_duplicate_columns(const DuplicateColumnNames& names, QString* error = nullptr);

// Positions in the table's columns, -1 for none.
struct DuplicateColumns {
    int phone = -1;
    int email = -1;
    int id_number = -1;
    int full_name = -1;
    int birth_date = -1;
    // Names set in the settings file that the table does not have.
    QStringList missing;

    // Whether any kind of key can be compared (see key_kinds()).
    bool any_key() const;
};

// One column the finder compares: its key in duplicate_columns.json, where its name and
// its position are kept, the words (folded, see fold_text) of a header that holds it,
// and what the dialog calls it.
struct KeyColumn {
    const char* settings_key;
    QString DuplicateColumnNames::*name;
    int DuplicateColumns::*position;
    std::vector<const char*> header_words;
    QString label;
};
const std::vector<KeyColumn>& key_columns();

// The kinds of key a group of rows can share, in the order a group lists them: a phone
// number, an e-mail address, an ID number, or a name together with a birth date (a name
// alone never counts).
struct KeyKind {
    QString match_label; // before the shared key in a group's matches: "SĐT"
    QString shared;      // in "rows with the same …": "số điện thoại"
    QString needed;      // in "needs a column of …": "cả họ tên và ngày sinh"
    std::vector<int DuplicateColumns::*> columns; // all of them are needed
};
const std::array<KeyKind, 4>& key_kinds();
bool can_compare(const KeyKind& kind, const DuplicateColumns& columns);

// "… cùng số điện thoại, cùng email, cùng số CCCD/CMND, hoặc cùng họ tên và ngày sinh."
QString same_key_sentence();
// "… cần cột số điện thoại, email, CCCD/CMND, hoặc cả họ tên và ngày sinh."
QString needed_columns_sentence();

// A named column when the settings name one (nothing when the table lacks it), else
// the first column whose header, folded, holds one of the column's header words.
DuplicateColumns resolve_duplicate_columns(const QStringList& columns, const DuplicateColumnNames& names);

// Text without Vietnamese diacritics (đ as d), lower case, blanks trimmed and runs of
// blanks made one space.
QString fold_text(QStringView text);

} // namespace duplicates
