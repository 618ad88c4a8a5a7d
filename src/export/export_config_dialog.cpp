/*
 * Builds the window in which export tasks are edited, one tab per task, and writes them back to
 * the settings file together. On opening, the stored JSON is spread over the widgets of the tabs,
 * which then hold the working copy. Collecting turns the widgets into drafts, and the drafts are
 * checked as a set before anything is written. Collecting also commits a table cell still being
 * edited, so it must come before any decision based on a tab's content. A test run saves first,
 * then starts the export for the rows that match the tab's triggers.
 */
#include "export/export_config_dialog.h"

#include "actions/column_picker.h"
#include "actions/dialog_helpers.h"
#include "actions/host_window.h"
#include "actions/lock_files.h"
#include "actions/prompts.h"
#include "core/download_folders.h"
#include "export/export2.h"
#include "export/trigger_pairs.h"
#include "export/trigger_pairs_widget.h"
#include "mapping/mapping_engine.h"
#include "mapping/spec_joiners.h"
#include "mapping/split_assistant_dialog.h"
#include "schedule/schedule_button.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using export2::TaskDraft;

namespace {

// Passed to the picker of the date stamp column as its extra entry, meaning that no column is
// stamped.
const QString NO_TIMESTAMP = QStringLiteral("-- Không dùng --");
// Data role on a source cell that holds the split spec as JSON text, while the cell itself shows a
// readable description. Whether this role is set is what tells a split source from plain source
// text.
constexpr int SPLIT_ROLE = Qt::UserRole + 1;

QLabel* grey_hint(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #64748b; font-size: 11px;"));
    return label;
}

// Qt makes push buttons in a dialog auto-default, so Enter could press whichever one is next in
// focus order. Switching that off leaves Enter to the save button. The object name is read as
// Latin-1, so keep it plain ASCII.
QPushButton* plain_button(const QString& text, const char* name, const QString& tooltip = {})
{
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    if (!tooltip.isEmpty())
        button->setToolTip(tooltip);
    return button;
}

// The condition column of an automatic row: an empty entry (no condition), then the
// table's columns, and a stored column the table lacks kept as missing.
QComboBox* make_condition_box(const QStringList& columns, const QString& stored)
{
    QComboBox* box = make_column_picker(columns, stored);
    // Inserting above the current entry keeps that entry selected, as the combo box moves its
    // index along with it. A stored column therefore stays picked, and the first entry has to be
    // chosen explicitly when nothing is stored.
    box->insertItem(0, QString(), QString());
    if (stored.isEmpty())
        box->setCurrentIndex(0);
    return box;
}

// A cell that never received an item gives a null pointer here, which is read as empty text.
QString table_cell_text(QTableWidget* table, int row, int col)
{
    const QTableWidgetItem* item = table->item(row, col);
    return item ? item->text() : QString();
}

} // namespace

// ---------------------------------------------------------------- mapping table

