#pragma once
#include <QWidget>

class QLabel;
class QProgressBar;

// The small window shown while the program starts: a label and a progress bar.
class StartupPopup : public QWidget {
    Q_OBJECT
public:
    StartupPopup();
    // Sets the bar and, when given, the label; repaints at once.
    void set_progress(int percent, const QString& text = {});
    QString label_text() const;
    int value() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* label_;
    QProgressBar* bar_;
    bool closing_ = false;
    friend void close_startup_popup(StartupPopup&);
};

// Closes the popup for good (its own close button does nothing).
void close_startup_popup(StartupPopup& popup);
