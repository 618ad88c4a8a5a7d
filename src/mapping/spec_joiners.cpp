#include "mapping/spec_joiners.h"

#include "actions/prompts.h"

std::optional<QString> ask_and_joiner(Prompts& prompts, QWidget* parent)
{
    const std::optional<QString> typed = prompts.get_text(
        parent, QStringLiteral("Ký tự nối chuỗi"),
        QStringLiteral("Nhập ký tự/chuỗi dùng để nối 2 phần lại (VD: khoảng trắng \" \", \"/\", \"-\", \", \"...):"),
        QStringLiteral(" "));
    if (!typed)
        return std::nullopt;
    // A double quote would end the joiner early, so it becomes a single quote.
    QString text = *typed;
    text.replace(QLatin1Char('"'), QLatin1Char('\''));
    return QStringLiteral("&\"%1\"&").arg(text);
}
