#pragma once
#include <QString>

// The shared look of the settings dialogs (visibility, location, droplists and the
// features' own), light whatever the sidebar around them.
QString settings_dialog_style_sheet();
