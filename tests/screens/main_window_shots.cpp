// Takes screenshots of the main window in its typical states, for looking at the
// program without clicking through it: a sidebar box open, page 1, the frozen column
// on, the last page, a search with the filter row. Usage (under a display, e.g. xvfb-run):
//   main_window_shots <database.xlsx> <output folder>
// The settings folder is whatever APPDATA says; scripts/screenshots.sh sets up a
// throw-away one.
#include "actions/sidebar.h"
#include "app/tervalis_app.h"
#include "grid/candidate_grid.h"
#include "grid/excel_filter_combo.h"
#include "grid/grid_filters.h"
#include "shot_arguments.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>

namespace {
void shot(QWidget& window, const QString& path)
{
    QApplication::processEvents();
    window.grab().save(path);
    std::printf("%s\n", qPrintable(path));
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::optional<ShotArguments> args = start_shots(argc, argv, "main_window_shots");
    if (!args)
        return 2;
    const QDir& out = args->out;

    TervalisApp window;
    if (!window.set_db_path(args->database, false))
        return 1;
    window.show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();

    shot(window, out.filePath(QStringLiteral("1-page1.png")));
    // The whole screen, to see that the window fits it.
    QApplication::primaryScreen()->grabWindow(0).save(out.filePath(QStringLiteral("0-screen.png")));
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    std::printf("screen %dx%d, window %dx%d at %d,%d\n", area.width(), area.height(), window.frameGeometry().width(),
                window.frameGeometry().height(), window.x(), window.y());

    window.sidebar()->sections().first()->title_button()->click();
    shot(window, out.filePath(QStringLiteral("2-sidebar-open.png")));

    window.action_toggle_freeze(true);
    window.table()->horizontalScrollBar()->setValue(window.table()->horizontalScrollBar()->maximum() / 2);
    shot(window, out.filePath(QStringLiteral("3-frozen.png")));
    window.action_toggle_freeze(false);

    window.change_page(window.grid()->page_count());
    shot(window, out.filePath(QStringLiteral("4-last-page.png")));

    // A search typed in the toolbar, with the filter row showing and a filter box filled.
    window.findChild<QLineEdit*>(QStringLiteral("searchInput"))->setText(QStringLiteral("hà"));
    window.grid_filters()->_apply_global_search();
    window.grid_filters()->filter_widget(window.df_main().columns().value(3))->set_text_quietly(QStringLiteral("nữ"));
    window.action_toggle_freeze(true);
    window.table()->horizontalScrollBar()->setValue(0);
    shot(window, out.filePath(QStringLiteral("5-search-and-filter-row.png")));
    std::printf("after searching: window %dx%d\n", window.width(), window.height());
    return 0;
}
