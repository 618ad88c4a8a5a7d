/*
 * Shows the offer settings in a table with one row per button, and lets the user save them or try
 * a row at once. Row k of the table, entry k of pairs_ and entry k of OFFER_MODULES belong
 * together, and the slots find their data by that row number. Sheet names and times live in the
 * cell widgets, while the conditions live in pairs_ and their button shows only a count. Saving
 * gathers all of this into a fresh config and writes it only when every check passes; a test run
 * saves first and then hands the matching rows to the offer run.
 */
#include "offer/offer_config_dialog.h"

#include "actions/action_boxes.h"
#include "actions/column_picker.h"
#include "actions/dialog_helpers.h"
#include "actions/lock_files.h"
#include "actions/dialog_style.h"
#include "actions/host_window.h"
#include "actions/prompts.h"
#include "export/trigger_pairs_widget.h"
#include "offer/offer_automation.h"
#include "offer/offer_common.h"
#include "schedule/schedule_button.h"
#include "xlsx/workbook_reader.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <iterator>

namespace {

// The values are the table's column numbers, so their order must follow the header labels, and the
// constructor's column count must cover them.
enum Column { LABEL, SHEET, CONDITIONS, TIME, TEST };
// Room between a cell's button or list and the grid lines.
constexpr int COLUMN_SLACK = 8;

const QString NAME_COLUMN_GUESS = QStringLiteral("Họ tên");

QStringList offer_box_labels()
{
    QStringList labels;
    for (const MenuAction& action : offer_action::MENU_ACTIONS)
        labels << QString::fromUtf8(action.label);
    return labels;
}

} // namespace

