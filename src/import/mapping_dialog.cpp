/*
 * Edits the saved settings that tell an Excel import how to recognise its source workbook and
 * which source cells or columns fill each table column. The constructor loads the settings of one
 * kind, lays out the widgets and has build_table fill the grid. From then on the grid, bindings_
 * and row_columns_ describe the mapping together by row number, so rows must keep their order. The
 * operator buttons and the split assistant rewrite the spec of the selected row, and
 * save_and_close builds the settings anew from the widgets. These actions first close an open cell
 * editor, whose text is not yet in the table.
 */
#include "import/mapping_dialog.h"

#include "actions/column_picker.h"
#include "actions/host_window.h"
#include "actions/prompts.h"
#include "mapping/spec_joiners.h"
#include "mapping/split_assistant_dialog.h"

#include <QAbstractItemDelegate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// What differs between the CV and the list variant of the dialog.
struct DialogTexts {
    // Both variants fill this struct by position, so a field added, removed or moved here needs
    // the same change in CV_TEXTS and LIST_TEXTS. Two neighbouring strings in the wrong order
    // still compile and show only in the running dialog.
    const char* title;
    int width;
    int height;
    const char* file_placeholder;
    const char* sheet_placeholder;
    const char* mapping_label;
    const char* hint;
    const char* source_heading;
    const char* no_columns;
    const char* operator_label;
    const char* operator_placeholder;
    const char* and_tooltip;
    const char* or_tooltip;
    const char* split_tooltip;
    const char* note;
    const char* missing_source_title;
    const char* missing_source_text;
    // An argument rather than wording: open_split_assistant hands it to the assistant, so it must
    // not be translated like the texts around it.
    const char* split_kind;
    const char* saved_text;
};

// String lines with no comma between them form one literal, so the hint here is three source lines
// but one field. Dropping the comma between two string fields would join them and move the later
// texts up one place, leaving saved_text null.
const DialogTexts CV_TEXTS{
    "Cấu hình CV - Ánh xạ cột Import",
    580,
    650,
    "VD: DanhSachCV  (tên file phải CHỨA đoạn này)",
    "VD: Sheet1  (file phải có sheet tên này)",
    "📋 Ánh xạ cột trong danh sách <-> vị trí ô trong file Excel nguồn:",
    "Nhập vị trí ô Excel (VD: A8). Nhiều ô nối chuỗi liền nhau: cách nhau bằng dấu \"/\" (VD: D8/D9/D10). Dùng ô + "
    "nút AND/OR bên dưới để gán nhanh:\n• AND: nối 2 ô lại có khoảng trắng ở giữa (VD: A1&\" \"&B1)\n• OR: lấy ô nào "
    "có dữ liệu, ưu tiên ô đứng TRƯỚC (VD: B1 OR A1 -> B1 có dữ liệu thì lấy B1, không thì lấy A1)",
    "Vị trí ô nguồn (Excel)",
    "Chưa có cột nào trong database. Hãy thêm cột (chuột phải vào tiêu đề bảng chính -> 'Thêm cột tùy chỉnh mới') "
    "trước khi cấu hình ánh xạ.",
    "Ô cần thêm:",
    "VD: B1",
    "Nối vào dòng đang chọn dạng: hiện_có&\" \"&ô_mới",
    "Nối vào dòng đang chọn dạng: hiện_có OR ô_mới (ưu tiên ô đứng trước)",
    "Lấy phần Trái/Giữa/Phải của 1 ô nguồn theo dấu phân cách, điền vào dòng đang chọn",
    "👆 Chọn (click) 1 dòng trong bảng trên trước, gõ ô cần thêm rồi bấm AND/OR/Xuống dòng.",
    "Thiếu ô",
    "Nhập vị trí ô cần thêm (VD: B1) trước khi bấm AND/OR.",
    "cell",
    "Đã lưu cấu hình ánh xạ cột thành công.",
};

