#pragma once
#include <QComboBox>
#include <QStringList>

// One box of the grid's filter row: an editable drop-down whose list offers the
// column's values. What the user types only filters; it is never added to the list,
// and nothing is completed for them. The list starts with an empty entry, which
// clears the filter when picked.
class ExcelFilterCombo : public QComboBox {
    Q_OBJECT
public:
    explicit ExcelFilterCombo(QWidget* parent = nullptr);

    // The list becomes the empty entry followed by `values`; the text shown stays and
    // no change is reported.
    void set_values(const QStringList& values);
    // Shows `text` without reporting a change.
    void set_text_quietly(const QString& text);
};
