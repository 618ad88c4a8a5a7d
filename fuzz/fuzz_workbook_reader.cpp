// The workbook reader over any bytes: open, then every sheet streamed and read whole.
#include "fuzz_input.h"
#include "xlsx/workbook_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz_scratch_dir() + QStringLiteral("/input.xlsx");
    if (!write_fuzz_file(path, data, size))
        return 0;
    xlsx::WorkbookReader reader;
    if (!reader.open(path))
        return 0;
    const int sheets = int(reader.sheets().size());
    // At most eight sheets are read, so a workbook that lists many more cannot stretch a single
    // run.
    for (int i = 0; i < sheets && i < 8; ++i) {
        // Each cell costs its text length plus one, so empty cells use up the budget too; the
        // callback answers false once the sum reaches 1 << 20 = 1,048,576.
        std::size_t cells = 0;
        reader.stream_sheet(i, [&](const xlsx::CellRef& c) {
            cells += c.text.size() + 1;
            return cells < (1u << 20);
        });
        if (std::optional<xlsx::Sheet> sheet = reader.read_sheet(i))
            (void)sheet->cell(sheet->max_row(), sheet->max_col());
    }
    return 0;
}
