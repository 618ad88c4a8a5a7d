/*
 * Lets the user pick a batch and undoes it together with the newer ones. The constructor turns the
 * batches round into newest_first_ and fills the list in that order, so a row's index in the list
 * is also its index in the vector; mark_batches_to_undo and undo_chosen both rely on this.
 * Choosing a row enables the button and tints the newer rows. The button asks for confirmation,
 * passes the ids to undo_newest_batches and closes the dialog whatever the result.
 */
#include "journal/undo_dialog.h"

#include "actions/dialog_helpers.h"
#include "actions/dialog_style.h"
#include "actions/host_window.h"
#include "actions/prompts.h"
#include "actions/save_report.h"
#include "journal/undo_batches.h"

#include <QBrush>
#include <QColor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString TITLE = QStringLiteral("Hoàn tác Import");

// The files by their names; a description as it is (it may hold a "/").
QString source_names(const ImportBatch& batch)
{
    // Descriptions are not cut down to a file name, because fileName() would drop everything up to
    // the last "/".
    if (!batch_sources_are_files(batch.kind))
        return batch.files.join(QStringLiteral(", "));
    QStringList names;
    for (const QString& f : batch.files)
        names.append(QFileInfo(f).fileName());
    return names.join(QStringLiteral(", "));
}

} // namespace

UndoImportDialog::UndoImportDialog(HostWindow& host, const std::vector<ImportBatch>& batches, QWidget* parent)
    : QDialog(parent), host_(host), newest_first_(batches.rbegin(), batches.rend()), list_(new QTreeWidget(this)),
      undo_button_(new QPushButton(QStringLiteral("↩️ Hoàn tác đợt đã chọn"), this))
{
    setWindowTitle(TITLE);
    resize(860, 420);
    setStyleSheet(settings_dialog_style_sheet());

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("↩️  Hoàn tác một đợt Import"), this);
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    auto* hint = new QLabel(QStringLiteral("Chọn một đợt: đợt đó và mọi đợt mới hơn sẽ được hoàn tác (xóa dòng đã thêm, "
                                           "trả ô đã ghi đè về giá trị cũ). Ô hoặc dòng bạn đã sửa tay sau đợt import "
                                           "được giữ nguyên. Nhật ký giữ %1 đợt gần nhất.")
                                .arg(JOURNAL_SIZE),
                            this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({QStringLiteral("Thời gian"), QStringLiteral("Loại"), QStringLiteral("File nguồn"),
                            QStringLiteral("Dòng thêm"), QStringLiteral("Ô đổi")});
    // Items are appended in vector order and the list is not sortable. Turning sorting on would
    // break the match between rows and newest_first_, and the wrong batches would be undone.
    for (const ImportBatch& b : newest_first_) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, b.time.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        item->setText(1, batch_kind_label(b.kind));
        item->setText(2, source_names(b));
        // The column shows only file names, so the tooltip carries the full entries, one to a
        // line.
        item->setToolTip(2, b.files.join(QLatin1Char('\n')));
        item->setText(3, QString::number(b.added_rows.size()));
        item->setText(4, QString::number(b.changed_cell_count()));
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Otherwise the header would also stretch the last column, the count of changed cells, and the
    // sources would not get all the spare width.
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Measured after the rows are filled in, since the width comes from the contents; the 16
    // pixels are breathing room.
    for (const int c : {0, 1, 3, 4}) {
        list_->resizeColumnToContents(c);
        list_->setColumnWidth(c, list_->columnWidth(c) + 16);
    }
    layout->addWidget(list_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Đóng"), this);
    close->setObjectName(QStringLiteral("cancelBtn"));
    undo_button_->setObjectName(QStringLiteral("saveBtn"));
    // Nothing is chosen yet; the currentItemChanged handler enables it.
    undo_button_->setEnabled(false);
    bottom->addWidget(close);
    bottom->addWidget(undo_button_);
    layout->addLayout(bottom);

    // Enter on a chosen batch undoes it, after the question whose safe answer is No.
    set_enter_button(*this, undo_button_);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(undo_button_, &QPushButton::clicked, this, [this] { undo_chosen(); });
    // `current` is null when no row is current any more, which disables the button again.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        undo_button_->setEnabled(current != nullptr);
        mark_batches_to_undo();
    });
}

