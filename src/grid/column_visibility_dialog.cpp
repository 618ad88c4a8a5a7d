/*
 * Lets the user tick which table columns show in the grid and passes the unticked ones to the host
 * window. The constructor makes one box per column from the host's current hidden set, and the two
 * toggle buttons only change ticks. Nothing reaches the host until save, which refuses an
 * all-hidden result, then applies, stores and redraws. The run function opens the dialog without
 * blocking the window.
 */
#include "grid/column_visibility_dialog.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "grid/dialog_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString TITLE = QStringLiteral("Ẩn / Hiện Cột");
}

// The column list is copied when the dialog opens, and boxes_ is filled in the same order, so box
// i belongs to columns_[i]. Both box_for and save rely on that pairing.
ColumnVisibilityDialog::ColumnVisibilityDialog(HostWindow& host, QWidget* parent)
    : QDialog(parent), host_(host), columns_(host.df_main().columns())
{
    setup_settings_dialog(*this, TITLE, 380, 520);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_dialog_title(QStringLiteral("👁️  Ẩn / Hiện Cột"), this));
    layout->addWidget(make_dialog_hint(QStringLiteral("Bỏ tick để ẨN cột tương ứng khỏi bảng dữ liệu chính."), this));

    auto* toggles = new QHBoxLayout;
    show_all_ = make_dialog_button(QStringLiteral("✔️ Hiện tất cả"), "toggleAllBtn", this);
    hide_all_ = make_dialog_button(QStringLiteral("⬜ Ẩn tất cả"), "toggleAllBtn", this);
    toggles->addWidget(show_all_);
    toggles->addWidget(hide_all_);
    toggles->addStretch(1);
    layout->addLayout(toggles);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    const QSet<QString>& hidden = host.hidden_columns();
    for (const QString& column : columns_) {
        auto* line = new QHBoxLayout;
        auto* box = new QCheckBox(list);
        box->setChecked(!hidden.contains(column));
        // The name is a separate label because a check box cannot wrap a long text.
        auto* name = new QLabel(column, list);
        name->setWordWrap(true);
        line->addWidget(box, 0, Qt::AlignTop);
        line->addWidget(name, 1);
        rows->addLayout(line);
        boxes_.push_back(box);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    const DialogButtons buttons = add_dialog_buttons(*this, *layout, QStringLiteral("💾 Lưu cấu hình"));
    cancel_ = buttons.cancel;
    save_ = buttons.save;

    connect(show_all_, &QPushButton::clicked, this, [this] { tick_all(true); });
    connect(hide_all_, &QPushButton::clicked, this, [this] { tick_all(false); });
    // The dialog closes only after a successful save; a refusal leaves it open with its ticks as
    // they were.
    connect(save_, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
}

QCheckBox* ColumnVisibilityDialog::box_for(const QString& column) const
{
    // An unknown column gives index -1 and so a null box.
    const qsizetype i = columns_.indexOf(column);
    return i < 0 ? nullptr : boxes_[std::size_t(i)];
}

void ColumnVisibilityDialog::tick_all(bool on)
{
    for (QCheckBox* box : boxes_)
        box->setChecked(on);
}

bool ColumnVisibilityDialog::save()
{
    // Only columns of the table: names hidden earlier that are gone drop out here.
    QSet<QString> hidden;
    for (qsizetype i = 0; i < columns_.size(); ++i)
        if (!boxes_[std::size_t(i)]->isChecked())
            hidden.insert(columns_[i]);
    // The set takes its names from columns_, so equal sizes mean nothing would stay visible: with
    // three distinct columns, unticking all gives 3 == 3 and is refused, unticking two gives 2 and
    // goes on.
    if (hidden.size() == columns_.size()) {
        host_.prompts().warning(this, QStringLiteral("Không hợp lệ"), QStringLiteral("Không thể ẩn TẤT CẢ các cột."));
        return false;
    }
    // The host gets the new set first, because the two calls after it take no argument and work
    // from what the host already holds.
    host_.apply_default_column_visibility(hidden);
    host_.save_hidden_columns_config();
    host_.display_page();
    host_.prompts().information(this, QStringLiteral("Đã lưu"), QStringLiteral("Đã lưu cấu hình ẩn/hiện cột."));
    return true;
}

namespace cauhinh2 {

void run(HostWindow& app)
{
    const CandidateTable& table = app.df_main();
    // A table with columns but no rows also stops here.
    if (table.row_count() == 0 || table.column_count() == 0) {
        app.prompts().information(app.widget(), TITLE,
                                  QStringLiteral("Chưa có dữ liệu (chưa có cột nào) để cấu hình."));
        return;
    }
    auto* dialog = new ColumnVisibilityDialog(app, app.widget());
    // The dialog outlives this function, so it is made on the heap and deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    app.show_nonmodal_dialog(dialog);
}

} // namespace cauhinh2
