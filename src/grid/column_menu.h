#pragma once
#include "table/column_commands.h"
#include "table/column_formats.h"

#include <QHash>
#include <QMenu>

class QAction;
class QTableWidgetItem;

// The column menu of the grid's header for one column: rename, delete (disabled when
// the column is locked), add, select and the format sub-menu.
class ColumnMenu : public QMenu {
    Q_OBJECT
public:
    ColumnMenu(const QString& column, bool locked, bool bold, QWidget* parent = nullptr);

    // The choice an action of this menu stands for (None for anything else).
    ColumnMenuChoice choice_of(const QAction* action) const;
    QAction* action_for(ColumnMenuChoice choice) const;
    QMenu* format_menu() const { return format_menu_; }

private:
    QAction* add_choice(QMenu* menu, const QString& text, ColumnMenuChoice choice);

    QMenu* format_menu_ = nullptr;
    QHash<const QAction*, ColumnMenuChoice> choices_;
};

// Styles one grid item after its column's format: bold exactly when the format says
// so, its text and background colours, its alignment. Items of columns without a
// format are left as they are.
void apply_item_format(QTableWidgetItem& item, const ColumnFormats& formats, const QString& column);
