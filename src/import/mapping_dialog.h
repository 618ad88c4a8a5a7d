#pragma once
#include "import/mapping_config.h"
#include "mapping/split_binding.h"

#include <QDialog>
#include <QStringList>

class HostWindow;
class Prompts;
class QLineEdit;
class QSpinBox;
class QTableWidget;

// The mapping dialog of the Excel imports: the file identification fields and one table
// row per candidate-table column holding its mapping spec, with buttons that append a
// source with AND, OR or a line break and one that opens the split assistant. The CV
// and the list variants differ in texts, sizes and the list's start row.
class MappingDialog : public QDialog {
    Q_OBJECT
public:
    enum class Operator { And, Or, NewLine };

    // Reads the settings and takes the column list once, now.
    MappingDialog(MappingKind kind, const QStringList& columns, Prompts& prompts, QWidget* parent = nullptr);

    void append_operator(Operator op);
    void open_split_assistant();
    void save_and_close();

private:
    void build_table(const ordered_json& mapping);
    // The row the operator buttons act on, -1 with a message when none is selected.
    int selected_row_or_tell();
    // Puts the text of an open cell editor into the table.
    void finish_editing();

    MappingKind kind_;
    QStringList columns_;
    // The column each table row maps: the table's columns, then stored ones it lacks.
    QStringList row_columns_;
    Prompts& prompts_;
    SplitBindings bindings_;
    QLineEdit* file_name_ = nullptr;
    QLineEdit* sheet_name_ = nullptr;
    QLineEdit* check_cell_ = nullptr;
    QLineEdit* check_value_ = nullptr;
    QSpinBox* start_row_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLineEdit* source_to_add_ = nullptr;
};

namespace cauhinh1 {
// "📋  Cấu hình CV": the CV mapping dialog, shown without blocking the main window.
void run(HostWindow& host);
} // namespace cauhinh1

namespace cauhinh8 {
// "📋  Cấu hình Danh sách Import": the list mapping dialog, shown without blocking.
void run(HostWindow& host);
} // namespace cauhinh8
