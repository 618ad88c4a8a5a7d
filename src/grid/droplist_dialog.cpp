/*
 * Edits named lists of values and assigns at most one of them to each table column, then writes
 * both through save_droplist_sets_config. The first tab holds a drop-down per column, and each
 * later tab is a DroplistTab with one list's title and values. The drop-downs refer to lists by
 * tab id, and save turns the ids back into titles. After a list is added, renamed or closed,
 * rebuild_choices must run to refill the drop-downs from the tabs present.
 */
#include "grid/droplist_dialog.h"

#include "actions/dialog_helpers.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "grid/dialog_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Shown in place of an empty title; it is display text and does not go into the saved settings.
const QString UNNAMED = QStringLiteral("(chưa đặt tên)");
constexpr int COLUMN_NAME_WIDTH = 160;
} // namespace

// The id identifies the list while the dialog is open, since its title can be edited and its tab
// position shifts when another tab closes.
DroplistTab::DroplistTab(int id, const DroplistSet& set, QWidget* parent)
    : QWidget(parent), id_(id), title_(new QLineEdit(set.name, this)), values_(new QPlainTextEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Tiêu đề (tên bộ Data droplist):"), this));
    title_->setPlaceholderText(QStringLiteral("VD: Giới tính"));
    layout->addWidget(title_);
    layout->addWidget(new QLabel(QStringLiteral("Dữ liệu (MỖI DÒNG 1 giá trị):"), this));
    values_->setPlaceholderText(QStringLiteral("VD:\nNam\nNữ\nKhác"));
    values_->setPlainText(set.values.join(u'\n'));
    layout->addWidget(values_, 1);
}

DroplistSet DroplistTab::value() const
{
    // Each line of the text becomes one entry before cleaning, so "Nam" and "Nữ" on two lines
    // arrive as two values.
    return {title_->text().trimmed(), clean_droplist_values(values_->toPlainText().split(u'\n'))};
}

DroplistDialog::DroplistDialog(HostWindow& host, QWidget* parent) : QDialog(parent), host_(host)
{
    setup_settings_dialog(*this, QStringLiteral("Cấu hình Droplist theo cột"), 560, 620);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_dialog_title(QStringLiteral("🔽  Cấu hình Droplist theo cột"), this));
    layout->addWidget(make_dialog_hint(
        QStringLiteral("Tab 'Main': chọn 1 Data droplist cho từng cột (hoặc '— Không dùng —' để gõ tự do).\n"
                       "Các tab khác: từng 'Data droplist' - đặt tên + nhập giá trị (mỗi dòng 1 giá trị), dùng lại "
                       "được cho nhiều cột."),
        this));

    tabs_ = new QTabWidget(this);
    tabs_->setTabsClosable(true);
    add_ = make_dialog_button(QStringLiteral("➕ Thêm Data droplist"), "addTabBtn", tabs_);
    tabs_->setCornerWidget(add_, Qt::TopRightCorner);
    layout->addWidget(tabs_, 1);

    const DialogButtons buttons = add_dialog_buttons(*this, *layout, QStringLiteral("💾 Lưu cấu hình"));
    cancel_ = buttons.cancel;
    save_ = buttons.save;

    const DroplistSetsConfig settings = load_droplist_sets_config();
    // Must be the first tab: index 0 is taken to be "Main" below, in droplist_tabs and in
    // close_droplist_tab. Building it also fills choices_, which rebuild_choices needs.
    tabs_->addTab(build_main_tab(host.df_main().columns()), QStringLiteral("Main"));
    // "Main" cannot be closed, wherever the style puts the close button.
    tabs_->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    tabs_->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    for (const DroplistSet& set : settings.sets)
        add_droplist_tab(set);
    // Run once after all the saved tabs exist and before the saved assignments are restored,
    // because select_droplist can only find ids that are already in the boxes.
    rebuild_choices();

    // A column goes to the first droplist tab whose title is its saved droplist name.
    const std::vector<DroplistTab*> droplists = droplist_tabs();
    for (const auto& [column, name] : settings.column_map) {
        // A saved column that the table no longer has gets no box and is skipped; as save writes
        // only the columns in choices_, its assignment drops out at the next save.
        QComboBox* box = choice_box(column);
        if (!box)
            continue;
        for (const DroplistTab* tab : droplists)
            if (tab->title_field()->text().trimmed() == name) {
                select_droplist(box, tab->id());
                break;
            }
    }
    tabs_->setCurrentIndex(0);

    // add_droplist_tab does not refresh the drop-downs itself, so the new list is offered only
    // after the rebuild here.
    connect(add_, &QPushButton::clicked, this, [this] {
        DroplistTab* tab = add_droplist_tab();
        rebuild_choices();
        tabs_->setCurrentWidget(tab);
    });
    connect(tabs_, &QTabWidget::tabCloseRequested, this, &DroplistDialog::close_droplist_tab);
    connect(save_, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
}

