#pragma once
#include "offer/offer_config.h"

#include <QDialog>
#include <QStringList>

#include <optional>
#include <vector>

class HostWindow;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ScheduleButton;

// "Cấu hình offer": the shared template, the name column, and per button of the OFFER
// box its sheet, its trigger pairs, its time and a test run.
class OfferConfigDialog : public QDialog {
    Q_OBJECT
public:
    OfferConfigDialog(HostWindow& host, QWidget* parent);

    // The settings as edited, when they may be saved; otherwise the first problem is
    // shown and nothing is given.
    std::optional<offer::OfferConfig> collect();
    // Validates and writes; with `closing` it tells the user and closes the dialog.
    bool save(bool closing = true);
    // "▶ Chạy thử" of the row of offer_modules[row].
    void test_run(int row);
    // Reads the template's sheet names into every sheet box; false (after a warning)
    // when they cannot be read.
    bool load_sheet_names(const QString& template_path);

    QLineEdit* template_edit() const { return template_edit_; }
    QPushButton* choose_button() const { return choose_button_; }
    QComboBox* name_box() const { return name_box_; }
    QTableWidget* table() const { return table_; }
    QComboBox* sheet_box(int row) const;
    QPushButton* condition_button(int row) const;
    ScheduleButton* schedule_button(int row) const;
    QPushButton* test_button(int row) const;
    QPushButton* save_button() const { return save_button_; }
    QPushButton* close_button() const { return close_button_; }
    const std::vector<trigger_pairs::TriggerPair>& pairs(int row) const { return pairs_[std::size_t(row)]; }

private:
    // Asks for a template. One without the "DS" sheet or without a sheet a row names is
    // refused with a warning and the current one kept.
    void choose_template();
    // The template's sheet names, in workbook order; empty after a warning when they
    // cannot be read.
    QStringList read_sheet_names(const QString& template_path);
    void fill_sheet_boxes(const QStringList& names);
    void fit_columns();
    // One line for each sheet the offers need that `names` lacks.
    QStringList missing_sheets(const QStringList& names) const;
    void edit_conditions(int row);
    void show_pairs(int row);
    QString row_label(int row) const;

    HostWindow& host_;
    QStringList columns_;
    QLineEdit* template_edit_;
    QPushButton* choose_button_;
    QComboBox* name_box_;
    QTableWidget* table_;
    QPushButton* close_button_;
    QPushButton* save_button_;
    std::vector<std::vector<trigger_pairs::TriggerPair>> pairs_;
};

namespace cauhinh10 {
// Opens the dialog without blocking the window.
void run_cauhinh(HostWindow& host);
} // namespace cauhinh10