// Sources here are whole columns such as B, where the CV texts ask for single cells such as B1.
// The row to begin at comes from the start row field, which only this variant shows.
const DialogTexts LIST_TEXTS{
    "Cấu hình Danh sách Import",
    620,
    700,
    "VD: DanhSach  (tên file phải CHỨA đoạn này)",
    "VD: DATA  (file phải có sheet tên này)",
    "📋 Ánh xạ cột trong danh sách <-> vị trí CỘT trong file Excel nguồn:",
    "Nhập vị trí cột Excel (VD: A). Nhiều cột nối chuỗi liền nhau: cách nhau bằng dấu \"/\" (VD: B/C). Dùng ô + nút "
    "AND/OR/Xuống dòng bên dưới để gán nhanh:\n• AND: nối 2 cột lại có khoảng trắng ở giữa (VD: B&\" \"&C)\n• OR: "
    "lấy cột nào có dữ liệu, ưu tiên cột đứng TRƯỚC\n• Xuống dòng: nối 2 cột, xuống dòng ở giữa (giống Alt+Enter "
    "trong Excel)",
    "Vị trí cột nguồn (Excel)",
    "Chưa có cột nào trong database. Hãy dùng nút '📥 Import Database' trên giao diện chính để lấy tiêu đề chuẩn "
    "trước khi cấu hình ánh xạ.",
    "Cột cần thêm:",
    "VD: B",
    "Nối vào dòng đang chọn dạng: hiện_có&\" \"&cột_mới",
    "Nối vào dòng đang chọn dạng: hiện_có OR cột_mới (ưu tiên cột đứng trước)",
    "Lấy phần Trái/Giữa/Phải của 1 cột nguồn theo dấu phân cách, điền vào dòng đang chọn",
    "👆 Chọn (click) 1 dòng trong bảng trên trước, gõ cột cần thêm rồi bấm AND/OR/Xuống dòng.",
    "Thiếu cột",
    "Nhập vị trí cột cần thêm (VD: B) trước khi bấm AND/OR.",
    "column",
    "Đã lưu cấu hình ánh xạ danh sách import thành công.",
};

const DialogTexts& texts_of(MappingKind kind) { return kind == MappingKind::Cv ? CV_TEXTS : LIST_TEXTS; }

QString u8(const char* text) { return QString::fromUtf8(text); }

// Returned without a parent: the layout that receives the label gives it to the dialog, which then
// deletes it. The fields made by text_field are owned the same way.
QLabel* small_grey_label(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #64748b; font-size: 11px;"));
    return label;
}

QLineEdit* text_field(const QString& object_name, const QString& text, const QString& placeholder)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(object_name);
    field->setPlaceholderText(placeholder);
    return field;
}

// Column 0 holds the read-only column name and this one the editable spec. Appending, splitting
// and saving touch only this one.
constexpr int SPEC_COLUMN = 1;
constexpr int MAX_START_ROW = 100000;

} // namespace

