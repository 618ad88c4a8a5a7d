#pragma once
#include "journal/import_journal.h"

#include <QDialog>

#include <vector>

class HostWindow;
class QPushButton;
class QTreeWidget;

// The batches of the import journal, newest first; the chosen one and every newer one
// are undone after one confirmation.
class UndoImportDialog : public QDialog {
    Q_OBJECT
public:
    // `batches` oldest first, as the journal keeps them.
    UndoImportDialog(HostWindow& host, const std::vector<ImportBatch>& batches, QWidget* parent);

    QTreeWidget* list() const { return list_; }
    QPushButton* undo_button() const { return undo_button_; }
    // Asks, undoes the chosen batch and the newer ones, tells the outcome and closes.
    // False when nothing was undone (no choice, the user said no, a failed save).
    bool undo_chosen();

private:
    void mark_batches_to_undo();

    HostWindow& host_;
    std::vector<ImportBatch> newest_first_;
    QTreeWidget* list_;
    QPushButton* undo_button_;
};
