/*
 * Builds the header menu for one column and remembers which choice each action stands for, so that
 * a picked action can be turned back into a ColumnMenuChoice. The constructor sends its entries
 * through add_choice, which fills the map that choice_of and action_for read. apply_item_format
 * does not use the menu: it looks up a column's format and puts it on a table item.
 */
#include "grid/column_menu.h"

#include "actions/dialog_helpers.h"

#include <QColor>
#include <QFont>
#include <QTableWidgetItem>

ColumnMenu::ColumnMenu(const QString& column, bool locked, bool bold, QWidget* parent) : QMenu(parent)
{
    add_choice(this, QStringLiteral("✏️  Đổi tên '%1'").arg(as_plain_label(column)), ColumnMenuChoice::Rename);
    QString delete_text = QStringLiteral("❌  Xóa cột '%1'").arg(as_plain_label(column));
    if (locked)
        delete_text += QStringLiteral("  (bị khóa)");
    // A locked column keeps its delete entry, greyed out and with the suffix added above.
    add_choice(this, delete_text, ColumnMenuChoice::Delete)->setEnabled(!locked);
    addSeparator();
    add_choice(this, QStringLiteral("➕  Thêm cột tùy chỉnh mới"), ColumnMenuChoice::Add);
    add_choice(this, QStringLiteral("🖱️  Chọn cả cột"), ColumnMenuChoice::Select);
    addSeparator();

    // The entry that opens the sub-menu is not in choices_, so choice_of answers None for it, as
    // it does for the separators.
    format_menu_ = addMenu(QStringLiteral("🎨  Định dạng cột"));
    QAction* bold_action = add_choice(format_menu_, QStringLiteral("In đậm"), ColumnMenuChoice::Bold);
    bold_action->setCheckable(true);
    bold_action->setChecked(bold);
    add_choice(format_menu_, QStringLiteral("Màu chữ..."), ColumnMenuChoice::TextColour);
    add_choice(format_menu_, QStringLiteral("Màu nền..."), ColumnMenuChoice::Background);
    format_menu_->addSeparator();
    add_choice(format_menu_, QStringLiteral("Căn trái"), ColumnMenuChoice::AlignLeft);
    add_choice(format_menu_, QStringLiteral("Căn giữa"), ColumnMenuChoice::AlignCenter);
    add_choice(format_menu_, QStringLiteral("Căn phải"), ColumnMenuChoice::AlignRight);
    format_menu_->addSeparator();
    add_choice(format_menu_, QStringLiteral("Xóa định dạng cột này"), ColumnMenuChoice::ClearFormat);
}

QAction* ColumnMenu::add_choice(QMenu* menu, const QString& text, ColumnMenuChoice choice)
{
    QAction* action = menu->addAction(text);
    // Actions of the main menu and of the format sub-menu share this one map, so a single lookup
    // serves both.
    choices_.insert(action, choice);
    return action;
}

ColumnMenuChoice ColumnMenu::choice_of(const QAction* action) const
{
    return choices_.value(action, ColumnMenuChoice::None);
}

QAction* ColumnMenu::action_for(ColumnMenuChoice choice) const
{
    // The map is keyed by action, so the reverse lookup walks it; each choice is added once, which
    // leaves one possible match.
    for (auto it = choices_.constBegin(); it != choices_.constEnd(); ++it)
        if (it.value() == choice)
            return const_cast<QAction*>(it.key());
    return nullptr;
}

void apply_item_format(QTableWidgetItem& item, const ColumnFormats& formats, const QString& column)
{
    const std::optional<ItemFormat> format = item_format_for(formats, column);
    if (!format)
        return;
    QFont font = item.font();
    // Set for false as well, so an item that was bold loses it; starting from the item's own font
    // keeps its family and size.
    font.setBold(format->bold);
    item.setFont(font);
    // A colour the file names wrongly (edited by hand) is left out rather than painted black.
    if (const QColor color(format->color); !format->color.isEmpty() && color.isValid())
        item.setForeground(color);
    if (const QColor bg(format->bg); !format->bg.isEmpty() && bg.isValid())
        item.setBackground(bg);
    // Without an alignment in the format, the item keeps the one it has.
    if (format->alignment)
        item.setTextAlignment(*format->alignment);
}
