/*
 * Lists groups of rows that may be the same candidate and narrows the host's grid to the group
 * chosen. search_again() resolves the columns, finds the groups and refills the tree, keeping for
 * each row its index and first cell in shown_rows_. Choosing an item leads to show_group(), which
 * compares those copies with the table before it uses the indexes, and searches again if they
 * differ. grid_rows_ remembers what this dialog last put in the grid, so that closing restores the
 * full table only if that is still there.
 */
#include "duplicates/duplicate_dialog.h"

#include "actions/dialog_helpers.h"
#include "actions/dialog_style.h"
#include "actions/host_window.h"
#include "table/grid_display.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace duplicates {

namespace {

// Holds the group's number on the group items and the row items alike, so choosing a row shows its
// whole group.
constexpr int GROUP_ROLE = Qt::UserRole + 1;
constexpr int MAX_DATE_COLUMN_WIDTH = 150;

// A position of -1 is a normal case and reads "(không có)"; `columns` is indexed only in the other
// branch.
QString column_note(const QStringList& columns, const QString& what, int position)
{
    return QStringLiteral("%1: %2").arg(what,
                                        position < 0 ? QStringLiteral("(không có)")
                                                     : QStringLiteral("'%1'").arg(columns[position]));
}

} // namespace

DuplicateDialog::DuplicateDialog(HostWindow& host, QWidget* parent)
    : QDialog(parent), host_(host), columns_label_(new QLabel(this)), status_label_(new QLabel(this)),
      list_(new QTreeWidget(this)), search_again_(new QPushButton(QStringLiteral("🔄 Tìm lại"), this)),
      show_all_(new QPushButton(QStringLiteral("📋 Hiện tất cả dòng"), this))
{
    setWindowTitle(QStringLiteral("Tìm ứng viên trùng"));
    resize(900, 560);
    setStyleSheet(settings_dialog_style_sheet());

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("🔎  Các dòng có thể là cùng một ứng viên"), this);
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    auto* hint = new QLabel(QStringLiteral("Một nhóm là các dòng %1. Chọn một nhóm để bảng chỉ hiện đúng các dòng đó: "
                                           "sửa trực tiếp, hoặc tick rồi bấm '🗑️  Xóa dòng'. Không có dòng nào bị gộp "
                                           "hay xóa tự động.")
                                .arg(same_key_sentence()),
                            this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    columns_label_->setObjectName(QStringLiteral("hint"));
    columns_label_->setWordWrap(true);
    columns_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(columns_label_);

    list_->setHeaderLabels({QStringLiteral("Nhóm / dòng"), QStringLiteral("Trùng theo / ứng viên"),
                            QStringLiteral("Ngày gần nhất"), QStringLiteral("Ngày trước đó")});
    list_->setUniformRowHeights(true);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(list_, 1);
    layout->addWidget(status_label_);

    auto* bottom = new QHBoxLayout;
    search_again_->setObjectName(QStringLiteral("browseBtn"));
    show_all_->setObjectName(QStringLiteral("browseBtn"));
    auto* close = new QPushButton(QStringLiteral("Đóng"), this);
    close->setObjectName(QStringLiteral("cancelBtn"));
    bottom->addWidget(search_again_);
    bottom->addWidget(show_all_);
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // Choosing a group already shows it: Enter in the list presses nothing (not "🔄 Tìm
    // lại", which would drop the group chosen).
    set_enter_button(*this, nullptr);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Every way of closing (the button, Escape, the window's X) ends here.
    connect(this, &QDialog::finished, this, [this] { show_all_rows_if_a_group_is_shown(); });
    connect(search_again_, &QPushButton::clicked, this, [this] { search_again(); });
    connect(show_all_, &QPushButton::clicked, this, [this] { show_all_rows(); });
    // The signal also comes with a null item when the list loses its current one. Arrow keys
    // trigger it as well as clicks.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (current)
            show_group(current->data(0, GROUP_ROLE).toInt());
    });
    // The first search runs once all widgets exist, as it fills the labels and the list.
    search_again();
}

