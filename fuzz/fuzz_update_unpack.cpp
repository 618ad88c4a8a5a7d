// The update package unpacker over any bytes: whatever the archive holds, nothing may
// be written outside the extraction folder, and no link it leaves may lead out of it.
#include "fuzz_input.h"
#include "update/update_package.h"

#include <QDirIterator>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

bool lies_inside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

[[noreturn]] void escaped(const char* what, const QString& path)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(path));
    std::abort();
}

// Everything in the scratch folder must be the input, the extraction folder, a folder on
// the way to it, or inside it.
void check_nothing_escaped(const QString& scratch, const QString& input, const QString& target)
{
    const QString canonical_target = QFileInfo(target).canonicalFilePath();
    QDirIterator it(scratch, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == input || target.startsWith(path + QLatin1Char('/')))
            continue; // the package itself, or a folder on the way to the extraction folder
        if (!lies_inside(path, target))
            escaped("written beside the extraction folder", path);
        const QFileInfo info(path);
        if (info.isSymLink() && !canonical_target.isEmpty()) {
            const QString resolved = info.canonicalFilePath();
            if (!resolved.isEmpty() && !lies_inside(resolved, canonical_target))
                escaped("a link leading out", path + QStringLiteral(" -> ") + resolved);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString scratch = fuzz_scratch_dir() + QStringLiteral("/unpack");
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    const QString input = scratch + QStringLiteral("/package.zip");
    if (!write_fuzz_file(input, data, size))
        return 0;
    const QString target = scratch + QStringLiteral("/extract/program");
    QString error;
    (void)extract_package(input, target, &error);
    check_nothing_escaped(scratch, input, target);
    return 0;
}
