#pragma once
#include <QString>
#include <QStringList>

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

    bool any_key() const { return phone >= 0 || email >= 0 || id_number >= 0 || (full_name >= 0 && birth_date >= 0); }
};

// A named column when the settings name one (nothing when the table lacks it), else
// the first column whose header, without diacritics and case, says what it holds:
// "điện thoại", "sđt", "di động", "phone", "mobile"; "email", "e-mail";
// "cccd", "cmnd", "căn cước", "hộ chiếu", "passport"; "họ tên", "họ và tên",
// "tên ứng viên", "full name"; "ngày sinh", "năm sinh", "date of birth", "dob".
DuplicateColumns resolve_duplicate_columns(const QStringList& columns, const DuplicateColumnNames& names);

// Text without Vietnamese diacritics (đ as d), lower case, blanks trimmed and runs of
// blanks made one space.
QString fold_text(QStringView text);

} // namespace duplicates
