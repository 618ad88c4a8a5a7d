/*
 * Lays out one row of search box, buttons and count label, and shortens it to the width at hand.
 * Each resize runs fit(), which asks width_needed() what a given number of compact buttons would
 * take, then switches the buttons and sizes the search box. The parts appear from left to right in
 * the order they are added, so the search box goes in first and the count label last.
 */
#include "app/toolbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {
constexpr int SEARCH_WIDTH = 240;
constexpr int SEARCH_MIN_WIDTH = 150;
constexpr int SEARCH_GAP = 12;

// The emoji a label starts with ("➕  Thêm dòng" -> "➕").
QString emoji_of(const QString& label)
{
    // A label without a space, or one that starts with a space, comes back whole.
    const int space = int(label.indexOf(QLatin1Char(' ')));
    return space > 0 ? label.left(space) : label;
}
} // namespace

ToolbarButton::ToolbarButton(const QString& label, QWidget* parent) : QPushButton(label, parent), label_(label)
{
    setObjectName(QStringLiteral("toolBtn"));
    setCursor(Qt::PointingHandCursor);
    // Fixed keeps the layout from stretching or squeezing a button, so the widths summed in
    // width_needed() match what is laid out.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToolbarButton::set_help(const QString& help)
{
    help_ = help;
    // Run again with the state unchanged, to rebuild the tooltip from the new help text.
    set_compact(compact_);
}

void ToolbarButton::set_compact(bool compact)
{
    compact_ = compact;
    setText(compact ? emoji_of(label_) : label_);
    if (!compact)
        setToolTip(help_);
    else
        setToolTip(help_.isEmpty() ? label_.simplified() : label_.simplified() + QStringLiteral("\n") + help_);
}

int ToolbarButton::width_as(bool compact)
{
    if (compact == compact_)
        return sizeHint().width();
    // The size hint follows the current text, so the other text is put in, measured and taken out
    // again; compact_ and the tooltip stay as they are.
    setText(compact ? emoji_of(label_) : label_);
    const int width = sizeHint().width();
    setText(compact_ ? emoji_of(label_) : label_);
    return width;
}

Toolbar::Toolbar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("toolbar"));
    // A plain QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(54);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 0, 15, 0);
}

void Toolbar::set_search_box(QLineEdit* search)
{
    search_ = search;
    search_->setFixedWidth(SEARCH_WIDTH);
    auto* l = static_cast<QHBoxLayout*>(layout());
    l->addWidget(search_);
    l->addSpacing(SEARCH_GAP);
}

void Toolbar::add_button(ToolbarButton* button)
{
    buttons_.append(button);
    layout()->addWidget(button);
}

void Toolbar::set_count_label(QLabel* label)
{
    count_ = label;
    auto* l = static_cast<QHBoxLayout*>(layout());
    l->addStretch();
    l->addWidget(count_);
}

int Toolbar::width_needed(int compact_from, int search_width) const
{
    const QHBoxLayout* l = static_cast<const QHBoxLayout*>(layout());
    const QMargins m = l->contentsMargins();
    // Spacing is negative when the style sets it per pair of widgets; 6 then stands in.
    const int gap = l->spacing() < 0 ? 6 : l->spacing();
    int total = m.left() + m.right() + search_width + SEARCH_GAP + gap;
    // isHidden() rather than isVisible(): before the window is shown no child is visible, and the
    // buttons would be left out of the sum.
    for (int i = 0; i < buttons_.size(); ++i)
        if (!buttons_[i]->isHidden())
            total += buttons_[i]->width_as(i >= compact_from) + gap;
    if (count_)
        total += count_->sizeHint().width() + gap;
    return total;
}

QSize Toolbar::minimumSizeHint() const { return {width_needed(0, SEARCH_MIN_WIDTH), height()}; }

bool Toolbar::is_compact() const
{
    for (ToolbarButton* b : buttons_)
        if (b->is_compact())
            return true;
    return false;
}

void Toolbar::fit()
{
    // Buttons give up their labels from the right end until the toolbar fits; only when
    // all of them show their emoji alone does the search box get narrower.
    int compact_from = int(buttons_.size());
    // With a gap of 6, two 100 px buttons and an 80 px count need 30 + 240 + 12 + 6 + 212 + 86 =
    // 586. At width 540 the last button goes compact; if it then takes 40, the sum is 526 and the
    // loop stops at 1.
    while (compact_from > 0 && width_needed(compact_from, SEARCH_WIDTH) > width())
        --compact_from;
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->is_compact() != (i >= compact_from))
            buttons_[i]->set_compact(i >= compact_from);
    if (search_) {
        // What is left once all buttons are compact, held between 150 and 240 px.
        const int room = width() - width_needed(0, 0);
        search_->setFixedWidth(compact_from == 0 ? std::clamp(room, SEARCH_MIN_WIDTH, SEARCH_WIDTH) : SEARCH_WIDTH);
    }
}

void Toolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fit();
}
