/*
 * Turns a stream of XML bytes into Start, Text, End, Eof and Error events, one for each call of
 * next(), and decodes references and Excel escapes in text on request. next() hands the bytes at
 * pos_ to the scanner for a start tag, an end tag or other markup, and moves pos_ only past a
 * complete token. When the buffer ends too early, fill() reads more and the token is scanned again
 * from its first byte. Names, text and attributes refer to bytes in that buffer, so a caller has
 * to use them before next() or lookahead() reads on. The names of open elements are kept apart
 * from it, to check end tags against. The first failure is final: after it next() gives only
 * Error.
 */
#include "xlsx/xml_scanner.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xlsx::detail {

namespace {

// A single tag or text run larger than this is refused rather than buffered.
constexpr std::size_t MAX_TOKEN_BYTES = 64u * 1024 * 1024;
// Compared with the open elements before a start tag is scanned, so 1000 levels pass and a start
// tag at level 1001 fails.
constexpr std::size_t MAX_DEPTH = 1000;
// Bytes after the data that searches may read (never use) 16 at a time.
constexpr std::size_t SLACK = 64;

// Bit flags, because a byte can be in two classes: a space also ends a name.
enum : std::uint8_t { SPACE = 1, NAME_END = 2, NAME_START = 4 };

// Lookup table built at compile time, one entry per byte value. Bytes left at 0, such as digits,
// '-' and '.', may continue a name but not start one. Every byte from 0x80 up counts as a name
// start, so names in UTF-8 pass without being decoded.
struct CharClasses {
    std::uint8_t of[256] = {};
    constexpr CharClasses()
    {
        for (int c : {' ', '\n', '\r', '\t'})
            of[c] = SPACE | NAME_END;
        for (int c : {'/', '>', '='})
            of[c] = NAME_END;
        for (int c = 'a'; c <= 'z'; ++c)
            of[c] = NAME_START;
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] = NAME_START;
        of[int('_')] = of[int(':')] = NAME_START;
        for (int c = 0x80; c < 0x100; ++c)
            of[c] = NAME_START;
    }
};
constexpr CharClasses CLASSES;

// The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative index.
inline std::uint8_t char_class(char c) { return CLASSES.of[static_cast<unsigned char>(c)]; }
inline bool is_space(char c) { return char_class(c) & SPACE; }

std::string_view local_part(std::string_view qname)
{
    for (std::size_t i = 0; i < qname.size(); ++i)
        if (qname[i] == ':')
            return qname.substr(i + 1);
    return qname;
}

// First `c` in [p, end), or nullptr. May read up to 15 bytes past `end`, which the
// buffer's slack allows.
inline const char* find_char(const char* p, const char* end, char c)
{
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(c);
    for (; p < end; p += 16) {
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), needle));
        if (mask) {
            const char* hit = p + __builtin_ctz(unsigned(mask));
            // The lowest set bit is the first match in the block. If that one already lies past
            // `end`, it comes from the slack and no match lies before it.
            return hit < end ? hit : nullptr;
        }
    }
    return nullptr;
#else
    return p < end ? static_cast<const char*>(std::memchr(p, c, std::size_t(end - p))) : nullptr;
#endif
}

