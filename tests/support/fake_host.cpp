/*
 * Keeps the arguments of the window calls in public members and lets preset switches decide how
 * they end. Saving touches no disk; it copies the table's revision, which is_modified() compares
 * later.
 */
#include "support/fake_host.h"

#include "core/clock.h"
#include "core/console.h"
#include "platform/mail_client.h"

#include <QCoreApplication>
#include <QDialog>

FakeHost::FakeHost()
    : keychain(QStringLiteral("varnelle-tests-%1").arg(QCoreApplication::applicationPid()))
{
    window.resize(1200, 800);
}

FakeHost::~FakeHost() = default;

bool FakeHost::set_db_path(const QString& new_path, bool move_existing)
{
    db_path_changes.append({new_path, move_existing});
    if (set_db_path_result)
        database_path = new_path;
    return set_db_path_result;
}

bool FakeHost::save_database(bool refresh_ui, QString* error)
{
    saves.append(refresh_ui);
    // Comes before the failure check, so a refused save still refreshes the view, while
    // saved_revision stays behind and is_modified() goes on reporting the changes.
    if (refresh_ui)
        filtered.show_all(main_table);
    if (fail_saves) {
        if (error)
            *error = save_error;
        return false;
    }
    saved_revision = main_table.revision();
    return true;
}

Clock& FakeHost::clock() { return app_clock(); }

Console& FakeHost::console() { return ::console(); }

Shell& FakeHost::shell() { return shell_double; }

MailClient& FakeHost::mail_client()
{
    if (mail)
        return *mail;
    if (!platform_mail)
        platform_mail = make_platform_mail_client();
    return *platform_mail;
}

void FakeHost::set_progress(double value, const QString& text)
{
    progress_calls.append({value, text});
    if (on_progress)
        on_progress(value, text);
}

void FakeHost::show_nonmodal_dialog(QDialog* dialog)
{
    dialog->setModal(false);
    dialogs.append(dialog);
    dialog->show();
    // Runs last, so the callback finds the dialog visible and already at the end of `dialogs`.
    if (on_dialog)
        on_dialog(dialog);
}
