#pragma once
#include "actions/action_registry.h"
#include "actions/button_order.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <optional>

class HostWindow;

class QVBoxLayout;

// A button of an action box. A left click is an ordinary click; dragging it with the
// right button reports where it goes so that its box can move it.
class ReorderableButton : public QPushButton {
    Q_OBJECT
public:
    // Manhattan distance the pointer must travel with the right button held before a
    // press becomes a drag.
    static constexpr int _DRAG_THRESHOLD = 6;

    explicit ReorderableButton(const QString& label, QWidget* parent = nullptr);
    bool is_dragging() const { return ghost_ != nullptr; }

signals:
    void drag_moved(ReorderableButton* button, const QPoint& global_pos);
    void drag_dropped(ReorderableButton* button, const QPoint& global_pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _start_drag();
    void _centre_ghost_on(const QPoint& global_pos);
    void _end_drag();

    std::optional<QPoint> press_pos_; // screen position of the right press
    QPointer<QLabel> ghost_;
};

// One action box: a checkable title button that shows or hides the frame of its
// buttons, which the user can reorder by dragging them with the right button.
class CollapsibleSection : public QWidget {
    Q_OBJECT
public:
    CollapsibleSection(const QString& title, bool danger, QWidget* parent = nullptr);

    QString title() const { return title_; }
    QPushButton* title_button() const { return title_button_; }
    QFrame* content() const { return content_; }
    bool is_open() const { return title_button_->isChecked(); }
    void set_open(bool open) { title_button_->setChecked(open); }

    ReorderableButton* add_button(const QString& label);
    // The buttons in display order.
    const QList<ReorderableButton*>& buttons() const { return buttons_; }
    QStringList labels() const;
    ReorderableButton* button(const QString& label) const;

signals:
    void toggled(bool opened);
    // The user moved a button; the new order is in buttons().
    void order_changed();

private:
    void _on_toggled(bool opened);
    void _on_drag_moved(ReorderableButton* dragged, const QPoint& global_pos);
    void _on_drag_dropped(ReorderableButton* dragged, const QPoint& global_pos);
    ReorderableButton* _button_at(const QPoint& global_pos) const;
    void _set_highlight(ReorderableButton* target, ReorderableButton* dragged);

    QString title_;
    QPushButton* title_button_;
    QFrame* content_;
    QVBoxLayout* content_layout_;
    QList<ReorderableButton*> buttons_;
    QPointer<ReorderableButton> highlighted_;
};

// The sidebar's progress bar. A line too long for the bar keeps its start (where a count
// such as "37/176" is) and the percentage, cut in between with "…"; the whole line is
// then the tooltip.
class ProgressLineBar : public QProgressBar {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;

    // `value` as progress_display takes it and the line before the percentage (empty for
    // the percentage alone).
    void show_line(double value, const QString& line);
    QString text() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void update_tooltip();

    QString line_;
};

// The left pane of the main window: the action boxes (at most one open at a time) and
// the progress bar that every feature drives. A button runs its action module with the
// host window through the dispatcher of its box.
class Sidebar : public QFrame {
    Q_OBJECT
public:
    // `button_order` is what _load_button_order_config() read; `registry` is where the
    // buttons look up their modules (the program's own unless a test gives another).
    Sidebar(HostWindow& host, const ButtonOrder& button_order, const ActionRegistry& registry,
            QWidget* parent = nullptr);

    // Shows the progress and lets the user interface process pending events.
    void set_progress(double value, const QString& text = {});

    ProgressLineBar* progress_bar() const { return progress_bar_; }
    const QList<CollapsibleSection*>& sections() const { return sections_; }
    CollapsibleSection* section(const QString& title) const;
    // The order currently shown, box title -> labels.
    const ButtonOrder& button_order() const { return button_order_; }

    // Opening a box closes every other one.
    void handle_accordion(CollapsibleSection* box, bool opened);
    // Stores the order shown in every box and writes it to button_order.json.
    void save_button_order_config();

private:
    QWidget* _build_brand();
    QWidget* _build_boxes();
    QWidget* _build_progress();

    HostWindow& host_;
    const ActionRegistry& registry_;
    ButtonOrder button_order_;
    QList<CollapsibleSection*> sections_;
    ProgressLineBar* progress_bar_ = nullptr;
};
