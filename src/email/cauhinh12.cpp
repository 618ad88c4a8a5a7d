/*
 * Edits e-mail templates, one tab each, and previews a template merged with rows of the main
 * table. Each loaded template is turned into a page of widgets; from then on the widgets hold the
 * state, and collect() reads them back for saving or previewing. Edits reach the stored
 * configuration through save(), after validation, while a preview works on the fields as they
 * stand. Templates are named by tab position, so the tabs are renumbered after an add or a
 * removal.
 */
#include "email/cauhinh12.h"

#include "actions/column_picker.h"
#include "actions/dialog_helpers.h"
#include "actions/dialog_style.h"
#include "actions/host_window.h"
#include "actions/prompts.h"
#include "email/email_merge.h"
#include "email/mail_server_dialog.h"
#include "email/outbox_window.h"
#include "platform/mail_client.h"
#include "schedule/schedule_button.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace cauhinh12 {

namespace {
// Index 0 gives "Mẫu Email 1". The same text serves as the tab's title and as the template's name
// in collect(), so a name follows its position: closing the second of three tabs turns "Mẫu Email
// 3" into "Mẫu Email 2".
QString tab_caption(int index) { return QStringLiteral("Mẫu Email %1").arg(index + 1); }

// Starts from the label's own font and changes just the weight, so family and size stay as they
// were. Wrapping keeps the long captions from forcing the dialog wider.
QLabel* bold_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setWordWrap(true);
    return label;
}

// Reads a box in which one entry stands for "nothing chosen". That entry comes back as an empty
// string, so its display text does not end up in the template.
QString unless_marker(const QComboBox* box, const QString& marker)
{
    const QString text = box->currentText();
    return text == marker ? QString() : text;
}

// A label above its field, as one cell of a side-by-side row.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(bold_label(label, cell));
    layout->addWidget(field);
    return cell;
}

// Equal stretch factors share the width evenly between the two cells. The layout is returned
// without a parent; the caller's addLayout() takes ownership of it.
QHBoxLayout* side_by_side(QWidget* left, QWidget* right)
{
    auto* row = new QHBoxLayout;
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return row;
}
} // namespace

// ---------------------------------------------------------------- one tab

