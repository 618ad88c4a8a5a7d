/*
 * Keeps one Qt style sheet for settings dialogs and hands it out as a QString, decoded anew on
 * each call.
 */
#include "actions/dialog_style.h"

namespace {

// Selectors with # match a widget's objectName, so a button gets its look only when the dialog
// names it saveBtn, cancelBtn and so on. The field rules go by class and need no name.
const char* SETTINGS_DIALOG = R"(
QDialog { background: #f8fafc; }
#title { font-weight: 700; font-size: 14px; color: #1e293b; }
#hint { color: #64748b; font-size: 12px; }
QLineEdit, QPlainTextEdit, QTextEdit { border: 1px solid #cbd5e1; border-radius: 6px; background: white; }
#saveBtn {
    background: #4f46e5; color: white; border: none; border-radius: 6px; padding: 8px 16px; font-weight: 600;
}
#saveBtn:hover { background: #4338ca; }
#cancelBtn {
    background: #e2e8f0; color: #334155; border: none; border-radius: 6px; padding: 8px 16px; font-weight: 600;
}
#cancelBtn:hover { background: #cbd5e1; }
#toggleAllBtn, #browseBtn, #addTabBtn {
    background: #eef2ff; color: #3730a3; border: 1px solid #e0e7ff; border-radius: 6px; padding: 6px 10px;
}
#toggleAllBtn:hover, #browseBtn:hover, #addTabBtn:hover { background: #e0e7ff; }
)";

} // namespace

QString settings_dialog_style_sheet() { return QString::fromUtf8(SETTINGS_DIALOG); }
