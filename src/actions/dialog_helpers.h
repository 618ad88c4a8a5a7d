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

class QPushButton;

// Makes `button` the dialog's default, pressed by Enter in its text fields, or leaves the
// dialog without one (Enter presses nothing) when it is null. Every other push button of
// the dialog stops taking the default when it gets focus, so that Enter never presses a
// button only because it was built first.
void set_default_button(QDialog& dialog, QPushButton* button);
