/*
 * Builds the main window's left pane, where boxes of buttons start action modules and a bar shows
 * progress. A click goes from a button to the dispatcher of its box, together with the host window
 * and the registry. A right-button drag takes another path: the button tracks the pointer and
 * emits signals, its section marks the target and reorders, and the sidebar then saves the order
 * of its sections. A section must keep its button list and its layout in the same sequence,
 * because a drop uses one index for both.
 */
#include "actions/sidebar.h"

#include "actions/action_boxes.h"
#include "actions/dispatch.h"
#include "actions/host_window.h"
#include "actions/progress.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Drag feedback shares the indigo of the work area's accents.
const QString GHOST_STYLE = QStringLiteral("border: 1px solid #4f46e5; background: white;");
const QString DROP_MARKER_STYLE = QStringLiteral("border-top: 2px solid #4f46e5;");
constexpr double GHOST_OPACITY = 0.8;
constexpr int SECTION_BUTTON_HEIGHT = 46;
constexpr int PROGRESS_BAR_HEIGHT = 18;
constexpr int SIDEBAR_MIN_WIDTH = 220;
// Room the bar's rounded ends take from its text.
constexpr int PROGRESS_TEXT_MARGIN = 16;
} // namespace

// ---------------------------------------------------------------- ReorderableButton

ReorderableButton::ReorderableButton(const QString& label, QWidget* parent) : QPushButton(label, parent)
{
    setObjectName(QStringLiteral("subButton"));
    setCursor(Qt::PointingHandCursor);
    // The right button drags; it must not open a menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void ReorderableButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QPushButton::mousePressEvent(event);
        return;
    }
    // The right press is not passed to QPushButton, so it neither pushes the button down nor leads
    // to a click. It only records where a drag may start.
    press_pos_ = event->globalPosition().toPoint();
    event->accept();
}

void ReorderableButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!press_pos_ || !(event->buttons() & Qt::RightButton)) {
        QPushButton::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->globalPosition().toPoint();
    if (!is_dragging()) {
        // The distance is horizontal plus vertical travel from the press: an offset of (3, 2)
        // gives 5 and is ignored, (4, 2) gives 6 and starts the drag. Once the ghost exists this
        // test is skipped, so moving back near the start does not end the drag.
        if ((pos - *press_pos_).manhattanLength() < _DRAG_THRESHOLD)
            return;
        _start_drag();
    }
    _centre_ghost_on(pos);
    emit drag_moved(this, pos);
}

void ReorderableButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    // The drop is reported while the ghost still exists, because is_dragging() reads it; ending
    // the drag first would lose the signal. A right click that stayed under the threshold emits
    // nothing.
    if (is_dragging())
        emit drag_dropped(this, event->globalPosition().toPoint());
    _end_drag();
    event->accept();
}

void ReorderableButton::_start_drag()
{
    // The ghost is a child of the window rather than of the section, so it is not clipped to the
    // box while it follows the pointer.
    auto* ghost = new QLabel(window());
    ghost->setPixmap(grab());
    ghost->setStyleSheet(GHOST_STYLE);
    auto* opacity = new QGraphicsOpacityEffect(ghost);
    opacity->setOpacity(GHOST_OPACITY);
    ghost->setGraphicsEffect(opacity);
    // The ghost sits right under the pointer and must not catch the mouse events itself.
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost->adjustSize();
    ghost->show();
    ghost->raise();
    // Setting this pointer is what makes is_dragging() true.
    ghost_ = ghost;
}

void ReorderableButton::_centre_ghost_on(const QPoint& global_pos)
{
    // move() takes parent coordinates, so the screen position is mapped first. A 200 by 34 ghost
    // with the pointer at local (300, 100) goes to (200, 83).
    const QPoint local = ghost_->parentWidget()->mapFromGlobal(global_pos);
    ghost_->move(local - QPoint(ghost_->width() / 2, ghost_->height() / 2));
    ghost_->raise();
}

void ReorderableButton::_end_drag()
{
    // Deleting null does nothing, so this also serves a release without a drag. The QPointer
    // clears itself, which makes is_dragging() false again.
    delete ghost_.data();
    press_pos_.reset();
}

// ---------------------------------------------------------------- CollapsibleSection

