#include "ai/extract_result_dialog.h"

#include "actions/dialog_style.h"
#include "actions/host_window.h"
#include "actions/prompts.h"
#include "actions/save_report.h"
#include "journal/import_journal.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace import4 {

namespace {
constexpr int NAME_COLUMN_MAX_WIDTH = 220;
constexpr int ROW_MIN_HEIGHT = 30;
} // namespace

ExtractResultDialog::ExtractResultDialog(HostWindow& host, QStringList columns, const QStringList& values,
                                         QWidget* parent, QString source_file)
    : QDialog(parent), host_(host), columns_(std::move(columns)), source_file_(std::move(source_file)),
      table_(new QTableWidget(this)),
      cancel_button_(new QPushButton(QStringLiteral("Hủy"), this)),
      apply_button_(new QPushButton(QStringLiteral("✅ Apply - Điền vào dòng 1"), this))
{
    setWindowTitle(QStringLiteral("Kết quả bóc tách CV - kiểm tra & chỉnh sửa trước khi Apply"));
    resize(640, 620);
    setStyleSheet(settings_dialog_style_sheet());

    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("Cột phải là nội dung AI đã bóc tách - bấm 1 lần vào ô để sửa tay nếu cần. "
                                           "Kéo vạch giữa 2 tiêu đề cột để thay đổi độ rộng."),
                            this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    table_->setColumnCount(2);
    table_->setHorizontalHeaderLabels({QStringLiteral("Cột trong app"), QStringLiteral("Nội dung bóc tách (sửa được)")});
    table_->setRowCount(int(columns_.size()));
    for (int row = 0; row < columns_.size(); ++row) {
        auto* name = new QTableWidgetItem(columns_[row]);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        table_->setItem(row, 0, name);
        const QString value = values.value(row);
        auto* cell = new QTableWidgetItem(value);
        cell->setToolTip(value);
        table_->setItem(row, 1, cell);
    }
    // The names keep their width (the user may still drag it), the values take the rest
    // and wrap, so nothing needs a sideways scroll.
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->resizeColumnToContents(0);
    table_->setColumnWidth(0, std::min(table_->columnWidth(0), NAME_COLUMN_MAX_WIDTH));
    table_->setWordWrap(true);
    table_->verticalHeader()->setMinimumSectionSize(ROW_MIN_HEIGHT);
    // Rows follow the value column's width (wider, fewer lines), once the layout has
    // settled: while it is laid out the stretched column passes through narrower widths.
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, table_, &QTableView::resizeRowsToContents,
            Qt::QueuedConnection);
    table_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    layout->addWidget(table_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    cancel_button_->setObjectName(QStringLiteral("cancelBtn"));
    apply_button_->setObjectName(QStringLiteral("saveBtn"));
    apply_button_->setDefault(true);
    bottom->addWidget(cancel_button_);
    bottom->addWidget(apply_button_);
    layout->addLayout(bottom);

    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_button_, &QPushButton::clicked, this, [this] { apply_to_app(); });
}

QStringList ExtractResultDialog::values() const
{
    QStringList out;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QTableWidgetItem* item = table_->item(row, 1);
        out << (item ? item->text() : QString());
    }
    return out;
}

bool ExtractResultDialog::apply_to_app()
{
    // A cell still being edited counts with what it shows now.
    table_->setCurrentIndex(QModelIndex());
    const QStringList texts = values();
    if (std::all_of(texts.begin(), texts.end(), [](const QString& t) { return t.trimmed().isEmpty(); })) {
        host_.prompts().warning(this, QStringLiteral("Trống"), QStringLiteral("Không có nội dung nào để Apply."));
        return false;
    }
    // Columns deleted since the extraction started are left out; the others keep their
    // values whatever their place now.
    const BatchRecorder batch(host_.df_main(), host_.db_path(), BatchKind::AiApply,
                              source_file_.isEmpty() ? QStringList{} : QStringList{source_file_});
    host_.df_main().insert_rows_at_top(columns_, {texts});
    QString error;
    if (!host_.save_database(true, &error)) {
        // The row is in the table and the window shows it unsaved; applying again would
        // add it twice.
        report_save_failure(host_, error);
        accept();
        return false;
    }
    batch.record();
    host_.prompts().information(this, QStringLiteral("Thành công"),
                                QStringLiteral("Đã điền thông tin CV vào dòng 1 của app."));
    accept();
    return true;
}

} // namespace import4
