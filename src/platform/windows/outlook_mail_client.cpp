#include "platform/windows/outlook_mail_client.h"

#include "platform/windows/outlook_com.h"
#include "platform/windows/outlook_wording.h"

#include <QDir>

#include <functional>

namespace {

QString qt_text(const std::wstring& text) { return QString::fromStdWString(text); }

// One Outlook mail. The setters cannot report a failure themselves: the first failure is
// kept, the calls after it are not made, and the next call that gives a result reports
// it, so a mail Outlook refused a property of is never sent.
class OutlookItem : public MailItem {
public:
    explicit OutlookItem(std::unique_ptr<outlook::MailItem> item) : item_(std::move(item)) {}

    void set_to(const QString& to) override { step([&](com::Error* e) { return item_->set_to(to.toStdWString(), e); }); }
    void set_cc(const QString& cc) override { step([&](com::Error* e) { return item_->set_cc(cc.toStdWString(), e); }); }
    void set_subject(const QString& subject) override
    {
        step([&](com::Error* e) { return item_->set_subject(subject.toStdWString(), e); });
    }
    void set_body(const QString& body) override
    {
        step([&](com::Error* e) { return item_->set_body(body.toStdWString(), e); });
    }
    MailResult add_attachment(const QString& path) override
    {
        const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        return result_of([&](com::Error* e) { return item_->add_attachment(native, e); });
    }
    // Outlook takes the time as local wall-clock text.
    void set_deferred_delivery_time(const QDateTime& when) override
    {
        const std::wstring text = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdWString();
        step([&](com::Error* e) { return item_->set_deferred_delivery_time(text, e); });
    }
    MailResult save() override { return result_of([&](com::Error* e) { return item_->save(e); }); }
    MailResult send() override { return result_of([&](com::Error* e) { return item_->send(e); }); }

private:
    void step(const std::function<bool(com::Error*)>& call)
    {
        if (!failure_.isEmpty())
            return;
        com::Error e;
        if (!call(&e))
            failure_ = qt_text(e.text);
    }
    MailResult result_of(const std::function<bool(com::Error*)>& call)
    {
        step(call);
        return failure_.isEmpty() ? MailResult::success() : MailResult::failure(failure_);
    }

    std::unique_ptr<outlook::MailItem> item_;
    QString failure_;
};

class OutlookMailClient : public MailClient {
public:
    ~OutlookMailClient() override
    {
        if (outlook_ && started_here_ && !outlook::has_window())
            outlook_->quit();
    }

    // The Application object anew for every send: the user may have closed Outlook since.
    MailResult open() override
    {
        com::Error e;
        std::unique_ptr<outlook::Application> outlook = outlook::Application::connect(&e);
        if (!outlook)
            return MailResult::failure(qt_text(e.text));
        started_here_ = outlook->started_here() || (started_here_ && outlook_);
        outlook_ = std::move(outlook);
        return MailResult::success();
    }

    std::unique_ptr<MailItem> create_item() override
    {
        com::Error ignored;
        std::unique_ptr<outlook::MailItem> item = outlook_ ? outlook_->create_item(&ignored) : nullptr;
        return item ? std::make_unique<OutlookItem>(std::move(item)) : nullptr;
    }

    const MailWording& wording() const override { return outlook_mail_wording(); }

private:
    std::unique_ptr<outlook::Application> outlook_;
    bool started_here_ = false;
};

} // namespace

std::unique_ptr<MailClient> make_outlook_mail_client() { return std::make_unique<OutlookMailClient>(); }