CollapsibleSection::CollapsibleSection(const QString& title, bool danger, QWidget* parent)
    : QWidget(parent), title_(title)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    title_button_ = new QPushButton(title, this);
    title_button_->setObjectName(danger ? QStringLiteral("sectionButtonDanger") : QStringLiteral("sectionButton"));
    title_button_->setCheckable(true);
    title_button_->setFixedHeight(SECTION_BUTTON_HEIGHT);
    title_button_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(title_button_);

    content_ = new QFrame(this);
    content_->setObjectName(QStringLiteral("sectionContent"));
    content_layout_ = new QVBoxLayout(content_);
    content_layout_->setContentsMargins(14, 8, 10, 10);
    content_layout_->setSpacing(4);
    // Hidden to match the title button, which starts unchecked; from then on the toggled signal
    // keeps the two in step, also when set_open() changes the state.
    content_->setVisible(false);
    layout->addWidget(content_);

    connect(title_button_, &QPushButton::toggled, this, &CollapsibleSection::_on_toggled);
}

ReorderableButton* CollapsibleSection::add_button(const QString& label)
{
    // The content frame owns the button as its parent; buttons_ only refers to it.
    auto* button = new ReorderableButton(label, content_);
    content_layout_->addWidget(button);
    buttons_.append(button);
    connect(button, &ReorderableButton::drag_moved, this, &CollapsibleSection::_on_drag_moved);
    connect(button, &ReorderableButton::drag_dropped, this, &CollapsibleSection::_on_drag_dropped);
    return button;
}

QStringList CollapsibleSection::labels() const
{
    QStringList out;
    for (const ReorderableButton* b : buttons_)
        out.append(b->text());
    return out;
}

ReorderableButton* CollapsibleSection::button(const QString& label) const
{
    for (ReorderableButton* b : buttons_)
        if (b->text() == label)
            return b;
    return nullptr;
}

void CollapsibleSection::_on_toggled(bool opened)
{
    content_->setVisible(opened);
    // Built from title_ and not from the button's current text, so arrows do not pile up and
    // title() stays usable as the key of the saved order.
    title_button_->setText((opened ? QStringLiteral("▾  ") : QStringLiteral("▸  ")) + title_);
    emit toggled(opened);
}

ReorderableButton* CollapsibleSection::_button_at(const QPoint& global_pos) const
{
    // Only the height counts, so a pointer that drifts sideways out of the box still aims.
    const int y = content_->mapFromGlobal(global_pos).y();
    // Button geometry is relative to content_, hence the mapping above. QRect::bottom() is the
    // last row inside, so both ends count; a pointer in the spacing between two buttons hits none.
    for (ReorderableButton* b : buttons_)
        if (y >= b->geometry().top() && y <= b->geometry().bottom())
            return b;
    return nullptr;
}

void CollapsibleSection::_set_highlight(ReorderableButton* target, ReorderableButton* dragged)
{
    if (target == highlighted_)
        return;
    // An empty style sheet removes the marker and lets the inherited rules show again.
    if (highlighted_)
        highlighted_->setStyleSheet({});
    highlighted_ = nullptr;
    // The dragged button is not marked, since dropping it on itself changes nothing.
    if (target && target != dragged) {
        target->setStyleSheet(DROP_MARKER_STYLE);
        highlighted_ = target;
    }
}

void CollapsibleSection::_on_drag_moved(ReorderableButton* dragged, const QPoint& global_pos)
{
    _set_highlight(_button_at(global_pos), dragged);
}

void CollapsibleSection::_on_drag_dropped(ReorderableButton* dragged, const QPoint& global_pos)
{
    // Cleared before the target is checked, so the marker goes away even when the drop hits no
    // button.
    _set_highlight(nullptr, dragged);
    ReorderableButton* target = _button_at(global_pos);
    if (!target || target == dragged)
        return;
    // Taken out first, then put at the target's place: it lands just above the target.
    buttons_.removeOne(dragged);
    // The index is looked up after the removal, because taking out an earlier button shifts the
    // target. With A, B, C, D, dropping A on C leaves B, C, D, finds C at 1 and gives B, A, C, D.
    const int at = int(buttons_.indexOf(target));
    buttons_.insert(at, dragged);
    content_layout_->removeWidget(dragged);
    content_layout_->insertWidget(at, dragged);
    emit order_changed();
}

// ---------------------------------------------------------------- ProgressLineBar

void ProgressLineBar::show_line(double value, const QString& line)
{
    const ProgressDisplay display = progress_display(value, line);
    // text() needs the bare line to know where the percentage starts, so it is kept beside the
    // format.
    line_ = line;
    setValue(display.value);
    setFormat(display.format);
    update_tooltip();
}

QString ProgressLineBar::text() const
{
    const QString whole = QProgressBar::text();
    // At a width of 220 the room is 204 pixels. If the percentage part needs 40 of them, the line
    // is elided to 164.
    const int room = width() - PROGRESS_TEXT_MARGIN;
    const QFontMetrics metrics = fontMetrics();
    if (line_.isEmpty() || metrics.horizontalAdvance(whole) <= room)
        return whole;
    // The formatted text is the line followed by the percentage part.
    const QString percentage = whole.mid(line_.size());
    return metrics.elidedText(line_, Qt::ElideRight, room - metrics.horizontalAdvance(percentage)) + percentage;
}