MappingTableEditor::MappingTableEditor(Kind kind, ColumnSource columns, Prompts& prompts, QWidget* parent)
    : QWidget(parent), kind_(kind), columns_(std::move(columns)), prompts_(prompts)
{
    const bool automatic = kind == Kind::Automatic;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(automatic ? QStringLiteral("📋 Cấu hình tự động (không cần tick dòng trên giao diện)")
                                       : QStringLiteral("✅ Cấu hình thủ công (tick chọn dòng trên giao diện)"));
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: #1e293b;"));
    layout->addWidget(title);
    layout->addWidget(grey_hint(
        automatic ? QStringLiteral("Mỗi dòng cấu hình tự lọc 1 dòng khớp riêng theo Cột điều kiện CHỨA Chuỗi điều kiện, "
                                   "rồi lấy Cột nguồn của dòng đó điền vào Ô đích. Chạy khi KHÔNG tick dòng nào trước "
                                   "khi bấm RUN.")
                  : QStringLiteral("Mỗi dòng ĐÃ TICK trên bảng dữ liệu chính sẽ tạo 1 dòng dữ liệu trong file xuất ra "
                                   "(tick N dòng -> chèn thêm N dòng). Chạy khi ĐÃ tick >= 1 dòng trước khi bấm RUN.")));

    // Automatic rows have condition column, condition text, target cell and source; manual rows
    // have the last two. In both layouts the source is the last column and the target cell is
    // directly left of it, which the other methods rely on through source_column().
    table_ = new QTableWidget(0, automatic ? 4 : 2);
    table_->setObjectName(automatic ? QStringLiteral("automatic_table") : QStringLiteral("manual_table"));
    QStringList headers;
    if (automatic)
        headers << QStringLiteral("Cột điều kiện") << QStringLiteral("Chuỗi điều kiện phải có");
    headers << QStringLiteral("Ô đích trong file mẫu (VD: B17)") << QStringLiteral("Cột nguồn");
    table_->setHorizontalHeaderLabels(headers);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < table_->columnCount(); ++c)
        table_->setColumnWidth(c, c == source_column() ? 300 : 150);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setMinimumHeight(90);
    table_->setMaximumHeight(140);
    // CurrentChanged opens an editor as soon as an editable cell becomes current, so an open
    // editor with uncommitted text is the normal state. That is why the methods that read or
    // remove rows call finish_editing() first.
    table_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    layout->addWidget(table_);

    auto* rows = new QHBoxLayout;
    QPushButton* add = plain_button(QStringLiteral("➕ Thêm dòng"), "add_row");
    QPushButton* remove = plain_button(QStringLiteral("🗑️ Xóa dòng đang chọn"), "remove_row");
    rows->addWidget(add);
    rows->addWidget(remove);
    rows->addStretch(1);
    layout->addLayout(rows);

    auto* operations = new QHBoxLayout;
    operations->setSpacing(4);
    operations->addWidget(new QLabel(QStringLiteral("Thêm vào ô nguồn:")));
    column_choice_ = new QComboBox;
    column_choice_->setObjectName(QStringLiteral("column_choice"));
    // Calls the member, because the constructor's parameter has been moved from by now. This list
    // is filled once, whereas new condition boxes and the split assistant ask the column source
    // again each time.
    column_choice_->addItems(columns_());
    column_choice_->setMinimumWidth(90);
    operations->addWidget(column_choice_, 1);
    const struct {
        const char* text;
        const char* name;
        const char* tooltip;
        Operation operation;
    } buttons[] = {
        {"➕ Add vào ô Nguồn đang chọn", "op_add",
         "Đặt cột đang chọn ở droplist làm Cột nguồn (ghi đè) cho dòng đang chọn trong bảng", Operation::Add},
        {"➕ AND", "op_and", "Nối thêm vào cột nguồn dòng đang chọn, tự hỏi ký tự nối (VD: \" \", \"/\", \"-\")",
         Operation::And},
        {"➕ OR", "op_or", "Nối dạng: hiện_có OR cột_mới (ưu tiên cột đứng trước, lấy cột nào có dữ liệu)",
         Operation::Or},
        {"⏎ Xuống dòng", "op_newline", "Nối vào cột nguồn dòng đang chọn, xuống dòng giữa 2 phần", Operation::NewLine},
        {"✂️ Tách cột", "op_split",
         "Lấy phần Trái/Giữa/Phải của 1 cột nguồn theo dấu phân cách, điền vào dòng đang chọn", Operation::Split},
    };
    for (const auto& b : buttons) {
        QPushButton* button = plain_button(QString::fromUtf8(b.text), b.name, QString::fromUtf8(b.tooltip));
        operations->addWidget(button);
        // Copied so that the lambda captures a value: the buttons array is local and is gone once
        // the constructor returns.
        const Operation op = b.operation;
        connect(button, &QPushButton::clicked, this, [this, op] { apply(op); });
    }
    layout->addLayout(operations);
    layout->addWidget(grey_hint(QStringLiteral(
        "👆 Ô Cột nguồn KHÔNG gõ tay được - click chọn 1 dòng trong bảng trên, chọn cột ở droplist rồi bấm 'Add vào ô "
        "Nguồn đang chọn' (hoặc AND/OR/Xuống dòng/Tách cột nếu cần gộp nhiều cột).")));

    connect(add, &QPushButton::clicked, this, [this] { add_row(); });
    connect(remove, &QPushButton::clicked, this, &MappingTableEditor::remove_current_row);
}

