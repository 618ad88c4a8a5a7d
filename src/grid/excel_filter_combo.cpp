/*
 * Builds the filter drop-down and refreshes its list or its text with its own signals blocked, so
 * that an update from the program is not taken for typing.
 */
#include "grid/excel_filter_combo.h"

#include "grid/droplist_delegate.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

ExcelFilterCombo::ExcelFilterCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    lineEdit()->setPlaceholderText(QStringLiteral("Lọc / gõ tìm..."));
    lineEdit()->setClearButtonEnabled(true);
    // A styled delegate lets the style sheet give the list's rows room.
    setItemDelegate(new QStyledItemDelegate(this));
    addItem(QString());
}

void ExcelFilterCombo::set_values(const QStringList& values)
{
    const QSignalBlocker quiet(this);
    // Read before clear(), which empties the edit text too; setEditText puts it back even when the
    // new list has no such entry.
    const QString text = currentText();
    clear();
    addItem(QString());
    addItems(values);
    widen_list_to_values(*this);
    setEditText(text);
}

void ExcelFilterCombo::set_text_quietly(const QString& text)
{
    const QSignalBlocker quiet(this);
    setEditText(text);
}
