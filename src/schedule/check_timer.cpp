/*
 * Runs a feature's check on a repeating Qt timer owned by the host's widget. Exceptions are turned
 * into console lines both when the timer is set up and at each tick.
 */
#include "schedule/check_timer.h"

#include "actions/host_window.h"
#include "core/console.h"

#include <QTimer>
#include <QWidget>

#include <exception>

namespace {
void report_start_failure(const QString& label, const QString& error)
{
    console_line(QStringLiteral("Bỏ qua khởi động %1: %2").arg(label, error));
}
} // namespace

bool start_scheduled_check(HostWindow& host, QTimer*& timer, const ScheduledCheck& feature)
{
    // An existing timer is only reported on, so a stopped one gives false and is not restarted.
    if (timer)
        return timer->isActive();
    try {
        QWidget* owner = host.widget();
        if (!owner) {
            report_start_failure(feature.label, QStringLiteral("chưa có cửa sổ chính"));
            return false;
        }
        auto* t = new QTimer(owner);
        t->setSingleShot(false);
        t->setInterval(feature.interval_ms);
        // The feature is captured by copy because callers may pass a temporary; the host is
        // captured by reference and must outlive the timer.
        QObject::connect(t, &QTimer::timeout, t, [&host, feature] { run_check_guarded(host, feature); });
        t->start();
        // Stored only after the start, so a failure before this leaves the pointer null and a
        // later call can try again.
        timer = t;
        return true;
    } catch (const std::exception& e) {
        report_start_failure(feature.label, QString::fromUtf8(e.what()));
    } catch (...) {
        report_start_failure(feature.label, QStringLiteral("lỗi không xác định"));
    }
    return false;
}

void run_check_guarded(HostWindow& host, const ScheduledCheck& feature)
{
    try {
        feature.check(host);
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Lỗi kiểm tra %1: %2").arg(feature.label, QString::fromUtf8(e.what())));
    } catch (...) {
        console_line(QStringLiteral("Lỗi kiểm tra %1: lỗi không xác định").arg(feature.label));
    }
}
