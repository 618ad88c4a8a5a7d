#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

// The readers under test take file paths, so each input is written to a file of its own
// in a folder private to this fuzzing process (on tmpfs when there is one).
inline QString fuzz_scratch_dir()
{
    static const QString dir = [] {
        const QString base = QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString d = QStringLiteral("%1/varnelle-fuzz-%2").arg(base).arg(getpid());
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

inline bool write_fuzz_file(const QString& path, const uint8_t* data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}
