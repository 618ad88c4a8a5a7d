#include "ai/import4.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "ai/ai_key.h"
#include "ai/ai_state.h"
#include "ai/api_key_dialog.h"
#include "ai/cv_extraction.h"
#include "ai/extract_result_dialog.h"
#include "core/system_config.h"

#include <QDir>
#include <QProgressDialog>
#include <QTimer>

namespace import4 {

namespace {

QString start_folder()
{
    const QDir home = QDir::home();
    return home.exists(QStringLiteral("Downloads")) ? home.filePath(QStringLiteral("Downloads")) : home.path();
}

QProgressDialog* show_busy_dialog(HostWindow& app)
{
    auto* busy = new QProgressDialog(QStringLiteral("🤖 AI đang đọc và bóc tách CV, vui lòng chờ..."), QString(), 0, 0,
                                     app.widget());
    busy->setWindowTitle(QStringLiteral("Đang bóc tách bằng AI"));
    busy->setWindowModality(Qt::WindowModal);
    busy->setMinimumDuration(0);
    busy->setAutoClose(false);
    busy->setAutoReset(false);
    busy->setAttribute(Qt::WA_DeleteOnClose);
    busy->show();
    return busy;
}

void close_busy(QPointer<QProgressDialog> busy)
{
    if (busy)
        busy->close();
}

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
    ai::AiState& state = app.feature_state().get<ai::AiState>();
    auto* timer = new QTimer(app.widget());
    timer->setSingleShot(true);
    timer->setInterval(wait_seconds * 1000);
    QObject::connect(timer, &QTimer::timeout, app.widget(), [&app, timer, api_key, file_path, columns] {
        timer->deleteLater();
        // The worker that ran out of quota has sent its signal; let it end first.
        if (ai::AiExtractWorker* previous = app.feature_state().get<ai::AiState>()._import4_worker)
            previous->wait();
        start_extraction(app, api_key, file_path, columns);
    });
    state.import4_retry_timer = timer;
    timer->start();
    app.prompts().information(app.widget(), QStringLiteral("Đang chờ AI"),
                              QStringLiteral("Sẽ tự động thử lại sau %1 giây. Bạn có thể tiếp tục dùng app.")
                                  .arg(wait_seconds));
}

} // namespace

void run_import(HostWindow& gui) { run(gui); }

void run(HostWindow& app)
{
    Prompts& prompts = app.prompts();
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

    const QString path = prompts.open_file(app.widget(), QStringLiteral("Chọn file CV nguồn (PDF / Ảnh)"), start_folder(),
                                           QStringLiteral("CV Files (*.pdf *.png *.jpg *.jpeg);;PDF (*.pdf);;"
                                                          "Ảnh (*.png *.jpg *.jpeg)"));
    if (path.isEmpty())
        return;
    if (supported_mime(path).isEmpty()) {
        prompts.warning(app.widget(), QStringLiteral("Không hỗ trợ"),
                        QStringLiteral("Định dạng '%1' chưa được hỗ trợ.\nChỉ nhận PDF, PNG, JPG - với các định dạng "
                                       "khác (Word, Excel...), hãy mở file và Save As / In (Print) sang PDF rồi thử "
                                       "lại.")
                            .arg(extension_of(path)));
        return;
    }

    app.set_progress(30, QStringLiteral("Đang gửi CV cho AI"));
    start_extraction(app, api_key, path, app.df_main().columns());
    app.set_progress(100, QStringLiteral("Đã gửi"));
}

void start_extraction(HostWindow& app, const QString& api_key, const QString& file_path, const QStringList& columns)
{
    const QPointer<QProgressDialog> busy = show_busy_dialog(app);
    auto* worker = new ai::AiExtractWorker(ai::AiService::from_system(), api_key, file_path, columns, app.widget());
    ai::AiState& state = app.feature_state().get<ai::AiState>();
    state.keep(worker);
    state._import4_worker = worker;

    QObject::connect(worker, &ai::AiExtractWorker::finished_ok, app.widget(),
                     [&app, busy, columns, file_path](const QStringList& values) {
                         close_busy(busy);
                         auto* dialog = new ExtractResultDialog(app, columns, values, app.widget(), file_path);
                         dialog->setAttribute(Qt::WA_DeleteOnClose);
                         app.show_nonmodal_dialog(dialog);
                     });
    QObject::connect(worker, &ai::AiExtractWorker::failed, app.widget(), [&app, busy](const QString& message) {
        close_busy(busy);
        app.prompts().critical(app.widget(), QStringLiteral("Lỗi bóc tách AI"),
                               QStringLiteral("Không thể bóc tách CV:\n%1").arg(message));
    });
    QObject::connect(worker, &ai::AiExtractWorker::quota_exceeded, app.widget(),
                     [&app, busy, api_key, file_path, columns](int wait_seconds) {
                         close_busy(busy);
                         ask_to_retry(app, wait_seconds, api_key, file_path, columns);
                     });
    worker->start();
}

} // namespace import4
