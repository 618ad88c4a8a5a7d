#pragma once
#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>

class HostWindow;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

// Where the work of a long run reports how far it is and learns whether to stop. The
// work calls it from the thread it runs on.
class RunControl {
public:
    virtual ~RunControl() = default;
    // True once the user asked the run to stop: the work ends after the item in hand and
    // keeps what it finished.
    virtual bool stop_requested() const = 0;
    // The work is at item `number` (1-based) of `total`, which is `what` (a name, a file).
    virtual void step(int number, int total, const QString& what) = 0;
};

// How a run ended, for the feature's closing message.
struct RunEnd {
    bool stopped = false; // the user (or the closing window) stopped it
    QString error;        // what the work threw, if it threw
    int number = 0;       // the last item it reported
    int total = 0;
};

struct RunOptions {
    // One kind of run at a time: a second start of the same kind is refused while one runs.
    QString kind;
    QString title;      // the progress box's title, "Đang tạo offer"
    // What an item is called in the progress text: "Offer 37/176: Nguyễn Văn A". Empty: the
    // work's `what` is the whole text and the count only moves the bar.
    QString item_label;
    // A run started by the clock shows no box; the sidebar bar still shows it and the
    // closing window still waits for it.
    bool silent = false;
};

// A run that can take longer than a second, kept on the host window while it goes on.
// The work runs on a thread of its own and gets copies of what it reads; the end
// callback runs on the interface thread, where the results are applied. Progress shows
// in a box with "Dừng" (Escape and the close button mean the same) and in the sidebar.
class LongRun : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(RunControl&)>;
    using ItemWork = std::function<void(int index, RunControl&)>;
    using End = std::function<void(const RunEnd&)>;

    LongRun(HostWindow& host, RunOptions options, End end);
    ~LongRun() override;

    const RunOptions& options() const { return options_; }
    bool is_running() const { return running_; }
    // Asks the work to stop after the item in hand.
    void request_stop();
    bool stop_requested() const { return stop_; }

    // Off the interface thread.
    void start_on_worker(Work work);
    // For work bound to objects of the interface thread (the mail program's session): one
    // item per turn of the event loop, so the window keeps answering between items.
    void start_on_interface_thread(int total, ItemWork item);

signals:
    // From the work's thread, as the work reports.
    void progressed(int number, int total, const QString& what);
    // The same step on the interface thread, once the box and the sidebar show it: for a
    // feature that shows the run in a box of its own, or a listener connected after the
    // start (the work may have reported before it).
    void step_shown(int number, int total, const QString& what);
    void ended();

private:
    class Control;
    void show_progress(int number, int total, const QString& what);
    void run_next_item(int index, int total);
    void finish(const QString& error);

    HostWindow& host_;
    RunOptions options_;
    End end_;
    std::atomic<bool> stop_{false};
    bool running_ = false;
    int number_ = 0;
    int total_ = 0;
    QThread* thread_ = nullptr;
    ItemWork item_;
    QString error_;
    QPointer<class RunProgressDialog> dialog_;
};

// The box that shows a run: the step, a bar, and "Dừng".
class RunProgressDialog : public QDialog {
    Q_OBJECT
public:
    RunProgressDialog(const QString& title, QWidget* parent);
    // `percent` below 0: a step without a count.
    void show_step(const QString& text, int percent);
    QString step_text() const;
    // Escape, the close button and "Dừng": the run is asked to stop; the box stays until
    // the item in hand is done.
    void reject() override;

signals:
    void stop_asked();

private:
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* stop_button_;
};

// The runs going on in the window.
struct LongRuns {
    LongRuns() = default;
    LongRuns(const LongRuns&) = delete;
    LongRuns& operator=(const LongRuns&) = delete;
    // The window is going: every run is stopped and its thread waited for, and no end
    // callback runs any more.
    ~LongRuns();

    QList<QPointer<LongRun>> runs;

    QList<LongRun*> running() const;
    LongRun* running_of_kind(const QString& kind) const;
    // Asks every run to stop and handles events until all have ended, so their results
    // reach the table before the window's last save.
    void stop_all_and_wait();
};

// True when a run of `kind` is going on.
bool is_running(HostWindow& host, const QString& kind);
// When a run of the same kind is going on, tells the user (a silent run writes a console
// line) and gives true: for a feature that checks before asking for files.
bool tell_if_running(HostWindow& host, const RunOptions& options);

// Starts a run (see LongRun) unless one of the same kind is going on, which the user is
// told of (a silent run writes a console line). Null when refused; `end` runs when the
// run is over, stopped or not.
LongRun* start_long_run(HostWindow& host, const RunOptions& options, LongRun::Work work, LongRun::End end);
LongRun* start_long_run_on_interface_thread(HostWindow& host, const RunOptions& options, int total,
                                            LongRun::ItemWork item, LongRun::End end);

// Before the window closes: with runs going on, asks whether to stop them (No is the safe
// answer) and, on Yes, stops them and waits. False when the window should stay.
bool stop_runs_before_closing(HostWindow& host);

// "Đã dừng ở Offer 37/176." — the line a stopped run's closing message starts with.
QString stopped_line(const RunOptions& options, const RunEnd& end);
