#include "actions/dispatch.h"

#include "actions/action_boxes.h"
#include "actions/host_window.h"
#include "actions/prompts.h"

void _run_module_action(HostWindow& host, const ActionEntry& action)
{
    host.set_progress(0);
    QString error;
    try {
        action(host);
        return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        // Not every library throws std::exception; the program still goes on.
        error = QStringLiteral("lỗi không xác định");
    }
    host.prompts().critical(host.widget(), QStringLiteral("Lỗi"),
                            QStringLiteral("Đã xảy ra lỗi khi thực hiện chức năng:\n%1").arg(error));
}

void _dispatch_action(HostWindow& host, const QString& module_name, const ActionRegistry& registry)
{
    const ActionEntry* entry = registry.find(module_name);
    if (!entry) {
        host.prompts().critical(host.widget(), QStringLiteral("Lỗi File"),
                                QStringLiteral("Không tìm thấy file %1 trong hệ thống!").arg(module_name));
        return;
    }
    (*entry)(host);
}

// Which entry of a module a box calls is settled when the module is listed in the
// registry, so the boxes differ only in the modules their buttons name.
namespace import_action {
void execute_import(HostWindow& host, const QString& module_name, const ActionRegistry& registry)
{
    _dispatch_action(host, module_name, registry);
}
} // namespace import_action

namespace export_action {
void execute_export(HostWindow& host, const QString& module_name, const ActionRegistry& registry)
{
    _dispatch_action(host, module_name, registry);
}
} // namespace export_action

namespace calendar_action {
void execute_calendar(HostWindow& host, const QString& module_name, const ActionRegistry& registry)
{
    _dispatch_action(host, module_name, registry);
}
} // namespace calendar_action

namespace offer_action {
void execute_offer(HostWindow& host, const QString& module_name, const ActionRegistry& registry)
{
    _dispatch_action(host, module_name, registry);
}
} // namespace offer_action

namespace email_action {
void execute_email(HostWindow& host, const QString& module_name, const ActionRegistry& registry)
{
    _dispatch_action(host, module_name, registry);
}
} // namespace email_action

namespace cauhinh_action {
void execute_cauhinh(HostWindow& host, const QString& module_name, const ActionRegistry& registry)
{
    _dispatch_action(host, module_name, registry);
}
} // namespace cauhinh_action

namespace reset_action {
void _execute_reset(HostWindow& host, const QString& module_name, const ActionRegistry& registry)
{
    _dispatch_action(host, module_name, registry);
}
} // namespace reset_action
