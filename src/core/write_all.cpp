#include "core/write_all.h"

#include <QIODevice>

bool write_all(QIODevice& out, std::string_view bytes, QString* error)
{
    while (!bytes.empty()) {
        const qint64 written = out.write(bytes.data(), qint64(bytes.size()));
        if (written <= 0) {
            if (error)
                *error = out.errorString();
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}
