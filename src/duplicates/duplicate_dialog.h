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
// tools; the dialog stays open beside it. Closing it shows every row again, since the
// grid has no other sign that it is showing only a group.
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
    // changed under them (a row deleted or moved), in which case the groups are searched
    // again.
    bool show_group(int group);
    // Every row in the grid again.
    void show_all_rows();

protected:
    // Coming back to the dialog after rows were deleted in the grid searches again.
    void changeEvent(QEvent* event) override;

private:
    struct ShownRow {
        CandidateTable::RowIndex index;
        QString first_cell; // to notice a table that changed since the search
    };
    void fill();
    bool groups_out_of_date() const;
    void search_again_after_change();
    void show_all_rows_if_a_group_is_shown();

    HostWindow& host_;
    QLabel* columns_label_;
    QLabel* status_label_;
    QTreeWidget* list_;
    QPushButton* search_again_;
    QPushButton* show_all_;
    std::vector<DuplicateGroup> groups_;
    std::vector<std::vector<ShownRow>> shown_rows_;
    std::vector<CandidateTable::RowIndex> grid_rows_; // what show_group put in the grid
};

} // namespace duplicates
