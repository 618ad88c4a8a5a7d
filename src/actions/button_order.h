#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

struct ActionBox;

// Box title -> button labels in display order, as kept in button_order.json.
using ButtonOrder = QMap<QString, QStringList>;

// The labels of a box in display order: the saved labels the box still has, in saved
// order, then its other labels in table order. A saved former label stands for the
// button that took over its slot (current_label); other labels the box no longer has
// are dropped.
QStringList ordered_labels(const ActionBox& box, const QStringList& saved);

// Reads button_order.json. A missing file, or one that cannot be used, gives the empty
// order (table order everywhere); the latter with a console line.
ButtonOrder _load_button_order_config();

// Writes the order of every box, in sidebar order, to button_order.json. A failure
// gives false and a console line; the caller keeps showing the new order.
bool save_button_order_config(const ButtonOrder& order);