EmailTabPage::EmailTabPage(HostWindow& host, const EmailTemplate& tab, const QStringList& columns, QWidget* parent)
    : QWidget(parent), host_(host), columns_(columns)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    // The To picker gets an empty marker where the optional pickers get NO_COLUMN: make_preview()
    // refuses a template that has no recipient column.
    to_box_ = make_column_picker(columns, tab.to_col, {}, this);
    cc_box_ = make_column_picker(columns, tab.cc_col, NO_COLUMN, this);
    layout->addLayout(side_by_side(labelled(QStringLiteral("Cột lấy email người nhận (To):"), to_box_, this),
                                   labelled(QStringLiteral("Cột lấy email CC (tùy chọn):"), cc_box_, this)));

    name_box_ = make_column_picker(columns, tab.name_col, NO_COLUMN, this);
    gender_box_ = make_column_picker(columns, tab.gender_col, NO_COLUMN, this);
    layout->addLayout(side_by_side(labelled(QStringLiteral("Cột lấy tên người nhận (tùy chọn):"), name_box_, this),
                                   labelled(QStringLiteral("Cột lấy giới tính người nhận (tùy chọn):"), gender_box_, this)));

    button_box_ = new QComboBox(this);
    button_box_->addItem(NO_ACTION_BUTTON);
    button_box_->addItems(ACTION_BUTTONS);
    // findText() gives -1 for a stored button that is not in the list, and max() turns that into
    // 0, the "no button" entry. collect() then reads it as an empty action_button.
    button_box_->setCurrentIndex(std::max(0, button_box_->findText(tab.action_button.isEmpty() ? NO_ACTION_BUTTON
                                                                                             : tab.action_button)));
    // The delay is free text while it is edited; parse_delay_field() turns it back into a number
    // in collect().
    delay_edit_ = new QLineEdit(QString::number(tab.delay_minutes), this);
    delay_edit_->setPlaceholderText(QStringLiteral("5"));
    layout->addLayout(
        side_by_side(labelled(QStringLiteral("Gán vào nút gửi email (Menu 📧 EMAIL):"), button_box_, this),
                     labelled(QStringLiteral("Hẹn giờ gửi - phút (Outbox tự bắn sau N phút):"), delay_edit_, this)));

    subject_edit_ = new QLineEdit(tab.subject, this);
    subject_edit_->setPlaceholderText(QStringLiteral("VD: Thư mời phỏng vấn - {{Họ và tên}}"));
    layout->addWidget(labelled(QStringLiteral("Tiêu đề Email (hỗ trợ {{Tên cột}}):"), subject_edit_, this));

    auto* body_line = new QHBoxLayout;
    body_line->addWidget(bold_label(QStringLiteral("Nội dung Email:"), this), 1);
    insert_variable_button_ = new QPushButton(QStringLiteral("➕ Chèn biến"), this);
    insert_variable_button_->setObjectName(QStringLiteral("browseBtn"));
    body_line->addWidget(insert_variable_button_);
    layout->addLayout(body_line);
    body_edit_ = new QPlainTextEdit(this);
    body_edit_->setPlaceholderText(QStringLiteral("Nội dung email, ghép dữ liệu bằng cú pháp {{Tên cột}} - VD:\n\n"
                                                  "Dear {{Họ và tên}},\n\n"
                                                  "Mời bạn tham gia phỏng vấn vị trí {{Vị trí ứng tuyển}}..."));
    body_edit_->setPlainText(tab.body);
    body_edit_->setMinimumHeight(140);
    layout->addWidget(body_edit_, 1);

    variable_menu_ = new QMenu(this);
    // The menu shows the column through as_plain_label(), but the lambda captures the raw name,
    // because the placeholder has to carry the column's real name. The capture is by value since
    // the action fires long after the loop.
    for (const QString& column : columns)
        variable_menu_->addAction(as_plain_label(column), this, [this, column] { insert_variable(column); });
    connect(insert_variable_button_, &QPushButton::clicked, this, [this] {
        // popup() expects screen coordinates, so the button's lower left corner, (0, height), is
        // mapped before the menu opens there.
        variable_menu_->popup(insert_variable_button_->mapToGlobal(QPoint(0, insert_variable_button_->height())));
    });

    // Each build function must run before the lines that fill its widgets: add_attachment_row()
    // needs attachment_rows_, and the setText() and set_time() calls need the fields made by the
    // other two. The column pickers are the exception, as they take their stored choice while
    // being built, which is why those two functions receive the template.
    layout->addWidget(build_attachment_group());
    for (const QString& path : tab.attachments)
        add_attachment_row(path);
    layout->addWidget(build_dynamic_group(tab));
    dyn_ext_edit_->setText(tab.dyn_attach_ext);
    dyn_folder_edit_->setText(tab.dyn_attach_folder);
    layout->addWidget(build_automation_group(tab));
    trigger_edit_->setText(tab.trigger_text);
    trigger2_edit_->setText(tab.trigger_text2);
    schedule_button_->set_time(tab.schedule_time);
}

// Builds the group with no attachment in it. The rows get a nested layout of their own, so those
// added later land between the caption and the add button, however many there are.
QWidget* EmailTabPage::build_attachment_group()
{
    auto* group = new QGroupBox(this);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(bold_label(QStringLiteral("📎 File đính kèm tĩnh (dùng chung cho mọi lần gửi mẫu này)"), group));
    attachment_rows_ = new QVBoxLayout;
    attachment_rows_->setSpacing(4);
    layout->addLayout(attachment_rows_);
    add_attachment_button_ = new QPushButton(QStringLiteral("➕ Thêm file đính kèm"), group);
    add_attachment_button_->setObjectName(QStringLiteral("browseBtn"));
    auto* line = new QHBoxLayout;
    line->addWidget(add_attachment_button_);
    line->addStretch(1);
    layout->addLayout(line);
    connect(add_attachment_button_, &QPushButton::clicked, this, &EmailTabPage::choose_attachment);
    return group;
}