// pairs_ gets one empty list per button here, before the rows are built, so that indexing it by
// row is valid from the start.
OfferConfigDialog::OfferConfigDialog(HostWindow& host, QWidget* parent)
    : QDialog(parent), host_(host), columns_(host.df_main().columns()), template_edit_(new QLineEdit(this)),
      choose_button_(new QPushButton(QStringLiteral("📁 Chọn file"), this)), name_box_(new QComboBox(this)),
      table_(new QTableWidget(int(offer::OFFER_MODULES.size()), 5, this)),
      close_button_(new QPushButton(QStringLiteral("Đóng"), this)),
      save_button_(new QPushButton(QStringLiteral("💾 Lưu cấu hình"), this)),
      pairs_(std::size_t(offer::OFFER_MODULES.size()))
{
    setWindowTitle(QStringLiteral("Cấu hình offer"));
    setStyleSheet(settings_dialog_style_sheet() + QStringLiteral("#hint { color: #64748b; font-size: 11px; }"));
    resize(760, 560);
    const offer::OfferConfig config = offer::load_offer_config();

    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(
        QStringLiteral(
            "Chọn 1 file mẫu Excel (.xlsm) dùng chung cho mọi nút offer, rồi gán mỗi nút với 1 sheet trong file mẫu "
            "đó. Khi bấm nút offer tương ứng: app nhân bản file mẫu, điền tên ứng viên (lấy từ cột đã chọn bên dưới) "
            "vào sheet 'DS' (luôn ẩn), rồi hiện đúng sheet đã gán, ẩn hết các sheet còn lại.\nTự động tạo offer (tùy "
            "chọn): chọn cột nhận diện + gõ ký tự cần có trong cột đó + hẹn giờ - đến đúng giờ, dòng dữ liệu nào khớp "
            "đủ điều kiện sẽ được tự động tạo offer mà không cần tick chọn tay. Có thể thêm Cột/Ký tự nhận diện 2 (tùy "
            "chọn) để yêu cầu khớp ĐỒNG THỜI 2 cột trạng thái, VD cột 'Kết quả phỏng vấn' chứa 'Phỏng vấn đạt' VÀ cột "
            "'Tổng hợp kết quả tuyển dụng' chứa 'Cần trình kết quả'."),
        this);
    // The object name ties the label to the #hint rule in the style sheet above.
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* template_row = new QHBoxLayout;
    template_row->addWidget(new QLabel(QStringLiteral("File mẫu (.xlsm):"), this));
    template_edit_->setReadOnly(true);
    template_edit_->setText(config.template_path);
    template_row->addWidget(template_edit_, 1);
    template_row->addWidget(choose_button_);
    layout->addLayout(template_row);

    auto* name_row = new QHBoxLayout;
    name_row->addWidget(new QLabel(QStringLiteral("Cột lấy tên ứng viên (dùng làm tên file + điền DS!A1):"), this));
    // Without a stored column: "Họ tên" when the table has it, else the first column.
    QString shown = config.name_col;
    if (shown.isEmpty() && columns_.contains(NAME_COLUMN_GUESS))
        shown = NAME_COLUMN_GUESS;
    fill_column_picker(*name_box_, columns_, shown);
    name_row->addWidget(name_box_, 1);
    layout->addLayout(name_row);

    table_->setHorizontalHeaderLabels({QStringLiteral("Tên nút offer"), QStringLiteral("Tên sheet trong file mẫu"),
                                       QStringLiteral("Điều kiện nhận diện"), QStringLiteral("Hẹn giờ tạo"),
                                       QStringLiteral("Chạy thử")});
    table_->verticalHeader()->setVisible(false);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    QStringList labels = offer_box_labels();
    // The labels are indexed by row below; with a different number of menu actions the plain
    // button keys stand in, which keeps the index in range.
    if (labels.size() != offer::OFFER_MODULES.size())
        labels = offer::OFFER_MODULES;
    for (int row = 0; row < int(offer::OFFER_MODULES.size()); ++row) {
        const QString& button = offer::OFFER_MODULES[row];
        auto* label = new QTableWidgetItem(labels[row]);
        label->setFlags(Qt::ItemIsEnabled);
        table_->setItem(row, LABEL, label);

        auto* sheet = new QComboBox(table_);
        sheet->setEditable(true);
        // The list is still empty here, so the stored name is held as typed text until
        // fill_sheet_boxes matches it to an entry.
        sheet->setEditText(config.sheet_for(button));
        table_->setCellWidget(row, SHEET, sheet);

        const offer::OfferAutomation* automation = config.automation_for(button);
        auto* conditions = new QPushButton(table_);
        table_->setCellWidget(row, CONDITIONS, conditions);
        auto* schedule = new ScheduleButton(ScheduleKind::Offer, table_);
        table_->setCellWidget(row, TIME, schedule);
        // A button without an entry keeps its empty pair list. The pairs must be in place before
        // show_pairs, which also needs the conditions button to sit in its cell already.
        if (automation) {
            pairs_[std::size_t(row)] = automation->triggers;
            schedule->set_time(automation->schedule_time);
        }
        show_pairs(row);
        connect(conditions, &QPushButton::clicked, this, [this, row] { edit_conditions(row); });

        auto* test = new QPushButton(QStringLiteral("▶ Chạy thử"), table_);
        test->setToolTip(QStringLiteral("Chạy thử tự động tạo offer NGAY cho các dòng khớp điều kiện nhận diện (không "
                                        "cần chờ tới giờ hẹn) — có tạo file thật."));
        table_->setCellWidget(row, TEST, test);
        connect(test, &QPushButton::clicked, this, [this, row] { test_run(row); });
    }
    layout->addWidget(table_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close_button_);
    buttons->addWidget(save_button_);
    layout->addLayout(buttons);

    connect(choose_button_, &QPushButton::clicked, this, &OfferConfigDialog::choose_template);
    connect(close_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_button_, &QPushButton::clicked, this, [this] { save(true); });
    // Enter in a sheet name saves, never the file chooser or a row's test run.
    set_enter_button(*this, save_button_);

    // Comes after the rows are built, since filling the lists looks up each row's box. When the
    // template is gone no warning appears on opening, and the stored sheet names stay as typed
    // text.
    if (QFileInfo(config.template_path).isFile())
        load_sheet_names(config.template_path);
    fit_columns();
}

