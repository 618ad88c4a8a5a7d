/*
 * Checks whether a chosen workbook is the one a mapping was configured for, and converts workbook
 * cells into the engine's CellValue. validate_source_file goes from cheap to costly tests: file
 * name, opening, sheet, then one identification cell. The first mismatch returns a message, while
 * success hands over the open workbook with the sheet index, so the caller need not open it again.
 * Both cell_value_of overloads lead to the same conversion, so stored and streamed cells follow
 * the same rules.
 */
#include "mapping/source_file.h"

#include "xlsx/number_formats.h"

#include <QFileInfo>

#include <cmath>

namespace mapping_engine {

namespace {

CellValue number_value(double number, bool is_date, bool date1904)
{
    constexpr double MS_PER_DAY = 86400000.0;
    // A date-formatted number below 1 is a time of day: 0.5 gives 12:00:00. Negative numbers have
    // no date form here and stay plain numbers.
    if (is_date && number >= 0) {
        if (number < 1) {
            const auto ms = std::llround(number * MS_PER_DAY);
            // Rounding can reach a full day: 0.999999999 gives 86400000 ms, which QTime cannot
            // hold. Such a value goes on to the date conversion below.
            if (ms < qint64(MS_PER_DAY))
                return CellValue::of_time(QTime::fromMSecsSinceStartOfDay(int(ms)));
        }
        const QDateTime dt = xlsx::serial_to_datetime(number, date1904);
        if (dt.isValid())
            return CellValue::of_date_time(dt.date(), dt.time());
    }
    constexpr double EXACT_WHOLE_LIMIT = 9007199254740992.0; // 2^53
    // Whole numbers below this limit are exact in a double and become Integer, so the
    // identification check sees "5" and not "5.0". Date cells whose serial could not be converted
    // also end up here.
    if (number == std::floor(number) && std::fabs(number) < EXACT_WHOLE_LIMIT)
        return CellValue::of_integer(number);
    return CellValue::of_number(number);
}

template <typename TextOf>
CellValue value_of(xlsx::CellKind kind, double number, bool is_date, bool date1904, TextOf text_of)
{
    // `text_of` is called only for text and error cells, so the other kinds never pay for building
    // a string.
    switch (kind) {
    case xlsx::CellKind::Blank:
        return CellValue::empty();
    case xlsx::CellKind::Text:
    case xlsx::CellKind::Error: // values-only reading gives an error cell's code ("#N/A") as its text
        return CellValue::of_text(text_of());
    case xlsx::CellKind::Number:
        return number_value(number, is_date, date1904);
    case xlsx::CellKind::Boolean:
        return CellValue::of_boolean(number != 0);
    }
    return CellValue::empty();
}

SourceCheck refuse(const QString& message)
{
    SourceCheck r;
    r.message = message;
    return r;
}

// The value of one cell, streaming the sheet only up to that cell's row.
bool read_one_cell(xlsx::WorkbookReader& workbook, int sheet, const CellAddress& at, CellValue* out)
{
    *out = CellValue::empty();
    const bool date1904 = workbook.date1904();
    return workbook.stream_sheet(sheet, [&](const xlsx::CellRef& c) {
        // Stopping at the first later row relies on cells arriving in row order. A cell absent
        // from the sheet leaves *out Empty, which the caller treats as a blank identification
        // cell.
        if (c.row > at.row)
            return false;
        if (c.row == at.row && c.col == at.col) {
            *out = cell_value_of(c, date1904);
            return false;
        }
        return true;
    });
}

} // namespace

CellValue cell_value_of(const xlsx::Cell& cell, bool date1904)
{
    return value_of(cell.kind, cell.number, cell.is_date, date1904, [&] { return cell.text; });
}

CellValue cell_value_of(const xlsx::CellRef& cell, bool date1904)
{
    return value_of(cell.kind, cell.number, cell.is_date, date1904,
                    [&] { return QString::fromUtf8(cell.text.data(), qsizetype(cell.text.size())); });
}

SourceCheck validate_source_file(const QString& path, const IdentificationCriteria& criteria)
{
    // A criterion that is blank after trimming switches its own test off. A check value is used
    // only together with a check cell; alone it has no effect.
    const QString file_name = criteria.file_name.trimmed();
    const QString sheet_name = criteria.sheet_name.trimmed();
    const QString check_cell = criteria.check_cell.trimmed();
    const QString check_value = criteria.check_value.trimmed();

    // The configured name is a fragment, compared without regard to case: "report" accepts
    // "Monthly_Report.xlsx". Testing it first avoids opening a workbook that is refused by name
    // anyway.
    if (!file_name.isEmpty() && !QFileInfo(path).fileName().toLower().contains(file_name.toLower()))
        return refuse(QStringLiteral("Wrong file (tên file không khớp cấu hình 'Tên file')."));

    auto workbook = std::make_unique<xlsx::WorkbookReader>();
    if (!workbook->open(path))
        return refuse(QStringLiteral("Không mở được file Excel: %1").arg(workbook->error()));
    // From here on the workbook closes with `workbook` on every refusal.

    int sheet = -1;
    if (!sheet_name.isEmpty()) {
        // A chart sheet of that name holds no cells: it is not the sheet configured.
        sheet = workbook->worksheet_index(sheet_name);
        if (sheet < 0)
            return refuse(QStringLiteral("Wrong file (không tìm thấy sheet đúng tên cấu hình 'Tên sheet')."));
    } else {
        sheet = workbook->first_worksheet();
        if (sheet < 0)
            return refuse(QStringLiteral("Không mở được file Excel: %1")
                              .arg(QStringLiteral("the workbook holds no worksheet")));
    }

    if (!check_cell.isEmpty()) {
        const auto address = parse_cell_address(check_cell);
        if (!address)
            return refuse(QStringLiteral("Wrong file (ô nhận dạng '%1' không hợp lệ).").arg(check_cell));
        CellValue value;
        if (!read_one_cell(*workbook, sheet, *address, &value))
            return refuse(QStringLiteral("Không mở được file Excel: %1").arg(workbook->error()));
        // The comparison uses the plain form, so a date in the cell reads yyyy-mm-dd followed by
        // its time, not dd/mm/yyyy as in mapped output. A configured check value has to be written
        // to match that form.
        const QString text = cell_plain_text(value).trimmed();
        if (text.isEmpty())
            return refuse(
                QStringLiteral("Wrong file (ô nhận dạng '%1' đang trống, không khớp cấu hình).").arg(check_cell));
        // This is a substring test, so "5" also accepts a cell holding 15. Without a check value,
        // a cell with any visible text passes.
        if (!check_value.isEmpty() && !text.toLower().contains(check_value.toLower()))
            return refuse(QStringLiteral("Wrong file (ô '%1' không chứa chuỗi bắt buộc '%2').")
                              .arg(check_cell, check_value));
    }

    SourceCheck ok;
    ok.valid = true;
    // Ownership moves to the result: the workbook stays open for as long as the caller keeps it,
    // and `sheet` is an index into that same workbook.
    ok.workbook = std::move(workbook);
    ok.sheet = sheet;
    return ok;
}

} // namespace mapping_engine
