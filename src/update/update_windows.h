#pragma once
#include "update/updater.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The download window of an install at start-up, before the main window exists: small,
// fixed, its close button does nothing.
class StartupUpdateWindow : public QWidget, public DownloadProgress {
    Q_OBJECT
public:
    StartupUpdateWindow();
    void start(const QString& version) override;
    void advance(qint64 done, qint64 total) override;
    void finish() override;

    QString title_text() const;
    QString percent_text() const;
    QProgressBar* bar() const { return bar_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* title_;
    QProgressBar* bar_;
    QLabel* percent_;
    bool closing_ = false;
};

// "Đang tải bản cập nhật v{version}..."
QString download_text(const QString& version);

// "Đang tải bản cập nhật: 3,2/10,0 MB", or "…: 3,2 MB" when the server did not say how much.
QString download_step_text(qint64 done, qint64 total);
