/*
 * Runs long work either on a thread of its own or item by item on the interface thread, shows its
 * progress, and hands the result to an end callback. The work reports through a Control, whose
 * signal is queued to show_progress; that feeds the box, the sidebar and step_shown. Both ways of
 * running end in finish, which calls the callback, emits ended and lets the run delete itself.
 * Stopping is cooperative: the atomic stop_ is the request, and the work has to look at it. The
 * free functions at the end find runs through the LongRuns kept in the window's feature state and
 * refuse a second one of the same kind.
 */
#include "actions/long_run.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "core/console.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {
// Runs of many items (table rows) report a step only when the percentage moves, so the
// interface thread is not flooded; runs of fewer items report every one.
constexpr int REPORT_EVERY_ITEM_UP_TO = 1000;

int percent_of(int number, int total)
{
    // The item being worked on does not count as done, hence number - 1: item 37 of 176 gives 36 *
    // 100 / 176 = 20. The product is taken in 64 bits, because an int would overflow from about 21
    // million items on.
    if (total <= 0)
        return 0;
    return int(qint64(qBound(0, number - 1, total)) * 100 / total);
}

// "Dòng 5.000/100.000": counts are grouped the Vietnamese way.
QString count_text(int number)
{
    static const QLocale VIETNAMESE(QLocale::Vietnamese);
    return VIETNAMESE.toString(number);
}

QString step_text(const RunOptions& options, int number, int total, const QString& what)
{
    // Without an item label the work words the whole step itself ("… 3,2/10,0 MB").
    if (total <= 0 || (options.item_label.isEmpty() && !what.isEmpty()))
        return what;
    // The arguments go in with a single arg call, so a "%2" inside a label stays as it is. With an
    // empty label, trimmed removes the leading space and "37/176" is left.
    const QString count =
        QStringLiteral("%1 %2/%3").arg(options.item_label, count_text(number), count_text(total)).trimmed();
    return what.isEmpty() ? count : QStringLiteral("%1: %2").arg(count, what);
}
} // namespace

// ------------------------------------------------------------------ the work's side

class LongRun::Control : public RunControl {
public:
    explicit Control(LongRun& run) : run_(run) {}
    bool stop_requested() const override { return run_.stop_; }
    void step(int number, int total, const QString& what) override
    {
        // With 5,000 rows, items 1 to 50 all stand at 0 percent, so only item 1 is reported, then
        // item 51 at 1 percent. The last item gets through whatever its percentage, so the final
        // count is shown; the starting value of -1 lets the first step through.
        if (total > REPORT_EVERY_ITEM_UP_TO && number != total && percent_of(number, total) == last_percent_)
            return;
        last_percent_ = percent_of(number, total);
        // Queued to the interface thread when the work runs on a thread of its own.
        emit run_.progressed(number, total, what);
    }

private:
    LongRun& run_;
    int last_percent_ = -1;
};

// ------------------------------------------------------------------ the run

LongRun::LongRun(HostWindow& host, RunOptions options, End end)
    : QObject(host.widget()), host_(host), options_(std::move(options)), end_(std::move(end))
{
    connect(this, &LongRun::progressed, this, &LongRun::show_progress, Qt::QueuedConnection);
    if (!options_.silent) {
        dialog_ = new RunProgressDialog(options_.title, host.widget());
        connect(dialog_, &RunProgressDialog::stop_asked, this, &LongRun::request_stop);
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
        host.show_nonmodal_dialog(dialog_);
    }
}

LongRun::~LongRun()
{
    // The thread still uses this object through its Control, so it must be over before the members
    // go. A work that does not look at stop_requested holds up the destructor until it returns.
    if (thread_) {
        stop_ = true;
        thread_->wait();
        delete thread_;
    }
    if (dialog_)
        dialog_->deleteLater();
}

void LongRun::request_stop() { stop_ = true; }

void LongRun::start_on_worker(Work work)
{
    running_ = true;
    show_progress(0, 0, options_.title);
    // An exception leaving the thread's function would end the program, so it is kept as text in
    // error_. The interface thread reads error_ only after the thread has finished, which is why
    // it needs no lock.
    thread_ = QThread::create([this, work = std::move(work)] {
        Control control(*this);
        try {
            work(control);
        } catch (const std::exception& e) {
            error_ = QString::fromUtf8(e.what());
        } catch (...) {
            error_ = QStringLiteral("lỗi không rõ");
        }
    });
    // The end is handled on the interface thread, after every step the work reported.
    connect(thread_, &QThread::finished, this, [this] { finish(error_); }, Qt::QueuedConnection);
    thread_->start();
}