MappingDialog::MappingDialog(MappingKind kind, const QStringList& columns, Prompts& prompts, QWidget* parent)
    : QDialog(parent), kind_(kind), columns_(columns), prompts_(prompts)
{
    // The dialog keeps a reference to prompts, so that object must outlive it. The order below
    // matters for the table: table_ has to exist before build_table runs, and build_table also
    // reads kind_ and columns_.
    const DialogTexts& t = texts_of(kind);
    const ordered_json config = import_mapping::load(kind);
    setWindowTitle(u8(t.title));
    resize(t.width, t.height);
    auto* layout = new QVBoxLayout(this);

    auto* identification = new QLabel(QStringLiteral(
        "🔎 Ô nhận dạng file nguồn (để trống = bỏ qua tiêu chí đó khi kiểm tra):\n\"Tên ô\" + \"Chuỗi ký tự phải có\" đi "
        "cùng nhau: nếu chỉ điền Tên ô -> chỉ cần ô đó có dữ liệu; nếu điền thêm Chuỗi ký tự phải có -> ô đó phải "
        "CHỨA đúng chuỗi này mới hợp lệ."));
    identification->setWordWrap(true);
    identification->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(identification);

    auto* form = new QFormLayout;
    file_name_ = text_field(QStringLiteral("file_name"), json_text(config, "file_name"), u8(t.file_placeholder));
    sheet_name_ = text_field(QStringLiteral("sheet_name"), json_text(config, "sheet_name"), u8(t.sheet_placeholder));
    check_cell_ = text_field(QStringLiteral("check_cell"), json_text(config, "check_cell"), QStringLiteral("VD: A1"));
    check_value_ = text_field(QStringLiteral("check_value"), json_text(config, "check_value"),
                              QStringLiteral("VD: DANH SÁCH ỨNG VIÊN  (bỏ trống = chỉ cần ô có dữ liệu)"));
    form->addRow(QStringLiteral("Tên file:"), file_name_);
    form->addRow(QStringLiteral("Tên sheet:"), sheet_name_);
    form->addRow(QStringLiteral("Tên ô:"), check_cell_);
    form->addRow(QStringLiteral("Chuỗi ký tự phải có:"), check_value_);
    // start_row_ stays null for the CV variant, and save_and_close takes that null as the sign to
    // leave start_row out of the settings.
    if (kind == MappingKind::List) {
        start_row_ = new QSpinBox;
        start_row_->setObjectName(QStringLiteral("start_row"));
        // The range has to come before the value: a new QSpinBox allows 0 to 99, so a stored start
        // row of 250 set first would be cut to 99.
        start_row_->setRange(1, MAX_START_ROW);
        start_row_->setValue(import_mapping::start_row_of(config));
        start_row_->setToolTip(QStringLiteral(
            "Dòng đầu tiên chứa DỮ LIỆU thật trong file nguồn (bỏ qua các dòng tiêu đề phía trên)"));
        form->addRow(QStringLiteral("Dòng bắt đầu lấy dữ liệu:"), start_row_);
    }
    layout->addLayout(form);

    layout->addSpacing(10);
    auto* mapping_label = new QLabel(u8(t.mapping_label));
    mapping_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(mapping_label);
    layout->addWidget(small_grey_label(u8(t.hint)));

    table_ = new QTableWidget(0, 2);
    table_->setObjectName(QStringLiteral("mapping_table"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Cột trong danh sách"), u8(t.source_heading)});
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(0, 200);
    table_->setColumnWidth(1, 320);
    // CurrentChanged opens an editor as soon as a click or an arrow key makes another editable
    // cell current, so a spec cell can easily be in edit mode when a button is pressed. Hence the
    // finish_editing call at the start of the actions.
    table_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    build_table(import_mapping::mapping_of(config));
    layout->addWidget(table_, 1);

    auto* operators = new QHBoxLayout;
    operators->addWidget(new QLabel(u8(t.operator_label)));
    source_to_add_ = text_field(QStringLiteral("source_to_add"), {}, u8(t.operator_placeholder));
    source_to_add_->setFixedWidth(90);
    operators->addWidget(source_to_add_);
    // A push button in a QDialog is auto-default unless told otherwise, and Enter could then press
    // it in place of the default button. The buttons made here, cancel included, switch this off,
    // which leaves Enter to the save button.
    auto add_button = [&](const QString& label, const char* name, const QString& tooltip) {
        auto* button = new QPushButton(label);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(tooltip);
        button->setAutoDefault(false);
        return button;
    };
    QPushButton* and_button = add_button(QStringLiteral("➕ AND"), "and", u8(t.and_tooltip));
    QPushButton* or_button = add_button(QStringLiteral("➕ OR"), "or", u8(t.or_tooltip));
    QPushButton* newline_button =
        add_button(QStringLiteral("⏎ Xuống dòng"), "newline",
                   QStringLiteral("Nối vào dòng đang chọn, xuống dòng giữa 2 phần (giống Alt+Enter trong Excel)"));
    QPushButton* split_button = add_button(QStringLiteral("✂️ Tách cột"), "split", u8(t.split_tooltip));
    operators->addWidget(and_button);
    operators->addWidget(or_button);
    operators->addWidget(newline_button);
    operators->addStretch(1);
    operators->addWidget(split_button);
    layout->addLayout(operators);
    layout->addWidget(small_grey_label(u8(t.note)));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = add_button(QStringLiteral("Hủy"), "cancel", {});
    auto* save = new QPushButton(QStringLiteral("💾 Lưu cấu hình"));
    save->setObjectName(QStringLiteral("save"));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    connect(and_button, &QPushButton::clicked, this, [this] { append_operator(Operator::And); });
    connect(or_button, &QPushButton::clicked, this, [this] { append_operator(Operator::Or); });
    connect(newline_button, &QPushButton::clicked, this, [this] { append_operator(Operator::NewLine); });
    connect(split_button, &QPushButton::clicked, this, &MappingDialog::open_split_assistant);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &MappingDialog::save_and_close);
}

void MappingDialog::build_table(const ordered_json& mapping)
{
    // A stored column the table lacks gets a row after the table's own, marked missing,
    // so its mapping is seen and saved back instead of lost.
    row_columns_ = columns_;
    // If the stored mapping is not an object, the rows are just the table's columns, and find
    // returns end for each of them below, so their spec cells start empty.
    if (mapping.is_object())
        for (const auto& [key, value] : mapping.items())
            if (!row_columns_.contains(to_q(key)))
                row_columns_ << to_q(key);
    // With no column at all, one message spans both cells. row_columns_ stays empty, and that
    // keeps the other methods off this row, which has no item in SPEC_COLUMN: the save loop runs
    // zero times and selected_row_or_tell answers -1.
    if (row_columns_.isEmpty()) {
        table_->setRowCount(1);
        auto* message = new QTableWidgetItem(u8(texts_of(kind_).no_columns));
        message->setFlags(Qt::ItemIsEnabled); // neither editable nor selectable
        table_->setItem(0, 0, message);
        table_->setSpan(0, 0, 1, 2);
        return;
    }
    table_->setRowCount(int(row_columns_.size()));
    for (int row = 0; row < int(row_columns_.size()); ++row) {
        const QString& column = row_columns_[row];
        // The table's own columns come first, so the row number alone tells the two groups apart:
        // with 12 table columns, rows 0 to 11 are present and rows from 12 on are missing ones.
        const bool missing = row >= int(columns_.size());
        // Only the label is altered for a missing column. The key saved later comes from
        // row_columns_, so the mark does not reach the settings.
        auto* name = new QTableWidgetItem(missing ? missing_column_label(column) : column);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        if (missing)
            name->setToolTip(QStringLiteral("Cột này không có trong database hiện tại; ánh xạ vẫn được giữ. Xóa nội "
                                            "dung ô nguồn để bỏ ánh xạ này."));
        table_->setItem(row, 0, name);
        // A stored spec is a JSON value, so bindings_ supplies the text to show for it. It is told
        // the row because the later drop, bind and spec_for_save calls refer to the spec by that
        // number.
        const auto it = mapping.find(to_std(column));
        const QString shown = it == mapping.end() ? QString() : bindings_.show(row, *it);
        table_->setItem(row, SPEC_COLUMN, new QTableWidgetItem(shown));
    }
}

void MappingDialog::finish_editing()
{
    // indexWidget also returns an editor the view has opened on the current cell, and null when
    // there is none; then the table is already up to date.
    QWidget* editor = table_->indexWidget(table_->currentIndex());
    if (!editor)
        return;
    QAbstractItemDelegate* delegate = table_->itemDelegateForIndex(table_->currentIndex());
    // The commit copies the editor's text into the table and must come first, since closing alone
    // would discard what was typed. NoHint keeps the view from moving on to edit a neighbouring
    // cell.
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

int MappingDialog::selected_row_or_tell()
{
    // Only the row counts, so selecting the name cell serves as well as the spec cell, and of
    // several selected cells the first one listed decides. The message is shown here, so a caller
    // that gets -1 only has to return.
    const QModelIndexList selected = table_->selectionModel()->selectedIndexes();
    if (row_columns_.isEmpty() || selected.isEmpty()) {
        prompts_.information(this, QStringLiteral("Chưa chọn dòng"),
                             QStringLiteral("Hãy click chọn 1 dòng trong bảng ánh xạ trước."));
        return -1;
    }
    return selected.first().row();
}

void MappingDialog::append_operator(Operator op)
{
    // The spec becomes old text, joiner, new source: with A1 in the cell and B1 in the field, OR
    // gives A1, OR_JOINER, B1, while an empty cell simply becomes B1. The field is cleared only at
    // the end, so an early return loses nothing typed.
    finish_editing();
    const int row = selected_row_or_tell();
    if (row < 0)
        return;
    const DialogTexts& t = texts_of(kind_);
    const QString source = source_to_add_->text().trimmed();
    if (source.isEmpty()) {
        prompts_.information(this, u8(t.missing_source_title), u8(t.missing_source_text));
        return;
    }
    QTableWidgetItem* item = table_->item(row, SPEC_COLUMN);
    const QString current = item->text().trimmed();
    QString joiner;
    switch (op) {
    case Operator::And: {
        // AND alone asks for its joiner and can therefore be cancelled. No value then leaves the
        // cell, the field and the binding as they were.
        const std::optional<QString> typed = ask_and_joiner(prompts_, this);
        if (!typed)
            return;
        joiner = *typed;
        break;
    }
    case Operator::NewLine:
        joiner = NEWLINE_JOINER;
        break;
    case Operator::Or:
        joiner = OR_JOINER;
        break;
    }
    item->setText(current.isEmpty() ? source : current + joiner + source);
    source_to_add_->clear();
    // The cell now holds composed text that a spec bound to this row earlier no longer describes,
    // so the binding is given up along with the old text.
    bindings_.drop(row);
}

void MappingDialog::open_split_assistant()
{
    finish_editing();
    const int row = selected_row_or_tell();
    if (row < 0)
        return;
    const std::optional<ordered_json> spec =
        SplitAssistantDialog::ask(prompts_, u8(texts_of(kind_).split_kind), {}, this);
    if (!spec)
        return;
    // Unlike the append buttons, this replaces the cell's whole text. bind ties the JSON spec to
    // the row and returns the text that stands for it; spec_for_save is given the same row
    // together with the cell's text.
    table_->item(row, SPEC_COLUMN)->setText(bindings_.bind(row, *spec));
}

void MappingDialog::save_and_close()
{
    finish_editing();
    // Built from an empty object, so a row whose spec was cleared disappears from the settings.
    // This is also how the mapping of a missing column is removed.
    ordered_json mapping = ordered_json::object();
    for (int row = 0; row < int(row_columns_.size()); ++row) {
        const QString name = row_columns_[row].trimmed();
        const QString spec = table_->item(row, SPEC_COLUMN)->text();
        if (!name.isEmpty() && !spec.trimmed().isEmpty())
            mapping[to_std(name)] = bindings_.spec_for_save(row, spec);
    }
    ordered_json config = ordered_json::object();
    // These four are written even when empty, since an empty field has a meaning: the label at the
    // top of the dialog defines it as a criterion to skip.
    config["file_name"] = to_std(file_name_->text().trimmed());
    config["sheet_name"] = to_std(sheet_name_->text().trimmed());
    config["check_cell"] = to_std(check_cell_->text().trimmed());
    config["check_value"] = to_std(check_value_->text().trimmed());
    if (start_row_)
        config["start_row"] = start_row_->value();
    config["mapping"] = std::move(mapping);

    QString error;
    // On failure the dialog stays open with the input intact, so saving can be tried again. accept
    // is reached only after a successful write.
    if (!import_mapping::save(kind_, config, &error)) {
        prompts_.critical(this, QStringLiteral("Lỗi"), QStringLiteral("Không thể lưu cấu hình:\n%1").arg(error));
        return;
    }
    prompts_.information(this, QStringLiteral("Đã lưu"), u8(texts_of(kind_).saved_text));
    accept();
}

namespace {

void show_mapping_dialog(HostWindow& host, MappingKind kind)
{
    // The dialog outlives this call, hence the heap and WA_DeleteOnClose, which frees it once it
    // is saved, cancelled or closed. The columns are read now, so one added to the table while the
    // dialog is open gets no row.
    auto* dialog = new MappingDialog(kind, host.df_main().columns(), host.prompts(), host.widget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    host.show_nonmodal_dialog(dialog);
}

} // namespace

namespace cauhinh1 {
void run(HostWindow& host) { show_mapping_dialog(host, MappingKind::Cv); }
} // namespace cauhinh1

namespace cauhinh8 {
void run(HostWindow& host) { show_mapping_dialog(host, MappingKind::List); }
} // namespace cauhinh8
