/*
 * Builds the settings dialog for the import and moves values between its widgets and the stored
 * Import3Config. The constructor reads the file once and fills the widgets; from then on they hold
 * the edited state, and collect turns it back into a config. Each BlockRow asks its BlockList for
 * removal by signal, and the list keeps the rows in order. save and test_run both call validate
 * first, because collect drops half-filled rows silently, and both write the file; test_run then
 * starts the import, which works from what was written.
 */
#include "import/import3_dialog.h"

#include "actions/column_picker.h"
#include "actions/dialog_helpers.h"
#include "actions/dialog_style.h"
#include "actions/host_window.h"
#include "actions/prompts.h"
#include "import/import3.h"
#include "schedule/schedule_button.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace cauhinh13 {

// The extern declaration in the header gives this external linkage; without it a const at
// namespace scope would be private to this file and other users would fail to link.
const QString NO_COLUMN = QStringLiteral("— Chọn cột —");

namespace {

constexpr int DELETE_BUTTON_WIDTH = 38;
constexpr int MAX_START_ROW = 1000000;

QLabel* hint_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("hint"));
    label->setWordWrap(true);
    return label;
}

// A titled, framed part of the dialog. A label carries the title: group-box titles are
// measured without their emoji and come out cut.
QVBoxLayout* add_section(const QString& title, QWidget* parent, QVBoxLayout* into)
{
    auto* heading = new QLabel(title, parent);
    heading->setObjectName(QStringLiteral("title"));
    into->addWidget(heading);
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("section"));
    frame->setFrameShape(QFrame::StyledPanel);
    into->addWidget(frame);
    // The returned layout is installed on the frame, so what a caller adds to it appears inside
    // the border, while the heading stays outside, above it.
    return new QVBoxLayout(frame);
}

} // namespace

// ---------------------------------------------------------------- block rows

BlockRow::BlockRow(Order order, const QStringList& columns, const QString& letters_hint, const import3::Block& block,
                   QWidget* parent)
    : QWidget(parent), column_box_(new QComboBox(this)), letters_edit_(new QLineEdit(this)),
      delete_button_(new QPushButton(QStringLiteral("🗑️"), this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);

    fill_column_picker(*column_box_, columns, block.db_col, NO_COLUMN);
    letters_edit_->setPlaceholderText(letters_hint);
    letters_edit_->setText(block.src_col);

    if (order == Order::ColumnFirst) {
        layout->addWidget(column_box_, 1);
        layout->addWidget(letters_edit_, 1);
    } else {
        layout->addWidget(letters_edit_, 1);
        layout->addWidget(column_box_, 1);
    }
    delete_button_->setFixedWidth(DELETE_BUTTON_WIDTH);
    delete_button_->setToolTip(QStringLiteral("Xóa dòng này"));
    delete_button_->setAutoDefault(false); // rows added later must not take Enter from the save button
    layout->addWidget(delete_button_);
    // The row only asks to be removed: its list must forget the pointer before the widget goes, so
    // the row does not delete itself.
    connect(delete_button_, &QPushButton::clicked, this, [this] { emit delete_requested(this); });
}

import3::Block BlockRow::value() const
{
    return {picked_column(*column_box_), letters_edit_->text()};
}

