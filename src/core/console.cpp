/*
 * Sends lines through one replaceable console pointer that is never null and does not own its
 * target.
 */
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
        // Flushed per line, since stdout to a pipe or file is otherwise held back until its buffer
        // fills.
        std::fflush(stdout);
    }
};

StdoutConsole g_stdout;
Console* g_console = &g_stdout;
} // namespace

Console& console() { return *g_console; }

void console_line(const QString& line) { g_console->write_line(line); }

Console* install_console(Console* console)
{
    Console* previous = g_console;
    g_console = console ? console : &g_stdout;
    return previous;
}
