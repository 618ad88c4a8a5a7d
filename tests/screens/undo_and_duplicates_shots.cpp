// Screenshots of the undo of an import and of the duplicate finder in the main window,
// for looking at them without clicking through: the undo dialog over two recorded
// batches, the duplicate dialog, and the grid showing one group. Usage (under a display,
// e.g. xvfb-run):
//   undo_and_duplicates_shots <database.xlsx> <output folder>
// The settings folder is whatever APPDATA says; scripts/screenshots.sh sets up a
// throw-away one. Two batches are made as the features make them (a change of the table
// between a recorder and a save), and a few rows are entered a second time.
#include "actions/sidebar.h"
#include "app/tervalis_app.h"
#include "duplicates/duplicate_dialog.h"
#include "journal/import_journal.h"
#include "journal/undo_dialog.h"
#include "shot_arguments.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include <cstdio>

namespace {

void settle()
{
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

void shot(QWidget& widget, const QString& path)
{
    settle();
    widget.grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

void screen_shot(const QString& path)
{
    settle();
    QApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s\n", qPrintable(path));
}

void click(TervalisApp& window, const QString& label)
{
    CollapsibleSection* section = window.sidebar()->section(QStringLiteral("📥  IMPORT"));
    section->set_open(true);
    section->button(label)->click();
}

// Two batches: rows entered again (one phone written +84, one e-mail in capitals) and a
// results batch over a few rows.
void make_batches(TervalisApp& window)
{
    CandidateTable& table = window.df_main();
    const QStringList columns = table.columns();
    const int phone = columns.indexOf(QStringLiteral("Số điện thoại"));
    const int email = columns.indexOf(QStringLiteral("Email"));
    std::vector<QStringList> again;
    for (int p : {3, 10, 25}) {
        QStringList row = table.row_texts(p);
        if (phone >= 0 && row[phone].startsWith(QLatin1Char('0')))
            row[phone] = QStringLiteral("+84 ") + row[phone].mid(1);
        if (email >= 0)
            row[email] = row[email].toUpper();
        again.push_back(row);
    }
    {
        const BatchRecorder batch(table, window.db_path(), BatchKind::ListImport,
                                  {QDir::home().filePath(QStringLiteral("Downloads/danh_sach_dot_5.xlsx"))});
        table.insert_rows_at_top(columns, again);
        if (window.save_database(true))
            batch.record();
    }
    {
        const BatchRecorder batch(table, window.db_path(), BatchKind::ResultsImport,
                                  {QDir::home().filePath(QStringLiteral("Downloads/ket_qua_PV_thang_6.xlsx"))});
        const int result = columns.indexOf(QStringLiteral("Kết quả"));
        for (int p = 5; p < 12 && result >= 0; ++p)
            table.set_cell_at(p, result, QStringLiteral("Đạt vòng 2"));
        if (window.save_database(true))
            batch.record();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::optional<ShotArguments> args = start_shots(argc, argv, "undo_and_duplicates_shots");
    if (!args)
        return 2;
    const QDir& out = args->out;

    TervalisApp window;
    if (!window.set_db_path(args->database, false))
        return 1;
    window.show();
    settle();
    make_batches(window);

    click(window, QStringLiteral("↩️ Hoàn tác Import"));
    auto* undo = qobject_cast<UndoImportDialog*>(window.open_dialogs().last().data());
    if (!undo)
        return 1;
    undo->list()->setCurrentItem(undo->list()->topLevelItem(1));
    shot(*undo, out.filePath(QStringLiteral("undo-dialog.png")));
    screen_shot(out.filePath(QStringLiteral("undo-screen.png")));
    undo->close();

    click(window, QStringLiteral("🔎 Tìm ứng viên trùng"));
    auto* twins = qobject_cast<duplicates::DuplicateDialog*>(window.open_dialogs().last().data());
    if (!twins)
        return 1;
    shot(*twins, out.filePath(QStringLiteral("duplicates-dialog.png")));
    twins->list()->setCurrentItem(twins->list()->topLevelItem(0));
    shot(window, out.filePath(QStringLiteral("duplicates-grid.png")));
    screen_shot(out.filePath(QStringLiteral("duplicates-screen.png")));
    twins->close();
    return 0;
}