void ProgressLineBar::resizeEvent(QResizeEvent* event)
{
    QProgressBar::resizeEvent(event);
    // The width decides whether the text is cut, so the tooltip may have to appear or vanish.
    update_tooltip();
}

void ProgressLineBar::update_tooltip()
{
    const QString whole = QProgressBar::text();
    // A difference between the two texts means the line was cut; otherwise an empty tooltip
    // removes the old one.
    setToolTip(text() == whole ? QString() : whole);
}

// ---------------------------------------------------------------- Sidebar

Sidebar::Sidebar(HostWindow& host, const ButtonOrder& button_order, const ActionRegistry& registry, QWidget* parent)
    : QFrame(parent), host_(host), registry_(registry), button_order_(button_order)
{
    setObjectName(QStringLiteral("sidebar"));
    setMinimumWidth(SIDEBAR_MIN_WIDTH);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_build_brand());
    // The stretch factor gives spare height to the boxes, while the brand and the progress bar
    // keep theirs.
    layout->addWidget(_build_boxes(), 1);
    layout->addWidget(_build_progress());
}

QWidget* Sidebar::_build_brand()
{
    auto* brand = new QFrame(this);
    brand->setObjectName(QStringLiteral("brandFrame"));
    auto* layout = new QVBoxLayout(brand);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* logo = new QLabel(QStringLiteral("⬢  MODULE CHỨC NĂNG"), brand);
    logo->setObjectName(QStringLiteral("logoText"));
    layout->addWidget(logo);
    return brand;
}

QWidget* Sidebar::_build_boxes()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);

    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("scrollContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignTop);

    for (const ActionBox& box : MODULES_CONFIG) {
        const QString title = QString::fromUtf8(box.title);
        auto* section = new CollapsibleSection(title, is_danger_box(box), content);
        for (const QString& label : ordered_labels(box, button_order_.value(title))) {
            ReorderableButton* button = section->add_button(label);
            // The lambda keeps its own copies of the dispatcher and the module, as these locals
            // are gone when a click comes. The host and the registry are held by reference, so
            // both must outlive the sidebar.
            const Dispatcher execute = box.execute;
            const QString module = module_for_label(box, label);
            connect(button, &QPushButton::clicked, this, [this, execute, module] {
                _run_module_action(host_, [&](HostWindow& host) { execute(host, module, registry_); });
            });
        }
        connect(section, &CollapsibleSection::toggled, this,
                [this, section](bool opened) { handle_accordion(section, opened); });
        connect(section, &CollapsibleSection::order_changed, this, &Sidebar::save_button_order_config);
        layout->addWidget(section);
        sections_.append(section);
        // Replaces the order passed in with the one really shown, so button_order() matches the
        // screen before anything is dragged.
        button_order_.insert(title, section->labels());
    }
    layout->addStretch();
    scroll->setWidget(content);
    return scroll;
}

QWidget* Sidebar::_build_progress()
{
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("resetFrame"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(10, 10, 10, 12);
    layout->setSpacing(8);
    progress_bar_ = new ProgressLineBar(frame);
    progress_bar_->setObjectName(QStringLiteral("progressBar"));
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    progress_bar_->setTextVisible(true);
    progress_bar_->setAlignment(Qt::AlignCenter);
    progress_bar_->setFixedHeight(PROGRESS_BAR_HEIGHT);
    layout->addWidget(progress_bar_);
    return frame;
}

void Sidebar::set_progress(double value, const QString& text)
{
    progress_bar_->show_line(value, text);
    // Lets the bar repaint while a feature is still running. Other pending events, clicks
    // included, are handled inside this call too, so callers must expect state to change across
    // it.
    QCoreApplication::processEvents();
}

CollapsibleSection* Sidebar::section(const QString& title) const
{
    for (CollapsibleSection* s : sections_)
        if (s->title() == title)
            return s;
    return nullptr;
}

void Sidebar::handle_accordion(CollapsibleSection* box, bool opened)
{
    // Closing the others below emits toggled(false), which leads back here; this return ends that
    // chain.
    if (!opened)
        return;
    for (CollapsibleSection* other : sections_)
        if (other != box && other->is_open())
            other->set_open(false);
}

void Sidebar::save_button_order_config()
{
    // Takes the labels afresh from the sections, as a drop changes only the section's own list.
    for (const CollapsibleSection* s : sections_)
        button_order_.insert(s->title(), s->labels());
    ::save_button_order_config(button_order_);
}
