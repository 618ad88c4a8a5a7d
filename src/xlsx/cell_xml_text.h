#pragma once
#include <QString>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// How a cell's text is written as XML character data, the way Excel writes it, so that
// every reader gets the text back unchanged: the control characters XML 1.0 forbids and
// the carriage return (which XML readers turn into a line feed) as _xHHHH_; a literal
// "_xHHHH_" protected as "_x005F_xHHHH_"; U+FFFE and U+FFFF as _xHHHH_; bytes that are
// not UTF-8 as U+FFFD, since one bad byte must not make the whole workbook unreadable.
// The database writer and the package editor both write cells through it.
namespace xlsx {

// Whether &, < and > are escaped here (text written into raw XML) or left to an XML
// library that escapes them itself.
enum class Markup { Escape, LeaveToWriter };

namespace cell_xml_detail {

// ASCII bytes that cannot always be copied as they are.
constexpr std::array<bool, 128> ASCII_SPECIAL = [] {
    std::array<bool, 128> special{};
    for (int c = 0; c < 0x20; ++c)
        special[std::size_t(c)] = c != '\t' && c != '\n';
    special['&'] = special['<'] = special['>'] = special['_'] = true;
    return special;
}();

constexpr bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True when the underscore at `i` starts "_xHHHH_", which readers would decode.
constexpr bool starts_escape_form(std::string_view s, std::size_t i)
{
    return i + 7 <= s.size() && s[i + 1] == 'x' && is_hex_digit(s[i + 2]) && is_hex_digit(s[i + 3])
           && is_hex_digit(s[i + 4]) && is_hex_digit(s[i + 5]) && s[i + 6] == '_';
}

template <class Out>
void append_code_escape(Out& out, char32_t code)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    const char escape[] = {'_', 'x', HEX[(code >> 12) & 15], HEX[(code >> 8) & 15], HEX[(code >> 4) & 15],
                           HEX[code & 15], '_'};
    out.append(std::string_view(escape, sizeof escape));
}

// Length of the well-formed UTF-8 sequence starting at p (0 when there is none) and the
// code point it encodes.
std::size_t utf8_sequence(const unsigned char* p, std::size_t available, char32_t& code);

} // namespace cell_xml_detail

// Appends `utf8` to `out` (anything with append(std::string_view)) as cell text.
template <class Out>
void append_cell_xml_text(Out& out, std::string_view s, Markup markup)
{
    using namespace cell_xml_detail;
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t run = 0;
    std::size_t i = 0;
    const auto flush_run = [&] { out.append(s.substr(run, i - run)); };
    while (i < s.size()) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            const bool markup_left = markup == Markup::LeaveToWriter && (b == '&' || b == '<' || b == '>');
            if (!ASCII_SPECIAL[b] || markup_left || (b == '_' && !starts_escape_form(s, i))) {
                ++i;
                continue;
            }
            flush_run();
            switch (b) {
            case '&': out.append("&amp;"); break;
            case '<': out.append("&lt;"); break;
            case '>': out.append("&gt;"); break;
            case '_': out.append("_x005F_"); break;
            default: append_code_escape(out, b);
            }
            run = ++i;
            continue;
        }
        char32_t code = 0;
        const std::size_t length = utf8_sequence(bytes + i, s.size() - i, code);
        if (length == 0) {
            flush_run();
            out.append("\xEF\xBF\xBD");
            run = ++i;
        } else if (code == 0xFFFE || code == 0xFFFF) {
            flush_run();
            append_code_escape(out, code);
            i += length;
            run = i;
        } else {
            i += length;
        }
    }
    flush_run();
}

// A text handed to others in a workbook (an export, an offer): cut to what a cell holds
// (input_limits::CELL_MAX_CHARS), a lone surrogate made '?', then written as above.
std::string cell_xml_text_within_limit(const QString& text, Markup markup);

} // namespace xlsx
