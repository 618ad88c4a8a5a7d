#pragma once
#include <QLabel>
#include <QPointer>
#include <QTableWidget>

// The "⠿" handle in a row's tick cell. It knows the grid (or frozen table) it sits in
// and the grid row whose cell holds it; tick cells stay with their row, so the row
// never goes stale.
//
// Dragging it with the left button moves the row: a ghost image of the row follows
// the pointer over the table, the row under the pointer is selected, and the release
// reports where the row should go.
class DragHandleLabel : public QLabel {
    Q_OBJECT
public:
    DragHandleLabel(QTableWidget* table, int row, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    int row() const { return row_; }
    // The image of the row that follows the pointer while dragging (null otherwise).
    QLabel* ghost() const { return ghost_; }

signals:
    // The handle of grid row `source_row` was released over `target_row` (the page's
    // last row when released below the rows).
    void drag_released(int source_row, int target_row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void lay_ghost();
    void remove_ghost();
    int row_under(const QPointF& global) const;

    QPointer<QTableWidget> table_;
    int row_;
    bool dragging_ = false;
    QPointer<QLabel> ghost_;
};
