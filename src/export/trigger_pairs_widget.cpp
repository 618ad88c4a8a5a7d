/*
 * Lets the user edit a list of trigger pairs, as a widget and as a dialog around it. rows_ and the
 * widgets in rows_layout_ are changed together, so collect() and has_partial() can read the input
 * boxes straight from rows_. The dialog loads its pairs once, and copies the edited ones out only
 * when the user confirms.
 */
#include "export/trigger_pairs_widget.h"

#include "actions/column_picker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using trigger_pairs::NO_COLUMN;
using trigger_pairs::TriggerPair;

TriggerPairsWidget::TriggerPairsWidget(const QStringList& columns, QWidget* parent)
    : QWidget(parent), columns_(columns)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The pair rows get a layout of their own, so appending to it still leaves them above the add
    // button.
    rows_layout_ = new QVBoxLayout;
    rows_layout_->setContentsMargins(0, 0, 0, 0);
    rows_layout_->setSpacing(4);
    layout->addLayout(rows_layout_);
    auto* add = new QPushButton(QStringLiteral("➕ Thêm điều kiện nhận diện"));
    add->setObjectName(QStringLiteral("add_trigger"));
    // Push buttons in a dialog are auto-default, so Enter in a text field could press this one
    // instead of the dialog's default button.
    add->setAutoDefault(false);
    auto* add_row = new QHBoxLayout;
    add_row->addWidget(add);
    add_row->addStretch(1);
    layout->addLayout(add_row);
    layout->addStretch(1); // rows stay together at the top however tall the editor is
    connect(add, &QPushButton::clicked, this, [this] { add_pair(); });
}

void TriggerPairsWidget::add_pair(const QString& col, const QString& text)
{
    auto* row_widget = new QWidget;
    auto* row_layout = new QHBoxLayout(row_widget);
    row_layout->setContentsMargins(0, 0, 0, 0);
    row_layout->setSpacing(6);
    QComboBox* column = make_column_picker(columns_, col, NO_COLUMN);
    auto* field = new QLineEdit(text);
    field->setPlaceholderText(QStringLiteral("Ký tự cần có trong cột, VD: Phỏng vấn đạt"));
    auto* remove = new QPushButton(QStringLiteral("🗑️"));
    remove->setFixedWidth(38);
    remove->setToolTip(QStringLiteral("Xóa điều kiện này"));
    remove->setAutoDefault(false);
    row_layout->addWidget(column, 1);
    row_layout->addWidget(field, 1);
    row_layout->addWidget(remove);
    rows_layout_->addWidget(row_widget);
    rows_.push_back({row_widget, column, field});
    // The handler holds the widget, not a row number: after the first of three rows is removed,
    // the third becomes the second and a stored number would be wrong.
    connect(remove, &QPushButton::clicked, this, [this, row_widget] { remove_row(row_widget); });
}

void TriggerPairsWidget::remove_row(QWidget* row_widget)
{
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.widget == row_widget; });
    if (it == rows_.end())
        return;
    rows_.erase(it);
    rows_layout_->removeWidget(row_widget);
    // This runs inside the click handler of a button that lives in row_widget, so the deletion has
    // to wait for the event loop.
    row_widget->deleteLater();
}

QString TriggerPairsWidget::column_of(const Row& row) { return picked_column(*row.column).trimmed(); }

std::vector<TriggerPair> TriggerPairsWidget::collect() const
{
    std::vector<TriggerPair> pairs;
    for (const Row& row : rows_) {
        const QString col = column_of(row);
        const QString text = row.text->text().trimmed();
        if (!col.isEmpty() && !text.isEmpty())
            pairs.push_back({col, text});
    }
    return pairs;
}

bool TriggerPairsWidget::has_partial() const
{
    return std::any_of(rows_.begin(), rows_.end(), [](const Row& row) {
        // Comparing the two emptiness tests works as an exclusive or: a column without text gives
        // false != true, so partial; a row with both or neither gives equal values and is not.
        return column_of(row).isEmpty() != row.text->text().trimmed().isEmpty();
    });
}

void TriggerPairsWidget::load(const std::vector<TriggerPair>& pairs)
{
    while (!rows_.empty()) {
        QWidget* w = rows_.back().widget;
        rows_.pop_back();
        rows_layout_->removeWidget(w);
        // Deleted at once, unlike in remove_row(), so load() must not be called from a signal of a
        // widget inside one of the rows.
        delete w;
    }
    for (const TriggerPair& p : pairs)
        add_pair(p.col, p.text);
}

TriggerPairsDialog::TriggerPairsDialog(const QStringList& columns, const std::vector<TriggerPair>& pairs,
                                       QWidget* parent, const QString& title)
    : QDialog(parent)
{
    setWindowTitle(title);
    resize(560, 320);
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral(
        "Dòng dữ liệu phải khớp ĐỒNG THỜI tất cả điều kiện dưới đây (cột CHỨA ký tự, không phân biệt hoa/thường) mới "
        "được tự động xử lý. Không thêm điều kiện nào = không bật tự động cho nút này."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #64748b; font-size: 11px;"));
    layout->addWidget(hint);
    editor_ = new TriggerPairsWidget(columns);
    editor_->load(pairs);
    layout->addWidget(editor_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Xong"));
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true); // Enter in a text field is "Xong"
    buttons->addWidget(done);
    layout->addLayout(buttons);
    connect(done, &QPushButton::clicked, this, [this] {
        // Both results are stored before accept(), which may at once run code that reads them. On
        // a rejected dialog pairs() stays empty, which is not the same as the user having removed
        // all pairs.
        dropped_partial_ = editor_->has_partial();
        result_ = editor_->collect();
        accept();
    });
}
