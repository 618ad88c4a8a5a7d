/*
 * Holds the look of the program as two Qt style sheets, handed out as strings by two functions.
 * One covers the main window: the sidebar's rules followed by those of the work area. The other
 * restyles the lists that combo boxes open, wherever they are. Selectors starting with # match a
 * widget's object name, so the name set on a widget and the one written here must change together;
 * "toolbar" and "toolBtn", set in the toolbar's constructors, are two such names. Qt reports no
 * error for a selector that matches nothing.
 */
#include "app/theme.h"

#include "actions/sidebar_style.h"

namespace {
// Every drop-down list of the program: dark text on white, the indigo of the accents.
const char* COMBO_LIST_STYLE = R"(
QComboBox QAbstractItemView {
    background: #ffffff;
    color: #1e293b;
    selection-background-color: #4f46e5;
    selection-color: #ffffff;
    outline: 0;
}
)";

// Where two rules weigh the same, the later one wins, so their order matters. #pageSizeCombo first
// shares the 6px 10px padding of the search box, then its own rule cuts it to 3px 8px. The
// :checked rule of #toolBtn follows :hover and :pressed, so a checked button stays indigo under
// the mouse; placed above them it would turn pale. The 34px bottom padding overrides the general
// 6px for the horizontal headers of the two named tables alone.
const char* WORK_AREA = R"(
QMainWindow { background: #f1f5f9; }
#rightContainer { background: #f8fafc; }
#saveWarning { background: #fef2f2; border-bottom: 1px solid #fecaca; }
#saveWarningText { color: #991b1b; font-weight: 600; }
#saveRetryBtn { background: #dc2626; color: white; border: none; border-radius: 6px; padding: 6px 12px; font-weight: 600; }
#saveRetryBtn:hover { background: #b91c1c; }
#toolbar { background: #ffffff; border-bottom: 1px solid #e2e8f0; }
#bottomBar { background: #ffffff; border-top: 1px solid #e2e8f0; border-bottom: none; }
#searchInput, #pageSizeCombo {
    border: 1px solid #cbd5e1; border-radius: 6px; padding: 6px 10px;
    background: #f8fafc; font-size: 12.5px;
}
#searchInput:focus { border: 1px solid #3b82f6; background: white; }
#pageSizeCombo { padding: 3px 8px; min-width: 3em; }
#pageSizeCombo QAbstractItemView { selection-background-color: #4f46e5; selection-color: white; }
ExcelFilterCombo QAbstractItemView::item { min-height: 24px; padding: 0 6px; }
#toolBtn {
    background: #eef2ff; color: #3730a3; border: 1px solid #c7d2fe; border-radius: 6px;
    padding: 7px 12px; font-size: 12px; font-weight: 600;
}
#toolBtn:hover { background: #e0e7ff; border-color: #6366f1; }
#toolBtn:pressed { background: #c7d2fe; padding-top: 8px; }
#toolBtn:checked { background: #4f46e5; color: white; border-color: #4338ca; }
#toolBtn[strong="true"] { font-weight: 700; }
#rowCountLabel { color: #64748b; font-size: 12px; font-style: italic; }
QTableWidget {
    gridline-color: #e2e8f0; font-size: 12.5px; border: none; background: white;
    alternate-background-color: #f8fafc;
    selection-background-color: #dbeafe; selection-color: #1e293b;
}
QTableWidget::item { padding: 4px; }
QTableWidget QHeaderView::section {
    background: #1e293b; color: #f1f5f9; padding: 6px; font-weight: 600; font-size: 12px;
    border: none; border-right: 1px solid #334155; border-bottom: 2px solid #22d3ee;
}
#mainTable QHeaderView::section:horizontal, #frozenTable QHeaderView::section:horizontal {
    padding-bottom: 34px;
}
#frozenTable { background: white; border-right: 2px solid #94a3b8; }
#headerAllCheckbox {
    color: #f1f5f9; font-weight: 700; font-size: 12px; padding-left: 4px;
    background: transparent; spacing: 4px;
}
#headerAllCheckbox::indicator {
    width: 14px; height: 14px; border: 1px solid #cbd5e1; border-radius: 3px; background: #f8fafc;
}
#headerAllCheckbox::indicator:hover { border-color: #4f46e5; }
#headerAllCheckbox::indicator:checked { background: #4f46e5; border-color: #4338ca; }
#dragHandle { color: #94a3b8; font-size: 13px; font-weight: 700; }
#dragHandle:hover { color: #4f46e5; }
#pageBtn {
    background: #f1f5f9; border: 1px solid #cbd5e1; border-radius: 5px; min-width: 26px;
    padding: 4px; font-size: 12px;
}
#pageBtn:hover { background: #e0e7ff; }
#pageBtn:pressed { background: #c7d2fe; }
#pageBtnActive {
    background: #4f46e5; color: white; border: 1px solid #4338ca; border-radius: 5px;
    min-width: 26px; padding: 4px; font-weight: 700; font-size: 12px;
}
QScrollBar:vertical { background: #f1f5f9; width: 10px; border-radius: 5px; margin: 0; }
QScrollBar:horizontal { background: #f1f5f9; height: 10px; border-radius: 5px; margin: 0; }
QScrollBar::handle:vertical { background: #94a3b8; border-radius: 5px; min-height: 20px; }
QScrollBar::handle:horizontal { background: #94a3b8; border-radius: 5px; min-width: 20px; }
QScrollBar::handle:hover { background: #64748b; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)";

} // namespace

// The work area comes second, so its rules win over sidebar rules of equal weight.
QString main_window_style_sheet() { return sidebar_style_sheet() + QString::fromUtf8(WORK_AREA); }

// Qt ranks a widget's own or inherited sheet above the application's, so the main window can still
// override these colours.
QString application_style_sheet() { return QString::fromUtf8(COMBO_LIST_STYLE); }
