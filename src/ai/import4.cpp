/*
 * Reads a CV file through the AI in a background run and shows the values found in a dialog for
 * checking. run gathers what is needed (columns, key, file) and calls start_extraction, whose work
 * function fills a shared outcome that the end callback passes to show_result. When the quota is
 * used up, ask_to_retry may call start_extraction again with a wait, so the same path repeats,
 * with the user's consent each time. A waiting run is held by a RetryGate, which a timer opens;
 * the run kind keeps a second extraction out meanwhile.
 */
#include "ai/import4.h"

#include "actions/host_window.h"
#include "actions/long_run.h"
#include "actions/prompts.h"
#include "ai/ai_key.h"
#include "ai/ai_state.h"
#include "ai/ai_workers.h"
#include "ai/api_key_dialog.h"
#include "ai/cv_extraction.h"
#include "ai/extract_result_dialog.h"
#include "core/download_folders.h"
#include "core/system_config.h"

#include <QSemaphore>
#include <QTimer>

#include <memory>

namespace import4 {

namespace {

// The check for a running extraction and the start of a run must use this same kind, or the check
// would not find the run.
const QString EXTRACT_KIND = QStringLiteral("ai-extract");
const QString BUSY_TEXT = QStringLiteral("🤖 AI đang đọc và bóc tách CV, vui lòng chờ...");


// One extraction at a time, the wait for a retry included: two runs would open two
// result windows and add the same CV twice.
bool refused_while_one_runs(HostWindow& app)
{
    if (!app.feature_state().get<LongRuns>().running_of_kind(EXTRACT_KIND))
        return false;
    app.prompts().information(app.widget(), QStringLiteral("Đang chạy"),
                              QStringLiteral("Đang bóc tách một CV bằng AI (hoặc chờ thử lại). Hãy chờ xong hoặc bấm "
                                             "\"Dừng\" rồi chạy lại."));
    return true;
}

// Released by the retry timer on the interface thread; the run waits for it on its own.
struct RetryGate {
    // Starts with no permits, so the run blocks until the timer releases one.
    QSemaphore released;

