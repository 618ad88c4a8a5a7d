#pragma once
#include "actions/summary.h"
#include "core/candidate_table.h"
#include "journal/import_journal.h"

#include <QString>
#include <QStringList>

#include <vector>

class HostWindow;

// What undoing batches did, and what it left as the user made it.
struct UndoOutcome {
    struct KeptRow {
        QString label;       // the row's first cell right after the batch
        QStringList columns; // the overwritten cells left as they are
    };

    int batches = 0;
    int rows_removed = 0;
    int cells_restored = 0;
    int columns_removed = 0;
    // Rows a batch added that are no longer as it added them: edited or deleted by hand.
    int added_rows_kept = 0;
    std::vector<KeptRow> kept_rows;
    QStringList kept_columns; // columns a batch added that now hold texts

    bool changed_table() const { return rows_removed > 0 || cells_restored > 0 || columns_removed > 0; }
    bool kept_anything() const { return added_rows_kept > 0 || !kept_rows.empty() || !kept_columns.isEmpty(); }
};

// Undoes the batches, given newest first, one after the other: the rows each added
// are removed and the cells it overwrote get their old text back. A row is found by
// its content as the batch left it (the position only decides between identical
// rows), so a row edited by hand since, or one of its cells, is left alone and
// counted in the outcome. A column the batch added goes when it is empty afterwards.
// Nothing else in the table changes.
UndoOutcome undo_batches(CandidateTable& table, const std::vector<ImportBatch>& newest_first);

// The summary shown after an undo.
Summary undo_summary_text(const UndoOutcome& outcome);

struct UndoRun {
    bool found = false; // the batch was still in the journal
    bool saved = false; // the table was saved (or nothing needed saving)
    QString save_error;
    UndoOutcome outcome;
};
// Undoes the newest batches of the host's workbook, named by `ids` newest first as the
// user was shown them, in the host's table, saves it with refresh and then drops those
// batches from the journal. Nothing is undone (found false) unless they are still exactly
// the workbook's newest batches: one recorded meanwhile would otherwise go without being
// asked for. When the save fails the batches stay in the journal (the workbook still
// holds them) and the undone table stays in the window, unsaved, like any other change.
UndoRun undo_newest_batches(HostWindow& host, const QStringList& ids);
