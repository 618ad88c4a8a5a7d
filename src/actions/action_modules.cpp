#include "actions/action_modules.h"

#include "schedule/cauhinh11.h"

// A feature joins the sidebar here: include its header and add one line to the table,
// naming the entry its box calls (run_import, run_export, run_offer, run_email;
// run_cauhinh or run for the settings dialogs; run or run_reset for the reset box), e.g.
//   {QStringLiteral("import1"), import1::run_import},

const ActionRegistry& action_modules()
{
    static const ActionRegistry registry{
        {QStringLiteral("cauhinh11"), cauhinh11::run},
    };
    return registry;
}
