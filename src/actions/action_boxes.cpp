/*
 * Answers questions about an action box from its title and button table. Labels are compared
 * exactly, as decoded UTF-8, and the first matching button in table order wins.
 */
#include "actions/action_boxes.h"

bool is_danger_box(const ActionBox& box)
{
    return QString::fromUtf8(box.title).contains(QLatin1String("RESET"), Qt::CaseInsensitive);
}

QString current_label(const ActionBox& box, const QString& label)
{
    // "📥 Import 5", for example, gives "↩️ Hoàn tác Import".
    for (const MenuAction& a : box.menu_actions)
        if (a.former_label && label == QString::fromUtf8(a.former_label))
            return QString::fromUtf8(a.label);
    return label;
}

QString module_for_label(const ActionBox& box, const QString& label)
{
    for (const MenuAction& a : box.menu_actions)
        if (label == QString::fromUtf8(a.label))
            return QString::fromUtf8(a.module);
    return {};
}