inline bool same_bytes(const char* a, const char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Code point of a character reference body ("#38", "#x26"); 0 when invalid.
char32_t character_reference(std::string_view body)
{
    // Ten characters leave room for the largest code point with leading zeros ("#x0010FFFF").
    // append_text() looks for the ';' only as far as this length allows, so the two limits belong
    // together.
    if (body.size() < 2 || body.size() > 10)
        return 0;
    const bool hex = body[1] == 'x';
    if (hex && body.size() < 3)
        return 0;
    std::uint32_t cp = 0;
    for (char c : body.substr(hex ? 2 : 1)) {
        const int v = hex ? hex_value(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (v < 0)
            return 0;
        cp = cp * (hex ? 16 : 10) + std::uint32_t(v);
        // Checked after each digit, so the next multiplication cannot overflow: 0x10FFFF * 16 + 15
        // still fits in 32 bits.
        if (cp > 0x10FFFF)
            return 0;
    }
    // Zero is the result for "invalid", so a reference to NUL is refused along with the
    // surrogates, which are not characters by themselves.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return char32_t(cp);
}

} // namespace

// Writes one to four bytes, the lead byte first and then six bits per byte: 0x20AC becomes E2 82
// AC. Surrogates are not checked here; both callers in this code rule them out beforehand.
void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

XmlScanner::XmlScanner(ByteSource& source, std::size_t chunk_size)
    : source_(source), chunk_size_(chunk_size), buffer_(chunk_size * 2 + SLACK)
{
}

[[gnu::cold]] XmlScanner::Event XmlScanner::fail(const std::string& message)
{
    // The first message wins. A scanner can therefore report a precise error and return Bad
    // without a later, more general message replacing it.
    if (!failed_) {
        failed_ = true;
        error_ = message;
    }
    return Event::Error;
}

// Keeps the current token, drops what lies before it and reads at least one chunk
// more (as much as the token already holds when that is bigger, so that re-scanning
// a long token stays linear). False at the end of the input or on failure.
bool XmlScanner::fill()
{
    if (eof_ || failed_)
        return false;
    // Moving the token to the front makes every view and offset taken from the buffer before this
    // call stale, and the resize below may move the buffer itself. Callers fetch buffer_.data()
    // again afterwards. base_offset_ counts the dropped bytes, so base_offset_ + pos_ remains the
    // position in the source.
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        base_offset_ += pos_;
        end_ -= pos_;
        token_start_ -= std::min(token_start_, pos_);
        pos_ = 0;
    }
    // After the move, end_ is the number of bytes held for the current token, so this limits the
    // token and not the whole input.
    if (end_ >= MAX_TOKEN_BYTES) {
        fail("an element or text of more than 64 MB");
        return false;
    }
    // With a chunk size of 1000 and 3000 bytes already held, this asks for 3000 more, so the
    // buffered token can double with each read.
    const std::size_t want = std::max(chunk_size_, end_);
    if (buffer_.size() < end_ + want + SLACK)
        buffer_.resize(end_ + want + SLACK);
    std::ptrdiff_t n = source_.read(buffer_.data() + end_, want);
    if (n < 0) {
        source_failed_ = true;
        fail("read failure");
        return false;
    }
    if (n == 0) {
        eof_ = true;
        return false;
    }
    // True only for the first bytes of the input. Skipping a UTF-8 byte order mark sets
    // base_offset_ to 3, which keeps positions in step with the source and also stops this check
    // from running again.
    if (base_offset_ == 0 && end_ == 0) {
        const auto* b = reinterpret_cast<const unsigned char*>(buffer_.data());
        if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
            fail("UTF-16 text is not supported");
            return false;
        }
        if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
            base_offset_ = 3;
            std::memmove(buffer_.data(), buffer_.data() + 3, std::size_t(n) - 3);
            n -= 3;
        }
    }
    end_ += std::size_t(n);
    return true;
}

// `found` is the buffer offset where the terminator begins, and is set only with Done. With More
// the search starts again at `from` after the next fill.
XmlScanner::Need XmlScanner::scan_until(std::size_t from, std::string_view terminator, std::size_t& found) const
{
    const std::string_view rest(buffer_.data() + from, end_ - from);
    const std::size_t at = rest.find(terminator);
    if (at == std::string_view::npos)
        return Need::More;
    found = from + at;
    return Need::Done;
}

// First `a` or `b` in [p, end), or nullptr; reads ahead like find_char.
inline const char* find_either(const char* p, const char* end, char a, char b)
{
#if defined(__SSE2__)
    const __m128i na = _mm_set1_epi8(a), nb = _mm_set1_epi8(b);
    for (; p < end; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, na), _mm_cmpeq_epi8(v, nb)));
        if (mask) {
            const char* hit = p + __builtin_ctz(unsigned(mask));
            return hit < end ? hit : nullptr;
        }
    }
    return nullptr;
