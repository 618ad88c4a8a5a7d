#pragma once
#include "update/updater.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QProgressDialog;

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

// The download dialog of an install from the toolbar, window-modal over the main window.
class DialogDownloadProgress : public DownloadProgress {
public:
    explicit DialogDownloadProgress(QWidget* parent);
    ~DialogDownloadProgress() override;
    void start(const QString& version) override;
    void advance(qint64 done, qint64 total) override;
    void finish() override;

    QProgressDialog* dialog() const { return dialog_; }

private:
    QWidget* parent_;
    QProgressDialog* dialog_ = nullptr;
    QString version_;
};

// "Đang tải bản cập nhật v{version}..."
QString download_text(const QString& version);