void LongRun::start_on_interface_thread(int total, ItemWork item)
{
    running_ = true;
    item_ = std::move(item);
    show_progress(0, 0, options_.title);
    // Even the first item waits for the event loop, so the caller has its pointer and can connect
    // to the signals before an item or the end callback runs, also when total is 0.
    QTimer::singleShot(0, this, [this, total] { run_next_item(0, total); });
}

void LongRun::run_next_item(int index, int total)
{
    // The stop is looked at between items, so an item once begun is completed. With a total of 3,
    // indexes 0 to 2 do the work and the call with index 3 ends the run.
    if (index >= total || stop_)
        return finish({});
    Control control(*this);
    try {
        item_(index, control);
    } catch (const std::exception& e) {
        return finish(QString::fromUtf8(e.what()));
    }
    QTimer::singleShot(0, this, [this, index, total] { run_next_item(index + 1, total); });
}

void LongRun::show_progress(int number, int total, const QString& what)
{
    if (!running_)
        return;
    // RunEnd takes its position from here: the highest number seen and the last total above 0, so
    // a later step without a count does not wipe it.
    number_ = qMax(number_, number);
    total_ = total > 0 ? total : total_;
    const QString text = step_text(options_, number, total, what);
    const int percent = percent_of(number, total);
    if (dialog_)
        dialog_->show_step(text, total > 0 ? percent : -1);
    host_.set_progress(percent, text);
    emit step_shown(number, total, what);
}