QWidget* EmailTabPage::build_dynamic_group(const EmailTemplate& tab)
{
    auto* group = new QGroupBox(this);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(bold_label(
        QStringLiteral("🔗 File đính kèm động (ghép \"folder/Giá trị cột.Định dạng\" theo từng dòng dữ liệu)"), group));
    dyn_column_box_ = make_column_picker(columns_, tab.dyn_attach_col, NO_COLUMN, group);
    dyn_ext_edit_ = new QLineEdit(group);
    dyn_ext_edit_->setPlaceholderText(QStringLiteral("PDF"));
    layout->addLayout(side_by_side(labelled(QStringLiteral("Cột lấy tên file:"), dyn_column_box_, group),
                                   labelled(QStringLiteral("Định dạng (VD: PDF):"), dyn_ext_edit_, group)));
    layout->addWidget(bold_label(QStringLiteral("Thư mục chứa file đính kèm động:"), group));
    auto* folder_line = new QHBoxLayout;
    // This field stays editable, so a folder can be typed as well as picked; choose_folder()
    // merely replaces its text.
    dyn_folder_edit_ = new QLineEdit(group);
    dyn_folder_edit_->setPlaceholderText(QStringLiteral("Chọn thư mục chứa file đính kèm động..."));
    dyn_folder_button_ = new QPushButton(QStringLiteral("📁 Chọn thư mục"), group);
    dyn_folder_button_->setObjectName(QStringLiteral("browseBtn"));
    folder_line->addWidget(dyn_folder_edit_, 1);
    folder_line->addWidget(dyn_folder_button_);
    layout->addLayout(folder_line);
    connect(dyn_folder_button_, &QPushButton::clicked, this, &EmailTabPage::choose_folder);
    return group;
}

// The two conditions are independent column and text pairs, and collect() reads them separately.
// The page does not check that the fields needed together are filled in; save() hands the whole
// configuration to validate_email_config() for its checks.
QWidget* EmailTabPage::build_automation_group(const EmailTemplate& tab)
{
    auto* group = new QGroupBox(this);
    auto* layout = new QVBoxLayout(group);
    // Group captions are long: word-wrapped labels read better than group titles.
    auto* caption = bold_label(
        QStringLiteral("🤖 Tự động gửi vào Outbox (đủ cả 3 ô Cột/Ký tự/Hẹn giờ - đến đúng giờ, dòng dữ liệu nào khớp "
                       "điều kiện sẽ tự gửi, không cần bấm nút tay. Có thể thêm Cột/Ký tự nhận diện 2 (tùy chọn) để "
                       "bắt buộc khớp ĐỒNG THỜI 2 cột trạng thái)"),
        group);
    layout->addWidget(caption);
    trigger_box_ = make_column_picker(columns_, tab.trigger_col, NO_COLUMN, group);
    trigger_edit_ = new QLineEdit(group);
    trigger_edit_->setPlaceholderText(QStringLiteral("VD: Đồng ý"));
    layout->addLayout(side_by_side(labelled(QStringLiteral("Cột nhận diện:"), trigger_box_, group),
                                   labelled(QStringLiteral("Ký tự nhận diện (có trong cột trên):"), trigger_edit_, group)));
    trigger2_box_ = make_column_picker(columns_, tab.trigger_col2, NO_COLUMN, group);
    trigger2_edit_ = new QLineEdit(group);
    trigger2_edit_->setPlaceholderText(QStringLiteral("VD: Cần trình kết quả"));
    layout->addLayout(side_by_side(labelled(QStringLiteral("Cột nhận diện 2 (tùy chọn):"), trigger2_box_, group),
                                   labelled(QStringLiteral("Ký tự nhận diện 2 (có trong cột trên):"), trigger2_edit_, group)));
    // The send time is kept inside this button: the constructor puts the stored time in with
    // set_time(), and collect() asks the button for it again.
    schedule_button_ = new ScheduleButton(ScheduleKind::Email, group);
    schedule_button_->setObjectName(QStringLiteral("browseBtn"));
    auto* line = new QHBoxLayout;
    line->addWidget(schedule_button_);
    line->addStretch(1);
    layout->addLayout(line);
    return group;
}

