#pragma once

// Qt's own texts (standard buttons, file dialogs, message box details, the text fields' menu)
// in Vietnamese: Qt has no Vietnamese translation of them, so the program embeds its own.
// Also makes the non-Windows platforms use Qt's file dialog, the one that translation covers;
// Windows keeps its own dialogs, which speak the system's language. False when the translation
// cannot be loaded (the dialogs then stay in English).
bool make_qt_dialogs_vietnamese();
