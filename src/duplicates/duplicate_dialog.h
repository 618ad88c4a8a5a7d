#pragma once
#include "duplicates/duplicate_finder.h"

#include <QDialog>

#include <vector>

class HostWindow;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace duplicates {

// The groups of likely duplicates. Choosing a group (or one of its rows) shows exactly
// its rows in the grid, where the user ticks, deletes or edits them with the grid's own
// tools; the dialog stays open beside it.
class DuplicateDialog : public QDialog {
    Q_OBJECT
public:
    DuplicateDialog(HostWindow& host, QWidget* parent);

    QTreeWidget* list() const { return list_; }
    QLabel* columns_label() const { return columns_label_; }
    QPushButton* search_again_button() const { return search_again_; }
    QPushButton* show_all_button() const { return show_all_; }
    const std::vector<DuplicateGroup>& groups() const { return groups_; }

    // Looks for the groups again in the table as it is now.
    void search_again();
    // Shows the rows of group `group` (in groups()) in the grid; false when the table
    // changed under them, in which case the groups are searched again.
    bool show_group(int group);
    // Every row in the grid again.
    void show_all_rows();

private:
    struct ShownRow {
        CandidateTable::RowIndex index;
        QString first_cell; // to notice a table that changed since the search
    };
    void fill();

    HostWindow& host_;
    QLabel* columns_label_;
    QLabel* status_label_;
    QTreeWidget* list_;
    QPushButton* search_again_;
    QPushButton* show_all_;
    std::vector<DuplicateGroup> groups_;
    std::vector<std::vector<ShownRow>> shown_rows_;
};

} // namespace duplicates
