#pragma once
#include <QDialog>
#include <QSet>
#include <QStringList>

#include <vector>

class HostWindow;
class QCheckBox;
class QPushButton;

// "Ẩn / Hiện Cột": one box per column of the table, ticked when the column shows in
// the grid. Saving hides the unticked columns (never all of them).
class ColumnVisibilityDialog : public QDialog {
    Q_OBJECT
public:
    ColumnVisibilityDialog(HostWindow& host, QWidget* parent);

    QCheckBox* box_for(const QString& column) const;
    QPushButton* show_all_button() const { return show_all_; }
    QPushButton* hide_all_button() const { return hide_all_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* cancel_button() const { return cancel_; }

    // Applies, writes and confirms; refuses hiding every column. True when saved.
    bool save();

private:
    void tick_all(bool on);

    HostWindow& host_;
    QStringList columns_;
    std::vector<QCheckBox*> boxes_;
    QPushButton* show_all_ = nullptr;
    QPushButton* hide_all_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

namespace cauhinh2 {
// Opens the visibility dialog, unless the table has no rows or no columns.
void run(HostWindow& app);
} // namespace cauhinh2