#else
    for (; p < end; ++p)
        if (*p == a || *p == b)
            return p;
    return nullptr;
#endif
}

// Scans "<name attr="v" ...>" or ".../>" from pos_; `end` is left one past the '>'.
XmlScanner::Need XmlScanner::scan_start_tag(std::size_t& end)
{
    const char* const b = buffer_.data();
    const char* const e = b + end_;
    const char* p = b + pos_ + 1;
    // If '<' is the last byte of the input, this reads one byte of slack. Whatever it holds the
    // result is Bad, since the name is then empty.
    if (!(char_class(*p) & NAME_START))
        return Need::Bad;
    const char* const name_begin = p;
    const char* local = p;
    while (p < e && !(char_class(*p) & NAME_END)) {
        if (*p == ':')
            local = p + 1;
        ++p;
    }
    const char* const name_end = p;
    if (local == name_end)
        return Need::Bad; // "<x:>"
    // A tag that was cut off is scanned again from the start, so the attributes found in the
    // earlier try have to go. End tags do not clear the list.
    attributes_.clear();
    bool self_closing = false;
    for (;;) {
        if (p >= e)
            return Need::More;
        if (*p == '>')
            break;
        if (*p == '/') {
            if (p + 1 >= e)
                return Need::More;
            if (p[1] != '>')
                return Need::Bad;
            ++p;
            self_closing = true;
            break;
        }
        // An attribute, after at least one space.
        if (!is_space(*p))
            return Need::Bad;
        do
            ++p;
        while (p < e && is_space(*p));
        if (p >= e)
            return Need::More;
        // The spaces came before the end of the tag, as in "<c />"; the top of the loop handles
        // the '>' or '/'.
        if (*p == '>' || *p == '/')
            continue;
        if (!(char_class(*p) & NAME_START))
            return Need::Bad;
        const char* attr_local = p;
        while (p < e && !(char_class(*p) & NAME_END)) {
            if (*p == ':')
                attr_local = p + 1;
            ++p;
        }
        const char* const attr_end = p;
        while (p < e && is_space(*p))
            ++p;
        if (p >= e)
            return Need::More;
        if (*p != '=')
            return Need::Bad;
        ++p;
        while (p < e && is_space(*p))
            ++p;
        if (p >= e)
            return Need::More;
        const char quote = *p;
        if (quote != '"' && quote != '\'')
            return Need::Bad;
        // Searching for '<' as well lets a value with a raw '<', which XML forbids, fail at once
        // instead of running on to some later quote.
        const char* close = find_either(p + 1, e, quote, '<');
        if (!close)
            return Need::More;
        if (*close == '<')
            return Need::Bad;
        // Offsets from the buffer start. For <c r="B2"> at offset 0 they are 3 and 4 for the name,
        // 6 and 8 for the value. The name is without its prefix and the value is raw, with
        // references not yet decoded.
        attributes_.push_back({std::uint32_t(attr_local - b), std::uint32_t(attr_end - b), std::uint32_t(p + 1 - b),
                               std::uint32_t(close - b)});
        // Back at the top, the byte after the closing quote must be a space, '/' or '>', so
        // a="1"b="2" is refused.
        p = close + 1;
    }
    // The element is recorded only now that the whole tag has been seen. An earlier return with
    // More leaves nothing pushed, so the tag can be scanned again without opening the element
    // twice.
    end = std::size_t(p + 1 - b);
    pending_end_ = self_closing;
    push_element(name_begin, std::size_t(name_end - name_begin));
    name_ = std::string_view(local, std::size_t(name_end - local));
    return Need::Done;
}

// Qualified names of the open elements lie end to end in open_names_, and open_starts_ holds where
// each begins: inside <a:b><cd> they are "a:bcd" and 0, 3. They are copies because fill() moves
// the buffer while the elements are still open.
void XmlScanner::push_element(const char* qname, std::size_t size)
{
    open_starts_.push_back(std::uint32_t(open_names_used_));
    if (open_names_.size() < open_names_used_ + size)
        open_names_.resize((open_names_used_ + size) * 2);
    char* to = open_names_.data() + open_names_used_;
    for (std::size_t i = 0; i < size; ++i) // names are short; a call to memcpy costs more
        to[i] = qname[i];
    open_names_used_ += size;
}

