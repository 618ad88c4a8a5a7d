/*
 * Wraps the COM calls that reach a running or newly started Outlook and build a mail in it, plus
 * two plain Win32 checks for its process and windows. A caller connects first, creates a mail from
 * the Application object, then fills, saves and sends it. The mail calls set or invoke Outlook
 * members by name, and return whether that worked, passing the caller's Error on to the COM layer.
 */
#include "platform/windows/outlook_com.h"

#include <tlhelp32.h>

namespace outlook {

using com::Dispatch;
using com::Error;
using com::Variant;

namespace {

bool in_my_session(DWORD process_id)
{
    DWORD mine = 0;
    DWORD theirs = 0;
    return ProcessIdToSessionId(GetCurrentProcessId(), &mine) && ProcessIdToSessionId(process_id, &theirs)
           && mine == theirs;
}

BOOL CALLBACK find_visible_outlook_window(HWND window, LPARAM found)
{
    // Outlook's main window and its mail windows share this window class.
    wchar_t name[32];
    if (IsWindowVisible(window) && GetClassNameW(window, name, 32) > 0 && lstrcmpiW(name, L"rctrl_renwnd32") == 0) {
        *reinterpret_cast<bool*>(found) = true;
        // FALSE ends the enumeration at the first match. EnumWindows then returns FALSE as well,
        // so has_window reads the flag instead of that result.
        return FALSE;
    }
    return TRUE;
}

} // namespace

bool is_running()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize holds the size of the structure.
    entry.dwSize = sizeof entry;
    bool running = false;
    // An OUTLOOK.EXE in another session, such as that of a second logged-on user, does not count.
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !running; more = Process32NextW(snapshot, &entry))
        running = lstrcmpiW(entry.szExeFile, L"OUTLOOK.EXE") == 0 && in_my_session(entry.th32ProcessID);
    CloseHandle(snapshot);
    return running;
}

bool has_window()
{
    bool found = false;
    EnumWindows(find_visible_outlook_window, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool MailItem::set_to(const std::wstring& to, Error* error) const { return item_.put(L"To", Variant::text(to), error); }

bool MailItem::set_cc(const std::wstring& cc, Error* error) const { return item_.put(L"CC", Variant::text(cc), error); }

bool MailItem::set_subject(const std::wstring& subject, Error* error) const
{
    return item_.put(L"Subject", Variant::text(subject), error);
}

bool MailItem::set_body(const std::wstring& body, Error* error) const
{
    return item_.put(L"Body", Variant::text(body), error);
}

bool MailItem::add_attachment(const std::wstring& path, Error* error) const
{
    // Attachments is an object of its own, so it is fetched first; without it Add is not called.
    const Dispatch attachments = item_.get_object(L"Attachments", error);
    return attachments && attachments.call(L"Add", {Variant::text(path)}, nullptr, error);
}

bool MailItem::set_deferred_delivery_time(const std::wstring& when, Error* error) const
{
    return item_.put(L"DeferredDeliveryTime", Variant::text(when), error);
}

bool MailItem::save(Error* error) const { return item_.call(L"Save", {}, nullptr, error); }

bool MailItem::send(Error* error) const { return item_.call(L"Send", {}, nullptr, error); }

std::unique_ptr<Application> Application::connect(Error* error)
{
    std::unique_ptr<Application> outlook(new Application());
    // Asked before create_instance, which may itself start Outlook and would then make this true.
    const bool was_running = is_running();
    outlook->app_ = com::create_instance(L"outlook.application", error);
    if (!outlook->app_)
        return nullptr;
    outlook->started_here_ = !was_running;
    return outlook;
}

std::unique_ptr<MailItem> Application::create_item(Error* error) const
{
    Dispatch item = app_.call_object(L"CreateItem", {Variant::integer(OL_MAIL_ITEM)}, error);
    return item ? std::make_unique<MailItem>(std::move(item)) : nullptr;
}

void Application::quit()
{
    Error ignored;
    if (app_)
        app_.call(L"Quit", {}, nullptr, &ignored);
    // The reference goes even when Quit failed, and a second quit() finds nothing to call.
    app_.reset();
}

} // namespace outlook
