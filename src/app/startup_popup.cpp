/*
 * A fixed-size window that shows progress before the event loop is running, and that refuses to
 * close except through close_startup_popup.
 */
#include "app/startup_popup.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

StartupPopup::StartupPopup() : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Đang khởi động..."));
    setFixedSize(360, 110);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 16, 30, 4);
    layout->setSpacing(0);
    label_ = new QLabel(QStringLiteral("Đang khởi động..."), this);
    QFont font(QStringLiteral("Segoe UI"), 10);
    label_->setFont(font);
    label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_);
    layout->addSpacing(8 + 4);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setFixedWidth(300);
    bar_->setValue(0);
    layout->addWidget(bar_, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addStretch();
}

void StartupPopup::set_progress(int percent, const QString& text)
{
    bar_->setValue(percent);
    if (!text.isEmpty())
        label_->setText(text);
    // The event loop is not running yet, so the change is painted by hand. User input stays
    // queued, so no click is acted on half-way through start-up.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString StartupPopup::label_text() const { return label_->text(); }

int StartupPopup::value() const { return bar_->value(); }

void StartupPopup::closeEvent(QCloseEvent* event)
{
    if (closing_)
        event->accept();
    else
        event->ignore();
}

void close_startup_popup(StartupPopup& popup)
{
    // Set before close(), which delivers the close event at once; in the other order closeEvent
    // would refuse it.
    popup.closing_ = true;
    popup.close();
}
