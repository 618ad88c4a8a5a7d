// The settings readers over any bytes: the first byte picks one of the program's
// settings files, the rest becomes that file, and the feature that owns it reads it.
// Whatever the file holds, the reader must come back with usable settings.
#include "core/console.h"
#include "fuzz_input.h"
#include "support/settings_readers.h"

#include <QFileInfo>

namespace {

class QuietConsole : public Console {
public:
    void write_line(const QString&) override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("APPDATA", (fuzz_scratch_dir() + QStringLiteral("/appdata")).toUtf8());
    static QuietConsole quiet;
    install_console(&quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const QStringList names = all_settings_file_names();
    const QString& name = names[data[0] % names.size()];
    const QString path = settings_file_path(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!write_fuzz_file(path, data + 1, size - 1))
        return 0;
    read_with_its_feature(name);
    QFile::remove(path);
    return 0;
}