// The header's size hints depend on the style in force, so the fitting waits for the first show.
// The flag makes it happen once, and later shows keep the widths the user has dragged.
void MappingTableEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (columns_fitted_)
        return;
    columns_fitted_ = true;
    // Once the window's theme applies: columns at least as wide as their titles, which
    // the header would cut off otherwise; the source column, the last one, takes the
    // room left.
    int others = 0;
    for (int c = 0; c < table_->columnCount(); ++c) {
        if (c == source_column())
            continue;
        table_->setColumnWidth(c, std::max(table_->columnWidth(c), table_->horizontalHeader()->sectionSizeHint(c)));
        others += table_->columnWidth(c);
    }
    // With a viewport of 800 and three other columns of 150 each, the source column gets 800 - 450
    // = 350. When less than 150 would remain, it is set to 150 and the table may scroll sideways.
    table_->setColumnWidth(source_column(), std::max(150, table_->viewport()->width() - others));
}

// Index of the last column in either layout. Changing the column order in the constructor means
// changing this too, along with the places that use source_column() - 1 for the target cell.
int MappingTableEditor::source_column() const { return kind_ == Kind::Automatic ? 3 : 1; }

// Appends a row with an item in every text cell, which load() and set_source() need because they
// use the items without a null check. The condition column is a combo box set as a cell widget and
// has no item of its own.
void MappingTableEditor::add_row(const QString& condition_column)
{
    const int row = table_->rowCount();
    table_->insertRow(row);
    if (kind_ == Kind::Automatic) {
        table_->setCellWidget(row, 0, make_condition_box(columns_(), condition_column));
        table_->setItem(row, 1, new QTableWidgetItem);
    }
    table_->setItem(row, source_column() - 1, new QTableWidgetItem);
    auto* source = new QTableWidgetItem;
    // Typing is blocked so that set_source() stays the one way to change a source. Typed text
    // would otherwise leave a split spec in SPLIT_ROLE that no longer fits what the cell shows.
    source->setFlags(source->flags() & ~Qt::ItemIsEditable);
    table_->setItem(row, source_column(), source);
}

// Closes an open editor before its row disappears. Without a current cell the row is -1 and
// nothing is removed. The last row may go too, leaving an empty table until a row is added.
void MappingTableEditor::remove_current_row()
{
    finish_editing();
    const int row = table_->currentRow();
    if (row >= 0)
        table_->removeRow(row);
}

// Sets the visible text and SPLIT_ROLE together so they cannot disagree. With a split object the
// text argument is ignored and the description is shown; any other JSON value means plain text and
// clears the role. The row must have been made by add_row().
void MappingTableEditor::set_source(int row, const QString& text, const ordered_json& split)
{
    QTableWidgetItem* item = table_->item(row, source_column());
    if (split.is_object()) {
        item->setText(mapping_engine::describe_split_spec(split));
        item->setData(SPLIT_ROLE, QString::fromStdString(split.dump()));
    } else {
        item->setText(text);
        item->setData(SPLIT_ROLE, QVariant());
    }
}

// Replaces the current rows with the stored ones. Entries that are not objects are skipped, and
// anything other than an array counts as no rows.
void MappingTableEditor::load(const ordered_json& rows)
{
    table_->setRowCount(0);
    if (rows.is_array()) {
        for (const ordered_json& stored : rows) {
            if (!stored.is_object())
                continue;
            add_row(kind_ == Kind::Automatic ? json_text(stored, "condition_column") : QString());
            const int row = table_->rowCount() - 1;
            if (kind_ == Kind::Automatic)
                table_->item(row, 1)->setText(json_text(stored, "condition_value"));
            table_->item(row, source_column() - 1)->setText(json_text(stored, "target_cell"));
            // A source is stored either as text or as a split spec object, and a missing one reads
            // as empty text. Handing on a null JSON for the text form makes set_source() take its
            // plain branch.
            const ordered_json source = stored.value("source", ordered_json(""));
            set_source(row, json_text(source), source.is_object() ? source : ordered_json());
        }
    }
    // Leaves one blank row to click on, since the source buttons work on the current row. A row
    // left blank is dropped again when the table is collected.
    if (table_->rowCount() == 0)
        add_row();
}

