#pragma once
#include "core/input_limits.h"

#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

// The one way the program parses JSON that it did not just make itself: settings files,
// team-share messages, server answers. Refuses text over a size limit and nesting deeper
// than input_limits::JSON_MAX_DEPTH, and its error names the place of a fault without
// quoting the text (which may hold anything).
namespace json_input {

enum class Fault { None, Syntax, TooLarge, TooDeep };

template <typename Json>
struct Parsed {
    bool ok = false;
    Json value;
    Fault fault = Fault::None;
    QString error; // Vietnamese, why the text was refused
};

Parsed<nlohmann::ordered_json> parse_ordered(QByteArrayView text,
                                             std::int64_t max_bytes = input_limits::JSON_MAX_BYTES);
// Key order not kept; objects with many keys parse in n log n time, where the order-keeping
// form compares each new key with every earlier one.
Parsed<nlohmann::json> parse_unordered(QByteArrayView text, std::int64_t max_bytes = input_limits::JSON_MAX_BYTES);

} // namespace json_input
