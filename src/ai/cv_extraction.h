#pragma once
#include "core/settings_file.h"

#include <QString>
#include <QStringList>

// CV extraction: the files it takes, the request it sends, and the answer turned into
// one text per column.
namespace import4 {

// The MIME type sent for a file, by its extension in lower case; "" when unsupported
// (only PDF, PNG and JPEG are).
QString supported_mime(const QString& path);
// The extension with its dot, in lower case; "" when the name has none.
QString extension_of(const QString& path);

QString extraction_prompt(const QStringList& columns);

// For each column, the answer's value as text: missing, null, false, 0, "", [] and {}
// give "", texts stay as they are, other values are written as JSON.
QStringList extraction_result(const ordered_json& answer, const QStringList& columns);

} // namespace import4