// Writes the text of an open cell editor into the table, as a click on a button need not have
// committed it. Does nothing when there is no current cell or no editor on it.
void MappingTableEditor::finish_editing()
{
    QWidget* editor = table_->indexWidget(table_->currentIndex());
    // indexWidget() also finds the condition column's combo box, which belongs to the row
    // permanently. Closing it like an editor would be wrong, and its choice is read straight from
    // the widget anyway.
    if (!editor || qobject_cast<QComboBox*>(editor))
        return;
    QAbstractItemDelegate* delegate = table_->itemDelegateForIndex(table_->currentIndex());
    // Commit has to come before close, because closing alone discards what was typed. NoHint keeps
    // the view from opening an editor on a neighbouring cell.
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Gives the rows in table order, without those that collect_mapping_row() turns down. The result
// can thus be shorter than the table, and a table of blank rows gives an empty array.
ordered_json MappingTableEditor::collect()
{
    finish_editing();
    ordered_json rows = ordered_json::array();
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QTableWidgetItem* source_item = table_->item(row, source_column());
        // For a plain source the role is unset and converts to an empty string, so the visible
        // text is used. Otherwise the role holds what set_source() dumped, and that is parsed
        // instead of the description.
        const QString split = source_item ? source_item->data(SPLIT_ROLE).toString() : QString();
        const ordered_json source = split.isEmpty() ? ordered_json(to_std(source_item ? source_item->text() : QString()))
                                                    : ordered_json::parse(split.toStdString());
        QString condition_column;
        QString condition_value;
        if (kind_ == Kind::Automatic) {
            if (auto* condition = qobject_cast<QComboBox*>(table_->cellWidget(row, 0)))
                condition_column = picked_column(*condition);
            condition_value = table_cell_text(table_, row, 1);
        }
        if (auto collected =
                export2::collect_mapping_row(table_cell_text(table_, row, source_column() - 1), source,
                                             kind_ == Kind::Automatic, condition_column, condition_value))
            rows.push_back(std::move(*collected));
    }
    return rows;
}

// Changes the source of the current row. Splitting and Add replace it, while the other operations
// append the chosen column after a joiner. Cancelling a prompt leaves the row as it was.
void MappingTableEditor::apply(Operation operation)
{
    finish_editing();
    const int row = table_->currentRow();
    if (row < 0) {
        prompts_.information(this, QStringLiteral("Chưa chọn dòng"), QStringLiteral("Hãy click chọn 1 dòng trong bảng trước."));
        return;
    }
    // Handled before the droplist is looked at, because the assistant gets the column list itself
    // and returns a complete spec that takes the place of the old source.
    if (operation == Operation::Split) {
        const std::optional<ordered_json> spec =
            SplitAssistantDialog::ask(prompts_, QStringLiteral("app_column"), columns_(), this);
        if (spec)
            set_source(row, {}, *spec);
        return;
    }
    const QString column = column_choice_->currentText();
    if (column.isEmpty())
        return;
    QTableWidgetItem* item = table_->item(row, source_column());
    // A split spec's description is no source text to build on: a new source starts over.
    const QString current = item->data(SPLIT_ROLE).isValid() ? QString() : item->text().trimmed();
    QString joiner;
    switch (operation) {
    case Operation::And: {
        // With nothing to join to, the user is not asked for a joiner: the column simply becomes
        // the source.
        if (current.isEmpty())
            break;
        const std::optional<QString> typed = ask_and_joiner(prompts_, this);
        if (!typed)
            return;
        joiner = *typed;
        break;
    }
    case Operation::Or:
        joiner = OR_JOINER;
        break;
    case Operation::NewLine:
        joiner = NEWLINE_JOINER;
        break;
    case Operation::Add:
    case Operation::Split:
        break;
    }
    // With "A" in the cell, "B" in the droplist and "/" typed as joiner, AND gives "A/B", while
    // Add gives "B". From an empty or split source each of these operations gives "B", and
    // set_source() then clears any split spec.
    const bool replace = operation == Operation::Add || current.isEmpty();
    set_source(row, replace ? column : current + joiner + column);
}

// ---------------------------------------------------------------- task tab