// Measures the columns while they are freely sizable, adds the slack and makes the sum the table's
// minimum width. With five columns the slack alone adds 5 x 8 = 40 pixels, on top of the frame and
// the room kept for a vertical scroll bar.
void OfferConfigDialog::fit_columns()
{
    // Each column as wide as its header and what it holds, so nothing is cut; the sheet
    // names then take whatever room the dialog has beyond that.
    ensurePolished();
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    table_->resizeColumnsToContents();
    int needed = 2 * table_->frameWidth() + table_->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < table_->columnCount(); ++column) {
        table_->setColumnWidth(column, table_->columnWidth(column) + COLUMN_SLACK);
        needed += table_->columnWidth(column);
    }
    table_->setMinimumWidth(needed);
    // Set last: a stretched section is sized by the header, so the width given to it in the loop
    // would not hold.
    header->setSectionResizeMode(SHEET, QHeaderView::Stretch);
}

// Like the three lookups after it, this gives null when the cell holds no widget of that type. The
// callers use the result unchecked, so a change of a cell's widget type must be made here as well.
QComboBox* OfferConfigDialog::sheet_box(int row) const
{
    return qobject_cast<QComboBox*>(table_->cellWidget(row, SHEET));
}

QPushButton* OfferConfigDialog::condition_button(int row) const
{
    return qobject_cast<QPushButton*>(table_->cellWidget(row, CONDITIONS));
}

ScheduleButton* OfferConfigDialog::schedule_button(int row) const
{
    return qobject_cast<ScheduleButton*>(table_->cellWidget(row, TIME));
}

QPushButton* OfferConfigDialog::test_button(int row) const
{
    return qobject_cast<QPushButton*>(table_->cellWidget(row, TEST));
}

QString OfferConfigDialog::row_label(int row) const { return table_->item(row, LABEL)->text(); }

// Has to be called after every change of the row's pairs, as the button's text does not follow
// pairs_ by itself.
void OfferConfigDialog::show_pairs(int row)
{
    const std::size_t n = pairs_[std::size_t(row)].size();
    condition_button(row)->setText(n ? QStringLiteral("⚙️ Điều kiện (%1)").arg(n) : QStringLiteral("⚙️ Thêm điều kiện"));
}

// On false the boxes are untouched and the user has already been warned by read_sheet_names.
bool OfferConfigDialog::load_sheet_names(const QString& template_path)
{
    const QStringList names = read_sheet_names(template_path);
    if (names.isEmpty())
        return false;
    fill_sheet_boxes(names);
    return true;
}

// An empty result stands both for a file that could not be opened and for one that lists no
// sheets; either way the warning is shown here, so callers only have to stop.
QStringList OfferConfigDialog::read_sheet_names(const QString& template_path)
{
    QStringList names;
    xlsx::WorkbookReader reader;
    if (reader.open(template_path))
        for (const xlsx::SheetInfo& sheet : reader.sheets())
            names << sheet.name;
    if (names.isEmpty())
        host_.prompts().warning(this, QStringLiteral("Lỗi đọc file mẫu"),
                                QStringLiteral("Không đọc được danh sách sheet của file mẫu:\n%1").arg(reader.error()));
    return names;
}

// Replaces the choices in each row while keeping what the row shows, even a name the new template
// lacks.
void OfferConfigDialog::fill_sheet_boxes(const QStringList& names)
{
    for (int row = 0; row < table_->rowCount(); ++row) {
        QComboBox* box = sheet_box(row);
        // Must be read before clear(), which also empties the edit field.
        const QString text = box->currentText();
        box->clear();
        box->addItem(QString());
        box->addItems(names);
        // The blank entry added first shifts the names by one: a sheet at position 2 of `names` is
        // item 3 of the box. The blank lets the user unassign a button.
        const int found = int(names.indexOf(text));
        if (found >= 0)
            box->setCurrentIndex(found + 1);
        else
            box->setEditText(text);
    }
}

// Gives one line per problem, so a missing sheet assigned to two buttons is listed twice, once
// under each label. Rows without a sheet are passed over, but the DS sheet is required even when
// no button has one.
QStringList OfferConfigDialog::missing_sheets(const QStringList& names) const
{
    // Compared as the offers compare them: exactly, letter case included.
    QStringList missing;
    if (!names.contains(QString::fromLatin1(offer_common::DS_SHEET)))
        missing << QStringLiteral("• '%1' (sheet nhận tên ứng viên)").arg(QString::fromLatin1(offer_common::DS_SHEET));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QString sheet = sheet_box(row)->currentText().trimmed();
        if (!sheet.isEmpty() && !names.contains(sheet))
            missing << QStringLiteral("• '%1' (đã gán cho nút '%2')").arg(sheet, row_label(row));
    }
    return missing;
}