BlockList::BlockList(BlockRow::Order order, const QStringList& columns, const QString& letters_hint,
                     const QString& add_text, QWidget* parent)
    : QWidget(parent), order_(order), columns_(columns), letters_hint_(letters_hint),
      rows_layout_(new QVBoxLayout), add_button_(new QPushButton(add_text, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rows_layout_->setContentsMargins(0, 0, 0, 0);
    // A nested layout of their own keeps the rows above the add button however many are added
    // later.
    layout->addLayout(rows_layout_);
    auto* add_line = new QHBoxLayout;
    add_button_->setObjectName(QStringLiteral("browseBtn"));
    add_line->addWidget(add_button_);
    add_line->addStretch(1);
    layout->addLayout(add_line);
    // The lambda drops the bool that clicked carries, so add_row runs with its default argument,
    // an empty block.
    connect(add_button_, &QPushButton::clicked, this, [this] { add_row(); });
}

// Rows are children of the list, and rows_ holds plain pointers to them in display order. The
// layout and rows_ must gain and lose a row together, since values reads only rows_.
BlockRow* BlockList::add_row(const import3::Block& block)
{
    auto* row = new BlockRow(order_, columns_, letters_hint_, block, this);
    rows_layout_->addWidget(row);
    rows_.push_back(row);
    connect(row, &BlockRow::delete_requested, this, &BlockList::remove_row);
    return row;
}

void BlockList::remove_row(BlockRow* row)
{
    const auto it = std::find(rows_.begin(), rows_.end(), row);
    if (it == rows_.end())
        return;
    rows_.erase(it);
    rows_layout_->removeWidget(row);
    // The request comes from a click on the row's own button, so deleting the row at once would
    // destroy the button while its signal is still being handled. deleteLater waits for the event
    // loop, and hide takes the row out of sight until then.
    row->hide();
    row->deleteLater();
}

std::vector<import3::Block> BlockList::values() const
{
    std::vector<import3::Block> out;
    out.reserve(rows_.size());
    for (const BlockRow* row : rows_)
        out.push_back(row->value());
    return out;
}

// ---------------------------------------------------------------- the dialog

ImportKetQuaConfigDialog::ImportKetQuaConfigDialog(HostWindow& host, QWidget* parent)
    : QDialog(parent), host_(host), folder_edit_(new QLineEdit(this)),
      folder_button_(new QPushButton(QStringLiteral("📁 Chọn thư mục"), this)), sheet_edit_(new QLineEdit(this)),
      start_row_box_(new QSpinBox(this)),
      schedule_button_(new ScheduleButton(ScheduleKind::InterviewResults, this)),
      test_button_(new QPushButton(QStringLiteral("▶ Chạy thử"), this)),
      close_button_(new QPushButton(QStringLiteral("Đóng"), this)),
      save_button_(new QPushButton(QStringLiteral("💾 Lưu cấu hình"), this))
{
    setWindowTitle(QStringLiteral("Cấu hình Import Kết quả phỏng vấn"));
    // #section and #scrollBody match the object names set in add_section and on the scroll body
    // below; renaming either object would lose it this styling.
    setStyleSheet(settings_dialog_style_sheet()
                  + QStringLiteral("#section { background: white; border: 1px solid #e2e8f0; border-radius: 8px; }"
                                 "#scrollBody { background: #f8fafc; }"));
    resize(720, 640);

    // The table's columns as they are now; the dialog does not follow later changes.
    const QStringList columns = host.df_main().columns();
    const import3::Import3Config cfg = import3::load_import3_config();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint_label(
        QStringLiteral("Khớp từng dòng file nguồn với 1 dòng database theo KHỐI THAM CHIẾU, rồi điền dữ liệu từ "
                       "nguồn vào CỘT ĐÍCH (ghi đè nếu ô đích đã có dữ liệu). Vị trí cột nguồn gõ theo chữ cái Excel "
                       "(VD: B, F, AA).\n• Nút '▶ Chạy thử' (và tự động theo giờ hẹn): QUÉT TOÀN BỘ file trong thư "
                       "mục nguồn.\n• Nút menu '📝 Import Kết quả phỏng vấn': mở hộp thoại CHỌN NHIỀU FILE để "
                       "import."),
        this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("scrollBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    auto* body_layout = new QVBoxLayout(body);

    QVBoxLayout* reference_layout =
        add_section(QStringLiteral("🔗 Khối tham chiếu (khớp dòng database ↔ dòng nguồn)"), body, body_layout);
    reference_layout->addWidget(hint_label(
        QStringLiteral("Mỗi khối: chọn 1 cột trong database + gõ vị trí cột tham chiếu tương ứng trong file nguồn. "
                       "Dòng khớp khi ĐỒNG THỜI mọi khối trùng giá trị."),
        body));
    // references_ and data_maps_ are created in the body, not in the initializer list, because
    // they need the column list and the scroll body. Until then both pointers are uninitialized.
    references_ = new BlockList(BlockRow::Order::ColumnFirst, columns, QStringLiteral("Vị trí cột nguồn, VD: B"),
                                QStringLiteral("➕ Thêm khối tham chiếu"), body);
    reference_layout->addWidget(references_);

    QVBoxLayout* data_layout =
        add_section(QStringLiteral("📥 Khối dữ liệu (lấy dữ liệu nguồn → điền vào cột đích database)"), body, body_layout);
    data_layout->addWidget(hint_label(
        QStringLiteral("Mỗi khối: gõ vị trí cột lấy dữ liệu trong nguồn + chọn cột đích trong database để điền vào "
                       "(ghi đè nếu ô đích đã có dữ liệu)."),
        body));
    data_maps_ = new BlockList(BlockRow::Order::LettersFirst, columns, QStringLiteral("Vị trí cột nguồn, VD: F"),
                               QStringLiteral("➕ Thêm khối dữ liệu"), body);
    data_layout->addWidget(data_maps_);

    QVBoxLayout* general_layout = add_section(QStringLiteral("⚙️ Cấu hình chung"), body, body_layout);
    auto* folder_line = new QHBoxLayout;
    folder_line->addWidget(new QLabel(QStringLiteral("Thư mục chứa file nguồn:"), body));
    // Read-only, so the path comes from the stored settings or from choose_folder. A stored folder
    // may have disappeared since, which is why test_run looks for it again.
    folder_edit_->setReadOnly(true);
    folder_line->addWidget(folder_edit_, 1);
    folder_button_->setObjectName(QStringLiteral("browseBtn"));
    folder_line->addWidget(folder_button_);
    general_layout->addLayout(folder_line);
    auto* form = new QFormLayout;
    sheet_edit_->setPlaceholderText(QStringLiteral("Để trống = dùng sheet đang active của file nguồn"));
    form->addRow(QStringLiteral("Tên sheet nguồn (tùy chọn):"), sheet_edit_);
    // The range must be set before setValue below: a QSpinBox starts with 0 to 99, so a stored 500
    // would be cut to 99. A stored row above 1000000 is shown, and then collected, as 1000000.
    start_row_box_->setRange(1, MAX_START_ROW);
    start_row_box_->setToolTip(QStringLiteral("Dòng đầu tiên chứa DỮ LIỆU thật trong file nguồn (bỏ qua tiêu đề)"));
    form->addRow(QStringLiteral("Dòng bắt đầu lấy dữ liệu:"), start_row_box_);
    general_layout->addLayout(form);
    auto* run_line = new QHBoxLayout;
    schedule_button_->setObjectName(QStringLiteral("browseBtn"));
    run_line->addWidget(schedule_button_);
    test_button_->setObjectName(QStringLiteral("browseBtn"));
    test_button_->setToolTip(
        QStringLiteral("Quét thư mục nguồn + import kết quả NGAY (bỏ qua giờ hẹn) — cập nhật database thật."));
    run_line->addWidget(test_button_);
    run_line->addStretch(1);
    general_layout->addLayout(run_line);
    body_layout->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    close_button_->setObjectName(QStringLiteral("cancelBtn"));
    save_button_->setObjectName(QStringLiteral("saveBtn"));
    bottom->addWidget(close_button_);
    bottom->addWidget(save_button_);
    layout->addLayout(bottom);

    for (const import3::Block& b : cfg.references)
        references_->add_row(b);
    for (const import3::Block& b : cfg.data_maps)
        data_maps_->add_row(b);
    folder_edit_->setText(cfg.source_folder);
    sheet_edit_->setText(cfg.sheet_name);
    start_row_box_->setValue(cfg.start_row);
    schedule_button_->set_time(cfg.schedule_time);

    connect(folder_button_, &QPushButton::clicked, this, &ImportKetQuaConfigDialog::choose_folder);
    connect(test_button_, &QPushButton::clicked, this, &ImportKetQuaConfigDialog::test_run);
    connect(close_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_button_, &QPushButton::clicked, this, &ImportKetQuaConfigDialog::save);
    // Enter in a field saves, never the folder chooser, an added block or the test run.
    set_enter_button(*this, save_button_);
}

import3::Import3Config ImportKetQuaConfigDialog::collect() const
{
    import3::Import3Config cfg;
    cfg.source_folder = folder_edit_->text().trimmed();
    cfg.sheet_name = sheet_edit_->text().trimmed();
    cfg.start_row = start_row_box_->value();
    // Half-filled rows disappear here, so save and test_run validate first. For example, rows
    // {"x", " B "} and {"", "F"} give the single block {"x", "B"}.
    cfg.references = import3::complete_blocks(references_->values());
    cfg.data_maps = import3::complete_blocks(data_maps_->values());
    cfg.schedule_time = schedule_button_->time();
    return cfg;
}

bool ImportKetQuaConfigDialog::validate(bool with_schedule)
{
    // The rows are judged as edited, not through collect, which would already have dropped the
    // half-filled ones that need reporting. A block problem hides a schedule problem until it is
    // solved.
    QString problem = import3::block_problem(references_->values(), data_maps_->values());
    if (problem.isEmpty() && with_schedule)
        problem = import3::schedule_problem(schedule_button_->time(), folder_edit_->text());
    if (problem.isEmpty())
        return true;
    host_.prompts().warning(this, QStringLiteral("Chưa hợp lệ"), problem);
    return false;
}

bool ImportKetQuaConfigDialog::save()
{
    if (!validate(true))
        return false;
    // No error pointer is passed, so the user sees a fixed message and the reason goes to the
    // console. The dialog stays open with the edits intact.
    if (!import3::save_import3_config(collect())) {
        host_.prompts().critical(this, QStringLiteral("Lỗi"), QStringLiteral("Không thể lưu cấu hình."));
        return false;
    }
    host_.prompts().information(this, QStringLiteral("Đã lưu"),
                                QStringLiteral("Đã lưu cấu hình Import Kết quả phỏng vấn."));
    // Closing comes after the message, which has the dialog as its parent. When run_cauhinh opened
    // the dialog, closing it also leads to its deletion.
    accept();
    return true;
}

void ImportKetQuaConfigDialog::test_run()
{
    // The schedule check is left out because the folder is tested more strictly next, with or
    // without a daily time: it must exist as a directory, not just be non-blank.
    if (!validate(false))
        return;
    const import3::Import3Config cfg = collect();
    if (cfg.source_folder.isEmpty() || !QFileInfo(cfg.source_folder).isDir()) {
        host_.prompts().warning(this, QStringLiteral("Thiếu thư mục nguồn"),
                                QStringLiteral("Hãy chọn thư mục chứa file nguồn hợp lệ trước khi chạy thử."));
        return;
    }
    // run_folder_import is given the host but not cfg, so the edits reach the run through the
    // file. The save is lasting: the daily time is written with the rest, and closing the dialog
    // afterwards does not undo it.
    if (!import3::save_import3_config(cfg)) {
        host_.prompts().critical(this, QStringLiteral("Lỗi"), QStringLiteral("Không thể lưu cấu hình để chạy thử."));
        return;
    }
    import3::run_folder_import(host_, false);
}

void ImportKetQuaConfigDialog::choose_folder()
{
    const QString folder =
        host_.prompts().existing_directory(this, QStringLiteral("Chọn thư mục chứa file nguồn"), folder_edit_->text());
    // An empty result leaves the field as it was, so backing out of the chooser does not wipe a
    // folder chosen earlier.
    if (!folder.isEmpty())
        folder_edit_->setText(folder);
}

QString ImportKetQuaConfigDialog::schedule_time() const { return schedule_button_->time(); }

void run_cauhinh(HostWindow& host)
{
    auto* dialog = new ImportKetQuaConfigDialog(host, host.widget());
    // The dialog outlives this function, and each call creates a new one. Without this attribute a
    // closed dialog would stay hidden as a child of its parent widget until that widget is
    // destroyed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    host.show_nonmodal_dialog(dialog);
}

} // namespace cauhinh13
