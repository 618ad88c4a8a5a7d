#pragma once
#include <QString>

// The main window's style sheet: the dark sidebar (actions/sidebar_style) beside the
// light work area.
QString main_window_style_sheet();

// The style sheet of the whole application, set once at start.
QString application_style_sheet();
