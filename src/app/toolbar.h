#pragma once
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

// A toolbar button that can show its emoji alone when the toolbar runs short of room;
// its full label then moves into the tooltip, ahead of its own help text.
class ToolbarButton : public QPushButton {
    Q_OBJECT
public:
    ToolbarButton(const QString& label, QWidget* parent);
    void set_help(const QString& help);
    void set_compact(bool compact);
    bool is_compact() const { return compact_; }
    const QString& label() const { return label_; }
    // The width the button asks for with its full label, or with its emoji alone.
    int width_as(bool compact);

private:
    QString label_;
    QString help_;
    bool compact_ = false;
};

// The toolbar over the grid: the search box, the buttons and the row count. It never
// asks for more width than its compact form needs, so it cannot push the window past
// the screen; when the full labels do not fit, buttons show their emoji alone (the
// label in its tooltip), starting from the right end, and once all are compact the
// search box gives up some width.
class Toolbar : public QWidget {
    Q_OBJECT
public:
    explicit Toolbar(QWidget* parent);

    void set_search_box(QLineEdit* search);
    void add_button(ToolbarButton* button);
    void set_count_label(QLabel* label);

    QSize minimumSizeHint() const override;
    bool is_compact() const;
    // Chooses full or compact labels for the current width; call after a button shows
    // or hides.
    void fit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The width with the buttons from `compact_from` on showing their emoji alone.
    int width_needed(int compact_from, int search_width) const;

    QLineEdit* search_ = nullptr;
    QList<ToolbarButton*> buttons_;
    QLabel* count_ = nullptr;
};
