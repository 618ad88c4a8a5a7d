#include "grid/droplist_delegate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

DroplistDelegate::DroplistDelegate(QStringList values, QObject* parent)
    : QStyledItemDelegate(parent), values_(std::move(values))
{
}

QWidget* DroplistDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    // Typed text is a cell value, not a new choice, and must not be completed into one.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->addItems(values_);
    widen_list_to_values(*box);
    return box;
}

void widen_list_to_values(QComboBox& box)
{
    // The list opens as wide as its longest value needs (up to the screen), so that
    // values alike at both ends can be told apart however narrow the column is.
    const QFontMetrics metrics(box.view()->font());
    int widest = 0;
    for (int i = 0; i < box.count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(box.itemText(i)));
    const int frame = 2 * box.view()->frameWidth() + box.view()->verticalScrollBar()->sizeHint().width() + 24;
    int width = widest + frame;
    if (const QScreen* screen = box.screen())
        width = std::min(width, screen->availableGeometry().width());
    box.view()->setMinimumWidth(std::max(width, box.width()));
}

void DroplistDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box)
        return;
    // Also a text that is not one of the values.
    box->setEditText(index.data(Qt::EditRole).toString());
}

void DroplistDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor))
        model->setData(index, box->currentText(), Qt::EditRole);
}

void attach_droplist_delegates(QTableWidget& grid, const QStringList& columns, const DroplistColumns& droplists)
{
    // The view holds its column delegates weakly: deleting an old one unsets it on any
    // column it was left on (columns beyond the current count included).
    for (DroplistDelegate* old : grid.findChildren<DroplistDelegate*>(Qt::FindDirectChildrenOnly)) {
        old->setParent(nullptr);
        old->deleteLater();
    }
    for (qsizetype j = 0; j < columns.size() && j + 1 < grid.columnCount(); ++j) {
        const auto found = droplists.constFind(columns[j]);
        if (found != droplists.constEnd())
            grid.setItemDelegateForColumn(int(j) + 1, new DroplistDelegate(*found, &grid));
        else if (qobject_cast<DroplistDelegate*>(grid.itemDelegateForColumn(int(j) + 1)))
            grid.setItemDelegateForColumn(int(j) + 1, nullptr);
    }
}