// Scans "</name>" from pos_ against the innermost open element.
XmlScanner::Need XmlScanner::scan_end_tag(std::size_t& end)
{
    if (open_starts_.empty()) {
        fail("an end tag without a start tag");
        return Need::Bad;
    }
    const char* b = buffer_.data();
    const std::string_view open = innermost_open();
    // Skips the "</".
    const std::size_t name_begin = pos_ + 2;
    // The usual case, "</name>" exactly, without searching.
    if (end_ > name_begin + open.size() && same_bytes(b + name_begin, open.data(), open.size())
        && b[name_begin + open.size()] == '>') {
        end = name_begin + open.size() + 1;
    } else {
        // Reached when the tag is incomplete, has spaces before the '>' as in "</name >", or does
        // not match. Only spaces may stand between the name and the '>'.
        const char* gt = find_char(b + name_begin, b + end_, '>');
        if (!gt)
            return Need::More;
        std::size_t name_end = name_begin;
        while (b + name_end < gt && !is_space(b[name_end]))
            ++name_end;
        for (const char* k = b + name_end; k < gt; ++k)
            if (!is_space(*k)) {
                fail("bad end tag");
                return Need::Bad;
            }
        const std::string_view qname(b + name_begin, name_end - name_begin);
        if (qname != open) {
            fail_end_tag(qname);
            return Need::Bad;
        }
        end = std::size_t(gt - b) + 1;
    }
    // Both branches have shown that the name equals the open one, so its length can be taken from
    // there.
    name_ = local_part(std::string_view(b + name_begin, open.size()));
    return Need::Done;
}

[[gnu::cold]] XmlScanner::Event XmlScanner::fail_end_tag(std::string_view qname)
{
    return fail("end tag </" + std::string(qname) + "> does not match <" + std::string(innermost_open()) + ">");
}

// Shows the raw bytes from pos_ on without consuming them. The view holds everything buffered,
// which may be more than `min`, or less at the end of the input. It may call fill(), so views from
// the last event are no longer valid afterwards.
std::string_view XmlScanner::lookahead(std::size_t min)
{
    token_start_ = pos_;
    // After a self-closing tag its End is still due. Reading on here would also spoil name_, which
    // that End event uses again.
    if (failed_ || pending_end_)
        return {};
    while (end_ - pos_ < min && fill()) {
    }
    if (failed_)
        return {};
    return std::string_view(buffer_.data() + pos_, end_ - pos_);
}

// Gives the first attribute whose name without prefix matches, with its value as written in the
// file. `value` is left untouched when there is none.
bool XmlScanner::attribute(std::string_view local_name, std::string_view* value) const
{
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        if (attribute_name(i) == local_name) {
            *value = attribute_value(i);
            return true;
        }
    }
    return false;
}

XmlScanner::Event XmlScanner::finish()
{
    // Input that stops with elements still open is an error, not a normal end; so is input with
    // only blanks, comments or processing instructions.
    if (!open_starts_.empty())
        return fail("the data ends inside <" + std::string(innermost_open()) + ">");
    if (!root_seen_)
        return fail("no root element");
    at_eof_ = true;
    return Event::Eof;
}

