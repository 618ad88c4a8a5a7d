#pragma once
#include <QString>

#include <optional>

class Prompts;
class QWidget;

// What the mapping table's joining buttons put between the text already there and the next source.
inline const QString OR_JOINER = QStringLiteral(" OR ");
inline const QString NEWLINE_JOINER = QStringLiteral("&\"\n\"&");

// The "&" joiner: asks for the text that goes between the two parts; nothing when the
// user cancels.
std::optional<QString> ask_and_joiner(Prompts& prompts, QWidget* parent);
