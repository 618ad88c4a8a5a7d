#pragma once
#include "platform/mail_client.h"
#include "platform/smtp_mail_client.h"
#include "platform/windows/outlook_wording.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

// A mail application that sends nothing and records every call, for checking what
// sending asks of the mail layer and for failures the real one cannot be made to give.
// Calls read "create", "to:…", "cc:…", "subject:…", "body:…", "attach:…",
// "deferred:yyyy-MM-dd HH:mm:ss", "save", "send". A call whose record starts with one of
// `fail_calls` fails (attachments, save and send can).
class RecordingMailClient : public MailClient {
public:
    MailResult open() override
    {
        ++opens;
        return open_error.isEmpty() ? MailResult::success() : MailResult::failure(open_error);
    }
    std::unique_ptr<MailItem> create_item() override
    {
        calls << QStringLiteral("create");
        return std::make_unique<Item>(*this);
    }

    // It speaks as the mail layer it stands for.
    const MailWording& wording() const override { return as_outlook ? outlook_mail_wording() : smtp_mail_wording(); }

    int opens = 0;
    QString open_error;
    bool as_outlook = false; // stands for Outlook rather than the SMTP layer
    QStringList calls;
    QStringList fail_calls;

    // The calls of each mail, one list per mail.
    QList<QStringList> mails() const
    {
        QList<QStringList> out;
        for (const QString& c : calls) {
            if (c == QLatin1String("create"))
                out.append(QStringList());
            else if (!out.isEmpty())
                out.last() << c;
        }
        return out;
    }

private:
    class Item : public MailItem {
    public:
        explicit Item(RecordingMailClient& owner) : owner_(owner) {}
        void set_to(const QString& to) override { owner_.calls << QStringLiteral("to:") + to; }
        void set_cc(const QString& cc) override { owner_.calls << QStringLiteral("cc:") + cc; }
        void set_subject(const QString& s) override { owner_.calls << QStringLiteral("subject:") + s; }
        void set_body(const QString& b) override { owner_.calls << QStringLiteral("body:") + b; }
        MailResult add_attachment(const QString& path) override { return record(QStringLiteral("attach:") + path); }
        void set_deferred_delivery_time(const QDateTime& when) override
        {
            owner_.calls << QStringLiteral("deferred:") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        MailResult save() override { return record(QStringLiteral("save")); }
        MailResult send() override { return record(QStringLiteral("send")); }

    private:
        MailResult record(const QString& call)
        {
            owner_.calls << call;
            for (const QString& failing : owner_.fail_calls)
                if (call.startsWith(failing))
                    return MailResult::failure(QStringLiteral("lỗi giả lập ở ") + call);
            return MailResult::success();
        }
        RecordingMailClient& owner_;
    };
};
