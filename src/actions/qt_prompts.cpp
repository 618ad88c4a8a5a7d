/*
 * Shows the program's prompts as Qt dialogs. Apart from notice, the calls block in a modal dialog
 * and return once the user has answered. Message boxes are set to plain text and live on the
 * stack, while a notice lives on the heap, deletes itself when closed and is remembered in
 * notices_ so that the next one can be placed beside it. The report box is built by hand, because
 * its list has to scroll and its size is bound to the screen. File, text and colour prompts pass
 * through to Qt's static dialogs, with a cancelled text or colour turned into nullopt.
 */
#include "actions/qt_prompts.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Texts in boxes often carry what others wrote (file names, cells, server answers), so a
// box never reads them as rich text.
void show_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
QStyle::StandardPixmap icon_pixmap(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::Information:
        return QStyle::SP_MessageBoxInformation;
    case Prompts::Icon::Warning:
        return QStyle::SP_MessageBoxWarning;
    case Prompts::Icon::Critical:
        return QStyle::SP_MessageBoxCritical;
    }
    // Reached only by a value outside the enumerators; a new icon needs its own case, or it shows
    // as information.
    return QStyle::SP_MessageBoxInformation;
}

// The room a box may take: the screen the window is on, less a margin for the frame.
QRect room_for_box(QWidget* parent)
{
    // Without a parent the primary screen decides. The available geometry already leaves out task
    // bars, and the margin comes off every side: 1920 x 1040 becomes 1840 x 960.
    QScreen* screen = parent ? parent->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    constexpr int FRAME_MARGIN = 40;
    return screen->availableGeometry().adjusted(FRAME_MARGIN, FRAME_MARGIN, -FRAME_MARGIN, -FRAME_MARGIN);
}
} // namespace

