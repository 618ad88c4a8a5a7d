/*
 * A push button that holds one chosen time and shows it as its label. A click runs the picker, and
 * its answer goes through the same setter that callers use, so validation, relabelling and the
 * change signal happen in one place.
 */
#include "schedule/schedule_button.h"

#include "schedule/scheduled_check.h"
#include "schedule/time_picker.h"

ScheduleTexts schedule_texts(ScheduleKind kind)
{
    switch (kind) {
    case ScheduleKind::Email:
        return {QStringLiteral("⏰ Hẹn giờ gửi"), QStringLiteral("Hẹn giờ gửi"),
                QStringLiteral("Giờ tự động gửi vào Outbox khi khớp điều kiện nhận diện:")};
    case ScheduleKind::Offer:
        return {QStringLiteral("⏰ Hẹn giờ tạo"), QStringLiteral("Hẹn giờ tạo"),
                QStringLiteral("Giờ tự động tạo offer khi khớp điều kiện nhận diện:")};
    case ScheduleKind::Export:
        return {QStringLiteral("⏰ Hẹn giờ chạy"), QStringLiteral("Hẹn giờ chạy"),
                QStringLiteral("Giờ tự động chạy tác vụ export khi khớp điều kiện nhận diện:")};
    case ScheduleKind::InterviewResults:
        return {QStringLiteral("⏰ Hẹn giờ chạy"), QStringLiteral("Hẹn giờ chạy"),
                QStringLiteral("Giờ tự động chạy import kết quả phỏng vấn:")};
    }
    // Reached only by a value outside the enumerators; the texts are then empty.
    return {};
}

// An empty TimePicker is replaced by the real dialog, because calling an empty std::function
// throws.
ScheduleButton::ScheduleButton(ScheduleKind kind, QWidget* parent, TimePicker picker)
    : QPushButton(parent), texts_(schedule_texts(kind)), picker_(picker ? std::move(picker) : TimePicker(pick_time_dialog))
{
    setCursor(Qt::PointingHandCursor);
    show_time();
    connect(this, &QPushButton::clicked, this, [this] { pick(); });
}

void ScheduleButton::set_time(const QString& time)
{
    // Normalised before the comparison, so "08:15" on a button without a time changes nothing and
    // emits nothing.
    const QString kept = is_time_option(time) ? time : QString();
    if (kept == time_)
        return;
    // Stored and shown before the signal, so a slot that calls time() gets the new value.
    time_ = kept;
    show_time();
    emit time_changed(time_);
}

void ScheduleButton::pick()
{
    const std::optional<QString> answer = picker_(this, texts_.title, texts_.hint, time_);
    if (answer)
        set_time(*answer);
}

void ScheduleButton::show_time()
{
    setText(time_.isEmpty() ? texts_.caption : QStringLiteral("⏰ ") + time_);
}
