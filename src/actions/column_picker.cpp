/*
 * Fills a combo box with column names, each entry carrying its column as item data, and a missing
 * column carrying a flag besides. The picked_ functions read only that data, so the decorated
 * label never reaches the caller as a column name.
 */
#include "actions/column_picker.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>

namespace {
constexpr int COLUMN_ROLE = Qt::UserRole; // what addItem's data goes to
constexpr int MISSING_ROLE = Qt::UserRole + 1;
const char* const WATCHED = "column_picker_watched";
const QColor MISSING_COLOR(0xc6, 0x28, 0x28);

void mark_missing(QComboBox& box, bool missing)
{
    // The closed box shows the red of a missing column too, not only its list entry.
    box.setStyleSheet(missing ? QStringLiteral("QComboBox { color: %1; }").arg(MISSING_COLOR.name()) : QString());
    box.setToolTip(missing ? QStringLiteral("Cột này không có trong database hiện tại; hãy chọn cột khác hoặc "
                                            "giữ nguyên nếu database sẽ có cột này.")
                           : QString());
}
} // namespace

QString missing_column_label(const QString& column)
{
    return QStringLiteral("%1 (không có trong database)").arg(column);
}

void fill_column_picker(QComboBox& box, const QStringList& columns, const QString& stored, const QString& none_label)
{
    box.clear();
    if (!none_label.isEmpty())
        box.addItem(none_label, QString());
    for (const QString& column : columns)
        box.addItem(column, column);
    // An empty stored name leaves the first entry chosen: the none entry if there is one,
    // otherwise the first column.
    int chosen = 0;
    if (!stored.isEmpty()) {
        chosen = box.findData(stored, COLUMN_ROLE);
        if (chosen < 0) {
            // With a none entry, columns A and B and stored C, the search gives -1, C becomes the
            // fourth entry and chosen is 4 - 1 = 3.
            box.addItem(missing_column_label(stored), stored);
            chosen = box.count() - 1;
            box.setItemData(chosen, true, MISSING_ROLE);
            box.setItemData(chosen, QBrush(MISSING_COLOR), Qt::ForegroundRole);
        }
    }
    box.setCurrentIndex(box.count() > 0 ? chosen : -1);
    // Needed besides the handler below, which is not yet connected on the first fill and stays
    // silent when the index does not change.
    mark_missing(box, picked_column_is_missing(box));
    // The property remembers the connection, so refilling the same box does not stack handlers.
    // With the box as context object, the connection ends with it and the captured reference
    // cannot outlive it.
    if (!box.property(WATCHED).toBool()) {
        box.setProperty(WATCHED, true);
        QObject::connect(&box, &QComboBox::currentIndexChanged, &box,
                         [&box] { mark_missing(box, picked_column_is_missing(box)); });
    }
}

QComboBox* make_column_picker(const QStringList& columns, const QString& stored, const QString& none_label,
                              QWidget* parent)
{
    auto* box = new QComboBox(parent);
    fill_column_picker(*box, columns, stored, none_label);
    return box;
}

QString picked_column(const QComboBox& box)
{
    const QVariant column = box.currentData(COLUMN_ROLE);
    return column.isValid() ? column.toString() : QString();
}

bool picked_column_is_missing(const QComboBox& box)
{
    // Entries without the flag, or no current entry, give an invalid QVariant, which reads as
    // false.
    return box.currentData(MISSING_ROLE).toBool();
}
