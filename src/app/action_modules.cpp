/*
 * Ties the text name of an action to the function that carries it out, in one table that is built
 * on the first call and shared by every later one. The main window passes this table to its
 * sidebar together with the saved button order, so the sidebar gets names and functions as plain
 * data. The import, export, offer and e-mail headers are therefore needed here and not in the
 * window's code. This code only takes the addresses of the functions and runs none of them.
 */
#include "app/action_modules.h"

#include "ai/analysis_dialog.h"
#include "ai/api_key_dialog.h"
#include "ai/import4.h"
#include "duplicates/find_duplicates.h"
#include "email/cauhinh12.h"
#include "email/email_send.h"
#include "export/export1.h"
#include "export/export2.h"
#include "export/export_config_dialog.h"
#include "import/cv_import.h"
#include "import/import3.h"
#include "import/import3_dialog.h"
#include "import/list_import.h"
#include "import/mapping_dialog.h"
#include "journal/undo_import.h"
#include "offer/offer_buttons.h"
#include "offer/offer_config_dialog.h"
#include "schedule/reminder_checks.h"
#include "sync/sync_dialog.h"
#include "grid/column_visibility_dialog.h"
#include "grid/db_location_dialog.h"
#include "grid/droplist_dialog.h"
#include "maintenance/reset1.h"
#include "maintenance/reset2.h"

// A feature joins the sidebar here: include its header and add one line to the table,
// naming the entry its box calls (run_import, run_export, run_offer, run_email;
// run_cauhinh or run for the settings dialogs; run or run_reset for the reset box), e.g.
//   {QStringLiteral("import1"), import1::run_import},

const ActionRegistry& action_modules()
{
    // Built when first asked for and kept until the program ends, so the reference handed out
    // stays valid and the start-up order between source files does not matter. A key need not
    // follow its function's name: "import5" runs open_undo_import and "import6" runs
    // duplicates::find_duplicates. Spelling counts, capitals included, as QString compares
    // case-sensitively by default: the e-mail keys begin with a capital E, the others with a small
    // letter.
    static const ActionRegistry registry{
        {QStringLiteral("import1"), import1::run_import},
        {QStringLiteral("import2"), import2::run_import},
        {QStringLiteral("cauhinh1"), cauhinh1::run},
        {QStringLiteral("cauhinh8"), cauhinh8::run},
        {QStringLiteral("cauhinh2"), cauhinh2::run},
        {QStringLiteral("cauhinh3"), cauhinh3::run},
        {QStringLiteral("cauhinh5"), cauhinh5::run},
        {QStringLiteral("cauhinh7"), cauhinh7::run},
        {QStringLiteral("cauhinh11"), cauhinh11::run},
        {QStringLiteral("import3"), import3::run_import},
        {QStringLiteral("cauhinh13"), cauhinh13::run_cauhinh},
        {QStringLiteral("export1"), export1::run_export},
        {QStringLiteral("export2"), export2::run_export},
        {QStringLiteral("cauhinh9"), cauhinh9::run},
        {QStringLiteral("cauhinh12"), cauhinh12::run_cauhinh},
        {QStringLiteral("Email1"), Email1::run_email},
        {QStringLiteral("Email2"), Email2::run_email},
        {QStringLiteral("Email3"), Email3::run_email},
        {QStringLiteral("Email4"), Email4::run_email},
        {QStringLiteral("Email5"), Email5::run_email},
        {QStringLiteral("Email6"), Email6::run_email},
        {QStringLiteral("Email7"), Email7::run_email},
        {QStringLiteral("Email8"), Email8::run_email},
        {QStringLiteral("Email9"), Email9::run_email},
        {QStringLiteral("Email10"), Email10::run_email},
        {QStringLiteral("import4"), import4::run_import},
        {QStringLiteral("cauhinh4"), cauhinh4::run},
        {QStringLiteral("cauhinh6"), cauhinh6::run},
        {QStringLiteral("offer1"), offer1::run_offer},
        {QStringLiteral("offer2"), offer2::run_offer},
        {QStringLiteral("offer3"), offer3::run_offer},
        {QStringLiteral("offer4"), offer4::run_offer},
        {QStringLiteral("offer5"), offer5::run_offer},
        {QStringLiteral("offer6"), offer6::run_offer},
        {QStringLiteral("offer7"), offer7::run_offer},
        {QStringLiteral("offer8"), offer8::run_offer},
        {QStringLiteral("offer9"), offer9::run_offer},
        {QStringLiteral("offer10"), offer10::run_offer},
        {QStringLiteral("cauhinh10"), cauhinh10::run_cauhinh},
        {QStringLiteral("reset1"), reset1::run_reset},
        {QStringLiteral("reset2"), reset2::run},
        {QStringLiteral("import5"), open_undo_import},
        {QStringLiteral("import6"), duplicates::find_duplicates},
    };
    // Hands out the table itself, not a copy; being const, it cannot gain or lose entries at run
    // time.
    return registry;
}
