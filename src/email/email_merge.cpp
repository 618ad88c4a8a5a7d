#include "email/email_merge.h"

#include "actions/host_window.h"
#include "core/file_names.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

#include <optional>

namespace {
const QRegularExpression& placeholder_re()
{
    // The shortest name that lets the closing braces match; whitespace is Unicode's.
    static const QRegularExpression re(QStringLiteral(R"(\{\{\s*([^{}]+?)\s*\}\})"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

int optional_column(const CandidateTable& table, const QString& column)
{
    if (column.isEmpty() || column == NO_COLUMN)
        return -1;
    return table.column_position(column);
}

QString trimmed_cell(const CandidateTable& table, int position, int column)
{
    return column < 0 ? QString() : table.cell_at(position, column).trimmed();
}

// The platform's join: a separator unless the folder already ends with one.
QString join_path(const QString& folder, const QString& file)
{
    const bool ends_with_separator = folder.endsWith(QLatin1Char('/')) ||
                                     folder.endsWith(QDir::separator());
    return ends_with_separator ? folder + file : folder + QDir::separator() + file;
}

QString strip_leading_dots(QString text)
{
    while (text.startsWith(QLatin1Char('.')))
        text.remove(0, 1);
    return text;
}
} // namespace

MergeText::MergeText(const QString& text, const QStringList& columns)
{
    int from = 0;
    QRegularExpressionMatchIterator it = placeholder_re().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        pieces_.push_back({text.mid(from, m.capturedStart() - from), int(columns.indexOf(m.captured(1)))});
        from = int(m.capturedEnd());
    }
    pieces_.push_back({text.mid(from), -1});
    for (const Piece& p : pieces_)
        literal_size_ += p.literal.size();
}

QString MergeText::render(const CandidateTable& table, int position) const
{
    QString out;
    // Room for the values too, so most rows need one allocation.
    out.reserve(literal_size_ + 32 * qsizetype(pieces_.size()));
    for (const Piece& p : pieces_) {
        out += p.literal;
        if (p.column >= 0)
            out += table.cell_at(position, p.column);
    }
    return out;
}

QString render_placeholders(const QString& text, const CandidateTable& table, int position)
{
    return MergeText(text, table.columns()).render(table, position);
}

std::optional<EmailTemplate> find_tab_by_action_button(const QString& action_button)
{
    for (const EmailTemplate& t : load_email_config().tabs)
        if (t.action_button == action_button)
            return t;
    return std::nullopt;
}

namespace {
// The per-row part of resolve_attachments, with the template's settings and the folder
// read once for all rows: one listing instead of one look-up on disk per row (which a
// network folder makes slow), and a listing is what lets names match without regard to
// letter case where the file system itself does not.
class RowAttachment {
public:
    RowAttachment(const EmailTemplate& tab, const CandidateTable& table)
        : column_name_(tab.dyn_attach_col), extension_(strip_leading_dots(tab.dyn_attach_ext.trimmed())),
          folder_(tab.dyn_attach_folder.trimmed())
    {
        used_ = !column_name_.isEmpty() && column_name_ != NO_COLUMN && !extension_.isEmpty() && !folder_.isEmpty();
        if (!used_)
            return;
        column_ = optional_column(table, column_name_);
        if (column_ < 0)
            return;
        // Files only: a folder of that name cannot be attached.
        const QStringList names =
            QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& name : names)
            names_[name.toCaseFolded()] << name;
    }

    // Adds the row's own file to `files`; when the template names one for the row that is
    // not there, says what was missing in `missing`.
    void add(QStringList& files, QString* missing, const CandidateTable& table, int position) const
    {
        if (!used_)
            return;
        const QString value = trimmed_cell(table, position, column_);
        QString why;
        if (column_ < 0) {
            why = QStringLiteral("không có cột %1").arg(column_name_);
        } else if (value.isEmpty()) {
            why = QStringLiteral("ô %1 trống").arg(column_name_);
        } else {
            const QString file = value + QLatin1Char('.') + extension_;
            if (const QString found = file_names::is_plain_file_name(file) ? name_in_folder(file) : QString(); !found.isEmpty()) {
                files << join_path(folder_, found);
                return;
            }
            why = file;
        }
        if (missing)
            *missing = why;
    }

private:
    // The folder's own name for `file`; the exact name first when several differ in case.
    QString name_in_folder(const QString& file) const
    {
        const QStringList same = names_.value(file.toCaseFolded());
        return same.contains(file) ? file : same.value(0);
    }

    QString column_name_;
    QString extension_;
    QString folder_;
    bool used_ = false;
    int column_ = -1;
    QHash<QString, QStringList> names_; // case-folded name -> the names in the folder
};
} // namespace

QStringList resolve_attachments(const EmailTemplate& tab, const CandidateTable& table, int position)
{
    QStringList files = tab.attachments;
    RowAttachment(tab, table).add(files, nullptr, table, position);
    return files;
}

std::vector<RecipientRecord> recipients_at(const CandidateTable& table, const EmailTemplate& tab,
                                           const std::vector<int>& positions)
{
    std::vector<RecipientRecord> records;
    const int to_column = table.column_position(tab.to_col);
    if (to_column < 0 || tab.to_col.isEmpty())
        return records;
    const int cc_column = optional_column(table, tab.cc_col);
    const int name_column = optional_column(table, tab.name_col);
    const int gender_column = optional_column(table, tab.gender_col);
    const MergeText subject(tab.subject, table.columns());
    const MergeText body(tab.body, table.columns());
    const RowAttachment own(tab, table);
    records.reserve(positions.size());
    for (const int position : positions) {
        QString to = trimmed_cell(table, position, to_column);
        if (to.isEmpty())
            continue;
        RecipientRecord r;
        r.row_index = table.row_index_at(position);
        r.to = std::move(to);
        r.cc = trimmed_cell(table, position, cc_column);
        r.name = trimmed_cell(table, position, name_column);
        r.gender = trimmed_cell(table, position, gender_column);
        r.subject = subject.render(table, position);
        r.body = body.render(table, position);
        r.attachments = tab.attachments;
        own.add(r.attachments, &r.missing_attachment, table, position);
        records.push_back(std::move(r));
    }
    return records;
}

std::vector<RecipientRecord> get_recipients(HostWindow& app, const EmailTemplate& tab,
                                            const std::optional<std::vector<CandidateTable::RowIndex>>& indexes)
{
    const CandidateTable& table = app.df_main();
    if (tab.to_col.isEmpty() || !table.has_column(tab.to_col))
        return {};
    std::vector<int> positions;
    const auto take = [&](const std::vector<CandidateTable::RowIndex>& rows) {
        for (const CandidateTable::RowIndex row : rows)
            if (const int position = table.position_of(row); position >= 0)
                positions.push_back(position);
    };
    if (indexes) {
        take(*indexes);
    } else {
        take(app.get_checked_row_indexes());
        if (positions.empty())
            for (int position = 0; position < table.row_count(); ++position)
                positions.push_back(position);
    }
    return recipients_at(table, tab, positions);
}