// Changes the dialog only; the new path reaches the settings file when the dialog is saved. The
// path and the sheet lists are changed after the checks, so a refused file leaves both as they
// were.
void OfferConfigDialog::choose_template()
{
    const QString path = host_.prompts().open_file(this, QStringLiteral("Chọn file mẫu offer"),
                                                   QFileInfo(template_edit_->text()).absolutePath(),
                                                   QStringLiteral("Excel Macro (*.xlsm)"));
    // The order matters: a cancelled chooser gives an empty path, which must not get as far as the
    // lock file check.
    if (path.isEmpty()
        || lock_files::refuse_lock_file(host_.prompts(), this, path, QStringLiteral("File mẫu không dùng được"),
                                        QStringLiteral("file mẫu offer")))
        return;
    const QStringList names = read_sheet_names(path);
    // The warning has been shown by then, and the boxes keep their former choices because there
    // are no names to offer.
    if (names.isEmpty()) {
        // The sheets may still be there for the spreadsheet application: the choice stands.
        template_edit_->setText(path);
        return;
    }
    // A template the offers would refuse for every candidate is refused now instead.
    const QStringList missing = missing_sheets(names);
    if (!missing.isEmpty()) {
        host_.prompts().warning(this, QStringLiteral("File mẫu thiếu sheet"),
                                QStringLiteral("File mẫu '%1' không có sheet:\n%2\nĐã giữ nguyên file mẫu đang dùng.")
                                    .arg(QFileInfo(path).fileName(), missing.join(QLatin1Char('\n'))));
        return;
    }
    template_edit_->setText(path);
    fill_sheet_boxes(names);
}

// Cancelling leaves the row's pairs as they were. Accepted pairs are held in memory and are
// written with the next save.
void OfferConfigDialog::edit_conditions(int row)
{
    TriggerPairsDialog dialog(columns_, pairs_[std::size_t(row)], this,
                              QStringLiteral("Điều kiện tự động tạo offer — %1").arg(offer::OFFER_MODULES[row]));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The warning does not stop the change: the pairs the dialog returns still replace the old
    // ones.
    if (dialog.dropped_partial())
        host_.prompts().warning(this, QStringLiteral("Điều kiện chưa đủ"),
                                QStringLiteral("Có điều kiện chỉ điền 1 trong 2 ô (Cột hoặc Ký tự) — đã bỏ qua điều kiện "
                                               "đó. Mỗi điều kiện phải điền ĐỦ cả Cột nhận diện và Ký tự nhận diện."));
    pairs_[std::size_t(row)] = dialog.pairs();
    show_pairs(row);
}

// Reads the widgets into a new config and stops at the first problem with one warning, so nullopt
// means the user has already been told why. It changes neither the dialog nor the file.
std::optional<offer::OfferConfig> OfferConfigDialog::collect()
{
    offer::OfferConfig config;
    config.template_path = template_edit_->text().trimmed();
    if (config.template_path.isEmpty() || !QFileInfo(config.template_path).isFile()) {
        host_.prompts().warning(this, QStringLiteral("Thiếu file mẫu"),
                                QStringLiteral("Hãy chọn file mẫu (.xlsm) hợp lệ trước khi lưu."));
        return std::nullopt;
    }
    config.name_col = picked_column(*name_box_);
    if (config.name_col.isEmpty()) {
        host_.prompts().warning(this, QStringLiteral("Thiếu cột tên ứng viên"),
                                QStringLiteral("Hãy chọn cột lấy tên ứng viên (dùng làm tên file) trước khi lưu."));
        return std::nullopt;
    }
    for (int row = 0; row < table_->rowCount(); ++row) {
        // Trimmed as in missing_sheets, so a name made of spaces counts as no sheet and the button
        // gets no entry.
        const QString sheet = sheet_box(row)->currentText().trimmed();
        if (!sheet.isEmpty())
            config.sheet_map.emplace_back(offer::OFFER_MODULES[row], sheet);
    }
    for (int row = 0; row < table_->rowCount(); ++row) {
        const auto& pairs = pairs_[std::size_t(row)];
        const QString time = schedule_button(row)->time();
        // Conditions and time go together. Two pairs without a time compare false with true and
        // are refused, as is a time without pairs; a row with both or with neither passes.
        if (pairs.empty() != time.isEmpty()) {
            host_.prompts().warning(this, QStringLiteral("Thiếu điều kiện tự động tạo"),
                                    QStringLiteral("Dòng '%1' cần ĐỦ cả điều kiện nhận diện (≥1 cặp Cột+Ký tự) VÀ Hẹn "
                                                   "giờ tạo — hãy điền đủ cả 2 hoặc để trống cả 2.")
                                        .arg(row_label(row)));
            return std::nullopt;
        }
        // Past the check above, having pairs implies having a time. A row with neither is left
        // out, and automation_for then returns null for it after loading.
        if (!pairs.empty())
            config.automation.emplace_back(offer::OFFER_MODULES[row], offer::OfferAutomation{pairs, time});
    }
    return config;
}

