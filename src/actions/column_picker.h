#pragma once
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

// A drop-down of the table's columns for a settings dialog. A stored column that the
// current table lacks is never lost: it is listed as "<name> (không có trong database)",
// chosen, marked in red, and given back unchanged unless the user picks another column.
// `none_label` (for example "— Không dùng —") is the first entry and stands for "no
// column"; without it the list holds columns only.
QComboBox* make_column_picker(const QStringList& columns, const QString& stored, const QString& none_label = {},
                              QWidget* parent = nullptr);
// Fills an existing drop-down the same way (its entries are replaced).
void fill_column_picker(QComboBox& box, const QStringList& columns, const QString& stored,
                        const QString& none_label = {});
// The column the drop-down stands for: the column's name, the stored name of a missing
// column, "" for the none entry.
QString picked_column(const QComboBox& box);
// True while the drop-down shows a stored column the table lacks.
bool picked_column_is_missing(const QComboBox& box);
// The entry shown for a stored column the table lacks.
QString missing_column_label(const QString& column);
