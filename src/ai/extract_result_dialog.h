#pragma once
#include <QDialog>
#include <QStringList>

class HostWindow;
class QPushButton;
class QTableWidget;

namespace import4 {

// The values the AI read from a CV, one row per column of the table, to check and edit
// before they become the new top row.
class ExtractResultDialog : public QDialog {
    Q_OBJECT
public:
    // `source_file`: the CV the values were read from, named in the import journal.
    ExtractResultDialog(HostWindow& host, QStringList columns, const QStringList& values, QWidget* parent,
                        QString source_file = {});

    // Adds the edited values as a new row at the top of the table and saves; closes the
    // dialog unless there was nothing to add. True when the row was added and saved.
    bool apply_to_app();

    const QStringList& columns() const { return columns_; }
    // The texts of the value column as they stand.
    QStringList values() const;
    QTableWidget* table() const { return table_; }
    QPushButton* apply_button() const { return apply_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }

private:
    HostWindow& host_;
    QStringList columns_;
    QString source_file_;
    QTableWidget* table_;
    QPushButton* cancel_button_;
    QPushButton* apply_button_;
};

} // namespace import4
