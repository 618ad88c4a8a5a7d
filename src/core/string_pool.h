#pragma once
#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

// Every distinct cell text of the candidate table, stored once as UTF-8 in one flat
// buffer and named by a small id. Cells hold ids, so a 100,000-row table costs a few
// bytes per cell plus its distinct texts. Append-only: an id stays valid for the
// pool's life, which lets derived data (lower-cased texts for search) be extended
// instead of rebuilt.
class StringPool {
public:
    using Id = std::uint32_t;
    static constexpr Id EMPTY = 0; // the empty text

    StringPool();

    Id intern(std::string_view utf8);
    Id intern(const QString& text) { return text.isEmpty() ? EMPTY : intern(std::string_view(text.toUtf8())); }

    std::string_view view(Id id) const
    {
        return std::string_view(data_.data() + offsets_[id], offsets_[id + 1] - offsets_[id]);
    }
    QString text(Id id) const
    {
        const std::string_view v = view(id);
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    }

    // Number of ids handed out, the empty text included.
    std::size_t size() const { return offsets_.size() - 1; }
    std::size_t memory_bytes() const;
    void reserve(std::size_t strings, std::size_t bytes);

private:
    void rehash(std::size_t slot_count);

    std::vector<char> data_;
    std::vector<std::uint32_t> offsets_; // size() + 1 entries
    std::vector<std::uint32_t> hashes_;  // one per id
    std::vector<Id> slots_;              // id + 1, 0 = free
    std::size_t mask_ = 0;
};
