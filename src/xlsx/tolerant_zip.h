#pragma once
#include "xlsx/zip_entry_names.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reading what can still be read from a damaged workbook: a ZIP reader that does not
// give up on a package whose directory is cut off or points to the wrong places, and a
// sheet reader that picks cells out of the worksheet's XML text by pattern, so broken
// XML elsewhere in the package (styles, themes, the end of the sheet itself) does not
// matter.
namespace xlsx {

class TolerantZip {
public:
    enum class Status { Ok, Missing, Damaged };

    // Reads the file and finds its members: through the central directory where it can
    // be trusted, and by the members' own local headers where it cannot (a cut file,
    // wrong offsets, no directory at all). False when the file is no ZIP package
    // (workbook_kind) or nothing in it looks like a ZIP member.
    bool open(const QString& path, QString* error);

    // True when every member was found through an intact central directory; false when
    // the list was rebuilt from local headers, so a member may be missing because the
    // file was cut.
    bool directory_intact() const { return directory_intact_; }
    bool has(std::string_view name) const { return find(name) != nullptr; }
    // Member names, in the order of the file.
    std::vector<std::string> names() const;
    // Inflates one member; of two members of one part, the last (PartIndex). A deflated
    // member is inflated to the end of its stream whatever sizes the headers declare,
    // and its checksum decides. Damaged: its data is cut, fails to inflate, fails its
    // checksum, is encrypted or uses a compression method other than stored/deflate.
    Status read(std::string_view name, std::string& out, QString* error) const;

    // Members larger than this are refused (a damaged size field must not exhaust memory).
    static constexpr std::uint64_t MAX_MEMBER_BYTES = 512ull << 20;
    static constexpr std::int64_t MAX_FILE_BYTES = 1ll << 30;

private:
    struct Entry {
        std::string name;
        std::uint64_t local_offset = 0;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressed_size = 0;
        bool sizes_known = false; // crc and compressed size are trustworthy
    };
    bool read_directory();
    void scan_local_headers();
    const Entry* find(std::string_view name) const;

    std::string data_;
    std::vector<Entry> entries_; // in the order of the file
    PartIndex parts_;            // into entries_
    bool directory_intact_ = false;
};

// Rows of one worksheet picked out of the XML text. Every value is text, exactly as the
// file stores it (numbers as written, dates as serial numbers, booleans 1 and 0).
struct TextSheetRows {
    bool ok = false;
    QString error;
    // The file is no package anyone could repair: not a ZIP file, or nothing in it looks
    // like a ZIP member.
    bool beyond_repair = false;
    QString sheet_part; // the worksheet part that was read
    // From the start row to the last row holding a kept cell. A row with at least one
    // kept cell holds `span` values; a row with none is an empty list.
    std::vector<QStringList> rows;
};

// The sheet named `sheet_name` (exact name), else the first sheet the workbook lists,
// else the first part named xl/worksheets/sheet<digits>.xml in plain character order.
// Cells come from every `c` element with an upper-case reference; those right of `span`
// or above `start_row` (1-based) are left out, and so are those whose reference names
// no cell (SkippedCells).
TextSheetRows read_sheet_text_rows(const QString& path, const QString& sheet_name, int start_row, int span);

// Pattern helpers, shared with the tests.
namespace text_xml {
// Decodes the five named entities and numeric character references; anything else
// after '&' stays as it is.
std::string decode_entities(std::string_view text);
} // namespace text_xml

} // namespace xlsx
