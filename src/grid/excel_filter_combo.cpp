#include "grid/excel_filter_combo.h"

#include <QLineEdit>
#include <QSignalBlocker>

ExcelFilterCombo::ExcelFilterCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    lineEdit()->setPlaceholderText(QStringLiteral("Lọc / gõ tìm..."));
    lineEdit()->setClearButtonEnabled(true);
    addItem(QString());
}

void ExcelFilterCombo::set_values(const QStringList& values)
{
    const QSignalBlocker quiet(this);
    const QString text = currentText();
    clear();
    addItem(QString());
    addItems(values);
    setEditText(text);
}

void ExcelFilterCombo::set_text_quietly(const QString& text)
{
    const QSignalBlocker quiet(this);
    setEditText(text);
}