// Appends a row to the layout and its edit to attachment_edits_, the list collect() reads. As both
// only grow at the end and a removal takes the row out of both, attachments are collected in the
// order shown. A path that is already listed gets a second row.
void EmailTabPage::add_attachment_row(const QString& path)
{
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(path, row);
    // Paths come from the stored template or the file prompt; to change one, the user removes the
    // row and adds another.
    edit->setReadOnly(true);
    auto* remove = new QPushButton(QStringLiteral("✕"), row);
    remove->setFixedWidth(28);
    line->addWidget(edit, 1);
    line->addWidget(remove);
    attachment_rows_->addWidget(row);
    attachment_edits_.push_back(edit);
    // The captured pointer is valid whenever the button can be clicked, because the button is a
    // child of that row.
    connect(remove, &QPushButton::clicked, this, [this, row] { remove_attachment_row(row); });
}

// Finds the row's edit through its parent widget and forgets it before the row goes. Left in
// attachment_edits_, the pointer would make collect() read a destroyed widget.
void EmailTabPage::remove_attachment_row(QWidget* row)
{
    attachment_edits_.erase(std::remove_if(attachment_edits_.begin(), attachment_edits_.end(),
                                           [row](QLineEdit* e) { return e->parentWidget() == row; }),
                            attachment_edits_.end());
    attachment_rows_->removeWidget(row);
    row->hide();
    // This runs inside the click of a button that belongs to the row, so deleting the row at once
    // would destroy the sender in the middle of its signal. deleteLater() waits for the event
    // loop; hide() takes the row off the screen meanwhile.
    row->deleteLater();
}

void EmailTabPage::choose_attachment()
{
    const QString path = host_.prompts().open_file(this, QStringLiteral("Chọn file đính kèm"), QString(),
                                                   QStringLiteral("Tất cả file (*)"));
    if (!path.isEmpty())
        add_attachment_row(path);
}

void EmailTabPage::choose_folder()
{
    // The prompt is given the folder already in the field as its start. An empty answer leaves
    // that folder in place.
    const QString folder = host_.prompts().existing_directory(
        this, QStringLiteral("Chọn thư mục chứa file đính kèm động"), dyn_folder_edit_->text().trimmed());
    if (!folder.isEmpty())
        dyn_folder_edit_->setText(folder);
}

QString EmailTabPage::schedule_time() const { return schedule_button_->time(); }

// Inserts at the cursor, replacing a selection if there is one: column "Email" becomes
// "{{Email}}". Focus returns to the body so that typing continues right behind the placeholder.
void EmailTabPage::insert_variable(const QString& column)
{
    body_edit_->insertPlainText(QStringLiteral("{{") + column + QStringLiteral("}}"));
    body_edit_->setFocus();
}

// The reverse of the constructor: reads the widgets and changes nothing, so saving and previewing
// can share it. The name comes from the caller, because a page does not know its tab position.
// Subject and body keep their outer blanks as typed, while paths, extension, folder and trigger
// texts are trimmed.
EmailTemplate EmailTabPage::collect(const QString& name) const
{
    EmailTemplate t;
    t.name = name;
    t.to_col = picked_column(*to_box_);
    t.cc_col = picked_column(*cc_box_);
    t.name_col = picked_column(*name_box_);
    t.gender_col = picked_column(*gender_box_);
    t.action_button = unless_marker(button_box_, NO_ACTION_BUTTON);
    t.subject = subject_edit_->text();
    t.body = body_edit_->toPlainText();
    // A row whose path is blank is left out, so an empty stored entry disappears with the next
    // save.
    for (const QLineEdit* edit : attachment_edits_)
        if (const QString path = edit->text().trimmed(); !path.isEmpty())
            t.attachments << path;
    t.dyn_attach_col = picked_column(*dyn_column_box_);
    t.dyn_attach_ext = dyn_ext_edit_->text().trimmed();
    t.dyn_attach_folder = dyn_folder_edit_->text().trimmed();
    t.delay_minutes = parse_delay_field(delay_edit_->text());
    t.trigger_col = picked_column(*trigger_box_);
    t.trigger_text = trigger_edit_->text().trimmed();
    t.trigger_col2 = picked_column(*trigger2_box_);
    t.trigger_text2 = trigger2_edit_->text().trimmed();
    t.schedule_time = schedule_button_->time();
    return t;
}

