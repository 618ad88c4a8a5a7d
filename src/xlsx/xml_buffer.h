#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace xlsx {

// What every XML part of a written workbook starts with.
inline constexpr std::string_view XML_DECLARATION =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// A growable byte buffer that hot loops fill through raw pointers: room() makes space,
// commit() records how far the loop wrote.
class XmlBuffer {
public:
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    void truncate(std::size_t size) { size_ = size; }
    std::string_view view() const { return {data_.get(), size_}; }

    char* room(std::size_t extra)
    {
        if (size_ + extra > capacity_)
            grow(size_ + extra);
        return data_.get() + size_;
    }
    void commit(const char* end) { size_ = std::size_t(end - data_.get()); }
    void append(std::string_view s)
    {
        std::memcpy(room(s.size()), s.data(), s.size());
        size_ += s.size();
    }

private:
    void grow(std::size_t need)
    {
        const std::size_t capacity = std::max({need, capacity_ * 2, std::size_t(1) << 16});
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (size_)
            std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace xlsx
