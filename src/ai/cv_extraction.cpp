/*
 * Prepares a CV request and reads its answer: a MIME type chosen from the file's extension, a
 * prompt asking for one JSON object keyed by column name, and that object turned back into texts.
 * Prompt and result must be given the same column names, since values are looked up by exact key.
 */
#include "ai/cv_extraction.h"

#include <QFileInfo>

namespace import4 {

namespace {

bool is_empty_value(const ordered_json& v)
{
    if (v.is_null())
        return true;
    if (v.is_boolean())
        return !v.get<bool>();
    if (v.is_number())
        return v.get<double>() == 0.0;
    // For a JSON string, empty() on the value is false even when the text is "", so the text
    // itself is tested too.
    if (v.is_string() || v.is_array() || v.is_object())
        return v.empty() || (v.is_string() && v.get<std::string>().empty());
    return false;
}

} // namespace

QString extension_of(const QString& path)
{
    // Only the part after the last dot counts: "cv.final.PDF" gives ".pdf".
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

QString supported_mime(const QString& path)
{
    const QString ext = extension_of(path);
    if (ext == QLatin1String(".pdf"))
        return QStringLiteral("application/pdf");
    if (ext == QLatin1String(".png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return QStringLiteral("image/jpeg");
    return {};
}

QString extraction_prompt(const QStringList& columns)
{
    QStringList names;
    // Each name is written as a JSON string, so quotes and backslashes in it are escaped and the
    // list stays valid JSON. Invalid UTF-8 is replaced instead of throwing.
    for (const QString& c : columns)
        names << QString::fromStdString(
            ordered_json(c.toStdString()).dump(-1, ' ', false, ordered_json::error_handler_t::replace));
    return QStringList{
        QStringLiteral("Bạn là công cụ bóc tách thông tin CV ứng viên (tiếng Việt hoặc tiếng Anh)."),
        QStringLiteral("Dưới đây là danh sách các trường cần trích xuất (tên cột trong database):"),
        QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']'),
        QString(),
        QStringLiteral("Hãy đọc nội dung CV đính kèm và trả về DUY NHẤT một JSON object:"),
        QStringLiteral("- Key: đúng nguyên văn từng tên cột ở trên (không thêm, không bớt, không đổi tên)."),
        QStringLiteral("- Value: nội dung trích được cho cột đó (kiểu chuỗi). Không tìm thấy thì để \"\"."),
        QStringLiteral("- Ngày tháng định dạng dd/mm/yyyy nếu xác định được."),
        QStringLiteral("- KHÔNG giải thích, KHÔNG markdown, KHÔNG ```json - chỉ trả về JSON thuần."),
    }
        .join(QLatin1Char('\n'));
}

// The result has one entry per column in the same order, so callers can pair them by index. An
// answer that is not an object gives empty texts throughout, and keys that match no column are
// ignored.
QStringList extraction_result(const ordered_json& answer, const QStringList& columns)
{
    QStringList values;
    for (const QString& column : columns) {
        const auto it = answer.is_object() ? answer.find(column.toStdString()) : answer.end();
        values << ((it == answer.end() || is_empty_value(*it)) ? QString() : json_text(*it));
    }
    return values;
}

} // namespace import4
