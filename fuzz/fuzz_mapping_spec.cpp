// The mapping language over any text: parsed as a text spec and as stored JSON, its
// tokens collected and evaluated with a resolver that answers every kind of value.
#include "mapping/mapping_engine.h"

#include <cstddef>
#include <cstdint>

using namespace mapping_engine;

namespace {

// The token's length alone picks the answer, so the same token gets the same value each time and a
// failing input can be replayed. Length 7 gives text, 8 gives the number 12, 9 gives the date
// 2000-01-10.
CellValue answer_for(QStringView token)
{
    switch (token.size() % 6) {
    case 0: return CellValue::empty();
    case 1: return CellValue::of_text(token.toString() + QStringLiteral(" / x"));
    case 2: return CellValue::of_number(token.size() * 1.5);
    case 3: return CellValue::of_date(QDate(2000, 1, 1).addDays(token.size()));
    case 4: return CellValue::of_boolean(token.size() & 1);
    default: return CellValue::of_date_time(QDate(1999, 12, 31), QTime(23, 59, 59));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Invalid UTF-8 becomes replacement characters here, while the JSON parser below gets the raw
    // bytes.
    const QString text = QString::fromUtf8(bytes);
    const TokenResolver resolve = answer_for;

    const TextSpec spec = TextSpec::parse(text);
    QStringList tokens;
    spec.collect_tokens(tokens);
    (void)spec.evaluate(resolve);
    (void)parse_cell_address(text);
    (void)split_piece(text, text.left(2), SplitSide::Middle);

    // With exceptions turned off, malformed JSON comes back as a discarded value instead of a
    // throw.
    const ordered_json stored = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    // Any well-formed JSON goes on, a bare number or array included, not just objects shaped like
    // a mapping.
    if (!stored.is_discarded()) {
        const MappingSpec mapping = MappingSpec::from_json(stored);
        mapping.collect_tokens(tokens);
        (void)mapping.evaluate(resolve);
        (void)resolve_mapping_value(resolve, stored);
        (void)describe_split_spec(stored);
    }
    return 0;
}
