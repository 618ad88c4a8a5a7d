#pragma once
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

// Writing ZIP packages from parts deflated in memory. A big part can be compressed in
// pieces on several threads at once: every piece but the last ends with a sync flush,
// so the pieces laid back to back form one valid deflate stream, as pigz does.
namespace xlsx {

// A piece of raw deflate data with the CRC-32 and length of the text it holds.
struct DeflatedPiece {
    std::string data;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// One member of the package: its pieces in order make the member's deflate stream.
struct ZipEntry {
    std::string name;
    std::vector<DeflatedPiece> pieces;
    std::uint32_t crc() const;
    std::uint64_t size() const;
    std::uint64_t compressed_size() const;
};

// Raw deflate of one piece at a time; keep one per thread and reuse it.
class PieceDeflater {
public:
    explicit PieceDeflater(int level);
    ~PieceDeflater();
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // `last` ends the stream; other pieces end on a byte boundary without ending it.
    // Throws (std::bad_alloc, std::runtime_error) when zlib fails.
    DeflatedPiece deflate(std::string_view text, bool last);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A whole small part as a one-piece entry.
ZipEntry deflated_entry(std::string name, std::string_view text, int level);

// Writes the local headers, data and central directory. Packages past the plain ZIP
// limits (4 GB, 65,535 members) are refused, since ZIP64 is never needed for a
// workbook of this program. False with *error set on a refusal or a write failure.
bool write_zip(QIODevice& out, const std::vector<ZipEntry>& entries, QString* error);

} // namespace xlsx
