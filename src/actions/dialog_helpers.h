#pragma once
#include <QString>

class QDialog;
class QPushButton;
class QWidget;

// Fits a built dialog to the screen of `widget`'s window (the primary screen when there is
// no widget or it cannot tell) at `scale` of the available area, at least 200 px each way,
// and centres it on that window when visible, otherwise on that area, fully on screen.
void center_and_scale_dialog(QWidget* widget, QWidget* dialog, double scale = 0.85);

// A user's text (a column or list name) as a label of a button, menu entry, tab or
// check box: "&" doubled so that Qt shows it instead of taking it for a shortcut key.
QString as_plain_label(const QString& text);

// What Enter in a field of `dialog` presses: `button`, or nothing when it is null. Left
// alone, a QDialog makes the first push button built its default, whatever it does. With
// a button chosen, a button that has the focus still takes Enter itself; with none, the
// buttons built so far stop taking Enter (Space presses a focused one), because the
// dialog would otherwise make one of them the default again each time it is shown.
void set_enter_button(QDialog& dialog, QPushButton* button);
