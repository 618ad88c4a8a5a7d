// Takes screenshots of what a long run shows: its progress box with "Dừng" over the
// window, and the closing box of a run whose 176 items failed, which keeps to the screen.
// Usage (under a display, e.g. xvfb-run): run_and_summary_shots <output folder>
#include "actions/long_run.h"
#include "actions/qt_prompts.h"
#include "actions/summary.h"
#include "app/qt_translation.h"
#include "support/fake_host.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QSemaphore>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

namespace {
QDir g_out;

// Grabs the whole screen (window id 0) rather than one widget, so the picture shows where a box
// lies and whether it fits.
void shot_screen(const QString& name)
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const QString path = g_out.filePath(name);
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s\n", qPrintable(path));
}

// Holds a run still for the picture: the work reports step 37 of 176, about 21 %, and then blocks
// on the semaphore while this thread keeps handling events and takes the shot. The work must
// therefore run on another thread.
void progress_box()
{
    FakeHost host;
    host.window.resize(QGuiApplication::primaryScreen()->availableSize());
    host.window.show();
    QSemaphore gate;
    bool ended = false;
    LongRun* run = start_long_run(
        host, {QStringLiteral("offer"), QStringLiteral("Đang tạo offer"), QStringLiteral("Offer"), false},
        [&](RunControl& control) {
            control.step(37, 176, QStringLiteral("Nguyễn Thị Phương Thảo"));
            gate.acquire();
        },
        [&](const RunEnd&) { ended = true; });
    // Sleeps between events until the host has recorded two progress calls, and stops early if the
    // run has already ended.
    while (run && run->is_running() && host.progress_calls.size() < 2)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    shot_screen(QStringLiteral("run_progress.png"));
    // Lets the work finish. The wait for the end callback must follow, because both callbacks hold
    // references to gate and ended, which die with this function.
    gate.release();
    while (!ended)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void failed_run_summary()
{
    QStringList errors;
    for (int i = 1; i <= 176; ++i)
        errors << QStringLiteral("Ứng viên %1: file mẫu thiếu sheet 'Offer NV'").arg(i);
    // Set before report(), which blocks while its box is open; the timer fires inside that wait,
    // takes the picture and closes the box so that report() returns.
    QTimer::singleShot(300, [] {
        shot_screen(QStringLiteral("summary_176_errors.png"));
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    QtPrompts().report(nullptr, Prompts::Icon::Warning, QStringLiteral("Có lỗi"),
                       make_summary({}, {{QStringLiteral("Một số ứng viên bị lỗi:"), errors, QString()}}, {}));
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: run_and_summary_shots <output folder>\n");
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    make_qt_dialogs_vietnamese();
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    progress_box();
    failed_run_summary();
    return 0;
}