QWidget* DroplistDialog::build_main_tab(const QStringList& columns)
{
    // Made without a parent; addTab takes ownership of it.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    for (const QString& column : columns) {
        auto* line = new QHBoxLayout;
        auto* name = new QLabel(column, list);
        name->setFixedWidth(COLUMN_NAME_WIDTH);
        name->setWordWrap(true);
        auto* box = new QComboBox(list);
        line->addWidget(name);
        line->addWidget(box, 1);
        rows->addLayout(line);
        // Kept in column order, which is also the order in which save writes the assignments.
        choices_.emplace_back(column, box);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

std::vector<DroplistTab*> DroplistDialog::droplist_tabs() const
{
    std::vector<DroplistTab*> out;
    // Starts at 1 to pass over "Main"; the result follows the order of the tabs.
    for (int i = 1; i < tabs_->count(); ++i)
        if (auto* tab = qobject_cast<DroplistTab*>(tabs_->widget(i)))
            out.push_back(tab);
    return out;
}

QComboBox* DroplistDialog::choice_box(const QString& column) const
{
    for (const auto& [name, box] : choices_)
        if (name == column)
            return box;
    return nullptr;
}

DroplistTab* DroplistDialog::add_droplist_tab(const DroplistSet& set)
{
    // Ids only count up, so a new tab cannot take the id of a closed one and inherit its columns.
    auto* tab = new DroplistTab(next_id_++, set, tabs_);
    tabs_->addTab(tab, as_plain_label(set.name));
    connect(tab->title_field(), &QLineEdit::textChanged, this, [this, tab](const QString& title) {
        // The index is looked up at each change, because closing an earlier tab moves this one.
        tabs_->setTabText(tabs_->indexOf(tab), as_plain_label(title));
        rebuild_choices();
    });
    return tab;
}

void DroplistDialog::close_droplist_tab(int index)
{
    auto* tab = qobject_cast<DroplistTab*>(tabs_->widget(index));
    // Keeps "Main" from being removed even if a close request for it arrives.
    if (index < 1 || !tab)
        return;
    // The name as typed: the tab shows it with "&" doubled for Qt.
    const QString text = tab->title_field()->text();
    if (!host_.prompts().question(this, QStringLiteral("Xóa Data droplist"),
                                  QStringLiteral("Xóa '%1'? Cột nào đang dùng bộ này sẽ tự về '— Không dùng —'.")
                                      .arg(text.isEmpty() ? UNNAMED : text), Prompts::SafeAnswer::No))
        return;
    // removeTab takes the page out without deleting it, hence the deleteLater. The rebuild comes
    // last so that it no longer sees this tab, and columns that used it fall back to the first
    // entry.
    tabs_->removeTab(index);
    tab->deleteLater();
    rebuild_choices();
}

void DroplistDialog::select_droplist(QComboBox* box, int id)
{
    // findData gives -1 for an id that is not in the box, and entry 0, the "no droplist" choice,
    // is taken instead. The box must already be filled.
    const int i = box->findData(id);
    box->setCurrentIndex(i < 0 ? 0 : i);
}

// Refills each column's drop-down while keeping its choice by id. If a box stands on id 4 and that
// tab is renamed, the id is found again under the new title; if the tab was closed, the search
// gives -1 and the box goes to entry 0.
void DroplistDialog::rebuild_choices()
{
    const std::vector<DroplistTab*> droplists = droplist_tabs();
    // A box that was never filled has index -1 and no data, so it starts on NO_DROPLIST.
    for (const auto& [column, box] : choices_) {
        // Each keeps the tab it had, so a renamed droplist keeps its columns.
        const int selected = box->currentIndex() < 0 ? NO_DROPLIST : box->currentData().toInt();
        // Clearing and refilling would otherwise signal a change of selection at several steps.
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItem(QString::fromUtf8(NO_DROPLIST_LABEL), NO_DROPLIST);
        for (const DroplistTab* tab : droplists) {
            const QString title = tab->title_field()->text().trimmed();
            // The id travels with the entry, so lists with equal or empty titles stay distinct.
            box->addItem(title.isEmpty() ? UNNAMED : title, tab->id());
        }
        select_droplist(box, selected);
    }
}

bool DroplistDialog::save()
{
    DroplistSetsConfig settings;
    const std::vector<DroplistTab*> droplists = droplist_tabs();
    for (const DroplistTab* tab : droplists)
        settings.sets.push_back(tab->value());
    // The lists are checked before anything is written, so a rejected configuration leaves the
    // stored one as it was.
    if (const std::optional<QString> error = droplist_sets_error(settings.sets)) {
        host_.prompts().warning(this, QStringLiteral("Lỗi cấu hình"), *error);
        return false;
    }
    for (const auto& [column, box] : choices_) {
        // NO_DROPLIST must differ from all tab ids: a column set to it matches no tab and so stays
        // out of column_map.
        const int id = box->currentData().toInt();
        for (const DroplistTab* tab : droplists)
            if (tab->id() == id)
                settings.column_map.emplace_back(column, tab->title_field()->text().trimmed());
    }
    // The host reloads only after a successful write; on failure the dialog stays open with its
    // edits.
    if (!save_droplist_sets_config(settings))
        return false;
    host_.reload_droplist_config();
    host_.prompts().information(this, QStringLiteral("Đã lưu"),
                                QStringLiteral("Đã lưu cấu hình Data droplist.\nTừ giờ khi sửa ô ở các cột đã chọn "
                                               "droplist sẽ hiện danh sách xổ xuống."));
    return true;
}

namespace cauhinh5 {

void run(HostWindow& app)
{
    // Only columns are required here, so lists can be assigned while the table has no rows.
    if (app.df_main().column_count() == 0) {
        app.prompts().information(app.widget(), QStringLiteral("Cấu hình Droplist"),
                                  QStringLiteral("Chưa có dữ liệu (chưa có cột nào) để cấu hình."));
        return;
    }
    auto* dialog = new DroplistDialog(app, app.widget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    app.show_nonmodal_dialog(dialog);
}

} // namespace cauhinh5