void QtPrompts::report(QWidget* parent, Icon icon, const QString& title, const Summary& summary)
{
    // The box is on the stack and owns the widgets made with new below, so they go with it when
    // the function returns.
    QDialog box(parent);
    box.setObjectName(QStringLiteral("report_box"));
    box.setWindowTitle(title);
    const QRect room = room_for_box(parent);

    auto* icon_label = new QLabel(&box);
    const int icon_size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon_label->setPixmap(box.style()->standardIcon(icon_pixmap(icon), nullptr, &box).pixmap(icon_size));
    icon_label->setAlignment(Qt::AlignTop);

    auto* text = new QLabel(summary.text, &box);
    text->setObjectName(QStringLiteral("report_text"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Text beyond this width wraps instead of stretching the box: in a room 1840 wide the limit is
    // 1226.
    text->setMaximumWidth(room.width() * 2 / 3);

    auto* body = new QVBoxLayout;
    body->addWidget(text);
    if (!summary.detail.isEmpty()) {
        // The full list scrolls inside the box, so a list of any length leaves OK on screen.
        auto* detail = new QPlainTextEdit(summary.detail, &box);
        detail->setObjectName(QStringLiteral("report_detail"));
        detail->setReadOnly(true);
        // On a low screen the minimum shrinks so that the text and OK still fit: a room 960 high
        // gives min(200, 240) = 200, one 600 high gives 150.
        detail->setMinimumHeight(std::min(200, room.height() / 4));
        body->addWidget(detail, 1);
    }
    auto* top = new QHBoxLayout;
    top->addWidget(icon_label, 0, Qt::AlignTop);
    top->addLayout(body, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* layout = new QVBoxLayout(&box);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);

    // Caps the box for a summary without detail too, which otherwise takes the size its layout
    // asks for.
    box.setMaximumSize(room.size());
    if (!summary.detail.isEmpty()) {
        // Wide enough for a line of the list, as tall as the text and the detail need.
        constexpr int DETAIL_WIDTH = 760;
        // The width is settled first, because the wrapped text's height depends on it; the height
        // that the layout needs at that width is then cut to the room.
        const int width = std::min(room.width(), DETAIL_WIDTH);
        box.resize(width, std::min(room.height(), layout->totalHeightForWidth(width)));
    }
    box.exec();
}

void QtPrompts::information(QWidget* parent, const QString& title, const QString& text)
{
    show_box(QMessageBox::Information, parent, title, text);
}

void QtPrompts::warning(QWidget* parent, const QString& title, const QString& text)
{
    show_box(QMessageBox::Warning, parent, title, text);
}

void QtPrompts::critical(QWidget* parent, const QString& title, const QString& text)
{
    show_box(QMessageBox::Critical, parent, title, text);
}

void QtPrompts::notice(QWidget* parent, const QString& title, const QString& text)
{
    // On the heap, since show returns at once and the box has to outlive this call;
    // WA_DeleteOnClose frees it later.
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    // A message box is modal by default; a notice must leave the main window usable.
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Taken before the new box is shown and added, so the last entry is the newest earlier notice
    // still on screen, not this one.
    const QList<QMessageBox*> open = open_notices();
    box->show();
    box->raise();
    box->activateWindow();
    // Two notices of the same minute would open at the same spot and the second would
    // hide the first: each new one sits a step below and right of the last one open.
    if (!open.isEmpty()) {
        constexpr int STEP = 28;
        box->move(open.last()->pos() + QPoint(STEP, STEP));
    }
    notices_.append(box);
}

QList<QMessageBox*> QtPrompts::open_notices() const
{
    QList<QMessageBox*> open;
    // A closed notice has deleted itself and its pointer reads as null, so such entries are passed
    // over. The order of opening is kept, which notice relies on when it takes the last one.
    for (const QPointer<QMessageBox>& box : notices_)
        if (box && box->isVisible())
            open.append(box.data());
    return open;
}

bool QtPrompts::question(QWidget* parent, const QString& title, const QString& text, SafeAnswer safe)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    // The same button serves Enter and Escape, so a user who dismisses the question without
    // reading it gets the caller's safe answer.
    const QMessageBox::StandardButton safe_button = safe == SafeAnswer::Yes ? QMessageBox::Yes : QMessageBox::No;
    box.setDefaultButton(safe_button);
    box.setEscapeButton(safe_button);
    box.exec();
    // Closing the box by its title bar gives the escape button, so the safe answer.
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

int QtPrompts::choose(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                      Tone tone)
{
    QMessageBox box(tone == Tone::Information ? QMessageBox::Information : QMessageBox::Warning, title, text,
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton*> made;
    // Every button has the same role, so the roles tell Qt nothing about which is the default or
    // the escape button; both are set by hand to the last one below.
    for (const QString& label : buttons)
        made.append(box.addButton(label, QMessageBox::AcceptRole));
    if (!made.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(made.last()));
        box.setEscapeButton(made.last());
    }
    box.exec();
    // The buttons are compared by pointer, so two with the same label still give different
    // indexes. With labels A, B and C, Escape counts as C and gives 2; a button that is not in the
    // list gives -1, which is also the result for an empty list.
    return int(made.indexOf(box.clickedButton()));
}

std::optional<QString> QtPrompts::get_text(QWidget* parent, const QString& title, const QString& label,
                                           const QString& initial)
{
    // The flag tells Cancel from an empty text that was confirmed: the first gives nullopt, the
    // second an empty string.
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtPrompts::open_file(QWidget* parent, const QString& title, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, dir, filter);
}

QStringList QtPrompts::open_files(QWidget* parent, const QString& title, const QString& dir, const QString& filter,
                                  bool read_only)
{
    return QFileDialog::getOpenFileNames(parent, title, dir, filter, nullptr,
                                         read_only ? QFileDialog::ReadOnly : QFileDialog::Options());
}

QString QtPrompts::save_file(QWidget* parent, const QString& title, const QString& path, const QString& filter)
{
    // Qt takes the path in place of a start folder: a file name at its end is preselected as the
    // suggestion.
    return QFileDialog::getSaveFileName(parent, title, path, filter);
}

QString QtPrompts::existing_directory(QWidget* parent, const QString& title, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, title, dir);
}

std::optional<QString> QtPrompts::color(QWidget* parent, const QString& title, const QString& initial)
{
    const QColor chosen = QColorDialog::getColor(QColor(initial), parent, title);
    // Qt reports a cancelled colour dialog as an invalid colour.
    if (!chosen.isValid())
        return std::nullopt;
    // HexRgb leaves out the alpha part, so the result has six digits after the "#".
    return chosen.name(QColor::HexRgb).toLower();
}
