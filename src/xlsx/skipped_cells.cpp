#include "xlsx/skipped_cells.h"

#include "core/console.h"

#include <QFileInfo>

namespace xlsx {

namespace {
// A reference of garbage can be long; the line shows its start.
constexpr std::size_t SHOWN_REFERENCE = 40;
} // namespace

void SkippedCells::note(std::string_view reference)
{
    if (count_++ == 0)
        first_.assign(reference.substr(0, SHOWN_REFERENCE));
}

void SkippedCells::report(const QString& path, const QString& sheet) const
{
    if (count_ == 0)
        return;
    const QString reference = QString::fromUtf8(first_.data(), qsizetype(first_.size()));
    const QString first = first_.empty() ? QStringLiteral("(không có địa chỉ)") : QStringLiteral("'%1'").arg(reference);
    console_line(QStringLiteral("File '%1', sheet '%2': bỏ qua %3 ô có địa chỉ ô không hợp lệ (ô đầu tiên: %4); "
                                "các ô khác vẫn được đọc.")
                     .arg(QFileInfo(path).fileName(), sheet)
                     .arg(count_)
                     .arg(first));
}

} // namespace xlsx
