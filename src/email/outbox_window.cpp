/*
 * Shows the mails held in the mail layer's outbox as a table and lets the user delete chosen ones.
 * refresh() copies the outbox into entries_ and rebuilds the table from that copy, so row n of the
 * table is entries_[n]. delete_selected() relies on this match to turn selected rows into mail
 * ids, and refreshes again when it is done. open_outbox_window() creates the dialog, which keeps
 * references to the host and the outbox, so both have to outlive it.
 */
#include "email/outbox_window.h"

#include "actions/dialog_helpers.h"
#include "actions/dialog_style.h"
#include "actions/host_window.h"
#include "actions/prompts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString TITLE = QStringLiteral("📮 Outbox");
const QString TIME_FORMAT = QStringLiteral("dd/MM/yyyy HH:mm:ss");
constexpr int MAX_COLUMN_WIDTH = 200;
// The server's answer is what the user reads this window for: it keeps this much room
// and wraps, whatever the other columns hold.
constexpr int NOTE_MIN_WIDTH = 260;
// Zero-based index of the last column, the one with the error text. The width loop in refresh()
// covers the columns before it, so this value and the column order set in the constructor have to
// change together.
constexpr int NOTE_COLUMN = 5;

// Builds a cell that can be selected but not edited, since the editable flag is left out. The
// table owns the cell once setItem() has taken it.
QTableWidgetItem* item(const QString& text)
{
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    cell->setToolTip(text);
    return cell;
}
} // namespace

OutboxWindow::OutboxWindow(HostWindow& host, MailOutbox& outbox, QWidget* parent)
    : QDialog(parent), host_(host), outbox_(outbox), summary_(new QLabel(this)), list_(new QTableWidget(this)),
      refresh_button_(new QPushButton(QStringLiteral("🔄 Làm mới"), this)),
      delete_button_(new QPushButton(QStringLiteral("🗑️ Xóa email đã chọn"), this))
{
    setWindowTitle(TITLE);
    setStyleSheet(settings_dialog_style_sheet());
    resize(860, 460);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("📮  Outbox - email chờ gửi"), this);
    heading->setObjectName(QStringLiteral("title"));
    layout->addWidget(heading);
    summary_->setObjectName(QStringLiteral("hint"));
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    list_->setColumnCount(6);
    list_->setHorizontalHeaderLabels({QStringLiteral("Trạng thái"), QStringLiteral("Thời điểm"), QStringLiteral("Người nhận"),
                                      QStringLiteral("Tiêu đề"), QStringLiteral("File đính kèm"), QStringLiteral("Ghi chú")});
    // A row is one mail, and selectedRows(), used for deleting, reports only rows whose cells are
    // all selected.
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->verticalHeader()->setVisible(false);
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setWordWrap(true);
    layout->addWidget(list_, 1);

    auto* bottom = new QHBoxLayout;
    refresh_button_->setObjectName(QStringLiteral("browseBtn"));
    delete_button_->setObjectName(QStringLiteral("browseBtn"));
    auto* close = new QPushButton(QStringLiteral("Đóng"), this);
    close->setObjectName(QStringLiteral("cancelBtn"));
    bottom->addWidget(refresh_button_);
    bottom->addWidget(delete_button_);
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // A list to read and prune: Enter in it presses nothing.
    set_enter_button(*this, nullptr);

    connect(refresh_button_, &QPushButton::clicked, this, &OutboxWindow::refresh);
    connect(delete_button_, &QPushButton::clicked, this, &OutboxWindow::delete_selected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come last: it fills the table, the summary and the delete button's state, and needs
    // the columns set up above.
    refresh();
}

