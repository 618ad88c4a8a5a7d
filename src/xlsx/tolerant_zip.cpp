#include "xlsx/tolerant_zip.h"

#include "xlsx/skipped_cells.h"
#include "xlsx/workbook_kind.h"
#include "xlsx/xml_scanner.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_set>

namespace xlsx {

namespace {

constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint32_t DESCRIPTOR_SIGNATURE = 0x08074b50;
constexpr std::size_t LOCAL_HEADER_SIZE = 30;
constexpr std::size_t CENTRAL_HEADER_SIZE = 46;
constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t MAX_COMMENT = 0xFFFF;
constexpr std::uint16_t FLAG_ENCRYPTED = 0x0001;
constexpr std::uint16_t FLAG_DESCRIPTOR = 0x0008;
constexpr std::uint16_t METHOD_STORED = 0;
constexpr std::uint16_t METHOD_DEFLATE = 8;
constexpr std::uint32_t ZIP64_MARK = 0xFFFFFFFF;

std::uint16_t u16(const std::string& d, std::size_t at)
{
    return std::uint16_t(std::uint8_t(d[at]) | std::uint8_t(d[at + 1]) << 8);
}

std::uint32_t u32(const std::string& d, std::size_t at)
{
    return std::uint32_t(u16(d, at)) | std::uint32_t(u16(d, at + 2)) << 16;
}

std::uint64_t u64(const std::string& d, std::size_t at)
{
    return std::uint64_t(u32(d, at)) | std::uint64_t(u32(d, at + 4)) << 32;
}

bool signature_at(const std::string& d, std::size_t at, std::uint32_t signature)
{
    return at + 4 <= d.size() && u32(d, at) == signature;
}

// The 64-bit values of a ZIP64 extra field, in the order the format lists them, for the
// fields whose 32-bit slot holds the ZIP64 mark.
struct Zip64Sizes {
    std::optional<std::uint64_t> uncompressed, compressed, offset;
};

Zip64Sizes zip64_extra(const std::string& d, std::size_t extra, std::size_t length, bool want_uncompressed,
                       bool want_compressed, bool want_offset)
{
    Zip64Sizes out;
    std::size_t p = extra;
    const std::size_t end = std::min(d.size(), extra + length);
    while (p + 4 <= end) {
        const std::uint16_t id = u16(d, p);
        const std::uint16_t size = u16(d, p + 2);
        const std::size_t body = p + 4;
        if (body + size > end)
            break;
        if (id == 0x0001) {
            std::size_t q = body;
            auto take = [&](bool wanted, std::optional<std::uint64_t>& slot) {
                if (wanted && q + 8 <= body + size) {
                    slot = u64(d, q);
                    q += 8;
                }
            };
            take(want_uncompressed, out.uncompressed);
            take(want_compressed, out.compressed);
            take(want_offset, out.offset);
            break;
        }
        p = body + size;
    }
    return out;
}

bool plausible_name(std::string_view name)
{
    if (name.empty())
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return c == '\0'; });
}

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

} // namespace

// ------------------------------------------------------------------ the archive

bool TolerantZip::open(const QString& path, QString* error)
{
    data_.clear();
    entries_.clear();
    parts_.clear();
    directory_intact_ = false;
    if (const QString not_a_package = not_a_workbook_text(path); !not_a_package.isEmpty()) {
        *error = not_a_package;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("không mở được file: %1").arg(file.errorString());
        return false;
    }
    if (file.size() > MAX_FILE_BYTES) {
        *error = QStringLiteral("file quá lớn (%1 MB)").arg(file.size() >> 20);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) {
        *error = QStringLiteral("không đọc hết file: %1").arg(file.errorString());
        return false;
    }
    data_.assign(bytes.constData(), std::size_t(bytes.size()));

    const bool directory = read_directory();
    if (!directory || !directory_intact_)
        scan_local_headers();
    if (entries_.empty()) {
        data_.clear();
        *error = QStringLiteral("không phải file ZIP (không thấy phần nào của gói)");
        return false;
    }
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.local_offset < b.local_offset; });
    for (std::size_t i = 0; i < entries_.size(); ++i)
        parts_.add(entries_[i].name, std::int64_t(i));
    return true;
}

