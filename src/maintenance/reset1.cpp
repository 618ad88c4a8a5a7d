/*
 * Deletes the workbook file after a confirmation, unless its path turns out to be one of the
 * settings files. run_reset goes in a fixed order: ask, check the path, delete the file, and only
 * then have the host forget the database and the journal drop its batches. A refusal or a failed
 * deletion stops before those last steps, so table and journal stay as they were.
 */
#include "maintenance/reset1.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "core/console.h"
#include "journal/import_journal.h"
#include "settings/settings_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace reset1 {

namespace {

// The same file, also when reached through a link or by another spelling.
bool same_file(const QString& a, const QString& b)
{
#ifdef Q_OS_WIN
    // File names here differ only in appearance when their case differs: Config.json and
    // config.json are one file.
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    // Compares the spelled-out paths first, which also works when neither file exists:
    // data/../a.json and a.json come out the same.
    if (QDir::cleanPath(fa.absoluteFilePath()).compare(QDir::cleanPath(fb.absoluteFilePath()), cs) == 0)
        return true;
    // Resolves links. Both files must exist, because canonicalFilePath() is empty for a missing
    // one and two missing files would count as the same.
    return fa.exists() && fb.exists() && fa.canonicalFilePath().compare(fb.canonicalFilePath(), cs) == 0;
}

} // namespace

bool is_protected_path(const QString& db_path)
{
    for (const KnownConfigFile& f : KNOWN_CONFIG_FILES)
        if (same_file(db_path, settings_path(QLatin1String(f.name))))
            return true;
    return false;
}

void run_reset(HostWindow& host)
{
    Prompts& prompts = host.prompts();
    if (!prompts.question(host.widget(), QStringLiteral("Cảnh báo nguy hiểm"),
                          QStringLiteral("Bạn có chắc chắn muốn XÓA TOÀN BỘ DỮ LIỆU trong Database?\nFile database sẽ "
                                         "bị XÓA KHỎI Ổ ĐĨA. Thao tác này không thể hoàn tác!"),
                                         Prompts::SafeAnswer::No))
        return;
    // Read once, so that the check, the deletion and the journal clean-up all concern the same
    // path.
    const QString path = host.db_path();
    if (is_protected_path(path)) {
        prompts.critical(host.widget(), QStringLiteral("Từ chối reset"),
                         QStringLiteral("Đường dẫn database hiện tại đang trùng với 1 file CẤU HÌNH HỆ THỐNG, không "
                                        "phải file database thật. Đã từ chối xóa để bảo vệ cấu hình.\n\nVào ⚙️ CẤU "
                                        "HÌNH -> 'Đổi vị trí Database' để đặt lại đường dẫn đúng rồi thử lại."));
        host.set_progress(0);
        return;
    }
    QFile file(path);
    // A file that is already gone is no error: the reset goes on and clears the table and the
    // journal.
    if (file.exists() && !file.remove()) {
        prompts.critical(host.widget(), QStringLiteral("Lỗi"),
                         QStringLiteral("Không thể reset data:\n%1").arg(file.errorString()));
        host.set_progress(0);
        return;
    }
    host.forget_deleted_database();
    // The journal's batches of the deleted workbook have nothing left to undo.
    if (QString error; !forget_workbook_batches(path, &error))
        console_line(QStringLiteral("Không ghi được nhật ký import: %1").arg(error));
    host.set_progress(0);
    prompts.information(host.widget(), QStringLiteral("Thành công"),
                        QStringLiteral("Đã xóa toàn bộ database. Bấm nút '📥 Import Database' trên thanh công cụ để "
                                       "nạp lại từ đầu."));
}

} // namespace reset1