TaskTabContent::TaskTabContent(Prompts& prompts, const ColumnSource& column_source, const QString& name,
                               const ordered_json& task, QWidget* parent)
    : QWidget(parent), prompts_(prompts)
{
    // One snapshot of the columns serves the date stamp picker and the triggers. The mapping
    // tables receive the function itself and can ask again later.
    const QStringList columns = column_source();
    // A new tab is given a null JSON and starts with the shipped template. A stored task keeps its
    // own path even when that is empty, so a missing template stays visible to the checks.
    const bool stored = task.is_object();
    auto* layout = new QVBoxLayout(this);
    // Narrow margins, so the row of source buttons fits the tab without a horizontal scroll bar.
    layout->setContentsMargins(6, 6, 6, 6);

    auto* form = new QFormLayout;
    name_ = new QLineEdit(name);
    name_->setObjectName(QStringLiteral("task_name"));
    name_->setPlaceholderText(QStringLiteral("VD: ") + export2::DEFAULT_TASK_NAME);
    form->addRow(QStringLiteral("Tên tác vụ:"), name_);
    auto* template_row = new QHBoxLayout;
    template_path_ = new QLineEdit(stored ? json_text(task, "template_path") : export2::default_template_path());
    template_path_->setObjectName(QStringLiteral("template_path"));
    // The path can be changed through the file chooser alone, so its file type filter and lock
    // file check cannot be bypassed by typing.
    template_path_->setReadOnly(true);
    QPushButton* choose = plain_button(QStringLiteral("Chọn file..."), "choose_template");
    template_row->addWidget(template_path_, 1);
    template_row->addWidget(choose);
    form->addRow(QStringLiteral("File Excel mẫu:"), template_row);
    layout->addLayout(form);

    automatic_ = new MappingTableEditor(MappingTableEditor::Kind::Automatic, column_source, prompts);
    // value() throws on a null JSON, so a new tab must not reach it and gets an empty array
    // instead.
    automatic_->load(stored ? task.value("auto_mapping", ordered_json::array()) : ordered_json::array());
    layout->addWidget(automatic_);
    manual_ = new MappingTableEditor(MappingTableEditor::Kind::Manual, column_source, prompts);
    manual_->load(stored ? task.value("manual_mapping", ordered_json::array()) : ordered_json::array());
    layout->addWidget(manual_);

    auto* stamp_row = new QHBoxLayout;
    stamp_row->addWidget(new QLabel(QStringLiteral("Update thời gian thao tác \"dd/MM/yyyy\" vào cột:")));
    timestamp_ = make_column_picker(columns, json_text(task, "timestamp_column"), NO_TIMESTAMP);
    timestamp_->setObjectName(QStringLiteral("timestamp_column"));
    stamp_row->addWidget(timestamp_, 1);
    layout->addLayout(stamp_row);
    auto_number_ = new QCheckBox(QStringLiteral("Tự động điền số thứ tự (cột A)"));
    auto_number_->setObjectName(QStringLiteral("auto_number"));
    auto_number_->setChecked(export2::json_flag(task, "auto_number"));
    layout->addWidget(auto_number_);

    auto* automation = new QGroupBox(QStringLiteral("🤖 Tự động chạy tác vụ"));
    // The title's width is measured without the emoji's fallback font; room is made here.
    automation->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid #cbd5e1; border-radius: 6px; "
                                             "margin-top: 12px; padding: 10px 6px 6px 6px; }"
                                             "QGroupBox::title { subcontrol-origin: margin; left: 10px; "
                                             "padding: 0 4px; min-width: 190px; }"));
    auto* automation_layout = new QVBoxLayout(automation);
    automation_layout->addWidget(grey_hint(QStringLiteral(
        "Có Hẹn giờ + ít nhất 1 điều kiện nhận diện - đến đúng giờ, dòng dữ liệu nào khớp ĐỒNG THỜI tất cả điều kiện "
        "(cột CHỨA ký tự) sẽ tự chạy tác vụ này ở chế độ TỰ ĐỘNG như khi tick đúng dòng đó, không cần bấm nút tay. "
        "Bấm '➕ Thêm điều kiện nhận diện' để thêm/bớt cặp Cột+Ký tự tùy ý (VD 'Kết quả phỏng vấn' chứa 'Phỏng vấn đạt' "
        "VÀ 'Tổng hợp kết quả tuyển dụng' chứa 'Cần trình kết quả').")));
    triggers_ = new TriggerPairsWidget(columns);
    triggers_->load(trigger_pairs::resolve_trigger_pairs(task));
    automation_layout->addWidget(triggers_);
    auto* run_row = new QHBoxLayout;
    schedule_ = new ScheduleButton(ScheduleKind::Export);
    schedule_->setObjectName(QStringLiteral("schedule"));
    schedule_->setAutoDefault(false);
    test_run_ = plain_button(QStringLiteral("▶ Chạy thử"), "test_run",
                             QStringLiteral("Chạy tác vụ này NGAY cho các dòng khớp điều kiện nhận diện (bỏ qua giờ hẹn) "
                                            "— có xuất file thật."));
    run_row->addWidget(schedule_);
    run_row->addWidget(test_run_);
    run_row->addStretch(1);
    automation_layout->addLayout(run_row);
    layout->addWidget(automation);
    layout->addStretch(1);
    set_schedule_time(json_text(task, "schedule_time"));

    // Connected after the name has been filled in, so building the tab emits no name_edited. The
    // dialog sets the first titles itself once the tab is added.
    connect(name_, &QLineEdit::textChanged, this, &TaskTabContent::name_edited);
    connect(choose, &QPushButton::clicked, this, &TaskTabContent::choose_template);
    connect(test_run_, &QPushButton::clicked, this, &TaskTabContent::test_run_requested);
}

