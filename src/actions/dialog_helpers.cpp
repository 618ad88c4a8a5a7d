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
    QScreen* screen = widget ? widget->screen() : nullptr;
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
    const QPoint centre = (widget && widget->isVisible()) ? widget->frameGeometry().center() : area.center();
    const int x = std::min(std::max(area.left(), centre.x() - w / 2), area.left() + area.width() - w);
    const int y = std::min(std::max(area.top(), centre.y() - h / 2), area.top() + area.height() - h);
    dialog->move(x, y);
}

QString as_plain_label(const QString& text)
{
    QString label = text;
    return label.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void set_default_button(QDialog& dialog, QPushButton* button)
{
    for (QPushButton* other : dialog.findChildren<QPushButton*>()) {
        other->setAutoDefault(false);
        other->setDefault(false);
    }
    if (button)
        button->setDefault(true);
}
