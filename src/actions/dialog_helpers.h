#pragma once
#include <QString>

class QWidget;
class QDialog;

// Fits a built dialog to the screen of `widget` (the primary screen when there is no
// widget or it cannot tell) at `scale` of the available area, at least 200 px each way,
// and centres it on `widget` when visible, otherwise on that area, fully on screen.
void center_and_scale_dialog(QWidget* widget, QWidget* dialog, double scale = 0.85);

// A user's text (a column or list name) as a label of a button, menu entry, tab or
// check box: "&" doubled so that Qt shows it instead of taking it for a shortcut key.
QString as_plain_label(const QString& text);