void LongRun::finish(const QString& error)
{
    if (!running_)
        return;
    // Cleared before the end callback, so that callback may start a run of the same kind, and
    // steps arriving late are ignored by show_progress.
    running_ = false;
    if (thread_) {
        // The finished signal comes shortly before the thread is really over, and deleting a
        // QThread that still runs aborts the program.
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    // Closing has to go through accept, because reject is overridden to ask for a stop and leaves
    // the box open.
    if (dialog_)
        dialog_->accept();
    host_.set_progress(stop_ || !error.isEmpty() ? 0 : 100,
                       stop_ ? QStringLiteral("Đã dừng") : error.isEmpty() ? QStringLiteral("Hoàn tất") : QString());
    const RunEnd end{bool(stop_), error, number_, total_};
    // The callback comes before ended: stop_all_and_wait leaves its loop on that signal and counts
    // on the results being applied by then.
    if (end_)
        end_(end);
    emit ended();
    deleteLater();
}

// ------------------------------------------------------------------ the box

RunProgressDialog::RunProgressDialog(const QString& title, QWidget* parent)
    : QDialog(parent), label_(new QLabel(this)), bar_(new QProgressBar(this)),
      stop_button_(new QPushButton(QStringLiteral("Dừng"), this))
{
    setWindowTitle(title);
    // Steps name what the work is at (a candidate, a version from a server): never markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setMinimumWidth(380);
    bar_->setRange(0, 100);
    // An auto-default button in a dialog is pressed by Enter, which would stop the run by
    // accident.
    stop_button_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stop_button_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    connect(stop_button_, &QPushButton::clicked, this, &RunProgressDialog::reject);
}

void RunProgressDialog::show_step(const QString& text, int percent)
{
    // A disabled button means a stop was asked for; the waiting text then stays, while the bar
    // goes on moving.
    if (stop_button_->isEnabled())
        label_->setText(text);
    // Without a count (one long request) the bar moves without a percentage.
    bar_->setRange(0, percent < 0 ? 0 : 100);
    bar_->setValue(qMax(percent, 0));
}

QString RunProgressDialog::step_text() const { return label_->text(); }

void RunProgressDialog::reject()
{
    // QDialog::reject is not called, so the box stays open until finish accepts it. The disabled
    // button also marks the request as made, so pressing Escape again does not emit stop_asked
    // twice.
    if (!stop_button_->isEnabled())
        return;
    stop_button_->setEnabled(false);
    label_->setText(QStringLiteral("Đang dừng… (chờ xong mục đang làm, những mục đã xong được giữ lại)"));
    adjustSize(); // the longer text wraps: the box grows to show it whole
    emit stop_asked();
}

// ------------------------------------------------------------------ the window's runs

LongRuns::~LongRuns()
{
    // All runs are asked first and deleted afterwards: each delete waits for its thread, and this
    // way the others wind down meanwhile.
    for (const QPointer<LongRun>& run : runs)
        if (run)
            run->request_stop();
    for (const QPointer<LongRun>& run : runs)
        delete run.data();
}

QList<LongRun*> LongRuns::running() const
{
    QList<LongRun*> out;
    for (const QPointer<LongRun>& run : runs)
        if (run && run->is_running())
            out << run.data();
    return out;
}

LongRun* LongRuns::running_of_kind(const QString& kind) const
{
    for (LongRun* run : running())
        if (run->options().kind == kind)
            return run;
    return nullptr;
}

void LongRuns::stop_all_and_wait()
{
    const QList<LongRun*> going = running();
    if (going.isEmpty())
        return;
    QEventLoop loop;
    // Counts down by one for each ended signal and quits the loop at 0. The return above is needed
    // because with no runs nothing would ever quit it.
    int left = int(going.size());
    for (LongRun* run : going) {
        QObject::connect(run, &LongRun::ended, &loop, [&] {
            if (--left == 0)
                loop.quit();
        });
        run->request_stop();
    }
    loop.exec();
}

namespace {
LongRun* make_run(HostWindow& host, const RunOptions& options, LongRun::End end)
{
    if (tell_if_running(host, options))
        return nullptr;
    LongRuns& runs = host.feature_state().get<LongRuns>();
    // Finished runs delete themselves, which leaves null pointers in the list; they are cleared
    // here before the new run is added.
    runs.runs.removeAll(nullptr);
    auto* run = new LongRun(host, options, std::move(end));
    runs.runs.append(run);
    return run;
}
} // namespace

bool is_running(HostWindow& host, const QString& kind)
{
    return host.feature_state().get<LongRuns>().running_of_kind(kind) != nullptr;
}

bool tell_if_running(HostWindow& host, const RunOptions& options)
{
    if (LongRun* going = host.feature_state().get<LongRuns>().running_of_kind(options.kind)) {
        const QString text = QStringLiteral("%1 đang chạy. Hãy chờ xong hoặc bấm \"Dừng\" rồi chạy lại.")
                                 .arg(going->options().title);
        if (options.silent)
            console_line(QStringLiteral("Bỏ qua lần chạy '%1': %2").arg(options.title, text));
        else
            host.prompts().information(host.widget(), QStringLiteral("Đang chạy"), text);
        return true;
    }
    return false;
}

LongRun* start_long_run(HostWindow& host, const RunOptions& options, LongRun::Work work, LongRun::End end)
{
    LongRun* run = make_run(host, options, std::move(end));
    if (run)
        run->start_on_worker(std::move(work));
    return run;
}

LongRun* start_long_run_on_interface_thread(HostWindow& host, const RunOptions& options, int total,
                                            LongRun::ItemWork item, LongRun::End end)
{
    LongRun* run = make_run(host, options, std::move(end));
    if (run)
        run->start_on_interface_thread(total, std::move(item));
    return run;
}

bool stop_runs_before_closing(HostWindow& host)
{
    LongRuns& runs = host.feature_state().get<LongRuns>();
    const QList<LongRun*> going = runs.running();
    if (going.isEmpty())
        return true;
    QStringList titles;
    for (LongRun* run : going)
        titles << QStringLiteral("• %1").arg(run->options().title);
    const QString text = QStringLiteral("Đang chạy:\n%1\n\nDừng lại và đóng chương trình? Những mục đã xong được "
                                        "giữ lại; mục đang làm được làm xong trước.")
                             .arg(titles.join(QLatin1Char('\n')));
    if (!host.prompts().question(host.widget(), QStringLiteral("Đang chạy"), text, Prompts::SafeAnswer::No))
        return false;
    // The running list is read anew in there, since runs may have ended while the question was
    // open.
    runs.stop_all_and_wait();
    return true;
}

QString stopped_line(const RunOptions& options, const RunEnd& end)
{
    if (end.total <= 0)
        return QStringLiteral("Đã dừng theo yêu cầu.");
    return QStringLiteral("Đã dừng theo yêu cầu ở %1.").arg(step_text(options, end.number, end.total, {}));
}
