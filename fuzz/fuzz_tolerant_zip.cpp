// The damaged-package reader over any bytes: every member it finds inflated, and the
// sheet rows picked out of the XML text the way the results import reads them.
#include "fuzz_input.h"
#include "xlsx/tolerant_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz_scratch_dir() + QStringLiteral("/input.xlsx");
    if (!write_fuzz_file(path, data, size))
        return 0;
    xlsx::TolerantZip zip;
    QString error;
    if (zip.open(path, &error)) {
        std::string member;
        for (const std::string& name : zip.names())
            (void)zip.read(name, member, &error);
    }
    (void)xlsx::read_sheet_text_rows(path, QStringLiteral("Sheet1"), 2, 12);
    return 0;
}