bool TolerantZip::read_directory()
{
    if (data_.size() < END_RECORD_SIZE)
        return false;
    // The end record sits in the last 22 bytes plus at most a 64 KB comment; the last one
    // found counts (a comment may itself hold the signature).
    std::size_t end_record = std::string::npos;
    const std::size_t lowest = data_.size() > END_RECORD_SIZE + MAX_COMMENT ? data_.size() - END_RECORD_SIZE - MAX_COMMENT : 0;
    for (std::size_t p = data_.size() - END_RECORD_SIZE + 1; p-- > lowest;) {
        if (signature_at(data_, p, END_SIGNATURE)) {
            end_record = p;
            break;
        }
    }
    if (end_record == std::string::npos)
        return false;

    std::uint64_t total = u16(data_, end_record + 10);
    std::uint64_t directory_size = u32(data_, end_record + 12);
    std::uint64_t directory_offset = u32(data_, end_record + 16);
    if ((total == 0xFFFF || directory_size == ZIP64_MARK || directory_offset == ZIP64_MARK) && end_record >= 20
        && signature_at(data_, end_record - 20, ZIP64_LOCATOR_SIGNATURE)) {
        const std::uint64_t record = u64(data_, end_record - 20 + 8);
        if (record + 56 <= data_.size() && signature_at(data_, std::size_t(record), ZIP64_END_SIGNATURE)) {
            total = u64(data_, std::size_t(record) + 32);
            directory_size = u64(data_, std::size_t(record) + 40);
            directory_offset = u64(data_, std::size_t(record) + 48);
        }
    }

    // Where the directory really starts: right before the end record (also when the
    // recorded offset is wrong, or data was put in front of the archive), else where the
    // record says.
    std::optional<std::size_t> start;
    for (const std::uint64_t candidate : {std::uint64_t(end_record) - std::min<std::uint64_t>(directory_size, end_record),
                                          directory_offset}) {
        if (candidate < end_record && signature_at(data_, std::size_t(candidate), CENTRAL_SIGNATURE)) {
            start = std::size_t(candidate);
            break;
        }
    }
    if (!start)
        return total == 0;
    const std::int64_t shift = std::int64_t(*start) - std::int64_t(directory_offset);

    std::uint64_t parsed = 0;
    bool all_found = true;
    std::size_t p = *start;
    while (parsed < total && p + CENTRAL_HEADER_SIZE <= data_.size() && signature_at(data_, p, CENTRAL_SIGNATURE)) {
        const std::uint16_t name_length = u16(data_, p + 28);
        const std::uint16_t extra_length = u16(data_, p + 30);
        const std::uint16_t comment_length = u16(data_, p + 32);
        const std::size_t name_at = p + CENTRAL_HEADER_SIZE;
        if (name_at + name_length + extra_length > data_.size())
            break;
        Entry e;
        e.name.assign(data_, name_at, name_length);
        e.flags = u16(data_, p + 8);
        e.method = u16(data_, p + 10);
        e.crc = u32(data_, p + 16);
        e.compressed_size = u32(data_, p + 20);
        std::uint64_t local = u32(data_, p + 42);
        const Zip64Sizes big = zip64_extra(data_, name_at + name_length, extra_length, u32(data_, p + 24) == ZIP64_MARK,
                                           e.compressed_size == ZIP64_MARK, local == ZIP64_MARK);
        if (big.compressed)
            e.compressed_size = *big.compressed;
        if (big.offset)
            local = *big.offset;
        e.sizes_known = true;

        // The member's own header must be where the directory says, under the same name.
        bool found = false;
        for (const std::int64_t at : {std::int64_t(local) + shift, std::int64_t(local)}) {
            if (at < 0 || std::uint64_t(at) + LOCAL_HEADER_SIZE > data_.size()
                || !signature_at(data_, std::size_t(at), LOCAL_SIGNATURE))
                continue;
            const std::size_t local_name = std::size_t(at) + LOCAL_HEADER_SIZE;
            const std::uint16_t local_name_length = u16(data_, std::size_t(at) + 26);
            if (local_name + local_name_length <= data_.size()
                && std::string_view(data_).substr(local_name, local_name_length) == e.name) {
                e.local_offset = std::uint64_t(at);
                found = true;
                break;
            }
        }
        if (found && plausible_name(e.name))
            entries_.push_back(std::move(e));
        else
            all_found = false;
        ++parsed;
        p = name_at + name_length + extra_length + comment_length;
    }
    directory_intact_ = all_found && parsed == total;
    return parsed > 0 || total == 0;
}

