/*
 * Shows a modal dialog with a list of times and turns the selected entry into text. The first
 * entry stands for no time, and both the preselection and the reading of the result rely on that
 * position.
 */
#include "schedule/time_picker.h"

#include "actions/dialog_helpers.h"
#include "schedule/scheduled_check.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TimePickerDialog::TimePickerDialog(QWidget* parent, const QString& title, const QString& hint,
                                   const QString& current_time)
    : QDialog(parent), time_box_(new QComboBox(this))
{
    setWindowTitle(title);
    setModal(true);
    // Wide enough for the longest hint to read on one line.
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    auto* hint_label = new QLabel(hint, this);
    hint_label->setWordWrap(true);
    layout->addWidget(hint_label);

    time_box_->addItem(NO_SCHEDULE);
    time_box_->addItems(TIME_OPTIONS);
    // Shifted by one for the NO_SCHEDULE entry in front: "00:30" is at 1 in TIME_OPTIONS and at 2
    // in the box. An empty or unknown time selects entry 0.
    time_box_->setCurrentIndex(is_time_option(current_time) ? int(TIME_OPTIONS.indexOf(current_time)) + 1 : 0);
    layout->addWidget(time_box_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Hủy"), this);
    auto* choose = new QPushButton(QStringLiteral("Chọn"), this);
    choose->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(choose);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(choose, &QPushButton::clicked, this, &QDialog::accept);
}

QString TimePickerDialog::chosen_time() const
{
    // Decided by index, so the caption of the first entry never comes out as a time; -1, no
    // selection, counts as no time too.
    return time_box_->currentIndex() <= 0 ? QString() : time_box_->currentText();
}

std::optional<QString> pick_time_dialog(QWidget* parent, const QString& title, const QString& hint,
                                        const QString& current_time)
{
    TimePickerDialog dialog(parent, title, hint, current_time);
    center_and_scale_dialog(parent, &dialog);
    // Escape and the window's close button end in a rejection as well, so they also return
    // nothing.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen_time();
}
