/*
 * Shows the progress of a download in a small fixed window and words the same progress as one line
 * of text. The start method resets and shows the window, advance turns byte counts into a bar and
 * a label, and finish closes it. A close is refused in closeEvent unless finish has set closing_,
 * so the window stays up until the download's owner ends it.
 */
#include "update/update_windows.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QLocale>
#include <QVBoxLayout>

namespace {
qint64 kilobytes(qint64 bytes) { return bytes / 1024; }
// Multiplying first keeps the share that integer division would drop. The total must not be 0,
// which advance checks before calling.
int percent_of(qint64 done, qint64 total) { return int(done * 100 / total); }
} // namespace

QString download_text(const QString& version) { return QStringLiteral("Đang tải bản cập nhật v%1...").arg(version); }

StartupUpdateWindow::StartupUpdateWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Đang cập nhật"));
    setFixedSize(360, 110);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 14, 30, 8);
    layout->setSpacing(6);
    // The version comes from the server's record: shown as written, never as markup.
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(QFont(QStringLiteral("Segoe UI"), 10));
    title_->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setFixedWidth(300);
    bar_->setTextVisible(false);
    layout->addWidget(bar_, 0, Qt::AlignHCenter);
    percent_ = new QLabel(QStringLiteral("0%"), this);
    percent_->setAlignment(Qt::AlignCenter);
    layout->addWidget(percent_);
    layout->addStretch();
}

void StartupUpdateWindow::start(const QString& version)
{
    title_->setText(download_text(version));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    percent_->setText(QStringLiteral("0%"));
    show();
    repaint();
}

void StartupUpdateWindow::advance(qint64 done, qint64 total)
{
    // With 3145728 of 10485760 bytes the label reads "30%  (3072 / 10240 KB)".
    if (total > 0) {
        const int pct = percent_of(done, total);
        bar_->setRange(0, 100);
        bar_->setValue(pct);
        percent_->setText(QStringLiteral("%1%  (%2 / %3 KB)").arg(pct).arg(kilobytes(done)).arg(kilobytes(total)));
    } else {
        // An empty range makes the bar show a busy state. The other branch sets 0 to 100 again, so
        // a total that becomes known later still works.
        bar_->setRange(0, 0);
        percent_->setText(QStringLiteral("%1 KB").arg(kilobytes(done)));
    }
    repaint();
}

void StartupUpdateWindow::finish()
{
    // close() delivers the close event before it returns, so the flag is needed just around this
    // call. Setting it back makes a window that is started again refuse the user's close as
    // before.
    closing_ = true;
    close();
    closing_ = false;
}

QString StartupUpdateWindow::title_text() const { return title_->text(); }

QString StartupUpdateWindow::percent_text() const { return percent_->text(); }

void StartupUpdateWindow::closeEvent(QCloseEvent* event)
{
    if (closing_)
        event->accept();
    else
        event->ignore();
}

QString download_step_text(qint64 done, qint64 total)
{
    static const QLocale VIETNAMESE(QLocale::Vietnamese);
    const auto megabytes = [](qint64 bytes) { return VIETNAMESE.toString(double(bytes) / (1024 * 1024), 'f', 1); };
    const QString amount = total > 0 ? QStringLiteral("%1/%2").arg(megabytes(done), megabytes(total)) : megabytes(done);
    return QStringLiteral("Đang tải bản cập nhật: %1 MB").arg(amount);
}
