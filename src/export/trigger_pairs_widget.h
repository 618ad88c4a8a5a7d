#pragma once
#include "export/trigger_pairs.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <vector>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

// Editor of one list of trigger pairs: one row per pair (a column box, the text, a
// delete button) and a button that adds an empty row. A new widget has no rows.
class TriggerPairsWidget : public QWidget {
    Q_OBJECT
public:
    // `columns`: the candidate table's columns offered in the column boxes.
    explicit TriggerPairsWidget(const QStringList& columns, QWidget* parent = nullptr);

    // Appends a row. A column that is not one of `columns` is kept, shown as missing,
    // and collected as it is until the user picks another.
    void add_pair(const QString& col = {}, const QString& text = {});
    // The rows with both parts filled (trimmed), in row order.
    std::vector<trigger_pairs::TriggerPair> collect() const;
    // True when some row has exactly one of its two parts filled.
    bool has_partial() const;
    // Replaces every row by one row per pair.
    void load(const std::vector<trigger_pairs::TriggerPair>& pairs);
    int row_count() const { return int(rows_.size()); }

private:
    struct Row {
        QWidget* widget;
        QComboBox* column;
        QLineEdit* text;
    };
    static QString column_of(const Row& row);
    void remove_row(QWidget* row_widget);

    QStringList columns_;
    QVBoxLayout* rows_layout_;
    std::vector<Row> rows_;
};

// A modal dialog around one TriggerPairsWidget. "Xong" accepts it with the collected
// pairs and tells whether a half-filled row was dropped; any other way out rejects it.
class TriggerPairsDialog : public QDialog {
    Q_OBJECT
public:
    TriggerPairsDialog(const QStringList& columns, const std::vector<trigger_pairs::TriggerPair>& pairs,
                       QWidget* parent = nullptr,
                       const QString& title = QStringLiteral("Điều kiện nhận diện tự động"));

    const std::vector<trigger_pairs::TriggerPair>& pairs() const { return result_; }
    bool dropped_partial() const { return dropped_partial_; }
    TriggerPairsWidget* editor() const { return editor_; }

private:
    TriggerPairsWidget* editor_;
    std::vector<trigger_pairs::TriggerPair> result_;
    bool dropped_partial_ = false;
};