void TolerantZip::scan_local_headers()
{
    static const std::string signature("PK\x03\x04", 4);
    // Members the directory already gave; another member of the same name is another entry.
    std::unordered_set<std::uint64_t> found;
    for (const Entry& e : entries_)
        found.insert(e.local_offset);
    std::size_t p = 0;
    while ((p = data_.find(signature, p)) != std::string::npos) {
        if (p + LOCAL_HEADER_SIZE > data_.size())
            break;
        const std::uint16_t name_length = u16(data_, p + 26);
        const std::uint16_t extra_length = u16(data_, p + 28);
        const std::size_t name_at = p + LOCAL_HEADER_SIZE;
        const std::size_t data_at = name_at + name_length + extra_length;
        if (data_at > data_.size()) {
            p += 4;
            continue;
        }
        Entry e;
        e.name.assign(data_, name_at, name_length);
        if (!plausible_name(e.name)) {
            p += 4;
            continue;
        }
        e.local_offset = p;
        e.flags = u16(data_, p + 6);
        e.method = u16(data_, p + 8);
        if (!(e.flags & FLAG_DESCRIPTOR)) {
            e.crc = u32(data_, p + 14);
            e.compressed_size = u32(data_, p + 18);
            const Zip64Sizes big = zip64_extra(data_, name_at + name_length, extra_length,
                                               u32(data_, p + 22) == ZIP64_MARK, e.compressed_size == ZIP64_MARK, false);
            if (big.compressed)
                e.compressed_size = *big.compressed;
            e.sizes_known = true;
        }
        const std::uint64_t next = e.sizes_known ? data_at + e.compressed_size : data_at;
        if (found.insert(e.local_offset).second)
            entries_.push_back(std::move(e));
        // Skip the member's data when its size is known, so nothing inside it is taken
        // for a header; a member with a trailing descriptor is searched through, and so
        // is one whose declared size does not end where a ZIP record starts (a wrong size
        // must not hide the members after it).
        const bool next_is_record = next == data_.size()
                                    || (next < data_.size()
                                        && (signature_at(data_, std::size_t(next), LOCAL_SIGNATURE)
                                            || signature_at(data_, std::size_t(next), CENTRAL_SIGNATURE)
                                            || signature_at(data_, std::size_t(next), DESCRIPTOR_SIGNATURE)));
        p = next > p && next_is_record ? std::size_t(next) : data_at;
    }
}

const TolerantZip::Entry* TolerantZip::find(std::string_view name) const
{
    const std::int64_t index = parts_.find(name);
    return index < 0 ? nullptr : &entries_[std::size_t(index)];
}

std::vector<std::string> TolerantZip::names() const
{
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_)
        out.push_back(part_name_of_zip_entry(e.name));
    return out;
}

