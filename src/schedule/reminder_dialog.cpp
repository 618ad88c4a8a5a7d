/*
 * Edits the reminder list as rows of widgets and writes it back as a whole. The constructor loads
 * the configuration and makes one row per reminder; from then on the rows hold the edits, and the
 * stored list changes only through save(). A row reads its own widgets in value() and asks for its
 * removal by signal, while the dialog keeps rows_ and the layout in step.
 */
#include "schedule/reminder_dialog.h"

#include "actions/dialog_helpers.h"
#include "actions/host_window.h"
#include "actions/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace cauhinh11 {

ReminderRow::ReminderRow(const Reminder& reminder, QWidget* parent)
    : QWidget(parent), time_box_(new QComboBox(this)), note_edit_(new QLineEdit(this)),
      remove_button_(new QPushButton(QStringLiteral("🗑"), this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);

    // Times only: a reminder always has one.
    time_box_->addItems(TIME_OPTIONS);
    // A time that is not among the options falls back to the default. Without this the box would
    // ignore the text and stay on its first entry.
    time_box_->setCurrentText(is_time_option(reminder.time) ? reminder.time : QString::fromLatin1(DEFAULT_REMINDER_TIME));
    layout->addWidget(time_box_);

    for (int day = 0; day < 7; ++day) {
        auto* box = new QCheckBox(DAY_LABELS[day], this);
        // The day number 0 to 6 is at once the index of the label, of the box and the value stored
        // in the reminder.
        box->setChecked(std::find(reminder.days.begin(), reminder.days.end(), day) != reminder.days.end());
        day_boxes_[std::size_t(day)] = box;
        layout->addWidget(box);
    }

    note_edit_->setPlaceholderText(QStringLiteral("Ghi chú..."));
    note_edit_->setText(reminder.note);
    layout->addWidget(note_edit_, 1);

    remove_button_->setFixedWidth(32);
    remove_button_->setToolTip(QStringLiteral("Xóa dòng này"));
    layout->addWidget(remove_button_);
    // The row does not delete itself: the dialog must first drop its pointer from rows_.
    connect(remove_button_, &QPushButton::clicked, this, [this] { emit remove_requested(this); });
}

Reminder ReminderRow::value() const
{
    Reminder r;
    r.time = time_box_->currentText();
    // Days come out in ascending order whatever order they were ticked in: ticking 4 and then 1
    // gives 1, 4.
    for (int day = 0; day < 7; ++day)
        if (day_boxes_[std::size_t(day)]->isChecked())
            r.days.push_back(day);
    r.note = note_edit_->text().trimmed();
    return r;
}

ReminderDialog::ReminderDialog(HostWindow& host, QWidget* parent)
    : QDialog(parent), host_(host), rows_layout_(nullptr),
      add_button_(new QPushButton(QStringLiteral("➕ Thêm dòng"), this)),
      close_button_(new QPushButton(QStringLiteral("Đóng"), this)),
      save_button_(new QPushButton(QStringLiteral("💾 Lưu cấu hình"), this))
{
    setWindowTitle(QStringLiteral("Hẹn giờ nhắc việc"));
    resize(760, 420);

    auto* layout = new QVBoxLayout(this);

    auto* heading = new QLabel(QStringLiteral("⏰  Hẹn giờ nhắc việc"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    auto* hint = new QLabel(
        QStringLiteral("Mỗi dòng là 1 lịch nhắc: chọn giờ, tick các ngày áp dụng trong tuần và ghi chú (không bắt "
                       "buộc). Khi app đang mở, đúng giờ + ngày đã chọn sẽ tự bật popup nhắc việc trên màn hình, "
                       "đứng nguyên cho tới khi bạn tự tắt."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    rows_layout_ = new QVBoxLayout(list);
    // The stretch has to be in place before the first add_row, which inserts at count() - 1.
    rows_layout_->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    auto* add_line = new QHBoxLayout;
    add_line->addWidget(add_button_);
    add_line->addStretch(1);
    layout->addLayout(add_line);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close_button_);
    bottom->addWidget(save_button_);
    layout->addLayout(bottom);

    // The file is read once, when the dialog opens.
    const ReminderConfig cfg = load_reminder_config();
    for (const Reminder& r : cfg.reminders)
        add_row(r);
    // With no stored reminders the dialog still offers one row to fill in.
    if (rows_.empty())
        add_row();

    // Enter in a note saves; it neither adds a row nor removes the one next to the note.
    set_enter_button(*this, save_button_);

    connect(add_button_, &QPushButton::clicked, this, [this] { add_row(); });
    connect(close_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_button_, &QPushButton::clicked, this, [this] { save(); });
}

ReminderRow* ReminderDialog::add_row(const Reminder& reminder)
{
    // With only the stretch in the layout count() is 1, so the first row lands at index 0; the
    // next finds count() 2 and lands at index 1, below it.
    auto* row = new ReminderRow(reminder, rows_layout_->parentWidget());
    // Rows go above the stretch that keeps them at the top of the list.
    rows_layout_->insertWidget(rows_layout_->count() - 1, row);
    rows_.push_back(row);
    connect(row, &ReminderRow::remove_requested, this, &ReminderDialog::remove_row);
    return row;
}

void ReminderDialog::remove_row(ReminderRow* row)
{
    const auto it = std::find(rows_.begin(), rows_.end(), row);
    // A row that is no longer listed is ignored, so a repeated request does nothing.
    if (it == rows_.end())
        return;
    rows_.erase(it);
    rows_layout_->removeWidget(row);
    // Hidden at once, because the widget lives on until the event loop deletes it.
    row->hide();
    // The request comes from a click on the row's own button, so deleting the row here would
    // destroy the button while its signal is still being delivered.
    row->deleteLater();
}

bool ReminderDialog::save()
{
    ReminderConfig cfg;
    for (const ReminderRow* row : rows_) {
        Reminder r = row->value();
        // The first row without a day ends the save before anything is written. With 08:00 ticked
        // for a day and 09:00 for none, the warning names 09:00 and the 08:00 row is not stored
        // either.
        if (r.days.empty()) {
            host_.prompts().warning(this, QStringLiteral("Thiếu ngày áp dụng"),
                                    QStringLiteral("Dòng giờ %1 chưa chọn ngày nào trong tuần.").arg(r.time));
            return false;
        }
        cfg.reminders.push_back(std::move(r));
    }
    // The new list replaces the stored one, so removed rows disappear with it; removing every row
    // saves an empty list. When this fails the confirmation is not shown.
    if (!save_reminder_config(cfg))
        return false;
    host_.prompts().information(this, QStringLiteral("Đã lưu"), QStringLiteral("Đã lưu cấu hình Hẹn giờ nhắc việc."));
    // Success does not close the dialog, so the user can go on editing and save again.
    return true;
}

} // namespace cauhinh11
