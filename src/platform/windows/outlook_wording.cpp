#include "platform/windows/outlook_wording.h"

namespace {

// Mails go to Outlook's Outbox; deferred ones wait there, where the user can still change
// or delete them, and Outlook sends them.
class OutlookWording : public MailWording {
public:
    QString handed_over(int sent, int failed, int delay_minutes) const override
    {
        if (delay_minutes <= 0)
            return QStringLiteral("Đã gửi %1 email. Lỗi: %2.").arg(sent).arg(failed);
        return QStringLiteral("Đã đưa %1 email vào Outbox Outlook — Outlook sẽ tự gửi sau %2 phút nếu không chỉnh/xóa "
                              "trong Outbox. Lỗi: %3.")
            .arg(sent)
            .arg(delay_minutes)
            .arg(failed);
    }
    QString handed_over_line(int sent, int failed, int) const override
    {
        return QStringLiteral("Đã đưa %1 email vào Outbox (lỗi: %2).").arg(sent).arg(failed);
    }
    // COM's own reason means nothing to the user: Outlook is not there to take the mails.
    MailNotice unavailable(const QString&) const override
    {
        return {QStringLiteral("Lỗi Outlook"), QStringLiteral("Hãy mở ứng dụng Outlook trước!")};
    }
    QString unavailable_line(const QString&) const override
    {
        return QStringLiteral("Bỏ qua gửi: chưa mở ứng dụng Outlook.");
    }
};

} // namespace

const MailWording& outlook_mail_wording()
{
    static const OutlookWording wording;
    return wording;
}
