#pragma once
#include <QLabel>
#include <QPointer>
#include <QTableWidget>


// The "⠿" handle in a row's tick cell. It knows the grid (or frozen table) it sits in
// and the grid row whose cell holds it; tick cells stay with their row, so the row
// never goes stale.
class DragHandleLabel : public QLabel {
    Q_OBJECT
public:
    DragHandleLabel(QTableWidget* table, int row, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    int row() const { return row_; }

private:
    QPointer<QTableWidget> table_;
    int row_;
};
