#pragma once
#include <QString>

// Diagnostics of the program: one Vietnamese line per event on standard output,
// UTF-8. Background work (saves, settings writes, scheduled checks) reports here
// and nowhere else.
class Console {
public:
    virtual ~Console() = default;
    virtual void write_line(const QString& line) = 0;
};

// The console every module writes to; standard output unless another was installed.
Console& console();
void console_line(const QString& line);
// Makes `console` the program's console (nullptr: standard output again); gives the
// previous one.
Console* install_console(Console* console);
