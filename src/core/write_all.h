#pragma once
#include <QString>

#include <string_view>

class QIODevice;

// Writes every byte of `bytes` to `out`. A disk that fills up takes part of a write
// without a word and only the next write fails, with the system's reason: that reason
// is what `error` gets ("ổ đĩa đã đầy (…)" for a full disk).
bool write_all(QIODevice& out, std::string_view bytes, QString* error);
