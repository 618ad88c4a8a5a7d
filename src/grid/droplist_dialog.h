#pragma once
#include "table/droplists.h"

#include <QDialog>
#include <QWidget>

#include <utility>
#include <vector>

class HostWindow;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// One droplist being edited: its title and its values, one per line.
class DroplistTab : public QWidget {
    Q_OBJECT
public:
    DroplistTab(int id, const DroplistSet& set, QWidget* parent);

    // Stands for this tab in the columns' choices, whatever its title becomes.
    int id() const { return id_; }
    QLineEdit* title_field() const { return title_; }
    QPlainTextEdit* values_field() const { return values_; }
    // The droplist as it would be saved: trimmed title, cleaned values.
    DroplistSet value() const;

private:
    int id_;
    QLineEdit* title_;
    QPlainTextEdit* values_;
};

// "Cấu hình Droplist theo cột": the "Main" tab chooses a droplist for each column, the
// other tabs are the droplists. Saved to column_droplists.json.
class DroplistDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int NO_DROPLIST = -1;

    DroplistDialog(HostWindow& host, QWidget* parent);

    QTabWidget* tabs() const { return tabs_; }
    QPushButton* add_button() const { return add_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* cancel_button() const { return cancel_; }
    // The droplist tabs in tab order ("Main" left out).
    std::vector<DroplistTab*> droplist_tabs() const;
    // The choice box of a column of the table (null for an unknown column).
    QComboBox* choice_box(const QString& column) const;

    DroplistTab* add_droplist_tab(const DroplistSet& set = {});
    // Asks, then removes the droplist tab at `index` ("Main" is never removed).
    void close_droplist_tab(int index);
    // Validates, writes, reloads the grid's editors and confirms; true when saved.
    bool save();

private:
    QWidget* build_main_tab(const QStringList& columns);
    void rebuild_choices();
    void select_droplist(QComboBox* box, int id);

    HostWindow& host_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<std::pair<QString, QComboBox*>> choices_;
    int next_id_ = 0;
};

namespace cauhinh5 {
// Opens the droplist dialog, unless the table has no columns.
void run(HostWindow& app);
} // namespace cauhinh5