// ---------------------------------------------------------------- preview

EmailPreviewDialog::EmailPreviewDialog(HostWindow& host, const EmailTemplate& tab, std::vector<int> positions,
                                       QWidget* parent)
    : QDialog(parent), host_(host), tab_(tab), positions_(std::move(positions)), row_box_(new QComboBox(this)),
      to_label_(new QLabel(this)), cc_label_(new QLabel(this)), subject_label_(new QLabel(this)),
      attachments_label_(new QLabel(this)), body_view_(new QTextEdit(this))
{
    setWindowTitle(QStringLiteral("🔍 Xem trước Email"));
    // Being modal keeps the user from deleting or moving rows in the grid meanwhile. positions_
    // was filled before opening, and after such a change its numbers could point at other rows.
    setModal(true);
    resize(560, 520);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bold_label(QStringLiteral("Chọn 1 dòng dữ liệu để xem trước:"), this));
    layout->addWidget(row_box_);
    for (QLabel* label : {to_label_, cc_label_, subject_label_, attachments_label_}) {
        label->setWordWrap(true);
        // These labels show cell contents. By default a QLabel guesses the format, and a value
        // such as "<b>A</b>" would appear as a bold A instead of as written.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    body_view_->setReadOnly(true);
    body_view_->setAcceptRichText(false);
    layout->addWidget(body_view_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Đóng"), this);
    close->setObjectName(QStringLiteral("cancelBtn"));
    bottom->addWidget(close);
    layout->addLayout(bottom);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    const CandidateTable& table = host_.df_main();
    // The To column is used without a check because make_preview() has already confirmed that the
    // table has it. The name column is optional, so -1 stands for none.
    const int to_column = table.column_position(tab_.to_col);
    const int name_column = tab_.name_col.isEmpty() ? -1 : table.column_position(tab_.name_col);
    // Adds one entry per position, in the same order, so that entry i of the box belongs to
    // positions_[i]; show_row() relies on this, and a skipped row would shift those after it. The
    // entry's text falls back from the name to the To cell and then to a "Dòng" label, so a row
    // with both cells blank can still be picked.
    for (const int position : positions_) {
        QString entry = name_column >= 0 ? table.cell_at(position, name_column).trimmed() : QString();
        if (entry.isEmpty())
            entry = table.cell_at(position, to_column).trimmed();
        if (entry.isEmpty())
            entry = QStringLiteral("Dòng %1").arg(table.row_index_at(position));
        row_box_->addItem(entry);
    }
    // Connected after the box is filled, because adding the first item makes it current and would
    // already call show_row(). As that signal has passed by now, the first row is shown by a
    // direct call.
    connect(row_box_, &QComboBox::currentIndexChanged, this, &EmailPreviewDialog::show_row);
    show_row(0);
}

// Reads the table afresh for each choice and overwrites all five views, so nothing of the
// previously shown row remains.
void EmailPreviewDialog::show_row(int entry)
{
    // A combo box reports -1 when it has no current entry. The upper bound also covers the
    // constructor's show_row(0) when there are no positions.
    if (entry < 0 || entry >= int(positions_.size()))
        return;
    const CandidateTable& table = host_.df_main();
    const int position = positions_[std::size_t(entry)];
    // An unset column and one whose lookup gives a negative position both read as empty text, so
    // the optional CC column needs no special case below.
    const auto cell = [&](const QString& column) {
        const int c = column.isEmpty() ? -1 : table.column_position(column);
        return c < 0 ? QString() : table.cell_at(position, c).trimmed();
    };
    const QString none = QStringLiteral("(không có)");
    const QString cc = cell(tab_.cc_col);
    const QStringList files = resolve_attachments(tab_, table, position);
    to_label_->setText(QStringLiteral("To: ") + cell(tab_.to_col));
    cc_label_->setText(QStringLiteral("CC: ") + (cc.isEmpty() ? none : cc));
    subject_label_->setText(QStringLiteral("Tiêu đề: ") + render_placeholders(tab_.subject, table, position));
    attachments_label_->setText(QStringLiteral("File đính kèm: ") + (files.isEmpty() ? none : files.join(QStringLiteral(", "))));
    // The merged body is set as plain text, so angle brackets in the template or in a cell are
    // shown as characters.
    body_view_->setPlainText(render_placeholders(tab_.body, table, position));
}

// ---------------------------------------------------------------- the dialog

EmailConfigDialog::EmailConfigDialog(HostWindow& host, const QStringList& columns, QWidget* parent)
    : QDialog(parent), host_(host), columns_(columns), tabs_(new QTabWidget(this)),
      add_tab_button_(new QPushButton(QStringLiteral("➕ Thêm Mẫu Email mới"), this)),
      close_button_(new QPushButton(QStringLiteral("Đóng"), this)),
      save_button_(new QPushButton(QStringLiteral("💾 Lưu cấu hình"), this)),
      preview_button_(new QPushButton(QStringLiteral("🔍 Xem trước"), this)),
      server_button_(new QPushButton(QStringLiteral("✉️ Máy chủ gửi thư"), this)),
      outbox_button_(new QPushButton(QStringLiteral("📮 Outbox"), this))
{
    setWindowTitle(QStringLiteral("Cấu hình Email"));
    setStyleSheet(settings_dialog_style_sheet());
    resize(680, 860);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("📧  Cấu hình Email"), this);
    heading->setObjectName(QStringLiteral("title"));
    layout->addWidget(heading);
    auto* hint = new QLabel(QStringLiteral("Mỗi tab là 1 mẫu email độc lập. Người nhận + dữ liệu ghép biến lấy TRỰC TIẾP từ "
                                           "database đang mở (ưu tiên các dòng đang tick) - không cần import/export file "
                                           "Excel mẫu riêng. Dùng \"{{Tên cột}}\" trong tiêu đề/nội dung để ghép dữ liệu."),
                            this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    hint->setTextFormat(Qt::PlainText);
    layout->addWidget(hint);

    tabs_->setTabsClosable(true);
    add_tab_button_->setObjectName(QStringLiteral("addTabBtn"));
    tabs_->setCornerWidget(add_tab_button_, Qt::TopRightCorner);
    layout->addWidget(tabs_, 1);

    auto* bottom = new QHBoxLayout;
    // The mail layer's own server settings and outbox, where it keeps them itself.
    MailClient& mail = host_.mail_client();
    server_button_->setObjectName(QStringLiteral("browseBtn"));
    outbox_button_->setObjectName(QStringLiteral("browseBtn"));
    // The mail client decides whether these two buttons appear: a null server_setup() or outbox()
    // hides the matching one. This is asked once, while the dialog is built.
    server_button_->setVisible(mail.server_setup() != nullptr);
    outbox_button_->setVisible(mail.outbox() != nullptr);
    bottom->addWidget(server_button_);
    bottom->addWidget(outbox_button_);
    bottom->addStretch(1);
    close_button_->setObjectName(QStringLiteral("cancelBtn"));
    save_button_->setObjectName(QStringLiteral("saveBtn"));
    preview_button_->setObjectName(QStringLiteral("saveBtn"));
    bottom->addWidget(close_button_);
    bottom->addWidget(save_button_);
    bottom->addWidget(preview_button_);
    layout->addLayout(bottom);

    // The temporary configuration stays alive for the whole loop because `tabs` is a data member
    // of it; an accessor returning a reference would not give that guarantee.
    for (const EmailTemplate& t : load_email_config().tabs)
        add_tab(t);
    // add_tab() brings each new tab to the front, which after loading would leave the last
    // template showing.
    tabs_->setCurrentIndex(0);

    // Enter in a field saves, as in the other settings dialogs; it adds no template.
    set_enter_button(*this, save_button_);

    connect(add_tab_button_, &QPushButton::clicked, this, &EmailConfigDialog::add_default_tab);
    connect(tabs_, &QTabWidget::tabCloseRequested, this, &EmailConfigDialog::request_close_tab);
    connect(close_button_, &QPushButton::clicked, this, &QDialog::reject);
    // The result of save() is dropped on purpose of staying open: the dialog does not close after
    // a save, whether it succeeded or not.
    connect(save_button_, &QPushButton::clicked, this, [this] { save(); });
    connect(preview_button_, &QPushButton::clicked, this, &EmailConfigDialog::preview);
    connect(server_button_, &QPushButton::clicked, this, [this] { open_mail_server_dialog(host_, this); });
    connect(outbox_button_, &QPushButton::clicked, this, [this] { open_outbox_window(host_, this); });
}

int EmailConfigDialog::tab_count() const { return tabs_->count(); }

// A tab holds a scroll area and the page sits inside it, hence the two steps. An index out of
// range yields null, since qobject_cast passes null through. collect() can use the result
// unchecked because its index stays below the tab count and add_tab() wraps each page this way.
EmailTabPage* EmailConfigDialog::page(int index) const
{
    auto* scroll = qobject_cast<QScrollArea*>(tabs_->widget(index));
    return scroll ? qobject_cast<EmailTabPage*>(scroll->widget()) : nullptr;
}

EmailTabPage* EmailConfigDialog::add_tab(const EmailTemplate& tab)
{
    // Each page scrolls, so a small screen still reaches every field.
    auto* scroll = new QScrollArea(tabs_);
    // Lets the page follow the width of the dialog; otherwise it would keep its own size inside
    // the scroll area.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new EmailTabPage(host_, tab, columns_, scroll);
    // The scroll area takes ownership of the page, so deleting the area when a tab is closed also
    // deletes the page and its fields.
    scroll->setWidget(page);
    // The count is taken before the tab is added: with two tabs open, the new one is captioned
    // "Mẫu Email 3". renumber() must follow, because with closable tabs the very first one also
    // receives a close button.
    const int index = tabs_->addTab(scroll, tab_caption(tabs_->count()));
    renumber();
    tabs_->setCurrentIndex(index);
    return page;
}

// The count plus one is the number the new tab will carry, so with two tabs open the defaults of
// template 3 are requested.
void EmailConfigDialog::add_default_tab() { add_tab(default_email_template(tabs_->count() + 1)); }

void EmailConfigDialog::request_close_tab(int index)
{
    // Index 0 is refused here as well, so keeping the first template does not depend on its close
    // button being hidden.
    if (index <= 0 || index >= tabs_->count())
        return;
    const QString caption = tabs_->tabText(index);
    // Agreeing removes the tab from the dialog alone. The stored template goes when save() next
    // writes the tabs that remain.
    if (!host_.prompts().question(this, QStringLiteral("Xóa tab"),
                                  QStringLiteral("Xóa tab '%1'? Cấu hình của tab này sẽ mất nếu chưa lưu.").arg(caption),
                                  Prompts::SafeAnswer::No))
        return;
    // removeTab() takes the widget out without deleting it, and afterwards the index refers to the
    // next tab or to none, so the pointer is fetched first. Deletion waits for the event loop
    // because this runs inside a signal of the tab widget.
    QWidget* doomed = tabs_->widget(index);
    tabs_->removeTab(index);
    doomed->deleteLater();
    renumber();
}

// Rewrites each caption from its position, which closes the gap left by a removed tab. Clearing
// the first tab's button again on later calls changes nothing.
void EmailConfigDialog::renumber()
{
    for (int i = 0; i < tabs_->count(); ++i)
        tabs_->setTabText(i, tab_caption(i));
    // The first template can never be closed.
    if (tabs_->count() > 0)
        tabs_->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
}

// Templates are gathered in tab order and named from their index, so a name that came with the
// loaded configuration is replaced by its present position.
EmailConfig EmailConfigDialog::collect() const
{
    EmailConfig cfg;
    for (int i = 0; i < tabs_->count(); ++i)
        cfg.tabs.push_back(page(i)->collect(tab_caption(i)));
    return cfg;
}

// Returns true only after the configuration has passed validation and save_email_config() has
// reported success. A validation problem is shown and nothing is written; the fields stay as they
// are for the user to correct.
bool EmailConfigDialog::save()
{
    const EmailConfig cfg = collect();
    if (const std::optional<EmailConfigProblem> problem = validate_email_config(cfg)) {
        host_.prompts().warning(this, problem->title, problem->text);
        return false;
    }
    if (!save_email_config(cfg))
        return false;
    host_.prompts().information(this, QStringLiteral("Đã lưu"), QStringLiteral("Đã lưu cấu hình Email."));
    return true;
}

// Builds the preview without running it, or explains the obstacle to the user and returns null.
// The dialog is a child of this one, but the caller should dispose of it sooner, as preview()
// does.
EmailPreviewDialog* EmailConfigDialog::make_preview()
{
    const int current = tabs_->currentIndex();
    const EmailTemplate tab = page(current)->collect(tab_caption(current));
    const CandidateTable& table = host_.df_main();
    // Testing for an empty name is not enough: the pickers were filled from the columns given at
    // opening, and this dialog is non-modal, so the table may have changed since.
    if (table.column_count() == 0 || tab.to_col.isEmpty() || !table.has_column(tab.to_col)) {
        host_.prompts().warning(this, QStringLiteral("Chưa chọn cột To hợp lệ"),
                                QStringLiteral("Hãy chọn cột lấy email người nhận (To) trước khi xem trước."));
        return nullptr;
    }
    if (table.row_count() == 0) {
        host_.prompts().information(this, QStringLiteral("Không có dữ liệu"), QStringLiteral("Database đang trống."));
        return nullptr;
    }
    // Ticked rows arrive as row indexes and are translated to positions, skipping those the table
    // no longer has. With ticks at positions 4 and 9 the preview offers just these two; with no
    // usable tick in a table of three rows it offers 0, 1 and 2.
    std::vector<int> positions;
    for (const CandidateTable::RowIndex row : host_.get_checked_row_indexes())
        if (const int position = table.position_of(row); position >= 0)
            positions.push_back(position);
    if (positions.empty())
        for (int position = 0; position < table.row_count(); ++position)
            positions.push_back(position);
    auto* dialog = new EmailPreviewDialog(host_, tab, std::move(positions), this);
    center_and_scale_dialog(this, dialog);
    return dialog;
}

void EmailConfigDialog::preview()
{
    EmailPreviewDialog* dialog = make_preview();
    if (!dialog)
        return;
    // exec() returns once the preview is closed. Without the deleteLater() after it, each preview
    // would remain as a hidden child until this dialog is destroyed.
    dialog->exec();
    dialog->deleteLater();
}

// Columns are required because the pickers and the variable menu are filled from them. Rows are
// not: templates can be set up for an empty table, and it is the preview that asks for data.
void run_cauhinh(HostWindow& app)
{
    const CandidateTable& table = app.df_main();
    if (table.column_count() == 0) {
        app.prompts().information(app.widget(), QStringLiteral("Cấu hình Email"),
                                  QStringLiteral("Chưa có dữ liệu (chưa có cột nào) để cấu hình."));
        return;
    }
    auto* dialog = new EmailConfigDialog(app, table.columns(), app.widget());
    // The dialog is shown non-modally and outlives this call, so it deletes itself on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    app.show_nonmodal_dialog(dialog);
}

} // namespace cauhinh12
