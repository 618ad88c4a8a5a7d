/*
 * Compresses text into raw deflate pieces and writes finished members as a plain ZIP package. A
 * PieceDeflater turns each text into a piece with its own CRC and length, and a ZipEntry combines
 * those figures for the headers. write_zip first checks the sizes, then writes each local header
 * with its data while noting the offsets, and ends with the directory that points back to them.
 * Output goes strictly forward, so the device is never asked to seek.
 */
#include "xlsx/zip_writer.h"

#include "core/write_all.h"

#include <QIODevice>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace xlsx {

namespace {

constexpr std::uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_HEADER_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_OF_DIRECTORY_SIGNATURE = 0x06054b50;
constexpr std::uint16_t VERSION_DEFLATE = 20;
constexpr std::uint16_t METHOD_DEFLATE = 8;
// Office writes 1980-01-01 00:00 on every member; a fixed stamp keeps the output
// identical for identical input.
constexpr std::uint16_t DOS_TIME = 0;
// The day sits in bits 0-4, the month from bit 5 and the years since 1980 from bit 9, so 33 means
// 1 January 1980.
constexpr std::uint16_t DOS_DATE = (1 << 5) | 1;
constexpr std::uint64_t ZIP32_LIMIT = std::numeric_limits<std::uint32_t>::max();

// Builds a record byte by byte with shifts, so the result does not depend on the byte order of the
// machine: 0x0102 gives 02 01.
class LittleEndian {
public:
    void u16(std::uint16_t v)
    {
        bytes_.push_back(char(v & 0xff));
        bytes_.push_back(char(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(std::uint16_t(v & 0xffff));
        u16(std::uint16_t(v >> 16));
    }
    void text(std::string_view s) { bytes_.append(s); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// The 26 bytes that local and central headers share, in the same order. The sizes are cut to 32
// bits here, so the limits must have been checked before, as write_zip does.
void put_member_fields(LittleEndian& out, const ZipEntry& e)
{
    out.u16(VERSION_DEFLATE);
    out.u16(0); // flags
    out.u16(METHOD_DEFLATE);
    out.u16(DOS_TIME);
    out.u16(DOS_DATE);
    out.u32(e.crc());
    out.u32(std::uint32_t(e.compressed_size()));
    out.u32(std::uint32_t(e.size()));
    out.u16(std::uint16_t(e.name.size()));
    out.u16(0); // extra field length
}

std::string local_header(const ZipEntry& e)
{
    LittleEndian out;
    out.u32(LOCAL_HEADER_SIGNATURE);
    put_member_fields(out, e);
    out.text(e.name);
    return out.bytes();
}

std::string central_header(const ZipEntry& e, std::uint64_t local_offset)
{
    LittleEndian out;
    out.u32(CENTRAL_HEADER_SIGNATURE);
    out.u16(VERSION_DEFLATE); // made by: MS-DOS attributes, as Office writes
    put_member_fields(out, e);
    out.u16(0); // comment length
    out.u16(0); // disk number
    out.u16(0); // internal attributes
    out.u32(0); // external attributes
    out.u32(std::uint32_t(local_offset));
    out.text(e.name);
    return out.bytes();
}

// The two zeros are disk numbers, and the count appears twice (entries on this disk, entries in
// all) because the package is a single volume.
std::string end_of_directory(std::size_t count, std::uint64_t directory_size, std::uint64_t directory_offset)
{
    LittleEndian out;
    out.u32(END_OF_DIRECTORY_SIGNATURE);
    out.u16(0);
    out.u16(0);
    out.u16(std::uint16_t(count));
    out.u16(std::uint16_t(count));
    out.u32(std::uint32_t(directory_size));
    out.u32(std::uint32_t(directory_offset));
    out.u16(0); // comment length
    return out.bytes();
}

} // namespace

// crc32_combine needs only the length of the second text, not its bytes, so pieces made on
// different threads join without reading them again. An entry without pieces gives 0.
std::uint32_t ZipEntry::crc() const
{
    std::uint32_t crc = 0;
    for (const DeflatedPiece& p : pieces)
        crc = std::uint32_t(crc32_combine(crc, p.crc, z_off_t(p.size)));
    return crc;
}

std::uint64_t ZipEntry::size() const
{
    std::uint64_t n = 0;
    for (const DeflatedPiece& p : pieces)
        n += p.size;
    return n;
}

std::uint64_t ZipEntry::compressed_size() const
{
    std::uint64_t n = 0;
    for (const DeflatedPiece& p : pieces)
        n += p.data.size();
    return n;
}

struct PieceDeflater::Impl {
    z_stream stream{};
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t buffer_size = 0;
};

// Levels outside zlib's range are clamped: 12 becomes 9, and -1 becomes 0 (no compression) instead
// of zlib's default level.
PieceDeflater::PieceDeflater(int level) : d(std::make_unique<Impl>())
{
    // Raw deflate (negative window bits): ZIP stores the stream without zlib framing.
    if (deflateInit2(&d->stream, std::clamp(level, 0, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
}

PieceDeflater::~PieceDeflater() { deflateEnd(&d->stream); }

// The stream is reset for each piece, so no piece refers back to the text of an earlier one and
// its bytes do not depend on what this object compressed before. CRC and size describe the
// uncompressed text.
DeflatedPiece PieceDeflater::deflate(std::string_view text, bool last)
{
    DeflatedPiece piece;
    piece.size = text.size();
    piece.crc = std::uint32_t(libdeflate_crc32(0, text.data(), text.size()));

    z_stream& z = d->stream;
    deflateReset(&z);
    // A sync flush adds an empty stored block (5 bytes) to what deflateBound allows.
    const std::size_t bound = deflateBound(&z, uLong(text.size())) + 64;
    // The buffer only grows and is kept between calls, so pieces of similar size allocate it once.
    if (bound > d->buffer_size) {
        d->buffer.reset(new unsigned char[bound]);
        d->buffer_size = bound;
    }
    // The cast is needed because zlib declares its input pointer non-const; deflate only reads
    // from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        z.next_out = d->buffer.get();
        z.avail_out = uInt(d->buffer_size);
        const int rc = ::deflate(&z, flush);
        piece.data.append(reinterpret_cast<const char*>(d->buffer.get()), d->buffer_size - z.avail_out);
        if (rc == Z_STREAM_ERROR)
            throw std::runtime_error("deflate failed");
        // A flush is complete when deflate leaves output space unused (or has nothing
        // left to give); the end of the stream is reported as such.
        if (last ? rc == Z_STREAM_END : (z.avail_out != 0 || rc == Z_BUF_ERROR))
            break;
    }
    return piece;
}

// The single piece is also the last one, so it must end the deflate stream itself.
ZipEntry deflated_entry(std::string name, std::string_view text, int level)
{
    ZipEntry e;
    e.name = std::move(name);
    PieceDeflater deflater(level);
    e.pieces.push_back(deflater.deflate(text, true));
    return e;
}

bool write_zip(QIODevice& out, const std::vector<ZipEntry>& entries, QString* error)
{
    // Fixed record sizes: 22 for the end record, 30 for a local header (signature 4 + shared
    // fields 26) and 46 for a central one (4 + 2 + 26 + 14). The name counts twice because both
    // headers carry it.
    std::uint64_t total = 22;
    // 0xffff in the count field is the ZIP64 marker, so 65,534 members is the most that passes.
    bool too_big = entries.size() >= 0xffff;
    for (const ZipEntry& e : entries) {
        total += 30 + 46 + 2 * e.name.size() + e.compressed_size();
        // The total covers compressed bytes only, so the uncompressed size, which has its own
        // 32-bit field, needs a check per member.
        too_big = too_big || e.size() >= ZIP32_LIMIT;
    }
    // This comes before the first write, so a refusal leaves the device untouched.
    if (too_big || total >= ZIP32_LIMIT) {
        *error = QStringLiteral("dữ liệu quá lớn cho một file Excel (trên 4 GB)");
        return false;
    }

    // Offsets count from the first byte written here, not from the position of the device.
    std::vector<std::uint64_t> offsets;
    std::uint64_t offset = 0;
    for (const ZipEntry& e : entries) {
        offsets.push_back(offset);
        const std::string header = local_header(e);
        if (!write_all(out, header, error))
            return false;
        offset += header.size();
        for (const DeflatedPiece& p : e.pieces) {
            if (!write_all(out, p.data, error))
                return false;
            offset += p.data.size();
        }
    }
    const std::uint64_t directory_offset = offset;
    std::string directory;
    for (std::size_t i = 0; i < entries.size(); ++i)
        directory += central_header(entries[i], offsets[i]);
    return write_all(out, directory, error)
           && write_all(out, end_of_directory(entries.size(), directory.size(), directory_offset), error);
}

} // namespace xlsx