// False means nothing was saved and the user has been told, either by collect or here. With
// `closing` false a success is silent and the dialog stays open, which is what the test run needs.
bool OfferConfigDialog::save(bool closing)
{
    const std::optional<offer::OfferConfig> config = collect();
    if (!config)
        return false;
    if (!offer::save_offer_config(*config)) {
        host_.prompts().critical(this, QStringLiteral("Lỗi"), QStringLiteral("Không thể lưu cấu hình offer."));
        return false;
    }
    if (closing) {
        host_.prompts().information(this, QStringLiteral("Đã lưu"), QStringLiteral("Đã lưu cấu hình offer."));
        accept();
    }
    return true;
}

// Each check ends with its own message, from the cheapest to the one that searches the table, and
// an offer run is started only when at least one row matches.
void OfferConfigDialog::test_run(int row)
{
    const auto& pairs = pairs_[std::size_t(row)];
    if (pairs.empty()) {
        host_.prompts().information(this, QStringLiteral("Chưa có điều kiện"),
                                    QStringLiteral("Nút này chưa có điều kiện nhận diện nào để chạy thử.\nBấm '⚙️ Thêm "
                                                   "điều kiện' để khai báo trước."));
        return;
    }
    // The run is given a button and rows but none of the dialog's values, so what is on screen has
    // to be in the file first. The save covers the whole dialog: a row with conditions but no
    // time, this one or another, stops the test here.
    if (!save(false))
        return;
    const CandidateTable& table = host_.df_main();
    if (!is_table_loaded(table) || table.row_count() == 0) {
        host_.prompts().information(this, QStringLiteral("Chưa có dữ liệu"),
                                    QStringLiteral("Database đang trống — không có dòng nào để chạy thử."));
        return;
    }
    // Checked before matching, so that a renamed or removed column is reported as such and not as
    // a lack of matching rows. Two pairs on the same absent column name it once.
    QStringList missing;
    for (const trigger_pairs::TriggerPair& pair : pairs)
        if (!table.has_column(pair.col) && !missing.contains(pair.col))
            missing << pair.col;
    if (!missing.isEmpty()) {
        host_.prompts().warning(this, QStringLiteral("Thiếu cột"),
                                QStringLiteral("Database không có cột: %1.").arg(missing.join(QStringLiteral(", "))));
        return;
    }
    const std::vector<CandidateTable::RowIndex> rows = offer::rows_matching(table, pairs);
    if (rows.empty()) {
        host_.prompts().information(this, QStringLiteral("Không có dòng khớp"),
                                    QStringLiteral("Không có dòng dữ liệu nào khớp đủ điều kiện nhận diện của nút này."));
        return;
    }
    // Passing the rows explicitly makes this run like a timed one: the ticks in the table are
    // ignored and the outcome goes to the console.
    offer_common::run_offer_for(host_, offer::OFFER_MODULES[row], rows);
}

namespace cauhinh10 {
// The dialog outlives this call, so it is created on the heap and deletes itself once closed,
// whether by saving or by the close button. No pointer to it should be kept beyond that.
void run_cauhinh(HostWindow& host)
{
    auto* dialog = new OfferConfigDialog(host, host.widget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    host.show_nonmodal_dialog(dialog);
}
} // namespace cauhinh10
