// Takes screenshots of Qt's own dialogs as the program shows them, with its Vietnamese
// translation: the save dialog and its question before replacing a file, the folder dialog,
// the colour and text dialogs, a Yes/No question with details, and a text field's menu.
// Usage (under a display, e.g. xvfb-run): qt_dialog_shots <output folder>
#include "actions/qt_prompts.h"
#include "app/qt_translation.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace {
// Set once in main before the first shot; as a global it can be reached from the callbacks below,
// which capture nothing.
QDir g_out;

void shot(QWidget& widget, const QString& name)
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const QString path = g_out.filePath(name);
    widget.grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

// Runs `look` on the modal window once the event loop that shows it is running.
void when_shown(const std::function<void(QWidget&)>& look)
{
    // Has to be armed before the call that opens the dialog, because that call blocks; the timer
    // then fires inside the dialog's own event loop. The function is copied into the timer's
    // callback, so a temporary lambda may be passed. Without a modal window after 300 ms, nothing
    // is run.
    QTimer::singleShot(300, [look] {
        if (QWidget* modal = QApplication::activeModalWidget())
            look(*modal);
    });
}

// Works through two nested modal loops: the first callback runs in the save dialog and clicks
// Save, which opens the replace question; the second runs in that question and answers No. The
// click then returns, the save dialog is rejected and save_file comes back.
void save_dialog(const QString& folder)
{
    // An empty file is enough: the name typed below must already exist for the dialog to ask about
    // replacing it.
    QFile(QDir(folder).filePath(QStringLiteral("Danh sách ứng viên.xlsx"))).open(QIODevice::WriteOnly);
    QDir(folder).mkdir(QStringLiteral("Báo cáo"));
    when_shown([](QWidget& dialog) {
        shot(dialog, QStringLiteral("save_dialog.png"));
        // Armed before the click on Save, since that click does not return while the question is
        // open.
        when_shown([](QWidget& question) {
            shot(question, QStringLiteral("replace_question.png"));
            static_cast<QMessageBox&>(question).button(QMessageBox::No)->click();
        });
        // "fileNameEdit" and "buttonBox" are the object names inside Qt's own file dialog, so this
        // depends on that dialog being shown and not the platform's native one.
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("Danh sách ứng viên.xlsx"));
        dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save)->click();
        // Answering No leaves the save dialog open, so it must be closed here for save_file to
        // return.
        static_cast<QDialog&>(dialog).reject();
    });
    QtPrompts().save_file(nullptr, QStringLiteral("Xuất danh sách"), folder, QStringLiteral("Excel (*.xlsx)"));
}

// Uses the same folder as save_dialog, which runs first and leaves the subfolder "Báo cáo" for
// this dialog to list.
void folder_dialog(const QString& folder)
{
    when_shown([](QWidget& dialog) {
        shot(dialog, QStringLiteral("folder_dialog.png"));
        static_cast<QDialog&>(dialog).reject();
    });
    QtPrompts().existing_directory(nullptr, QStringLiteral("Chọn thư mục lưu"), folder);
}

void colour_and_text_dialogs()
{
    when_shown([](QWidget& dialog) {
        shot(dialog, QStringLiteral("colour_dialog.png"));
        static_cast<QDialog&>(dialog).reject();
    });
    QtPrompts().color(nullptr, QStringLiteral("Màu nền"), QStringLiteral("#4f46e5"));
    // Armed after the colour dialog has returned, so this callback meets the text dialog and not
    // the one before it.
    when_shown([](QWidget& dialog) {
        shot(dialog, QStringLiteral("text_dialog.png"));
        static_cast<QDialog&>(dialog).reject();
    });
    QtPrompts().get_text(nullptr, QStringLiteral("Đổi tên cột"), QStringLiteral("Tên mới:"), QStringLiteral("Email"));
}

// Uses show() instead of exec(), so no timer is needed: the shot follows directly, and the box
// goes away at the end of the function.
void question_box()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Xóa ứng viên"),
                    QStringLiteral("Xóa 3 ứng viên đã chọn?"), QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.setDetailedText(QStringLiteral("Nguyễn Văn A\nTrần Thị B\nLê Văn C"));
    box.show();
    shot(box, QStringLiteral("question.png"));
}

void line_edit_menu()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(QStringLiteral("Nguyễn Văn A"));
    layout->addWidget(edit);
    window.resize(360, 260);
    window.show();
    // With text selected, the menu entries that need a selection, such as Copy, are enabled in the
    // picture.
    edit->selectAll();
    // The line edit opens its menu without waiting for it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), edit->mapToGlobal(QPoint(10, 10)));
    // sendEvent delivers the event before it returns, so the menu is already the active popup on
    // the next line.
    QApplication::sendEvent(edit, &event);
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        shot(*menu, QStringLiteral("line_edit_menu.png"));
        menu->close();
    }
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qt_dialog_shots <output folder>\n");
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    // Comes before the dialogs are created, because they take their texts while being built; a
    // failed load ends the program instead of giving pictures in the wrong language.
    if (!make_qt_dialogs_vietnamese()) {
        std::fprintf(stderr, "the Vietnamese translation of Qt did not load\n");
        return 1;
    }
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    // Removed with its contents when main returns, so the sample file and subfolder do not end up
    // among the pictures.
    QTemporaryDir folder;
    save_dialog(folder.path());
    folder_dialog(folder.path());
    colour_and_text_dialogs();
    question_box();
    line_edit_menu();
    return 0;
}