QString TaskTabContent::name_text() const { return name_->text().trimmed(); }

void TaskTabContent::set_schedule_time(const QString& time) { schedule_->set_time(time); }

QString TaskTabContent::schedule_time() const { return schedule_->time(); }

void TaskTabContent::choose_template()
{
    // The template is filled as an Office Open XML package: an old .xls cannot be.
    const QString path = prompts_.open_file(this, QStringLiteral("Chọn file Excel mẫu"), download_folders::registered(),
                                            QStringLiteral("Excel Files (*.xlsx *.xlsm)"));
    // A cancelled chooser gives an empty path and is sorted out before the lock file check. In
    // both cases the earlier template stays.
    if (path.isEmpty()
        || lock_files::refuse_lock_file(prompts_, this, path, QStringLiteral("File mẫu không dùng được"),
                                        QStringLiteral("file mẫu")))
        return;
    template_path_->setText(path);
}

// Reads the widgets into a draft without judging it, so empty names and half-filled triggers are
// passed on for the checks to report. It is not a pure read: both mapping tables close their open
// editors.
TaskDraft TaskTabContent::collect()
{
    TaskDraft draft;
    draft.name = name_text();
    draft.template_path = template_path_->text().trimmed();
    draft.auto_mapping = automatic_->collect();
    draft.manual_mapping = manual_->collect();
    draft.timestamp_column = picked_column(*timestamp_);
    draft.auto_number = auto_number_->isChecked();
    draft.triggers = triggers_->collect();
    draft.partial_trigger = triggers_->has_partial();
    draft.schedule_time = schedule_time();
    return draft;
}

// ---------------------------------------------------------------- dialog

ExportConfigDialog::ExportConfigDialog(HostWindow& host, QWidget* parent)
    : QDialog(parent), host_(host), columns_([&host] { return host.df_main().columns(); })
{
    setWindowTitle(QStringLiteral("Cấu hình Export"));
    resize(860, 600);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grey_hint(QStringLiteral(
        "Mỗi tab bên dưới là 1 TÁC VỤ export độc lập (file mẫu + cách lấy dữ liệu riêng). Bấm nút 'Tổng hợp kết quả "
        "tuyển dụng' trên thanh công cụ sẽ hiện popup cho chọn 1 trong các tác vụ đã lưu ở đây rồi chạy.")));
    auto* task_buttons = new QHBoxLayout;
    QPushButton* add = plain_button(QStringLiteral("➕ Thêm tác vụ mới"), "add_task");
    QPushButton* remove = plain_button(QStringLiteral("🗑️ Xóa tác vụ đang mở"), "remove_task");
    task_buttons->addWidget(add);
    task_buttons->addWidget(remove);
    task_buttons->addStretch(1);
    layout->addLayout(task_buttons);

    tabs_ = new QTabWidget;
    layout->addWidget(tabs_, 1);
    // Kept in a named variable because items() refers to the object it was called on, which must
    // live as long as the loop.
    const ordered_json tasks = export2::load_all_configs();
    // A stored entry that is not an object opens as an empty stored task: its name is kept and its
    // fields are blank, without the default template a new tab would get.
    for (const auto& [name, task] : tasks.items())
        add_tab(to_q(name), task.is_object() ? task : ordered_json::object());
    if (tabs_->count() == 0)
        add_tab({}, ordered_json());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = plain_button(QStringLiteral("Hủy"), "cancel");
    auto* save = new QPushButton(QStringLiteral("💾 Lưu cấu hình"));
    save->setObjectName(QStringLiteral("save"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &ExportConfigDialog::add_task);
    connect(remove, &QPushButton::clicked, this, &ExportConfigDialog::remove_current_task);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] { save_all(true); });
    // Enter in a field saves every tab (a table cell's editor takes its own Enter).
    set_enter_button(*this, save);
}

