/*
 * Builds a centred grip label with an open-hand cursor, bound to one table and row.
 */
#include "table/drag_handle_label.h"

#include <QTableWidget>

DragHandleLabel::DragHandleLabel(QTableWidget* table, int row, QWidget* parent)
    : QLabel(QStringLiteral("⠿"), parent), table_(table), row_(row)
{
    setObjectName(QStringLiteral("dragHandle"));
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::OpenHandCursor);
}
