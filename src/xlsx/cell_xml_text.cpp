/*
 * Decodes UTF-8 strictly, one sequence at a time, and writes a text cut to a cell's length as XML
 * character data.
 */
#include "xlsx/cell_xml_text.h"

#include "core/cell_text.h"

namespace xlsx {

namespace cell_xml_detail {

std::size_t utf8_sequence(const unsigned char* p, std::size_t available, char32_t& code)
{
    const unsigned char lead = p[0];
    std::size_t length;
    char32_t smallest;
    // C0 and C1 could start only overlong forms, and F5 upwards only codes beyond U+10FFFF, so
    // none of them is taken as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, which reads up to p[length - 1].
    if (length > available)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[k] & 0x3F);
    }
    // E0 80 80 decodes to 0, below the 0x800 a three-byte form must reach, and ED A0 80 to the
    // surrogate D800; both are refused.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace cell_xml_detail

std::string cell_xml_text_within_limit(const QString& text, Markup markup)
{
    // Qt writes a lone surrogate, which UTF-8 cannot carry, as '?'.
    const QByteArray utf8 = cut_to_cell_limit(text).toUtf8();
    std::string out;
    out.reserve(std::size_t(utf8.size()));
    append_cell_xml_text(out, std::string_view(utf8.constData(), std::size_t(utf8.size())), markup);
    return out;
}

} // namespace xlsx
