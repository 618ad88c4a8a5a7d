#include "actions/dialog_helpers.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void center_and_scale_dialog(QWidget* widget, QWidget* dialog, double scale)
{
    if (!dialog)
        return;
    // A child's own geometry is relative to its parent: its window's frame is what sits
    // on the screen, in global coordinates.
    QWidget* window = widget ? widget->window() : nullptr;
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int max_w = std::max(200, int(area.width() * scale));
    const int max_h = std::max(200, int(area.height() * scale));
    const QSize hint = dialog->sizeHint();
    const int w = std::min(std::max(dialog->width(), hint.width()), max_w);
    const int h = std::min(std::max(dialog->height(), hint.height()), max_h);
    if (QSize(w, h) != dialog->size())
        dialog->resize(w, h);
    const bool over_window = window && window->isVisible();
    const QPoint centre = over_window ? window->frameGeometry().center() : area.center();
    // The dialog's frame is not known before it is shown; the window's is the best guess.
    const QSize frame = over_window ? window->frameGeometry().size() - window->size() : QSize(0, 0);
    const int outer_w = w + frame.width();
    const int outer_h = h + frame.height();
    const int x = std::min(std::max(area.left(), centre.x() - outer_w / 2), area.left() + area.width() - outer_w);
    const int y = std::min(std::max(area.top(), centre.y() - outer_h / 2), area.top() + area.height() - outer_h);
    dialog->move(x, y);
}

QString as_plain_label(const QString& text)
{
    QString label = text;
    return label.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void set_enter_button(QDialog& dialog, QPushButton* button)
{
    if (button) {
        button->setDefault(true);
        return;
    }
    for (QPushButton* each : dialog.findChildren<QPushButton*>()) {
        if (each->window() != &dialog)
            continue; // a dialog of its own
        each->setDefault(false);
        each->setAutoDefault(false);
    }
}