// Processing instructions and comments are skipped (Done with no text); CDATA gives
// its text.
XmlScanner::Event XmlScanner::markup()
{
    // The events have special meanings for next() here: Eof means something was skipped, End means
    // more input is needed. Text and Error are passed on as they are.
    const char* b = buffer_.data();
    // Nine bytes is the length of both "<![CDATA[" and "<!DOCTYPE", the longest openings told
    // apart here.
    const std::string_view head(b + pos_, std::min<std::size_t>(9, end_ - pos_));
    std::size_t found = 0;
    Need need = Need::More;
    if (head.substr(0, 2) == "<?") {
        need = scan_until(pos_ + 2, "?>", found);
        if (need == Need::Done) {
            pos_ = found + 2;
            return Event::Eof; // nothing to give
        }
    } else if (head.substr(0, 4) == "<!--") {
        // The search starts behind the opening, so its own dashes cannot count as part of the
        // "-->".
        need = scan_until(pos_ + 4, "-->", found);
        if (need == Need::Done) {
            pos_ = found + 3;
            return Event::Eof;
        }
    } else if (head == "<![CDATA[") {
        need = scan_until(pos_ + 9, "]]>", found);
        if (need == Need::Done) {
            // Unlike plain text, a CDATA section outside the root is refused even when it is blank
            // or empty.
            if (open_starts_.empty())
                return fail("text outside the root element");
            text_ = std::string_view(b + pos_ + 9, found - pos_ - 9);
            text_is_cdata_ = true;
            pos_ = found + 3;
            depth_ = int(open_starts_.size());
            return Event::Text;
        }
    } else if (head.size() == 9 || eof_) {
        return fail(head.substr(0, 9) == "<!DOCTYPE" ? "document type declarations are not allowed" : "bad markup");
    }
    return Event::End; // needs more input
}

XmlScanner::Event XmlScanner::next()
{
    if (failed_)
        return Event::Error;
    if (pending_end_) {
        // The Start of a self-closing element was given last; its name_ is still valid.
        pending_end_ = false;
        // The depth is taken before the element is popped, so End reports the same depth as its
        // Start: 1 for the root. Text reports the depth of the element that holds it.
        depth_ = int(open_starts_.size());
        pop_element();
        return Event::End;
    }
    if (at_eof_)
        return Event::Eof;
    for (;;) {
        token_start_ = pos_;
        // Tags are short: with fewer than 16 bytes left, read on before scanning one.
        if (end_ - pos_ < 16 && !eof_) {
            // At the end of the input fill() returns false and sets eof_. The loop then runs once
            // more and handles the few bytes that are left.
            if (fill() || !failed_)
                continue;
            return Event::Error;
        }
        if (pos_ >= end_)
            return finish();
        const char* b = buffer_.data();
        if (b[pos_] != '<') {
            // Text is given only up to the next '<', so a run that reaches the end of the buffer
            // is read further first and comes as one event rather than in pieces.
            const char* lt = find_char(b + pos_, b + end_, '<');
            if (!lt && !eof_) {
                if (fill() || !failed_)
                    continue;
                return Event::Error;
            }
            const std::size_t text_end = lt ? std::size_t(lt - b) : end_;
            text_ = std::string_view(b + pos_, text_end - pos_);
            text_is_cdata_ = false;
            pos_ = text_end;
            // Blanks before and after the root element are dropped without an event.
            if (open_starts_.empty()) {
                if (!text_is_blank())
                    return fail("text outside the root element");
                continue;
            }
            // Text that reaches the end of the input inside an element means the element was never
            // closed; finish() reports that.
            if (!lt)
                return finish();
            depth_ = int(open_starts_.size());
            return Event::Text;
        }
        std::size_t end = 0;
        Need need = Need::More;
        const char second = pos_ + 1 < end_ ? b[pos_ + 1] : '\0';
        if (second == '/') {
            need = scan_end_tag(end);
            if (need == Need::Done) {
                pos_ = end;
                depth_ = int(open_starts_.size());
                pop_element();
                return Event::End;
            }
        } else if (second == '?' || second == '!') {
            const Event e = markup();
            if (e == Event::Eof)
                continue; // skipped
            if (e != Event::End)
                return e;
        } else {
            // Both checks come before the scan, because a complete scan already pushes the
            // element.
            if (open_starts_.empty() && root_seen_)
                return fail("a second root element");
            if (open_starts_.size() >= MAX_DEPTH)
                return fail("elements nested too deeply");
            need = scan_start_tag(end);
            if (need == Need::Done) {
                root_seen_ = true;
                pos_ = end;
                depth_ = int(open_starts_.size());
                return Event::Start;
            }
        }
        // Comes before the general message below and the read: the scanner may have failed already
        // with its own error.
        if (failed_)
            return Event::Error;
        if (need == Need::Bad)
            return fail("bad tag");
        // The loop starts over at the same '<', now with more bytes behind it.
        if (fill())
            continue;
        return failed_ ? Event::Error : fail("the data ends inside a tag");
    }
}

