#pragma once
#include "core/settings_file.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class Prompts;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;

// A small modal dialog that builds a split spec: the source (a cell, a column letter or
// a table column), the separator and the side to keep, with a live preview on a sample
// value. The mapping table that opened it puts the result into its selected row.
class SplitAssistantDialog : public QDialog {
    Q_OBJECT
public:
    // `source_kind`: "cell" (CV mapping), "column" (list mapping), "app_column" (export
    // tasks). With `column_choices` the source is picked from that list.
    SplitAssistantDialog(Prompts& prompts, const QString& source_kind, const QStringList& column_choices,
                         QWidget* parent = nullptr);

    // The split spec once the dialog was accepted.
    const std::optional<ordered_json>& split_spec() const { return spec_; }

    // Runs the dialog modally; nullopt when it was closed without applying.
    static std::optional<ordered_json> ask(Prompts& prompts, const QString& source_kind,
                                           const QStringList& column_choices, QWidget* parent);

private:
    QString source_text() const;
    QString chosen_side() const;
    void update_preview();
    void apply();

    Prompts& prompts_;
    QLineEdit* source_edit_ = nullptr;
    QComboBox* source_choice_ = nullptr;
    QLineEdit* delimiter_ = nullptr;
    QLineEdit* sample_ = nullptr;
    QButtonGroup* sides_ = nullptr;
    QLabel* preview_ = nullptr;
    std::optional<ordered_json> spec_;
};
