#pragma once
// Microsoft Outlook through COM automation: the calls e-mail sending makes for each mail,
// one function each, named after Outlook's object model. Without Qt; the MailClient
// backend (outlook_mail_client.cpp) adapts it to the program's types.
#include "platform/windows/com_dispatch.h"

#include <memory>
#include <string>

namespace outlook {

inline constexpr long OL_MAIL_ITEM = 0; // olMailItem, for CreateItem

// Whether an Outlook process runs in this user's session.
bool is_running();
// Whether Outlook shows a window of its own (its main window or a mail being written).
bool has_window();

// A new mail, set up by the calls below in this order: To, CC, Subject, Body,
// Attachments.Add, DeferredDeliveryTime, Save, Send.
class MailItem {
public:
    explicit MailItem(com::Dispatch item) : item_(std::move(item)) {}
    bool set_to(const std::wstring& to, com::Error* error) const;                 // To
    bool set_cc(const std::wstring& cc, com::Error* error) const;                 // CC
    bool set_subject(const std::wstring& subject, com::Error* error) const;       // Subject
    bool set_body(const std::wstring& body, com::Error* error) const;             // Body (plain text)
    bool add_attachment(const std::wstring& path, com::Error* error) const;       // Attachments.Add(path)
    // DeferredDeliveryTime = "YYYY-MM-DD HH:MM:SS", local time.
    bool set_deferred_delivery_time(const std::wstring& when, com::Error* error) const;
    bool save(com::Error* error) const; // Save()
    bool send(com::Error* error) const; // Send()

private:
    com::Dispatch item_;
};

// Outlook's Application object. Outlook runs once per user: the object is the running
// Outlook, or one started for the program when none was running (started_here()).
class Application {
public:
    // The Application object created from the ProgID "outlook.application".
    static std::unique_ptr<Application> connect(com::Error* error);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    bool started_here() const { return started_here_; }
    // CreateItem(olMailItem).
    std::unique_ptr<MailItem> create_item(com::Error* error) const;
    // Application.Quit; failures are ignored.
    void quit();

private:
    Application() = default;

    com::Apartment apartment_; // first in, last out: every reference is released inside it
    com::Dispatch app_;
    bool started_here_ = false;
};

} // namespace outlook
