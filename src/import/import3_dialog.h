#pragma once
#include "import/import3_config.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <vector>

class HostWindow;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class ScheduleButton;

// "📝  Cấu hình Import Kết quả phỏng vấn": the reference and data blocks, the source
// folder, sheet and first row, the daily time and a test run.
namespace cauhinh13 {

// Head entry of the column drop-downs: no column chosen.
extern const QString NO_COLUMN;

// One block being edited: a column drop-down and a field for source column letters (in
// the order of its list) and a delete button.
class BlockRow : public QWidget {
    Q_OBJECT
public:
    enum class Order { ColumnFirst, LettersFirst };
    BlockRow(Order order, const QStringList& columns, const QString& letters_hint, const import3::Block& block,
             QWidget* parent);

    // As edited: fields untrimmed, "" for the head entry of the drop-down.
    import3::Block value() const;

    QComboBox* column_box() const { return column_box_; }
    QLineEdit* letters_edit() const { return letters_edit_; }
    QPushButton* delete_button() const { return delete_button_; }

signals:
    void delete_requested(BlockRow* row);

private:
    QComboBox* column_box_;
    QLineEdit* letters_edit_;
    QPushButton* delete_button_;
};

// An editable list of blocks with its add button.
class BlockList : public QWidget {
    Q_OBJECT
public:
    BlockList(BlockRow::Order order, const QStringList& columns, const QString& letters_hint,
              const QString& add_text, QWidget* parent);

    BlockRow* add_row(const import3::Block& block = {});
    void remove_row(BlockRow* row);
    std::vector<import3::Block> values() const;
    const std::vector<BlockRow*>& rows() const { return rows_; }
    QPushButton* add_button() const { return add_button_; }

private:
    BlockRow::Order order_;
    QStringList columns_;
    QString letters_hint_;
    QVBoxLayout* rows_layout_;
    std::vector<BlockRow*> rows_;
    QPushButton* add_button_;
};

class ImportKetQuaConfigDialog : public QDialog {
    Q_OBJECT
public:
    ImportKetQuaConfigDialog(HostWindow& host, QWidget* parent);

    // The settings as they would be saved: folder and sheet trimmed, complete blocks only.
    import3::Import3Config collect() const;
    // Validates (schedule included) and writes; closes the dialog when written.
    bool save();
    // Validates, saves and runs the folder import at once with its messages.
    void test_run();
    void choose_folder();

    QString schedule_time() const;
    BlockList* references() const { return references_; }
    BlockList* data_maps() const { return data_maps_; }
    QLineEdit* folder_edit() const { return folder_edit_; }
    QLineEdit* sheet_edit() const { return sheet_edit_; }
    QSpinBox* start_row_box() const { return start_row_box_; }
    QPushButton* folder_button() const { return folder_button_; }
    ScheduleButton* schedule_button() const { return schedule_button_; }
    QPushButton* test_button() const { return test_button_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* close_button() const { return close_button_; }

private:
    // The first problem as a warning; false when there was one.
    bool validate(bool with_schedule);

    HostWindow& host_;
    BlockList* references_;
    BlockList* data_maps_;
    QLineEdit* folder_edit_;
    QPushButton* folder_button_;
    QLineEdit* sheet_edit_;
    QSpinBox* start_row_box_;
    ScheduleButton* schedule_button_;
    QPushButton* test_button_;
    QPushButton* close_button_;
    QPushButton* save_button_;
};

// Opens the dialog without blocking the main window.
void run_cauhinh(HostWindow& host);

} // namespace cauhinh13
