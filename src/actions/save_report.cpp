/*
 * Saves the database through the host window and turns a failure into one critical box, so
 * features share the same wording. The error text that save_database fills in travels to
 * report_save_failure, which puts it inside the message.
 */
#include "actions/save_report.h"

#include "actions/host_window.h"
#include "actions/prompts.h"

void report_save_failure(HostWindow& host, const QString& error)
{
    host.prompts().critical(host.widget(), QStringLiteral("Lỗi lưu database"),
                            QStringLiteral("Không lưu được dữ liệu vào file database:\n%1\n\n"
                                           "Các thay đổi vẫn còn trong chương trình nhưng chưa được ghi ra file. "
                                           "Hãy kiểm tra thư mục database (còn chỗ trống, file không bị mở ở "
                                           "chương trình khác) rồi bấm \"💾  Lưu lại\".")
                                .arg(error));
}

bool save_or_report(HostWindow& host, bool refresh_ui)
{
    QString error;
    if (host.save_database(refresh_ui, &error))
        return true;
    // The user has been told by the time false is returned, so a caller need not report the
    // failure again.
    report_save_failure(host, error);
    return false;
}
