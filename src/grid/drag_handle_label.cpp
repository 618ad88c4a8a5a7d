/*
 * Turns a left-button drag on a row's handle into a request to move that row. A press selects the
 * row and lays a picture of it over the table, moves shift the picture and the selection, and the
 * release removes the picture and emits drag_released. The table itself is not reordered here;
 * that is left to whoever receives the signal.
 */
#include "grid/drag_handle_label.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QTableWidget>

#include <algorithm>

DragHandleLabel::DragHandleLabel(QTableWidget* table, int row, QWidget* parent)
    : QLabel(QStringLiteral("⠿"), parent), table_(table), row_(row)
{
    setObjectName(QStringLiteral("dragHandle"));
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::OpenHandCursor);
}

void DragHandleLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !table_) {
        QLabel::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    setCursor(Qt::ClosedHandCursor);
    table_->selectRow(row_);
    lay_ghost();
    event->accept();
}

void DragHandleLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !table_) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    QWidget* viewport = table_->viewport();
    // The event's own position is relative to this small label, while rowAt and the ghost need
    // viewport coordinates.
    const QPoint at = viewport->mapFromGlobal(event->globalPosition().toPoint());
    if (ghost_) {
        // Centres the ghost on the pointer but keeps it inside the viewport. With a viewport 300
        // high and a ghost of 30, y = 10 gives -5 and so 0, and y = 295 gives 280 and so 270. The
        // inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
        const int top = std::clamp(at.y() - ghost_->height() / 2, 0, std::max(0, viewport->height() - ghost_->height()));
        ghost_->move(0, top);
    }
    // Outside the rows rowAt gives -1, and the last selected row stays selected.
    if (const int row = table_->rowAt(at.y()); row >= 0)
        table_->selectRow(row);
    event->accept();
}

void DragHandleLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_ || event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    // The drag state is cleared before the table check, so the handle is reset even when the table
    // is gone.
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
    remove_ghost();
    event->accept();
    if (!table_)
        return;
    const int target = row_under(event->globalPosition());
    // Last: the move renders the page again, which may replace this handle's cell.
    emit drag_released(row_, target);
}

int DragHandleLabel::row_under(const QPointF& global) const
{
    const QPoint at = table_->viewport()->mapFromGlobal(global.toPoint());
    const int row = table_->rowAt(at.y());
    if (row >= 0)
        return row;
    // Above the rows (over the header) is the top of the page; below them, its end.
    return at.y() < 0 ? 0 : table_->rowCount() - 1;
}

void DragHandleLabel::lay_ghost()
{
    remove_ghost();
    const int height = table_->rowHeight(row_);
    // A row without height has no picture; the drag goes on without a ghost.
    if (height <= 0)
        return;
    QWidget* viewport = table_->viewport();
    const int top = table_->rowViewportPosition(row_);
    auto* ghost = new QLabel(viewport);
    // Taken while the new label is still hidden, so the label is not in its own picture.
    ghost->setPixmap(viewport->grab(QRect(0, top, viewport->width(), height)));
    ghost->setStyleSheet(QStringLiteral("border: 1px solid #4f46e5; background: white;"));
    auto* opacity = new QGraphicsOpacityEffect(ghost);
    opacity->setOpacity(0.8);
    ghost->setGraphicsEffect(opacity);
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost->setGeometry(0, top, viewport->width(), height);
    ghost->show();
    ghost->raise();
    ghost_ = ghost;
}

void DragHandleLabel::remove_ghost()
{
    if (ghost_) {
        // Hidden at once, because deleteLater waits for the event loop.
        ghost_->hide();
        ghost_->deleteLater();
    }
    ghost_ = nullptr;
}
