#pragma once
#include <QString>

// The sidebar's rules of the main window's style sheet.
QString sidebar_style_sheet();