void DuplicateDialog::search_again()
{
    const CandidateTable& table = host_.df_main();
    // Read again at each search, so an edit of the settings file takes effect with "🔄 Tìm lại"
    // without reopening the dialog.
    const DuplicateColumnNames names = load_duplicate_columns();
    const DuplicateColumns columns = resolve_duplicate_columns(table.columns(), names);
    const QStringList& headers = table.columns();
    QStringList notes;
    for (const KeyColumn& column : key_columns())
        notes << column_note(headers, column.label, columns.*column.position);
    QString note = QStringLiteral("Cột dùng để so: ") + notes.join(QStringLiteral(" · "));
    if (!columns.missing.isEmpty())
        note += QStringLiteral("\nKhông có cột đã khai báo: ") + columns.missing.join(QStringLiteral(", "));
    note += QStringLiteral("\nKhai báo tên cột khác trong file: ") + duplicate_columns_path();
    columns_label_->setText(note);

    // groups_ and shown_rows_ are parallel: the number stored in an item indexes both, so they are
    // always refilled together.
    groups_ = columns.any_key() ? find_duplicate_groups(table, columns) : std::vector<DuplicateGroup>{};
    shown_rows_.clear();
    const int birth = columns.birth_date;
    // A row is named by its name and its identity column (code or ID number).
    const int name = columns.full_name >= 0 ? columns.full_name : 0;
    int identity = identity_column(headers);
    // If the identity column is missing or is already used as the name, the ID number takes its
    // place. That can be -1 or equal `name` too, which is why the row loop tests both again.
    if (identity < 0 || identity == name)
        identity = columns.id_number;
    // Clearing the list would otherwise emit currentItemChanged and call show_group() while
    // shown_rows_ is still being filled.
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (int g = 0; g < int(groups_.size()); ++g) {
        const DuplicateGroup& group = groups_[std::size_t(g)];
        auto* item = new QTreeWidgetItem(list_);
        item->setData(0, GROUP_ROLE, g);
        item->setText(0, QStringLiteral("Nhóm %1 (%2 dòng)").arg(g + 1).arg(group.rows.size()));
        item->setText(1, group.matches.join(QStringLiteral(" · ")));
        item->setToolTip(1, group.matches.join(QLatin1Char('\n')));
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        std::vector<ShownRow> shown;
        for (const CandidateTable::RowIndex index : group.rows) {
            // A row index identifies the row, while cell_at() takes its present position; the two
            // must not be mixed. The label adds 1, so position 0 reads "Dòng 1".
            const int position = table.position_of(index);
            auto* child = new QTreeWidgetItem(item);
            child->setData(0, GROUP_ROLE, g);
            child->setText(0, QStringLiteral("Dòng %1").arg(position + 1));
            QStringList who;
            if (!table.cell_at(position, name).isEmpty())
                who.append(table.cell_at(position, name));
            if (identity >= 0 && identity != name && !table.cell_at(position, identity).isEmpty())
                who.append(QStringLiteral("%1: %2").arg(headers[identity], table.cell_at(position, identity)));
            child->setText(1, who.join(QStringLiteral("  —  ")));
            child->setToolTip(1, child->text(1));
            const QStringList dates = recent_dates(table, position, birth);
            // value() gives an empty text where fewer than two dates were found, so these cells
            // simply stay blank.
            child->setText(2, dates.value(0));
            child->setText(3, dates.value(1));
            child->setToolTip(2, dates.value(0));
            child->setToolTip(3, dates.value(1));
            // The first cell is copied as it reads now; groups_out_of_date() later compares it to
            // tell whether the index still means the same row.
            shown.push_back({index, table.cell_at(position, 0)});
        }
        shown_rows_.push_back(std::move(shown));
    }
    list_->expandAll();
    // The dates give way to the rows' names on a small screen; their full text is in
    // the tooltip.
    for (const int c : {0, 2, 3}) {
        list_->resizeColumnToContents(c);
        // Each width is the content plus 16 pixels, up to a limit: content of 180 gives 196 in the
        // first column, but 150 in a date column. Column 1 is left out because it stretches over
        // the remaining space.
        list_->setColumnWidth(c, std::min(list_->columnWidth(c) + 16, c == 0 ? 200 : MAX_DATE_COLUMN_WIDTH));
    }
    // A search that could not compare anything is told apart from one that found nothing, since
    // both leave groups_ empty.
    if (!columns.any_key())
        status_label_->setText(QStringLiteral("Không có cột nào để so: cần cột %1.").arg(needed_columns_sentence()));
    else if (groups_.empty())
        status_label_->setText(QStringLiteral("Không tìm thấy dòng nào trùng."));
    else
        status_label_->setText(QStringLiteral("%1 nhóm có thể trùng.").arg(groups_.size()));
}

// Row indexes are renumbered when rows are put at the top (an import meanwhile): a row
// that is gone or no longer reads as it did means the groups are out of date.
bool DuplicateDialog::groups_out_of_date() const
{
    const CandidateTable& table = host_.df_main();
    for (const std::vector<ShownRow>& group : shown_rows_)
        for (const ShownRow& row : group) {
            // A negative position means the row is gone. All groups are checked, not just the
            // chosen one, because one shifted index puts the whole list in doubt.
            const int position = table.position_of(row.index);
            if (position < 0 || table.cell_at(position, 0) != row.first_cell)
                return true;
        }
    return false;
}

void DuplicateDialog::search_again_after_change()
{
    // search_again() writes its own status, so the message about the change has to come after it.
    search_again();
    status_label_->setText(QStringLiteral("Bảng đã thay đổi nên danh sách nhóm vừa được tìm lại."));
}

// Returns true only when the grid now shows the group. The check for changes comes first because
// old indexes could bring up the wrong rows; after a new search the group numbers may differ too,
// so nothing is shown and the user chooses again.
bool DuplicateDialog::show_group(int group)
{
    if (group < 0 || group >= int(shown_rows_.size()))
        return false;
    if (groups_out_of_date()) {
        search_again_after_change();
        return false;
    }
    grid_rows_.clear();
    // The indexes are kept in grid_rows_ as well as handed to the grid, for the comparison made on
    // closing.
    for (const ShownRow& row : shown_rows_[std::size_t(group)])
        grid_rows_.push_back(row.index);
    host_.df_filtered().set_rows(grid_rows_);
    host_.display_page();
    return true;
}

void DuplicateDialog::show_all_rows()
{
    // An empty grid_rows_ means that no group of this dialog is in the grid, so closing afterwards
    // leaves the grid alone.
    grid_rows_.clear();
    host_.df_filtered().show_all(host_.df_main());
    host_.display_page();
}

// Only while the grid still shows the group: a save or a search since then has put
// other rows there, which stay.
void DuplicateDialog::show_all_rows_if_a_group_is_shown()
{
    // search_again() leaves grid_rows_ as it is, so a group shown before a new search is still
    // recognised here and replaced by all rows.
    if (!grid_rows_.empty() && host_.df_filtered().rows() == grid_rows_)
        show_all_rows();
}

void DuplicateDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // ActivationChange is sent when the window loses focus as well as when it gains it;
    // isActiveWindow() keeps only the return to the dialog, when the table may have been edited in
    // the meantime. If nothing relevant changed, the list and its selection stay.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && groups_out_of_date())
        search_again_after_change();
}

} // namespace duplicates
