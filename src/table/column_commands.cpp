/*
 * Turns a choice from the column menu into a change of the table, the format map or both, and
 * answers with the kind of change so the caller can follow up. run() picks the handler; a handler
 * that needs input asks through prompts_ first and touches state only after its checks have
 * passed, so ColumnChange::None means that nothing was altered. The table, the format map and the
 * two name sets are shared with the caller by reference and all go by column name, which is why a
 * rename has to update each of them.
 */
#include "table/column_commands.h"

#include "actions/prompts.h"

namespace {
// Inserts the new name only when the old one was a member, so renaming an unlocked column does not
// lock it: {A, B} with A to C gives {B, C}, with D to C it stays {A, B}.
void carry_membership(QSet<QString>& set, const QString& from, const QString& to)
{
    if (set.remove(from))
        set.insert(to);
}
} // namespace

ColumnCommands::ColumnCommands(CandidateTable& table, ColumnFormats& formats, QSet<QString>& locked,
                               QSet<QString>& readonly, Prompts& prompts, QWidget* parent)
    : table_(table), formats_(formats), locked_(locked), readonly_(readonly), prompts_(prompts), parent_(parent)
{
}

ColumnChange ColumnCommands::run(ColumnMenuChoice choice, const QString& column, bool bold_checked)
{
    switch (choice) {
    case ColumnMenuChoice::Rename:
        return rename(column);
    case ColumnMenuChoice::Delete:
        return remove(column);
    case ColumnMenuChoice::Add:
        return add();
    case ColumnMenuChoice::Bold:
        return set_bold(column, bold_checked);
    case ColumnMenuChoice::TextColour:
        return choose_text_colour(column);
    case ColumnMenuChoice::Background:
        return choose_background(column);
    case ColumnMenuChoice::AlignLeft:
        return set_alignment(column, QStringLiteral("left"));
    case ColumnMenuChoice::AlignCenter:
        return set_alignment(column, QStringLiteral("center"));
    case ColumnMenuChoice::AlignRight:
        return set_alignment(column, QStringLiteral("right"));
    case ColumnMenuChoice::ClearFormat:
        return clear_format(column);
    case ColumnMenuChoice::Select: // a grid matter, handled by the window
    case ColumnMenuChoice::None:
        break;
    }
    return ColumnChange::None;
}

void ColumnCommands::refuse_duplicate()
{
    prompts_.warning(parent_, QStringLiteral("Trùng tên"), QStringLiteral("Tên cột này đã tồn tại."));
}

ColumnChange ColumnCommands::rename(const QString& column)
{
    const std::optional<QString> name =
        prompts_.get_text(parent_, QStringLiteral("Đổi tên cột"), QStringLiteral("Tên mới:"), column);
    // Names are taken as typed: "Tên " is another name than "Tên".
    if (!name || name->isEmpty() || *name == column || !table_.has_column(column))
        return ColumnChange::None;
    // The unchanged name has already returned above, so a hit here is a different column.
    if (table_.has_column(*name)) {
        refuse_duplicate();
        return ColumnChange::None;
    }
    table_.rename_column(column, *name);
    carry_membership(locked_, column, *name);
    carry_membership(readonly_, column, *name);
    // The format file is written here because the Table follow-up does not cover it. A column
    // without a format leaves the file alone.
    if (move_column_format(formats_, column, *name))
        save_column_formats(formats_);
    return ColumnChange::Table;
}

ColumnChange ColumnCommands::remove(const QString& column)
{
    // The menu disables the entry for a locked column; a locked column is never deleted.
    if (locked_.contains(column) || !table_.has_column(column))
        return ColumnChange::None;
    if (!prompts_.question(parent_, QStringLiteral("Xóa cột"), QStringLiteral("Xóa cột '%1'?").arg(column),
                           Prompts::SafeAnswer::No))
        return ColumnChange::None;
    table_.delete_column(column);
    remove_column_format(formats_, column);
    save_column_formats(formats_);
    return ColumnChange::Table;
}

ColumnChange ColumnCommands::add()
{
    const std::optional<QString> name =
        prompts_.get_text(parent_, QStringLiteral("Thêm cột"), QStringLiteral("Nhập tên cột mới:"));
    if (!name || name->isEmpty())
        return ColumnChange::None;
    if (table_.has_column(*name)) {
        refuse_duplicate();
        return ColumnChange::None;
    }
    table_.add_column(*name);
    return ColumnChange::Table;
}

ColumnChange ColumnCommands::set_bold(const QString& column, bool on)
{
    // Switching bold off stores "bold": false and keeps the entry, creating it when the column had
    // none; only clear_format drops the whole entry.
    column_format_entry(formats_, column)["bold"] = on;
    return ColumnChange::Format;
}

ColumnChange ColumnCommands::choose_colour(const QString& column, const char* key, const QString& title,
                                           const QString& fallback)
{
    QString current;
    // Looks the entry up with find() instead of column_format_entry(), which would create one and
    // leave an empty format behind when the user cancels.
    if (formats_.is_object()) {
        const auto it = formats_.find(column.toStdString());
        if (it != formats_.end())
            current = json_text(*it, key);
    }
    const std::optional<QString> chosen = prompts_.color(parent_, title, current.isEmpty() ? fallback : current);
    // Cancelling keeps the stored colour, so no entry is created or changed.
    if (!chosen || chosen->isEmpty())
        return ColumnChange::None;
    column_format_entry(formats_, column)[key] = chosen->toStdString();
    return ColumnChange::Format;
}

ColumnChange ColumnCommands::choose_text_colour(const QString& column)
{
    return choose_colour(column, "color", QStringLiteral("Chọn màu chữ"), QStringLiteral("#000000"));
}

ColumnChange ColumnCommands::choose_background(const QString& column)
{
    return choose_colour(column, "bg", QStringLiteral("Chọn màu nền"), QStringLiteral("#ffffff"));
}

ColumnChange ColumnCommands::set_alignment(const QString& column, const QString& align)
{
    // The readers of "align" know only "left", "center" and "right"; another text would be stored
    // but have no effect on the look.
    column_format_entry(formats_, column)["align"] = align.toStdString();
    return ColumnChange::Format;
}

ColumnChange ColumnCommands::clear_format(const QString& column)
{
    // The result is not looked at: Format is reported even when the column had no format to drop.
    remove_column_format(formats_, column);
    return ColumnChange::Format;
}