void OutboxWindow::refresh()
{
    entries_ = outbox_.entries();
    // Rows beyond the new count go away with their cells; in the rows that stay, setItem() below
    // replaces the old cells.
    list_->setRowCount(int(entries_.size()));
    int pending = 0;
    for (int row = 0; row < int(entries_.size()); ++row) {
        const OutboxEntry& e = entries_[std::size_t(row)];
        // The refused mails are the remainder: with 5 entries of which 2 are refused, pending ends
        // at 3 and the summary says 3 and 2.
        pending += e.refused ? 0 : 1;
        QString to = e.to;
        if (!e.cc.isEmpty())
            to += QStringLiteral(" (CC: %1)").arg(e.cc);
        list_->setItem(row, 0, item(e.refused ? QStringLiteral("⛔ Bị từ chối") : QStringLiteral("⏳ Chờ gửi")));
        // The column means two things: when a waiting mail is due, or when a refused one was
        // turned down.
        list_->setItem(row, 1, item((e.refused ? e.refused_at : e.due).toString(TIME_FORMAT)));
        list_->setItem(row, 2, item(to));
        list_->setItem(row, 3, item(e.subject));
        list_->setItem(row, 4, item(e.attachment_names.join(QStringLiteral(", "))));
        list_->setItem(row, 5, item(e.error));
    }
    list_->resizeColumnsToContents();
    // Long addresses and subjects give way, so the server's answer stays in sight; the
    // whole text is in each cell's tooltip.
    int needed = 2 * list_->frameWidth() + list_->verticalScrollBar()->sizeHint().width() + NOTE_MIN_WIDTH;
    for (int column = 0; column < NOTE_COLUMN; ++column) {
        // The cap works on the widths just fitted to the contents: a column of 340 pixels shrinks
        // to 200, one of 120 keeps its width.
        list_->setColumnWidth(column, std::min(list_->columnWidth(column), MAX_COLUMN_WIDTH));
        needed += list_->columnWidth(column);
    }
    // With a frame of 1 pixel, a scroll bar of 16 and the other columns adding up to 720, the
    // minimum is 2 + 16 + 260 + 720 = 998 pixels. The dialog can't be made so narrow that the note
    // column loses its room.
    list_->setMinimumWidth(needed);
    summary_->setText(QStringLiteral("%1 email chờ gửi, %2 email bị máy chủ từ chối. Email chờ gửi sẽ tự gửi khi đến giờ "
                                     "nếu chương trình đang mở (hoặc ngay khi mở lại chương trình).")
                          .arg(pending)
                          .arg(int(entries_.size()) - pending));
    delete_button_->setEnabled(!entries_.empty());
}

void OutboxWindow::delete_selected()
{
    QSet<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        rows.insert(index.row());
    if (rows.isEmpty()) {
        host_.prompts().information(this, TITLE, QStringLiteral("Hãy chọn email cần xóa."));
        return;
    }
    if (!host_.prompts().question(this, QStringLiteral("Xóa email"),
                                  QStringLiteral("Xóa %1 email đã chọn khỏi Outbox? Email chờ gửi sẽ không được gửi nữa.")
                                      .arg(rows.size()), Prompts::SafeAnswer::No))
        return;
    QStringList failures;
    // The rows are positions in entries_, so the list must not be reloaded until the last removal
    // is done. One failure doesn't stop the others; each is kept with its recipient for the
    // report.
    for (const int row : rows) {
        const OutboxEntry& e = entries_[std::size_t(row)];
        if (const MailResult removed = outbox_.remove(e.id); !removed)
            failures << QStringLiteral("%1: %2").arg(e.to, removed.error);
    }
    // Runs after failures too, so the table matches the outbox before the report opens.
    refresh();
    if (!failures.isEmpty())
        host_.prompts().report(this, Prompts::Icon::Warning, TITLE,
                               make_summary({}, {{QStringLiteral("Không xóa được:"), failures, QString()}}));
}

void open_outbox_window(HostWindow& host, QWidget* parent)
{
    MailOutbox* outbox = host.mail_client().outbox();
    if (!outbox)
        return;
    auto* window = new OutboxWindow(host, *outbox, parent);
    // Closing the window also deletes it, so no caller has to keep or free the pointer.
    window->setAttribute(Qt::WA_DeleteOnClose);
    host.show_nonmodal_dialog(window);
}
