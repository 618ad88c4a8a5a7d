/*
 * Turns the content of table rows into 64-bit numbers, and writes such numbers as text and back. A
 * RowHasher hashes the column names once, when it is made, and a pool text once, on first use, so
 * hashing a whole table is mainly looking up stored values. The column hashes are not refreshed:
 * after columns are added, removed or renamed a new hasher is needed.
 */
#include "journal/row_fingerprint.h"

#include <sodium.h>

#include <array>
#include <bit>

namespace {

// A fixed key: fingerprints are compared across runs, never kept secret.
constexpr std::array<unsigned char, crypto_shorthash_KEYBYTES> KEY{'v', 'a', 'r', 'n', 'e', 'l', 'l', 'e',
                                                                   '-', 'r', 'o', 'w', '-', 'i', 'd', '1'};

std::uint64_t siphash(std::string_view bytes)
{
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), KEY.data());
    // Put together by value, lowest byte first, so the number is the same on machines of either
    // byte order.
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t(out[i]) << (8 * i);
    return value;
}

// splitmix64's finaliser: spreads a cell's (column, text) pair over all 64 bits before
// the cells of a row are summed.
std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

} // namespace

RowHasher::RowHasher(const CandidateTable& table) : table_(table)
{
    for (const QString& name : table.columns()) {
        const QByteArray utf8 = name.toUtf8();
        // Rotated so that a cell holding its own column's name does not nearly cancel out in
        // row_at's XOR, which would make such cells look alike in every column.
        column_hashes_.push_back(std::rotl(siphash(std::string_view(utf8.constData(), std::size_t(utf8.size()))), 23));
    }
    text_hashes_.assign(table.pool().size(), 0);
}

std::uint64_t RowHasher::text_hash(StringPool::Id id)
{
    // The pool may have grown since the cache was sized. The resize comes before the reference is
    // taken, because it may move the elements.
    if (id >= text_hashes_.size())
        text_hashes_.resize(table_.pool().size(), 0);
    std::uint64_t& h = text_hashes_[id];
    if (h == 0)
        h = siphash(table_.pool().view(id)) | 1; // never 0, which marks "not computed"
    return h;
}

std::uint64_t RowHasher::row_at(int position)
{
    // A sum is the same whatever the order of the columns.
    std::uint64_t sum = 0;
    const int columns = int(column_hashes_.size());
    for (int c = 0; c < columns; ++c) {
        const StringPool::Id id = table_.id_at(position, c);
        if (id != StringPool::EMPTY)
            sum += mix(text_hash(id) ^ column_hashes_[std::size_t(c)]);
    }
    // The sum wraps at 64 bits, and a row without texts gives 0.
    return sum;
}

std::vector<std::uint64_t> RowHasher::all_rows()
{
    std::vector<std::uint64_t> out(std::size_t(table_.row_count()));
    for (int p = 0; p < table_.row_count(); ++p)
        out[std::size_t(p)] = row_at(p);
    return out;
}

QString fingerprint_text(std::uint64_t value)
{
    // Padded to the fixed width parse_fingerprint insists on: 255 becomes 00000000000000ff.
    return QStringLiteral("%1").arg(value, 16, 16, QLatin1Char('0'));
}

bool parse_fingerprint(QStringView text, std::uint64_t& value)
{
    if (text.size() != 16)
        return false;
    value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else
            return false;
        value = (value << 4) | std::uint64_t(digit);
    }
    return true;
}
