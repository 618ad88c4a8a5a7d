/*
 * Interns texts through an open-addressing hash table with linear probing: a slot leads to an id,
 * and the id indexes the offsets and hashes kept in step with the flat buffer. intern() probes for
 * a text and appends it only when it is new; rehash() rebuilds the slots from the stored hashes
 * without reading the texts.
 */
#include "core/string_pool.h"

#include <functional>
#include <stdexcept>

namespace {
std::uint32_t hash_of(std::string_view s)
{
    const std::size_t h = std::hash<std::string_view>{}(s);
    return std::uint32_t(h ^ (h >> 32));
}
} // namespace

StringPool::StringPool()
{
    // Id 0 is the empty text: two zero offsets give view(0) length 0 and make size() 1. It takes
    // no slot, since intern() returns before probing.
    offsets_.push_back(0);
    offsets_.push_back(0);
    hashes_.push_back(hash_of({}));
    rehash(1024);
}

void StringPool::reserve(std::size_t strings, std::size_t bytes)
{
    data_.reserve(bytes);
    offsets_.reserve(strings + 1);
    hashes_.reserve(strings);
    std::size_t want = 1024;
    // Doubling from 1024 keeps the count a power of two, which mask_ relies on: 100,000 strings
    // give 262,144 slots.
    while (want < strings * 2)
        want *= 2;
    if (want > slots_.size())
        rehash(want);
}

std::size_t StringPool::memory_bytes() const
{
    return data_.capacity() + offsets_.capacity() * 4 + hashes_.capacity() * 4 + slots_.capacity() * 4;
}

void StringPool::rehash(std::size_t slot_count)
{
    slots_.assign(slot_count, 0);
    mask_ = slot_count - 1;
    for (Id id = 1; id < size(); ++id) {
        std::size_t i = hashes_[id] & mask_;
        while (slots_[i] != 0)
            i = (i + 1) & mask_;
        slots_[i] = id + 1;
    }
}

StringPool::Id StringPool::intern(std::string_view utf8)
{
    if (utf8.empty())
        return EMPTY;
    const std::uint32_t h = hash_of(utf8);
    std::size_t i = h & mask_;
    while (slots_[i] != 0) {
        const Id id = slots_[i] - 1;
        if (hashes_[id] == h && view(id) == utf8)
            return id;
        i = (i + 1) & mask_;
    }
    if (data_.size() + utf8.size() > 0xFFFFFFF0u)
        throw std::length_error("string pool full");
    const Id id = Id(size());
    data_.insert(data_.end(), utf8.begin(), utf8.end());
    offsets_.push_back(std::uint32_t(data_.size()));
    hashes_.push_back(h);
    slots_[i] = id + 1;
    // At most half the slots stay taken, so every probe meets a free one: in 1024 slots the 513th
    // text (1026 > 1024) doubles the table. The hash must already be stored, as rehash() places
    // the new id too.
    if ((size() - 1) * 2 > slots_.size())
        rehash(slots_.size() * 2);
    return id;
}
