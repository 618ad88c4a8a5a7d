#include "core/write_all.h"

#include <QFileDevice>
#include <QIODevice>

namespace {

QString reason(const QIODevice& out)
{
    // Qt marks a full disk (ENOSPC) as a resource error: said in the user's words, with
    // the system's behind it.
    const auto* file = qobject_cast<const QFileDevice*>(&out);
    if (file && file->error() == QFileDevice::ResourceError)
        return QStringLiteral("ổ đĩa đã đầy (%1)").arg(out.errorString());
    return out.errorString();
}

} // namespace

bool write_all(QIODevice& out, std::string_view bytes, QString* error)
{
    while (!bytes.empty()) {
        const qint64 written = out.write(bytes.data(), qint64(bytes.size()));
        if (written <= 0) {
            if (error)
                *error = reason(out);
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}
