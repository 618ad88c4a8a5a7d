#pragma once
#include "core/candidate_table.h"
#include "email/email_config.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class HostWindow;

// One mail ready to send, made from a template and a candidate row.
struct RecipientRecord {
    CandidateTable::RowIndex row_index = -1;
    QString to; // never empty
    QString cc;
    QString name;
    QString gender;
    QString subject;
    QString body;
    QStringList attachments;
    // The template names a file of the row's own that was not found: the file looked for,
    // or why there is none ("ô Mã trống"). Empty when found, or when the template has none.
    QString missing_attachment;
};

// A subject or body with its {{column}} placeholders found once, so that merging many
// rows costs one pass over the pieces per row.
class MergeText {
public:
    MergeText(const QString& text, const QStringList& columns);
    QString render(const CandidateTable& table, int position) const;

private:
    struct Piece {
        QString literal; // text before the placeholder (or the tail)
        int column = -1; // position of the placeholder's column; -1: none, or no such column
    };
    std::vector<Piece> pieces_;
    qsizetype literal_size_ = 0;
};

// The text with each placeholder replaced by the row's value in the column of exactly
// that name, or by "" when there is no such column. Placeholders are "{{name}}" with
// optional whitespace inside the braces; other braces stay as they are.
QString render_placeholders(const QString& text, const CandidateTable& table, int position);

// The first template (in stored order, read anew) assigned to the send button, or none.
std::optional<EmailTemplate> find_tab_by_action_button(const QString& action_button);

// Files for one row: the fixed attachments as stored, then the row's own file
// "{folder}/{cell}.{ext}" when the template sets column, extension and folder, the cell
// holds a plain file name (file_names::is_plain_file_name; imports and synced messages
// fill cells, and a cell must not reach files outside the folder) and the folder holds
// that file. The name is matched without regard to letter case, on every platform as on
// Windows, and the path given is the file's own ("VD: PDF" finds UV100000.pdf).
QStringList resolve_attachments(const EmailTemplate& tab, const CandidateTable& table, int position);

// The records of a template: for `indexes` those rows still in the table, in that order;
// without, the ticked rows still in the table, or every row when none is ticked. Rows
// without an address are passed over. Empty when the To column is not in the table.
std::vector<RecipientRecord> get_recipients(HostWindow& app, const EmailTemplate& tab,
                                            const std::optional<std::vector<CandidateTable::RowIndex>>& indexes = {});
// The same for rows given as table positions.
std::vector<RecipientRecord> recipients_at(const CandidateTable& table, const EmailTemplate& tab,
                                           const std::vector<int>& positions);