    // False when the run was stopped first.
    bool wait(RunControl& control)
    {
        // Waits in slices of 100 ms so that a stop is noticed promptly even during a long wait. A
        // permit that is already there wins over a stop request.
        while (!released.tryAcquire(1, 100))
            if (control.stop_requested())
                return false;
        return true;
    }
};

// Takes the key, file and columns of the failed run so that the retry repeats the same request
// without asking for them again.
void ask_to_retry(HostWindow& app, int wait_seconds, const QString& api_key, const QString& file_path,
                  const QStringList& columns)
{
    const bool retry = app.prompts().question(app.widget(), QStringLiteral("AI đang hết hạn mức miễn phí"),
                                              QStringLiteral("Bạn đã dùng hết hạn mức miễn phí tạm thời của AI.\n"
                                                             "AI sẽ sẵn sàng lại sau khoảng %1 giây.\n\n"
                                                             "Bấm Yes để tự thử lại sau khi chờ, No để hủy.")
                                                  .arg(wait_seconds), Prompts::SafeAnswer::No);
    if (!retry)
        return;
    // A null run means another extraction is already going, so the promise of a retry below must
    // not be shown.
    if (!start_extraction(app, api_key, file_path, columns, wait_seconds))
        return;
    app.prompts().information(app.widget(), QStringLiteral("Đang chờ AI"),
                              QStringLiteral("Sẽ tự động thử lại sau %1 giây. Bạn có thể tiếp tục dùng app.")
                                  .arg(wait_seconds));
}

// Takes the end of a run to the user. The key is needed only for the Quota case, where the whole
// extraction may be started again.
void show_result(HostWindow& app, const ai::ExtractOutcome& outcome, const QString& api_key, const QString& file_path,
                 const QStringList& columns)
{
    switch (outcome.kind) {
    case ai::ExtractOutcome::Kind::Values: {
        // The dialog gets the same column list that went to the worker, not the table's present
        // one, so the values stay matched to the columns they were requested for.
        auto* dialog = new ExtractResultDialog(app, columns, outcome.values, app.widget(), file_path);
        // The dialog is shown without blocking and no pointer to it is kept here, so it deletes
        // itself on closing.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        app.show_nonmodal_dialog(dialog);
        return;
    }
    case ai::ExtractOutcome::Kind::Failed:
        app.prompts().critical(app.widget(), QStringLiteral("Lỗi bóc tách AI"),
                               QStringLiteral("Không thể bóc tách CV:\n%1").arg(outcome.message));
        return;
    case ai::ExtractOutcome::Kind::Quota:
        ask_to_retry(app, outcome.wait_seconds, api_key, file_path, columns);
        return;
    // The user asked for the stop, so no message follows.
    case ai::ExtractOutcome::Kind::Stopped:
        return;
    }
}

} // namespace

void run_import(HostWindow& gui) { run(gui); }

// The checks run from the table to the key to the file, so the user is not asked to pick a CV that
// could not be processed anyway. Each failed check ends the call before a run exists.
void run(HostWindow& app)
{
    Prompts& prompts = app.prompts();
    if (refused_while_one_runs(app))
        return;
    // The column names tell the AI which fields to look for; without columns there is nothing to
    // request.
    if (app.df_main().column_count() == 0) {
        prompts.warning(app.widget(), QStringLiteral("Chưa có cấu trúc cột"),
                        QStringLiteral("Database chưa có cột nào. Hãy Import danh sách hoặc thêm cột trước, để AI "
                                       "biết cần bóc tách những trường thông tin gì."));
        return;
    }

    QString api_key = ai::get_saved_api_key(app.secret_store());
    if (api_key.isEmpty()) {
        if (prompts.question(app.widget(), QStringLiteral("Chưa cấu hình API key AI"),
                             QStringLiteral("Tính năng này cần API key của Google Gemini (miễn phí).\n"
                                            "Bạn chưa cấu hình key - mở cửa sổ '🔑 API Key AI' để lấy & lưu key ngay "
                                            "bây giờ?"), Prompts::SafeAnswer::Yes)) {
            cauhinh4::run_modal(app);
            // Read again from the store because the key window may have been closed without
            // saving; the check below covers that case as well as a No.
            api_key = ai::get_saved_api_key(app.secret_store());
        }
        if (api_key.isEmpty()) {
            prompts.information(app.widget(), QStringLiteral("Thiếu API key"),
                                QStringLiteral("Chưa có API key nên không thể dùng AI. Lấy key miễn phí tại %1 rồi "
                                               "thử lại.")
                                    .arg(system_config::ai_key_page()));
            return;
        }
    }

    const QString path = prompts.open_file(app.widget(), QStringLiteral("Chọn file CV nguồn (PDF / Ảnh)"), download_folders::in_home(),
                                           QStringLiteral("CV Files (*.pdf *.png *.jpg *.jpeg);;PDF (*.pdf);;"
                                                          "Ảnh (*.png *.jpg *.jpeg)"));
    if (path.isEmpty())
        return;
    // The chosen path is checked as well as filtered, so a type without a known MIME type is
    // explained here instead of failing in the run.
    if (supported_mime(path).isEmpty()) {
        prompts.warning(app.widget(), QStringLiteral("Không hỗ trợ"),
                        QStringLiteral("Định dạng '%1' chưa được hỗ trợ.\nChỉ nhận PDF, PNG, JPG - với các định dạng "
                                       "khác (Word, Excel...), hãy mở file và Save As / In (Print) sang PDF rồi thử "
                                       "lại.")
                            .arg(extension_of(path)));
        return;
    }

    app.set_progress(30, QStringLiteral("Đang gửi CV cho AI"));
    // The columns are handed over as they stand now, and the run keeps its own copy for the
    // request and the result.
    if (!start_extraction(app, api_key, path, app.df_main().columns()))
        return;
    // Marks that the run has started; the answer comes later through the end callback.
    app.set_progress(100, QStringLiteral("Đã gửi"));
}

LongRun* start_extraction(HostWindow& app, const QString& api_key, const QString& file_path,
                          const QStringList& columns, int wait_seconds)
{
    // Shared by the run and the timer, so the semaphore lives until both have let go of it.
    // Without a wait there is no gate and the request starts at once.
    auto gate = wait_seconds > 0 ? std::make_shared<RetryGate>() : nullptr;
    // The work function writes here and the end callback reads it; shared ownership keeps it alive
    // after this function returns.
    auto outcome = std::make_shared<ai::ExtractOutcome>();
    // Built here and not inside the run because the service settings are to be read on the
    // interface thread. The work function then carries its own copy.
    ai::AiExtractWorker worker(ai::AiService::from_system(), api_key, file_path, columns);
    LongRun* run = start_long_run(
        app, {EXTRACT_KIND, QStringLiteral("Đang bóc tách bằng AI"), {}, false},
        [gate, outcome, worker, wait_seconds](RunControl& control) {
            if (gate) {
                control.step(0, 0, QStringLiteral("⏳ AI đang hết hạn mức - sẽ tự thử lại sau %1 giây.").arg(wait_seconds));
                // A stop during the wait returns before any request is sent, leaving the outcome
                // unfilled; the end callback does not read it after a stop.
                if (!gate->wait(control))
                    return;
            }
            control.step(0, 0, BUSY_TEXT);
            *outcome = worker.run(control);
        },
        [&app, outcome, api_key, file_path, columns](const RunEnd& end) {
            if (QTimer* retry = app.feature_state().get<ai::AiState>().import4_retry_timer)
                retry->deleteLater(); // a stop during the wait cancels the retry
            // After "Dừng" nothing more shows, even an answer that came meanwhile.
            if (end.stopped)
                return;
            // An error of the run itself is shown here; failures the worker recognised arrive in
            // the outcome and are worded by show_result.
            if (!end.error.isEmpty()) {
                app.prompts().critical(app.widget(), QStringLiteral("Lỗi bóc tách AI"),
                                       QStringLiteral("Không thể bóc tách CV:\n%1").arg(end.error));
                return;
            }
            show_result(app, *outcome, api_key, file_path, columns);
        });
    // The timer is made only once the run is accepted; for a refused start it would open a gate
    // nobody waits at.
    if (run && gate) {
        auto* timer = new QTimer(app.widget());
        timer->setSingleShot(true);
        // A wait of 37 seconds gives 37,000 ms. Waits from the quota reply are capped so that this
        // product fits an int.
        timer->setInterval(wait_seconds * 1000);
        // The lambda holds the gate itself, so releasing it is valid even if the run has already
        // dropped its share.
        QObject::connect(timer, &QTimer::timeout, timer, [timer, gate] {
            gate->released.release();
            timer->deleteLater();
        });
        // Kept in the shared state so that the end callback can find the timer and delete it when
        // the run ends.
        app.feature_state().get<ai::AiState>().import4_retry_timer = timer;
        timer->start();
    }
    return run;
}

} // namespace import4