TolerantZip::Status TolerantZip::read(std::string_view name, std::string& out, QString* error) const
{
    out.clear();
    const Entry* e = find(name);
    if (!e) {
        *error = QStringLiteral("không có phần %1").arg(qs(name));
        return Status::Missing;
    }
    auto damaged = [&](const QString& why) {
        out.clear();
        *error = QStringLiteral("phần %1 hỏng: %2").arg(qs(name), why);
        return Status::Damaged;
    };
    const std::size_t header = std::size_t(e->local_offset);
    const std::size_t data_at = header + LOCAL_HEADER_SIZE + u16(data_, header + 26) + u16(data_, header + 28);
    if (data_at > data_.size())
        return damaged(QStringLiteral("dữ liệu bị cắt"));
    if (e->flags & FLAG_ENCRYPTED)
        return damaged(QStringLiteral("được mã hóa"));

    std::size_t consumed = 0;
    if (e->method == METHOD_STORED) {
        if (!e->sizes_known)
            return damaged(QStringLiteral("không rõ kích thước"));
        if (e->compressed_size > data_.size() - data_at)
            return damaged(QStringLiteral("dữ liệu bị cắt"));
        if (e->compressed_size > MAX_MEMBER_BYTES)
            return damaged(QStringLiteral("quá lớn"));
        out.assign(data_, data_at, std::size_t(e->compressed_size));
        consumed = out.size();
    } else if (e->method == METHOD_DEFLATE) {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return damaged(QStringLiteral("không giải nén được"));
        // A deflate stream marks its own end; the declared size may be wrong.
        const std::size_t available = data_.size() - data_at;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data_.data() + data_at));
        std::size_t fed = 0;
        int rc = Z_OK;
        char chunk[64 * 1024];
        while (rc == Z_OK) {
            if (z.avail_in == 0 && fed < available) {
                const std::size_t step = std::min<std::size_t>(available - fed, 1u << 30);
                z.avail_in = uInt(step);
                fed += step;
            }
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = sizeof chunk;
            rc = inflate(&z, Z_NO_FLUSH);
            out.append(chunk, sizeof chunk - z.avail_out);
            if (out.size() > MAX_MEMBER_BYTES) {
                inflateEnd(&z);
                return damaged(QStringLiteral("quá lớn"));
            }
            if (rc == Z_BUF_ERROR && z.avail_in == 0 && fed >= available)
                break;
            if (rc == Z_BUF_ERROR)
                rc = Z_OK; // output was full; go on
        }
        consumed = std::size_t(z.total_in);
        inflateEnd(&z);
        if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_NEED_DICT)
            return damaged(QStringLiteral("dữ liệu nén sai"));
        if (rc != Z_STREAM_END)
            return damaged(QStringLiteral("dữ liệu bị cắt"));
    } else {
        return damaged(QStringLiteral("kiểu nén %1 không hỗ trợ").arg(e->method));
    }

    const std::uint32_t actual = std::uint32_t(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out.data()), uInt(out.size())));
    std::optional<std::uint32_t> expected;
    if (e->sizes_known) {
        expected = e->crc;
    } else {
        // A member found by its own header with a descriptor after its data.
        std::size_t descriptor = data_at + consumed;
        if (signature_at(data_, descriptor, DESCRIPTOR_SIGNATURE))
            descriptor += 4;
        if (descriptor + 4 <= data_.size())
            expected = u32(data_, descriptor);
    }
    if (expected && *expected != actual)
        return damaged(QStringLiteral("sai mã kiểm tra CRC"));
    return Status::Ok;
}

// ------------------------------------------------------------------ text patterns

namespace text_xml {

std::string decode_entities(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        const std::size_t semi = text.find(';', amp + 1);
        if (semi == std::string_view::npos || semi - amp > 12) {
            out += '&';
            i = amp + 1;
            continue;
        }
        const std::string_view entity = text.substr(amp + 1, semi - amp - 1);
        bool decoded = true;
        if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "amp")
            out += '&';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            char32_t cp = 0;
            decoded = !digits.empty();
            for (char c : digits) {
                int v = -1;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                if (v < 0 || cp > 0x10FFFF) {
                    decoded = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + char32_t(v);
            }
            if (decoded && (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
                decoded = false;
            if (decoded)
                detail::append_utf8(out, cp);
        } else {
            decoded = false;
        }
        if (decoded) {
            i = semi + 1;
        } else {
            out += '&';
            i = amp + 1;
        }
    }
    return out;
}

} // namespace text_xml

namespace {

bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_'
        || c == '-' || c == '.';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Element {
    std::string_view attributes;
    std::string_view content; // empty for a self-closing element
};

// Every complete element named `tag` (any namespace prefix) in `text`, in document
// order. The elements looked for here never nest, so each runs from its start tag to the
// next end tag of its name; an element cut off before its end ends the search.
template <typename Visit>
void for_each_element(std::string_view text, std::string_view tag, Visit visit)
{
    std::size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        std::size_t p = pos + 1;
        while (p < text.size() && is_name_char(text[p]))
            ++p;
        const std::string_view qname = text.substr(pos + 1, p - pos - 1);
        const std::size_t colon = qname.rfind(':');
        const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
        if (local != tag || p >= text.size() || !(is_space(text[p]) || text[p] == '>' || text[p] == '/')) {
            pos = p > pos + 1 ? p : pos + 1;
            continue;
        }
        const std::size_t close = text.find('>', p);
        if (close == std::string_view::npos)
            return;
        std::string_view attributes = text.substr(p, close - p);
        if (!attributes.empty() && attributes.back() == '/') {
            attributes.remove_suffix(1);
            if (!visit(Element{attributes, {}}))
                return;
            pos = close + 1;
            continue;
        }
        std::size_t end = close + 1;
        for (;;) {
            end = text.find("</", end);
            if (end == std::string_view::npos)
                return;
            const std::size_t after = end + 2 + qname.size();
            if (text.substr(end + 2, qname.size()) == qname && after < text.size()
                && (text[after] == '>' || is_space(text[after])))
                break;
            end += 2;
        }
        if (!visit(Element{attributes, text.substr(close + 1, end - close - 1)}))
            return;
        pos = text.find('>', end);
        if (pos == std::string_view::npos)
            return;
    }
}

