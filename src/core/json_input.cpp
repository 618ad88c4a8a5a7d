/*
 * Parses JSON through one template for both object types. Size is checked before parsing and depth
 * during it; each refusal sets a fault and a message and leaves `value` null, so callers test `ok`
 * first.
 */
#include "core/json_input.h"

namespace json_input {

namespace {
template <typename Json>
Parsed<Json> parse(QByteArrayView text, std::int64_t max_bytes)
{
    Parsed<Json> out;
    if (text.size() > max_bytes) {
        out.fault = Fault::TooLarge;
        out.error = QStringLiteral("dữ liệu JSON quá lớn (%1 byte, tối đa %2 byte)").arg(text.size()).arg(max_bytes);
        return out;
    }
    bool too_deep = false;
    // The parser itself keeps its own stack; the depth is refused here so that nothing
    // that later walks the value recursively ever meets a deep one.
    const auto guard = [&too_deep](int depth, typename Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // The root opens at depth 0, so 64 nested levels pass and the 65th, at depth 64, is
        // refused.
        if (opens && depth >= input_limits::JSON_MAX_DEPTH)
            too_deep = true;
        // Returning false discards values but does not stop the parser, so a syntax error later in
        // a too deep text is reported as Syntax, not TooDeep.
        return !too_deep;
    };
    try {
        out.value = Json::parse(text.begin(), text.end(), guard);
    } catch (const typename Json::parse_error& e) {
        out.value = Json();
        out.fault = Fault::Syntax;
        out.error = QStringLiteral("JSON sai cú pháp ở byte %1").arg(qulonglong(e.byte));
        return out;
    } catch (const std::exception&) {
        // Reached by a number too large for a double, such as 1e999, which the library reports as
        // out_of_range rather than parse_error.
        out.value = Json();
        out.fault = Fault::Syntax;
        out.error = QStringLiteral("JSON không đọc được");
        return out;
    }
    if (too_deep) {
        // What the guard let through is only part of the text, so it is cleared.
        out.value = Json();
        out.fault = Fault::TooDeep;
        out.error = QStringLiteral("JSON lồng nhau quá sâu (hơn %1 tầng)").arg(input_limits::JSON_MAX_DEPTH);
        return out;
    }
    out.ok = true;
    return out;
}
} // namespace

Parsed<nlohmann::ordered_json> parse_ordered(QByteArrayView text, std::int64_t max_bytes)
{
    return parse<nlohmann::ordered_json>(text, max_bytes);
}

Parsed<nlohmann::json> parse_unordered(QByteArrayView text, std::int64_t max_bytes)
{
    return parse<nlohmann::json>(text, max_bytes);
}

} // namespace json_input
