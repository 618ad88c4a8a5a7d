#pragma once
#include <QString>

// The main window's style sheet: the dark sidebar (actions/sidebar_style) beside the
// light work area.
QString main_window_style_sheet();

// The shared look of the grid's own settings dialogs (visibility, location, droplists).
QString settings_dialog_style_sheet();
