#pragma once
#include "core/console.h"

#include <QStringList>

// Installs itself as the program's console for its lifetime and keeps every line written.
class CapturingConsole : public Console {
public:
    CapturingConsole() : previous_(install_console(this)) {}
    ~CapturingConsole() override { install_console(previous_); }
    void write_line(const QString& line) override { lines_.append(line); }
    const QStringList& lines() const { return lines_; }
    bool contains(const QString& fragment) const
    {
        for (const QString& l : lines_)
            if (l.contains(fragment))
                return true;
        return false;
    }
    void clear() { lines_.clear(); }

private:
    QStringList lines_;
    Console* previous_;
};
