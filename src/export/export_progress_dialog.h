#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;

// The small window that follows one export run.
class ExportProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportProgressDialog(QWidget* parent = nullptr);
    void set_progress(int percent, const QString& message);
    int percent() const;
    QString message() const;

private:
    QLabel* label_;
    QProgressBar* bar_;
};
