/*
 * Passes start_scheduled_check the timer kept in Import3State, a label and the
 * check_and_fire_import3_automation callback, and returns its bool result.
 */
#include "actions/host_window.h"
#include "import/import3.h"
#include "schedule/check_timer.h"

namespace import3 {

bool start_import3_automation_checker(HostWindow& host)
{
    return start_scheduled_check(host, host.feature_state().get<Import3State>().timer,
                                 {QString::fromUtf8(IMPORT3_FEATURE_LABEL), check_and_fire_import3_automation});
}

} // namespace import3
