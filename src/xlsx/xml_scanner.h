#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A small pull scanner for the big parts of a package (sheet data, shared strings).
// It reads its input in chunks, so a part of hundreds of megabytes never sits in
// memory, and checks what the reader relies on: tags well formed, end tags matching,
// one root element, no text outside it, known entities only. No DTDs (a DOCTYPE is
// refused, which also rules out entity expansion). Namespace prefixes are stripped
// from element and attribute names; the parts we read have no name clashes.
namespace xlsx::detail {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to `size` bytes; 0 at the end, -1 on a read failure (the source keeps
    // its own message).
    virtual std::ptrdiff_t read(char* buffer, std::size_t size) = 0;
};

class XmlScanner {
public:
    enum class Event { Start, End, Text, Eof, Error };

    explicit XmlScanner(ByteSource& source, std::size_t chunk_size = 256 * 1024);

    // The next event. A self-closing element gives Start and then End. After Eof or
    // Error every call gives the same again. Views handed out stay valid until the
    // next call.
    Event next();

    // Local name of the element of the current Start or End event.
    std::string_view name() const { return name_; }
    // Level of the current element (the root is 1); for Text, the enclosing element.
    int depth() const { return depth_; }

    // Attributes of the current Start event: local names and raw (undecoded) values.
    std::size_t attribute_count() const { return attributes_.size(); }
    std::string_view attribute_name(std::size_t i) const
    {
        return {buffer_.data() + attributes_[i].name_begin, attributes_[i].name_end - attributes_[i].name_begin};
    }
    std::string_view attribute_value(std::size_t i) const
    {
        return {buffer_.data() + attributes_[i].value_begin, attributes_[i].value_end - attributes_[i].value_begin};
    }
    bool attribute(std::string_view local_name, std::string_view* value) const;

    // Raw access for the fast paths of a caller that knows the usual shape of its data.
    // Between events (not right after a self-closing Start): the unread input, at least
    // `min` bytes while the input has that many; empty after an error. The caller may
    // then consume() a prefix that is a sequence of whole, well-formed elements without
    // references or comments, which it has checked itself.
    std::string_view lookahead(std::size_t min);
    void consume(std::size_t n)
    {
        pos_ += n;
        token_start_ = pos_;
    }

    // Appends the current Text event to `out` with entities and character references
    // decoded (CDATA as is). False, with the scanner in error, on a bad reference.
    bool append_text(std::string& out);

    // Byte offset of the current event in the input.
    std::uint64_t offset() const { return base_offset_ + std::uint64_t(token_start_); }
    // Set when next() gave Error: what was wrong, and whether the source failed
    // (as opposed to the XML being malformed).
    const std::string& error() const { return error_; }
    bool source_failed() const { return source_failed_; }

private:
    struct Attribute {
        std::uint32_t name_begin, name_end, value_begin, value_end; // local name, raw value
    };
    enum class Need { Done, More, Bad };

    bool fill();
    Event fail(const std::string& message);
    Event fail_end_tag(std::string_view qname);
    Need scan_start_tag(std::size_t& end);
    Need scan_end_tag(std::size_t& end);
    Need scan_until(std::size_t from, std::string_view terminator, std::size_t& found) const;
    Event markup(); // "<?", "<!--", "<![CDATA[", "<!..." at pos_
    Event finish();
    bool text_is_blank() const;
    std::string_view innermost_open() const
    {
        return {open_names_.data() + open_starts_.back(), open_names_used_ - open_starts_.back()};
    }
    void push_element(const char* qname, std::size_t size);
    void pop_element()
    {
        open_names_used_ = open_starts_.back();
        open_starts_.pop_back();
    }

    ByteSource& source_;
    std::size_t chunk_size_;
    std::vector<char> buffer_; // data, then zeroed slack so searches may read ahead
    std::size_t pos_ = 0, end_ = 0; // unread data is buffer_[pos_, end_)
    std::size_t token_start_ = 0;
    std::uint64_t base_offset_ = 0; // input offset of buffer_[0]
    bool eof_ = false;

    std::string_view name_;
    std::vector<Attribute> attributes_;
    std::string_view text_;
    bool text_is_cdata_ = false;
    bool pending_end_ = false;
    bool root_seen_ = false;
    int depth_ = 0;
    // Qualified names of the open elements one after the other; element k (level
    // k + 1) starts at open_starts_[k].
    std::vector<char> open_names_;
    std::size_t open_names_used_ = 0;
    std::vector<std::uint32_t> open_starts_;
    bool failed_ = false;
    bool source_failed_ = false;
    bool at_eof_ = false;
    std::string error_;
};

// Decodes Excel's _xHHHH_ escapes (control characters and other code units that XML
// cannot carry) in `text` from `from` on. "_x005F_" stands for a literal "_", so
// "_x005F_x000D_" reads as "_x000D_". Surrogate pairs are joined; a lone surrogate
// becomes U+FFFD.
void decode_excel_escapes(std::string& text, std::size_t from = 0);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);

} // namespace xlsx::detail