// The value of attribute `name` ("r", "Target"); with `any_prefix`, `name` is the local
// part of a prefixed attribute ("id" finds "r:id").
std::optional<std::string_view> attribute(std::string_view attributes, std::string_view name, bool any_prefix = false)
{
    std::size_t p = 0;
    while (p < attributes.size()) {
        while (p < attributes.size() && is_space(attributes[p]))
            ++p;
        const std::size_t name_start = p;
        while (p < attributes.size() && attributes[p] != '=' && !is_space(attributes[p]))
            ++p;
        const std::string_view found = attributes.substr(name_start, p - name_start);
        while (p < attributes.size() && is_space(attributes[p]))
            ++p;
        if (p >= attributes.size() || attributes[p] != '=')
            return std::nullopt;
        ++p;
        while (p < attributes.size() && is_space(attributes[p]))
            ++p;
        if (p >= attributes.size() || (attributes[p] != '"' && attributes[p] != '\''))
            return std::nullopt;
        const char quote = attributes[p++];
        const std::size_t value_end = attributes.find(quote, p);
        if (value_end == std::string_view::npos)
            return std::nullopt;
        const std::string_view value = attributes.substr(p, value_end - p);
        p = value_end + 1;
        if (any_prefix) {
            const std::size_t colon = found.find(':');
            if (colon != std::string_view::npos && colon > 0 && found.substr(colon + 1) == name)
                return value;
        } else if (found == name) {
            return value;
        }
    }
    return std::nullopt;
}

QString text_of(std::string_view raw) { return qs(text_xml::decode_entities(raw)); }

// The concatenated, decoded texts of every `t` element in `content`.
QString joined_t_texts(std::string_view content)
{
    std::string joined;
    for_each_element(content, "t", [&](const Element& t) {
        joined += text_xml::decode_entities(t.content);
        return true;
    });
    return qs(joined);
}

std::optional<std::string_view> first_v(std::string_view content)
{
    std::optional<std::string_view> v;
    for_each_element(content, "v", [&](const Element& e) {
        v = e.content;
        return false;
    });
    return v;
}

// "AB12" -> row 12, column 28 (both 1-based). Upper-case letters only, as Excel writes
// them; rows and columns within the sheet's limits.
bool parse_reference(std::string_view ref, int& row, int& col)
{
    constexpr int MAX_ROW = 1048576, MAX_COL = 16384;
    std::size_t i = 0;
    col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
        col = col * 26 + (ref[i] - 'A' + 1);
        ++i;
    }
    if (i == 0 || i > 3 || col > MAX_COL || i == ref.size())
        return false;
    row = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9')
            return false;
        row = row * 10 + (ref[i] - '0');
        if (row > MAX_ROW)
            return false;
    }
    return row >= 1;
}

bool is_numbered_sheet_part(const std::string& name)
{
    static constexpr std::string_view prefix = "xl/worksheets/sheet";
    static constexpr std::string_view suffix = ".xml";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0
        || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string_view digits = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The worksheet part the workbook names for `sheet_name` (else its first sheet), and
// that sheet's name; an empty part when the workbook or its relationships cannot tell.
std::string listed_sheet_part(const TolerantZip& zip, const QString& sheet_name, QString* listed_name)
{
    std::string workbook, relationships;
    QString ignored;
    if (zip.read("xl/workbook.xml", workbook, &ignored) != TolerantZip::Status::Ok
        || zip.read("xl/_rels/workbook.xml.rels", relationships, &ignored) != TolerantZip::Status::Ok)
        return {};
    std::vector<std::pair<QString, std::string>> sheets; // name, relationship id
    for_each_element(workbook, "sheet", [&](const Element& s) {
        const auto name = attribute(s.attributes, "name");
        const auto id = attribute(s.attributes, "id", true);
        if (name && id)
            sheets.emplace_back(text_of(*name), text_xml::decode_entities(*id));
        return true;
    });
    if (sheets.empty())
        return {};
    std::map<std::string, std::string> targets;
    for_each_element(relationships, "Relationship", [&](const Element& r) {
        const auto id = attribute(r.attributes, "Id");
        const auto target = attribute(r.attributes, "Target");
        if (id && target)
            targets.emplace(text_xml::decode_entities(*id), text_xml::decode_entities(*target));
        return true;
    });
    auto chosen = std::find_if(sheets.begin(), sheets.end(), [&](const auto& s) { return s.first == sheet_name; });
    if (chosen == sheets.end())
        chosen = sheets.begin();
    const auto target = targets.find(chosen->second);
    if (target == targets.end())
        return {};
    std::string part = target->second;
    while (!part.empty() && part.front() == '/')
        part.erase(0, 1);
    if (part.compare(0, 3, "xl/") != 0)
        part = "xl/" + part;
    if (!zip.has(part))
        return {};
    *listed_name = chosen->first;
    return part;
}

} // namespace

