#pragma once

class QWidget;
class QDialog;

// Fits a built dialog to the screen of `widget` (the primary screen when there is no
// widget or it cannot tell) at `scale` of the available area, at least 200 px each way,
// and centres it on `widget` when visible, otherwise on that area, fully on screen.
void center_and_scale_dialog(QWidget* widget, QWidget* dialog, double scale = 0.85);
