/*
 * Moves the button order between button_order.json and a ButtonOrder map, and merges a box's saved
 * labels with its table. Loading keeps labels as the file has them; former and unknown ones are
 * sorted out only in ordered_labels.
 */
#include "actions/button_order.h"

#include "actions/action_boxes.h"
#include "core/console.h"
#include "core/settings_file.h"
#include "settings/settings_registry.h"

namespace {
const QString FILE_NAME = QStringLiteral("button_order.json");
}

QStringList ordered_labels(const ActionBox& box, const QStringList& saved)
{
    QStringList table;
    for (const MenuAction& a : box.menu_actions)
        table.append(QString::fromUtf8(a.label));

    QStringList out;
    for (const QString& saved_label : saved) {
        const QString label = current_label(box, saved_label);
        // A file holding both "📥 Import 5" and "↩️ Hoàn tác Import" names the same button twice;
        // the first one sets its place.
        if (table.contains(label) && !out.contains(label))
            out.append(label);
    }
    for (const QString& label : table)
        if (!out.contains(label))
            out.append(label);
    return out;
}

ButtonOrder _load_button_order_config()
{
    const settings_file::ReadResult r = settings_file::read(settings_path(FILE_NAME));
    if (!r.exists)
        return {};
    QString error = r.error;
    // The shape is checked only after a good read, so a read error keeps its own message.
    if (r.ok && !r.value.is_object())
        error = QStringLiteral("nội dung không phải một đối tượng JSON");
    if (!error.isEmpty()) {
        console_line(QStringLiteral("Không đọc được thứ tự nút, dùng thứ tự mặc định: %1").arg(error));
        return {};
    }
    ButtonOrder order;
    for (const auto& [title, labels] : r.value.items())
        order.insert(to_q(title), json_text_list(labels));
    return order;
}

bool save_button_order_config(const ButtonOrder& order)
{
    ordered_json value = ordered_json::object();
    // Walking the box table, not the map, gives sidebar order, as a QMap iterates by sorted key.
    // Titles that belong to no box are left out of the file.
    for (const ActionBox& box : MODULES_CONFIG) {
        const QString title = QString::fromUtf8(box.title);
        if (!order.contains(title))
            continue;
        ordered_json labels = ordered_json::array();
        for (const QString& label : order.value(title))
            labels.push_back(to_std(label));
        value[box.title] = std::move(labels);
    }
    QString error;
    if (!settings_file::write(settings_path(FILE_NAME), value, &error)) {
        console_line(QStringLiteral("Không lưu được thứ tự nút: %1").arg(error));
        return false;
    }
    return true;
}
