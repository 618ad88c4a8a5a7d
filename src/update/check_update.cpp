#include "update/check_update.h"

#include "actions/prompts.h"
#include "update/update_windows.h"

bool apply_update(Updater& updater, const UpdateRecord& record, QString* error)
{
    StartupUpdateWindow window;
    return updater.install(record, window, error);
}

void check_update_now(QWidget* parent, Updater& updater, Prompts& prompts, const std::function<bool()>& before_install)
{
    const QString title = QStringLiteral("Check Update");
    const Updater::Latest latest = updater.get_latest();
    switch (latest.status) {
    case Updater::Latest::Status::Unreachable:
        prompts.critical(parent, title, QStringLiteral("Không kết nối được máy chủ Corvant — thử lại sau."));
        return;
    case Updater::Latest::Status::NotAnObject:
        prompts.critical(parent, QStringLiteral("Lỗi Check Update"),
                         QStringLiteral("Không thể kiểm tra cập nhật:\n%1").arg(latest.error));
        return;
    case Updater::Latest::Status::Ok:
        break;
    }
    if (!latest.newer) {
        prompts.information(parent, title,
                            QStringLiteral("✅ Đang dùng bản mới nhất (v%1).").arg(QLatin1String(CURRENT_VERSION)));
        return;
    }
    const UpdateRecord& record = *latest.newer;
    if (!prompts.question(parent, QStringLiteral("Có bản cập nhật mới"),
                          QStringLiteral("Có bản mới v%1 — tải và cài ngay?\n\n%2").arg(record.version, record.notes),
                          Prompts::SafeAnswer::No))
        return;
    if (before_install && !before_install())
        return;
    DialogDownloadProgress progress(parent);
    QString error;
    if (!updater.install(record, progress, &error))
        prompts.critical(parent, QStringLiteral("Cập nhật thất bại"), error);
}
