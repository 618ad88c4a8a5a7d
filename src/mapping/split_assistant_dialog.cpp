/*
 * Gathers a source, a separator and a side to keep, and turns them into a split spec. The
 * constructor builds the fields and connects the separator, sample and side buttons to
 * update_preview(), which shows the cut on the sample; the sample itself never enters the spec.
 * apply() checks the source and separator, stores the result in spec_ and accepts the dialog.
 * ask() wraps this in one modal call and hands back a copy of the spec, or nothing when the dialog
 * was closed another way.
 */
#include "mapping/split_assistant_dialog.h"

#include "actions/prompts.h"
#include "mapping/mapping_engine.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Indexed by the button ids of sides_, so the order must match side_labels in the constructor. The
// same words serve as object names of the radio buttons and as the side passed to split_side_of
// and make_split_spec.
const char* const SIDES[] = {"left", "middle", "right"};

// The kind chooses wording and nothing else; an unknown kind gets the general label instead of
// failing.
QString source_label(const QString& kind)
{
    if (kind == QLatin1String("cell"))
        return QStringLiteral("Ô nguồn cần tách (VD: D8):");
    if (kind == QLatin1String("column"))
        return QStringLiteral("Cột nguồn cần tách (VD: A):");
    if (kind == QLatin1String("app_column"))
        return QStringLiteral("Cột nguồn cần tách:");
    return QStringLiteral("Nguồn cần tách:");
}

} // namespace

SplitAssistantDialog::SplitAssistantDialog(Prompts& prompts, const QString& source_kind,
                                           const QStringList& column_choices, QWidget* parent)
    : QDialog(parent), prompts_(prompts)
{
    setWindowTitle(QStringLiteral("Tách cột nguồn theo dấu phân cách"));
    resize(460, 340);
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(QStringLiteral(
        "Dùng khi 1 ô/cột nguồn chứa nhiều thông tin gộp chung bởi 1 dấu phân cách (VD: \"Đại học ABC/CNTT/2024\"). "
        "Kết quả sẽ điền vào ô ĐANG CHỌN trong bảng ánh xạ."));
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: #64748b; font-size: 11px;"));
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    QWidget* source_field = nullptr;
    // One of source_choice_ and source_edit_ is created and the other stays null; source_text()
    // tells by the null pointer which one to read.
    if (!column_choices.isEmpty()) {
        source_choice_ = new QComboBox;
        source_choice_->addItems(column_choices);
        source_field = source_choice_;
    } else {
        source_edit_ = new QLineEdit;
        source_edit_->setPlaceholderText(source_kind == QLatin1String("cell") ? QStringLiteral("D8")
                                                                                : QStringLiteral("A"));
        source_field = source_edit_;
    }
    // Both variants carry the same object name, so a lookup by name finds the source field
    // whichever widget was built.
    source_field->setObjectName(QStringLiteral("source"));
    form->addRow(source_label(source_kind), source_field);
    delimiter_ = new QLineEdit(QStringLiteral("/"));
    delimiter_->setObjectName(QStringLiteral("delimiter"));
    form->addRow(QStringLiteral("Dấu phân cách:"), delimiter_);
    sample_ = new QLineEdit;
    sample_->setObjectName(QStringLiteral("sample"));
    sample_->setPlaceholderText(QStringLiteral("VD: Đại học ABC/CNTT/2024"));
    form->addRow(QStringLiteral("Giá trị mẫu để xem trước:"), sample_);
    layout->addLayout(form);

    // The group keeps the three radios exclusive and gives each its index in SIDES as id, which
    // chosen_side() turns back into a word.
    sides_ = new QButtonGroup(this);
    const QString side_labels[] = {QStringLiteral("Ký tự bên trái dấu phân cách"),
                                   QStringLiteral("Ký tự ở giữa dấu phân cách"),
                                   QStringLiteral("Ký tự bên phải dấu phân cách")};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(side_labels[i]);
        radio->setObjectName(QString::fromLatin1(SIDES[i]));
        radio->setChecked(i == 0);
        sides_->addButton(radio, i);
        layout->addWidget(radio);
    }

    preview_ = new QLabel;
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setWordWrap(true);
    preview_->setStyleSheet(QStringLiteral("color: #0f766e; font-weight: bold;"));
    layout->addWidget(preview_);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Đóng"));
    auto* apply = new QPushButton(QStringLiteral("✅ Áp dụng vào ô đang chọn"));
    close->setObjectName(QStringLiteral("close"));
    apply->setObjectName(QStringLiteral("apply"));
    // Enter in a field applies rather than closes.
    close->setAutoDefault(false);
    apply->setDefault(true);
    buttons->addWidget(close);
    buttons->addWidget(apply);
    layout->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &SplitAssistantDialog::apply);
    // The source field is left unconnected because the preview cuts the sample text, not the
    // source. The id that idClicked sends is dropped, as update_preview() takes no argument and
    // reads the checked button itself.
    connect(delimiter_, &QLineEdit::textChanged, this, &SplitAssistantDialog::update_preview);
    connect(sample_, &QLineEdit::textChanged, this, &SplitAssistantDialog::update_preview);
    connect(sides_, &QButtonGroup::idClicked, this, &SplitAssistantDialog::update_preview);
    // Fills the label before the first signal arrives. It reads the separator, the sample and the
    // checked side, so it has to come after those widgets exist.
    update_preview();
}

QString SplitAssistantDialog::source_text() const
{
    return (source_choice_ ? source_choice_->currentText() : source_edit_->text()).trimmed();
}

QString SplitAssistantDialog::chosen_side() const
{
    // checkedId() gives -1 when no button is checked; that and any other id outside 0 to 2 fall
    // back to "left", which keeps the array index in range.
    const int id = sides_->checkedId();
    return QString::fromLatin1(SIDES[id >= 0 && id < 3 ? id : 0]);
}

void SplitAssistantDialog::update_preview()
{
    // Cut as the import cuts, but untrimmed, so the user sees the spaces around the piece.
    const QString piece = mapping_engine::split_piece(sample_->text(), delimiter_->text(),
                                                      mapping_engine::split_side_of(chosen_side()));
    preview_->setText(QStringLiteral("Xem trước: \"%1\"").arg(piece));
}

// A missing source or separator is told in a box and the dialog stays open with the input kept.
// The source is tested first, so with both missing the user hears about the source.
void SplitAssistantDialog::apply()
{
    const QString source = source_text();
    if (source.isEmpty()) {
        prompts_.information(this, QStringLiteral("Thiếu thông tin"),
                             QStringLiteral("Hãy nhập ô/cột nguồn cần tách trước."));
        return;
    }
    // The separator is taken as typed: a single space is a valid separator.
    const QString delimiter = delimiter_->text();
    if (delimiter.isEmpty()) {
        prompts_.information(this, QStringLiteral("Thiếu thông tin"), QStringLiteral("Hãy nhập dấu phân cách."));
        return;
    }
    // The spec has to be stored before accept(), since ask() reads it as soon as exec() returns.
    spec_ = mapping_engine::make_split_spec(source, delimiter, chosen_side());
    accept();
}

std::optional<ordered_json> SplitAssistantDialog::ask(Prompts& prompts, const QString& source_kind,
                                                      const QStringList& column_choices, QWidget* parent)
{
    // The dialog lives on the stack, so the spec is returned by value and outlasts it.
    SplitAssistantDialog dialog(prompts, source_kind, column_choices, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.split_spec();
}