// Looks at the raw bytes, so a written reference such as "&#32;" is not blank. Empty text is.
bool XmlScanner::text_is_blank() const
{
    for (char c : text_)
        if (!is_space(c))
            return false;
    return true;
}

// Adds the decoded text of the current Text event to `out`. On failure the part before the bad
// reference has already been added, and the scanner itself has failed, so next() gives Error from
// then on.
bool XmlScanner::append_text(std::string& out)
{
    if (text_is_cdata_) {
        out.append(text_);
        return true;
    }
    const char* p = text_.data();
    const char* const e = p + text_.size();
    while (p < e) {
        const char* amp = find_char(p, e, '&');
        if (!amp) {
            out.append(p, std::size_t(e - p));
            break;
        }
        out.append(p, std::size_t(amp - p));
        // Twelve bytes hold the '&', up to ten characters and the ';'. The limit keeps a bare '&'
        // from searching the rest of a long text.
        const char* semi = find_char(amp, std::min(e, amp + 12), ';');
        if (!semi) {
            fail("a bare '&' in text");
            return false;
        }
        const std::string_view entity(amp + 1, std::size_t(semi - amp - 1));
        if (entity == "lt")
            out.push_back('<');
        else if (entity == "gt")
            out.push_back('>');
        else if (entity == "amp")
            out.push_back('&');
        else if (entity == "quot")
            out.push_back('"');
        else if (entity == "apos")
            out.push_back('\'');
        else if (!entity.empty() && entity[0] == '#' && character_reference(entity) != 0)
            append_utf8(out, character_reference(entity));
        else {
            fail("unknown entity &" + std::string(entity) + ";");
            return false;
        }
        // Decoded characters are not looked at again, so "&amp;lt;" gives "&lt;" and not "<".
        p = semi + 1;
    }
    return true;
}

// Replaces each "_xHHHH_" from index `from` to the end with the UTF-16 unit it names, for example
// "_x000D_" with a carriage return. Text before `from` stays as it is, so a caller can decode just
// what it appended last.
void decode_excel_escapes(std::string& text, std::size_t from)
{
    if (text.find("_x", from) == std::string::npos)
        return;
    auto escape_at = [&](std::size_t i, char16_t& unit) {
        if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
            return false;
        unsigned v = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            const int h = hex_value(text[k]);
            if (h < 0)
                return false;
            v = v * 16 + unsigned(h);
        }
        unit = char16_t(v);
        return true;
    };
    std::string out;
    // Enough for the result, since seven characters become at most three bytes and a surrogate
    // pair of fourteen becomes four.
    out.reserve(text.size() - from);
    std::size_t i = from;
    while (i < text.size()) {
        char16_t unit = 0;
        if (!escape_at(i, unit)) {
            // Not an escape: one byte is copied and the next position is tried.
            out.push_back(text[i++]);
            continue;
        }
        // The closing '_' is used up and cannot open another escape. That is how a literal is
        // written: "_x005F_x000D_" gives "_x000D_".
        i += 7;
        char32_t cp = unit;
        char16_t low = 0;
        // Characters above 0xFFFF come as two escapes: "_xD83D__xDE00_" gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. If the second is not a low surrogate, it is not skipped and is
        // decoded by itself in the next round.
        if (unit >= 0xD800 && unit <= 0xDBFF && escape_at(i, low) && low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
            i += 7;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form, so the replacement
            // character stands in for it.
            cp = 0xFFFD;
        }
        append_utf8(out, cp);
    }
    text.replace(from, std::string::npos, out);
}

} // namespace xlsx::detail