// Each page is a scroll area around the real content, hence the two casts. Callers use the result
// unchecked, so the index must be valid and pages must be added through add_tab().
TaskTabContent* ExportConfigDialog::tab(int index) const
{
    auto* scroll = qobject_cast<QScrollArea*>(tabs_->widget(index));
    return scroll ? qobject_cast<TaskTabContent*>(scroll->widget()) : nullptr;
}

// Ownership passes from the content to the scroll area and from there to the tab widget, so
// deleting the page deletes the whole tab content and ends its connections.
TaskTabContent* ExportConfigDialog::add_tab(const QString& name, const ordered_json& task)
{
    auto* content = new TaskTabContent(host_.prompts(), columns_, name, task);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    tabs_->addTab(scroll, QString());
    connect(content, &TaskTabContent::name_edited, this, &ExportConfigDialog::update_titles);
    connect(content, &TaskTabContent::test_run_requested, this, [this, content] { test_run(content); });
    update_titles();
    return content;
}

QString ExportConfigDialog::title_for(int index) const
{
    const QString name = tab(index)->name_text();
    return name.isEmpty() ? QStringLiteral("Tác vụ %1").arg(index + 1) : name;
}

// Renames every tab, not just the edited one, because the titles of unnamed tabs depend on
// position. If the second of three unnamed tabs is removed, the third becomes "Tác vụ 2".
void ExportConfigDialog::update_titles()
{
    for (int i = 0; i < tabs_->count(); ++i)
        tabs_->setTabText(i, as_plain_label(title_for(i)));
}

void ExportConfigDialog::add_task()
{
    add_tab({}, ordered_json());
    tabs_->setCurrentIndex(tabs_->count() - 1);
}

void ExportConfigDialog::remove_current_task()
{
    // Keeping one tab means there is always a current tab to work on and at least one draft to
    // save.
    if (tabs_->count() <= 1) {
        host_.prompts().warning(this, QStringLiteral("Không thể xóa"), QStringLiteral("Phải còn ít nhất 1 tác vụ."));
        return;
    }
    const int index = tabs_->currentIndex();
    if (!host_.prompts().question(this, QStringLiteral("Xác nhận xóa"),
                                  QStringLiteral("Xóa hẳn tab '%1' khỏi cấu hình đang sửa (chưa lưu xuống file cho tới "
                                                 "khi bấm 'Lưu cấu hình')?")
                                      .arg(title_for(index)), Prompts::SafeAnswer::No))
        return;
    QWidget* page = tabs_->widget(index);
    tabs_->removeTab(index);
    // removeTab() takes the page out of the tab widget but does not delete it, so it is released
    // here. The file keeps the task until the next save.
    page->deleteLater();
    update_titles();
}

// Collects every tab, checks them as a set and replaces the file, so one faulty tab blocks the
// save of all the others. Tasks whose tabs were removed disappear from the file at this point.
// Returns true only after the write succeeded.
bool ExportConfigDialog::save_all(bool from_button)
{
    std::vector<TaskDraft> drafts;
    QStringList titles;
    for (int i = 0; i < tabs_->count(); ++i) {
        drafts.push_back(tab(i)->collect());
        titles << title_for(i);
    }
    if (const auto problem = export2::check_drafts(drafts, titles)) {
        host_.prompts().warning(this, problem->title, problem->text);
        return false;
    }
    ordered_json tasks = ordered_json::object();
    // Keys follow the tab order, which becomes the order in the file. Two drafts with the same
    // name would overwrite each other here, so the check for repeated names has to come first.
    for (const TaskDraft& draft : drafts)
        tasks[to_std(draft.name)] = export2::task_json(draft);
    QString error;
    if (!export2::save_all_configs(tasks, &error)) {
        host_.prompts().critical(this, QStringLiteral("Lỗi"), QStringLiteral("Không thể lưu cấu hình:\n%1").arg(error));
        return false;
    }
    // The save button reports the count and closes the dialog. A test run passes false, so the
    // save is silent and the dialog stays open for further editing.
    if (from_button) {
        host_.prompts().information(this, QStringLiteral("Đã lưu"),
                                    QStringLiteral("Đã lưu %1 tác vụ cấu hình export.").arg(drafts.size()));
        accept();
    }
    return true;
}

