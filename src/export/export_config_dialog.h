#pragma once
#include "core/settings_file.h"
#include "export/export_config.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <functional>

class HostWindow;
class Prompts;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class ScheduleButton;
class TriggerPairsWidget;

// The candidate table's columns, read each time a combo box of columns is made, so a
// box made later offers the columns of that moment.
using ColumnSource = std::function<QStringList()>;

// One mapping table of a task with its row and source-building buttons. The source
// cell cannot be typed into: it is built from the column box with the buttons, and a
// row built by the split assistant keeps its split spec for as long as the row lives.
class MappingTableEditor : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Automatic, Manual };
    enum class Operation { Add, And, Or, NewLine, Split };

    MappingTableEditor(Kind kind, ColumnSource columns, Prompts& prompts, QWidget* parent = nullptr);

    // Replaces the rows by the stored ones (one empty row when there are none).
    void load(const ordered_json& rows);
    // The rows as saved: invalid target cells and empty sources are left out.
    ordered_json collect();
    // Appends an empty row; an automatic row starts with `condition_column` chosen.
    void add_row(const QString& condition_column = {});
    void remove_current_row();
    void apply(Operation operation);

    QTableWidget* table() const { return table_; }
    QComboBox* column_choice() const { return column_choice_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    int source_column() const;
    void set_source(int row, const QString& text, const ordered_json& split = {});
    void finish_editing();

    Kind kind_;
    ColumnSource columns_;
    Prompts& prompts_;
    QTableWidget* table_;
    QComboBox* column_choice_;
    bool columns_fitted_ = false;
};

// The content of one task tab.
class TaskTabContent : public QWidget {
    Q_OBJECT
public:
    // `task` is a stored task object, or null for a new, empty task.
    TaskTabContent(Prompts& prompts, const ColumnSource& columns, const QString& name, const ordered_json& task,
                   QWidget* parent = nullptr);

    export2::TaskDraft collect();
    QString name_text() const;
    void set_schedule_time(const QString& time);
    QString schedule_time() const;

    QLineEdit* name_field() const { return name_; }
    QLineEdit* template_field() const { return template_path_; }
    MappingTableEditor* automatic_table() const { return automatic_; }
    MappingTableEditor* manual_table() const { return manual_; }
    QComboBox* timestamp_box() const { return timestamp_; }
    QCheckBox* auto_number_box() const { return auto_number_; }
    TriggerPairsWidget* triggers() const { return triggers_; }
    ScheduleButton* schedule_button() const { return schedule_; }
    QPushButton* test_run_button() const { return test_run_; }

signals:
    void name_edited();
    void test_run_requested();

private:
    void choose_template();

    Prompts& prompts_;
    QLineEdit* name_;
    QLineEdit* template_path_;
    MappingTableEditor* automatic_;
    MappingTableEditor* manual_;
    QComboBox* timestamp_;
    QCheckBox* auto_number_;
    TriggerPairsWidget* triggers_;
    ScheduleButton* schedule_;
    QPushButton* test_run_;
};

// "Cấu hình Export": one tab per export task; saving writes every tab at once.
class ExportConfigDialog : public QDialog {
    Q_OBJECT
public:
    ExportConfigDialog(HostWindow& host, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    TaskTabContent* tab(int index) const;
    void add_task();
    void remove_current_task();
    // Checks and writes every tab; `from_button` also tells the user and closes.
    bool save_all(bool from_button);
    void test_run(TaskTabContent* tab);

private:
    TaskTabContent* add_tab(const QString& name, const ordered_json& task);
    void update_titles();
    QString title_for(int index) const;

    HostWindow& host_;
    ColumnSource columns_;
    QTabWidget* tabs_;
};

namespace cauhinh9 {
// "📋  Cấu hình Export": the export tasks dialog, shown without blocking the main window.
void run(HostWindow& host);
} // namespace cauhinh9
