/*
 * Supplies the sidebar's look as one constant style sheet. Its selectors pair a widget type with
 * an object name, and sidebar.cpp sets those names with setObjectName, so a name changed on one
 * side only loses its styling without an error. Type selectors also match subclasses, which is how
 * the QPushButton and QProgressBar rules reach ReorderableButton and ProgressLineBar.
 */
#include "actions/sidebar_style.h"

QString sidebar_style_sheet()
{
    // Among rules of equal weight the later one wins, so their order matters: an open box under
    // the pointer keeps its :checked background, #172554, and the danger colour replaces the
    // shared one. The bar's 9px radius is half of PROGRESS_BAR_HEIGHT (18); change them together.
    return QStringLiteral(R"(
Sidebar#sidebar { background-color: #0f172a; border: none; }
QScrollArea#scrollArea, QWidget#scrollContent { background: transparent; border: none; }
QFrame#brandFrame { background-color: #0b1220; padding: 16px; border: none; border-bottom: 1px solid #1e293b; }
QLabel#logoText { color: #22d3ee; font-size: 15px; font-weight: 700; letter-spacing: 0.5px; background: transparent; }

QPushButton#sectionButton, QPushButton#sectionButtonDanger {
    background-color: #1e293b; color: #e2e8f0; border: none; border-radius: 8px;
    text-align: left; padding: 10px 14px; font-weight: 600; font-size: 13px;
}
QPushButton#sectionButton:hover { background-color: #29405e; }
QPushButton#sectionButton:pressed { background-color: #16283f; padding-left: 18px; }
QPushButton#sectionButton:checked { background-color: #172554; color: #67e8f9; border: 1px solid #22d3ee; }
QPushButton#sectionButtonDanger { color: #fca5a5; }
QPushButton#sectionButtonDanger:hover { background-color: #5b1f1f; }
QPushButton#sectionButtonDanger:pressed { background-color: #3f1414; padding-left: 18px; }
QPushButton#sectionButtonDanger:checked { background-color: #450a0a; color: #fecaca; border: 1px solid #dc2626; }

QFrame#sectionContent {
    background-color: #111c30; border: none;
    border-bottom-left-radius: 8px; border-bottom-right-radius: 8px; margin-bottom: 4px;
}
QPushButton#subButton {
    background: transparent; color: #cbd5e1; border: none; text-align: left;
    padding: 9px 10px; border-radius: 6px; font-size: 12.5px;
}
QPushButton#subButton:hover { color: #ffffff; background-color: #2563eb; }
QPushButton#subButton:pressed { background-color: #1d4ed8; padding-left: 14px; }
QPushButton#subButton:disabled { color: #475569; }

QFrame#resetFrame { background-color: #0b1220; border: none; border-top: 1px solid #1e293b; }
QProgressBar#progressBar {
    background-color: #1e293b; border: 1px solid #334155; border-radius: 9px;
    color: #e2e8f0; text-align: center;
}
QProgressBar#progressBar::chunk { background-color: #22d3ee; border-radius: 8px; }
)");
}
