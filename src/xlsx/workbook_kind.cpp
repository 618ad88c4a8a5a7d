#include "xlsx/workbook_kind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>

namespace xlsx {

namespace {

constexpr char OLE_SIGNATURE[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr qint64 OLE_SIGNATURE_SIZE = 8;
// A ZIP package starts with a member's local header, or with the end record when it has
// no member; a spanned archive with the spanning marker.
constexpr const char* ZIP_STARTS[] = {"PK\x03\x04", "PK\x05\x06", "PK\x07\x08"};
constexpr char ZIP_END_SIGNATURE[] = "PK\x05\x06";
constexpr qint64 ZIP_END_RECORD_SIZE = 22;
constexpr qint64 ZIP_MAX_COMMENT = 0xFFFF;

// An OLE directory entry: 128 bytes, the name in UTF-16LE in the first 64, the name's
// length in bytes (terminator included) at 64, the object type at 66 (2: a stream).
// Directory sectors are whole sectors, so every entry starts on a 128-byte boundary of
// the file; looking at each boundary finds the entry without trusting the container's
// allocation tables.
constexpr qint64 OLE_ENTRY_SIZE = 128;
constexpr int OLE_NAME_LENGTH_AT = 64;
constexpr int OLE_TYPE_AT = 66;
constexpr char OLE_STREAM = 2;

QByteArray ole_entry_name(const char* name)
{
    QByteArray utf16;
    for (const char* p = name; *p; ++p)
        utf16.append(*p).append('\0');
    return utf16.append('\0').append('\0');
}

bool holds_ole_stream(QFile& file, const char* name)
{
    const QByteArray wanted = ole_entry_name(name);
    constexpr qint64 BLOCK = OLE_ENTRY_SIZE * 8192;
    file.seek(0);
    for (;;) {
        const QByteArray block = file.read(BLOCK);
        for (qint64 at = 0; at + OLE_ENTRY_SIZE <= block.size(); at += OLE_ENTRY_SIZE) {
            const char* entry = block.constData() + at;
            const bool named = std::uint8_t(entry[OLE_NAME_LENGTH_AT]) == wanted.size()
                               && entry[OLE_NAME_LENGTH_AT + 1] == 0
                               && std::memcmp(entry, wanted.constData(), std::size_t(wanted.size())) == 0;
            if (named && entry[OLE_TYPE_AT] == OLE_STREAM)
                return true;
        }
        if (block.size() < BLOCK)
            return false;
    }
}

bool has_zip_end_record(QFile& file)
{
    const qint64 tail = std::min(file.size(), ZIP_END_RECORD_SIZE + ZIP_MAX_COMMENT);
    file.seek(file.size() - tail);
    return file.read(tail).contains(QByteArray::fromRawData(ZIP_END_SIGNATURE, 4));
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

WorkbookKind workbook_kind(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return WorkbookKind::Folder;
    if (!info.exists())
        return WorkbookKind::Missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return WorkbookKind::Unreadable;
    if (file.size() == 0)
        return WorkbookKind::Empty;
    const QByteArray head = file.read(OLE_SIGNATURE_SIZE);
    for (const char* start : ZIP_STARTS)
        if (head.startsWith(start))
            return WorkbookKind::Zip;
    if (head == QByteArray::fromRawData(OLE_SIGNATURE, OLE_SIGNATURE_SIZE))
        return holds_ole_stream(file, "EncryptedPackage") ? WorkbookKind::EncryptedOle : WorkbookKind::OtherOle;
    // Data in front of a package (a self-extracting archive) leaves its end record last.
    return has_zip_end_record(file) ? WorkbookKind::Zip : WorkbookKind::Unknown;
}

QString workbook_kind_text(WorkbookKind kind, const QString& path)
{
    switch (kind) {
    case WorkbookKind::Missing:
        return QStringLiteral("Không tìm thấy file '%1'.").arg(shown(path));
    case WorkbookKind::Folder:
        return QStringLiteral("'%1' là một thư mục, không phải file.").arg(shown(path));
    case WorkbookKind::Unreadable:
        return QStringLiteral("không có quyền đọc file '%1' hoặc file đang bị một chương trình khác mở và khóa. "
                              "Hãy đóng file trong chương trình đó hoặc kiểm tra quyền truy cập rồi thử lại.")
            .arg(shown(path));
    case WorkbookKind::Empty:
        return QStringLiteral("File rỗng (0 byte): '%1' không có dữ liệu nào. "
                              "Hãy lấy lại bản đầy đủ của file rồi thử lại.")
            .arg(shown(path));
    case WorkbookKind::EncryptedOle:
        return QStringLiteral("File được đặt mật khẩu: '%1'. Hãy mở file bằng Excel, bỏ mật khẩu (File > Info > "
                              "Protect Workbook > Encrypt with Password, xóa mật khẩu), lưu lại rồi thử lại.")
            .arg(shown(path));
    case WorkbookKind::OtherOle:
        return QStringLiteral("File '%1' là file Excel 97-2003 (.xls) hoặc tài liệu Office dạng cũ, không phải "
                              "workbook .xlsx. Hãy mở bằng Excel, lưu lại dạng .xlsx rồi thử lại.")
            .arg(shown(path));
    case WorkbookKind::Unknown:
        return QStringLiteral("File '%1' không phải workbook Excel (.xlsx, .xlsm).").arg(shown(path));
    case WorkbookKind::Zip:
        break;
    }
    return {};
}

QString not_a_workbook_text(const QString& path) { return workbook_kind_text(workbook_kind(path), path); }

} // namespace xlsx
