#include "core/console.h"

#include <cstdio>

namespace {
class StdoutConsole : public Console {
public:
    void write_line(const QString& line) override
    {
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
};

StdoutConsole g_stdout;
Console* g_console = &g_stdout;
} // namespace

Console& console() { return *g_console; }

void console_line(const QString& line) { g_console->write_line(line); }

CapturingConsole::CapturingConsole() : previous_(g_console) { g_console = this; }

CapturingConsole::~CapturingConsole() { g_console = previous_; }

void CapturingConsole::write_line(const QString& line) { lines_.append(line); }

bool CapturingConsole::contains(const QString& fragment) const
{
    for (const QString& l : lines_)
        if (l.contains(fragment))
            return true;
    return false;
}