void UndoImportDialog::mark_batches_to_undo()
{
    // The newer batches go with the chosen one: they are tinted with it.
    const int chosen = list_->indexOfTopLevelItem(list_->currentItem());
    // Without a current row `chosen` is -1, so no index is below it and every tint is cleared.
    // With row 2 chosen, rows 0 and 1 are tinted; the chosen row itself is left to the list's own
    // highlight.
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        for (int c = 0; c < list_->columnCount(); ++c)
            item->setBackground(c, i < chosen ? QBrush(QColor(0xe0, 0xe7, 0xff)) : QBrush());
    }
}

bool UndoImportDialog::undo_chosen()
{
    const int chosen = list_->indexOfTopLevelItem(list_->currentItem());
    if (chosen < 0)
        return false;
    // These totals are what the batches recorded, so they are an upper limit: rows and cells
    // edited since are kept, and the real numbers come from the outcome shown at the end.
    int rows = 0, cells = 0;
    for (int i = 0; i <= chosen; ++i) {
        rows += int(newest_first_[std::size_t(i)].added_rows.size());
        cells += newest_first_[std::size_t(i)].changed_cell_count();
    }
    const ImportBatch& batch = newest_first_[std::size_t(chosen)];
    const QString which = QStringLiteral("%1 - %2").arg(batch.time.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                                                         batch_kind_label(batch.kind));
    // Row 0 is the newest batch and goes alone. Choosing row 2 means three batches, hence chosen +
    // 1.
    const QString question =
        chosen == 0 ? QStringLiteral("Hoàn tác đợt import mới nhất (%1)?").arg(which)
                    : QStringLiteral("Hoàn tác %1 đợt import, từ đợt mới nhất đến đợt %2?").arg(chosen + 1).arg(which);
    // The arg calls bind to the second literal only, so its %1 and %2 are numbered apart from the
    // finished question before it.
    if (!host_.prompts().question(this, TITLE,
                                  question
                                      + QStringLiteral("\n- Xóa %1 dòng đã thêm\n- Trả %2 ô về giá trị cũ\n\nÔ hoặc dòng "
                                                       "đã sửa tay sau đợt import sẽ được giữ nguyên.")
                                            .arg(rows)
                                            .arg(cells), Prompts::SafeAnswer::No))
        return false;

    // Collected newest first, the order undo_newest_batches compares with the end of the
    // workbook's journal.
    QStringList ids;
    for (int i = 0; i <= chosen; ++i)
        ids.append(newest_first_[std::size_t(i)].id);
    const UndoRun run = undo_newest_batches(host_, ids);
    // The dialog is not modal, so the journal may have changed while it was open. The list no
    // longer matches it, so the dialog closes with nothing undone.
    if (!run.found) {
        host_.prompts().warning(this, TITLE,
                                QStringLiteral("Nhật ký import đã thay đổi từ khi mở cửa sổ này (có đợt đã được hoàn "
                                               "tác hoặc đợt mới vừa được ghi). Chưa hoàn tác gì; hãy mở lại cửa sổ "
                                               "Hoàn tác Import."));
        reject();
        return false;
    }
    // By now the table in the window is already undone and only the file is not; the batches stay
    // in the journal.
    if (!run.saved) {
        report_save_failure(host_, run.save_error);
        reject();
        return false;
    }
    // Shows what was really removed, restored and kept, which may be less than the question
    // announced.
    host_.prompts().report(this, Prompts::Icon::Information, TITLE, undo_summary_text(run.outcome));
    accept();
    return true;
}