// Runs one tab's task at once on the rows matching its triggers. The checks on the tab alone come
// first, then the save, then the checks against the data, so a stop after the save leaves the
// edits already written.
void ExportConfigDialog::test_run(TaskTabContent* tab)
{
    Prompts& prompts = host_.prompts();
    const TaskDraft draft = tab->collect();
    if (draft.name.isEmpty() || draft.template_path.isEmpty()) {
        prompts.warning(this, QStringLiteral("Thiếu thông tin"), QStringLiteral("Tab này thiếu Tên tác vụ hoặc File Excel mẫu."));
        return;
    }
    if (draft.triggers.empty()) {
        prompts.information(this, QStringLiteral("Chưa có điều kiện"),
                            QStringLiteral("Tác vụ này chưa có điều kiện nhận diện nào để chạy thử.\nBấm '➕ Thêm điều "
                                           "kiện nhận diện' để khai báo trước."));
        return;
    }
    // Matching rows are run as if they had been ticked, which uses the manual table; a filled
    // automatic table does not help. Incomplete rows were dropped while collecting, so a table
    // holding only those counts as empty.
    if (draft.manual_mapping.empty()) {
        prompts.warning(this, QStringLiteral("Thiếu bảng thủ công"),
                        QStringLiteral("Chạy thử tự động cần cấu hình bảng THỦ CÔNG (mỗi dòng khớp chạy như 1 dòng đang "
                                       "tick) - hãy khai báo bảng thủ công trước."));
        return;
    }
    // Saves all tabs, not just this one, so a problem in another tab also stops the test run.
    // save_all() has already shown the reason.
    if (!save_all(false))
        return;
    const CandidateTable& table = host_.df_main();
    if (table.row_count() == 0) {
        prompts.information(this, QStringLiteral("Chưa có dữ liệu"),
                            QStringLiteral("Database đang trống — không có dòng nào để chạy thử."));
        return;
    }
    // Every trigger column must exist before rows are compared, because the matching below looks
    // up positions by column name. A column used by several triggers is listed once.
    QStringList missing;
    for (const auto& pair : draft.triggers)
        if (!table.has_column(pair.col) && !missing.contains(pair.col))
            missing << pair.col;
    if (!missing.isEmpty()) {
        prompts.warning(this, QStringLiteral("Thiếu cột"),
                        QStringLiteral("Database không có cột: %1.").arg(missing.join(QStringLiteral(", "))));
        return;
    }
    std::vector<CandidateTable::RowIndex> rows;
    for (int position = 0; position < table.row_count(); ++position) {
        const bool matches = trigger_pairs::row_matches_triggers(
            [&](const QString& col) { return table.cell_at(position, table.column_position(col)); }, draft.triggers);
        if (matches)
            rows.push_back(table.row_index_at(position));
    }
    if (rows.empty()) {
        prompts.information(this, QStringLiteral("Không có dòng khớp"),
                            QStringLiteral("Không có dòng dữ liệu nào khớp đủ điều kiện nhận diện của tác vụ này."));
        return;
    }
    // The draft itself is not handed over, just the task's name and the rows, which is why the
    // tab's current state had to be saved beforehand.
    export2::_start_export_task(host_, draft.name, rows, false);
}

namespace cauhinh9 {
// Opens a new dialog on each call, filled from the file at that moment. It is not modal and nobody
// waits for it, so it lives on the heap and deletes itself when closed.
void run(HostWindow& host)
{
    auto* dialog = new ExportConfigDialog(host, host.widget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    host.show_nonmodal_dialog(dialog);
}
} // namespace cauhinh9
