#pragma once
#include "table/droplists.h"

#include <QStringList>
#include <QStyledItemDelegate>

class QComboBox;
class QTableWidget;

// Cell editor of a column with a droplist: an editable drop-down of the droplist's
// values that still takes any typed text.
class DroplistDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DroplistDelegate(QStringList values, QObject* parent = nullptr);

    const QStringList& values() const { return values_; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QStringList values_;
};

// Gives grid column j + 1 a DroplistDelegate when data column j has droplist values,
// and takes any droplist editor off the other columns.
// Lets the drop-down list of `box` be as wide as its longest value needs.
void widen_list_to_values(QComboBox& box);

void attach_droplist_delegates(QTableWidget& grid, const QStringList& columns, const DroplistColumns& droplists);