TextSheetRows read_sheet_text_rows(const QString& path, const QString& sheet_name, int start_row, int span)
{
    TextSheetRows result;
    start_row = std::max(start_row, 1);
    span = std::max(span, 1);
    TolerantZip zip;
    if (!zip.open(path, &result.error)) {
        result.beyond_repair = true;
        return result;
    }

    QString shown_sheet;
    std::string part = listed_sheet_part(zip, sheet_name, &shown_sheet);
    if (part.empty()) {
        std::vector<std::string> numbered;
        for (const std::string& name : zip.names())
            if (is_numbered_sheet_part(name))
                numbered.push_back(name);
        if (numbered.empty()) {
            result.error = QStringLiteral("Không tìm thấy worksheet trong file");
            return result;
        }
        part = *std::min_element(numbered.begin(), numbered.end());
    }
    result.sheet_part = qs(part);
    if (shown_sheet.isEmpty())
        shown_sheet = result.sheet_part;

    std::string sheet;
    if (zip.read(part, sheet, &result.error) != TolerantZip::Status::Ok)
        return result;

    std::string shared_xml;
    QString shared_error;
    const TolerantZip::Status shared_status = zip.read("xl/sharedStrings.xml", shared_xml, &shared_error);
    if (shared_status == TolerantZip::Status::Damaged) {
        // Text cells would silently read as empty.
        result.error = shared_error;
        return result;
    }
    std::vector<QString> shared;
    for_each_element(shared_xml, "si", [&](const Element& si) {
        shared.push_back(joined_t_texts(si.content));
        return true;
    });

    struct Kept {
        int row, col;
        QString value;
    };
    std::vector<Kept> kept;
    int last_row = 0;
    bool uses_shared = false;
    SkippedCells skipped;
    for_each_element(sheet, "c", [&](const Element& c) {
        const auto ref = attribute(c.attributes, "r");
        int row = 0, col = 0;
        if (!ref || !parse_reference(*ref, row, col)) {
            skipped.note(ref.value_or(std::string_view()));
            return true;
        }
        if (col > span || row < start_row)
            return true;
        const std::string_view type = attribute(c.attributes, "t").value_or(std::string_view());
        QString value;
        if (type == "s") {
            uses_shared = true;
            if (const auto v = first_v(c.content)) {
                const std::string index_text = text_xml::decode_entities(*v);
                bool ok = false;
                const qlonglong index = QString::fromLatin1(index_text.data(), qsizetype(index_text.size())).trimmed().toLongLong(&ok);
                if (ok && index >= 0 && std::size_t(index) < shared.size())
                    value = shared[std::size_t(index)];
            }
        } else if (type == "inlineStr") {
            value = joined_t_texts(c.content);
        } else if (const auto v = first_v(c.content)) {
            value = text_of(*v);
        }
        kept.push_back({row, col, std::move(value)});
        last_row = std::max(last_row, row);
        return true;
    });
    skipped.report(path, shown_sheet);
    if (uses_shared && shared_status == TolerantZip::Status::Missing && !zip.directory_intact()) {
        result.error = QStringLiteral("thiếu xl/sharedStrings.xml (file bị cắt)");
        return result;
    }

    if (last_row >= start_row)
        result.rows.resize(std::size_t(last_row - start_row + 1));
    for (Kept& k : kept) {
        QStringList& row = result.rows[std::size_t(k.row - start_row)];
        if (row.isEmpty())
            row.resize(span);
        row[k.col - 1] = std::move(k.value);
    }
    result.ok = true;
    return result;
}

} // namespace xlsx
