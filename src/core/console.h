#pragma once
#include <QString>
#include <QStringList>

// Diagnostics of the program: one Vietnamese line per event on standard output,
// UTF-8. Background work (saves, settings writes, scheduled checks) reports here
// and nowhere else.
class Console {
public:
    virtual ~Console() = default;
    virtual void write_line(const QString& line) = 0;
};

// The console every module writes to; standard output unless a test installed another.
Console& console();
void console_line(const QString& line);

// Installs itself as the console for its lifetime and keeps every line written.
class CapturingConsole : public Console {
public:
    CapturingConsole();
    ~CapturingConsole() override;
    void write_line(const QString& line) override;
    const QStringList& lines() const { return lines_; }
    bool contains(const QString& fragment) const;
    void clear() { lines_.clear(); }

private:
    QStringList lines_;
    Console* previous_;
};
