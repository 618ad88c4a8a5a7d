#pragma once
#include <QString>
#include <QStringList>

class Prompts;
class QWidget;

// Excel keeps a small lock file "~$name.xlsx" next to a workbook while it is open. It
// has a workbook's extension but none of its content, so reading it only ends in an
// error after every repair was tried: the file pickers refuse it at once.
namespace lock_files {

bool is_lock_file(const QString& path);

// "Đây là file khóa tạm của Excel, không phải <expected>".
QString refusal(const QString& expected);

// Takes the lock files out of `paths` and, when there were any, says so in a warning
// naming them. True when no other file is left to go on with.
bool refuse_lock_files(Prompts& prompts, QWidget* parent, QStringList& paths, const QString& title,
                       const QString& expected);

// The same for a picker of one file: true when `path` is a lock file (and was refused).
bool refuse_lock_file(Prompts& prompts, QWidget* parent, const QString& path, const QString& title,
                      const QString& expected);

} // namespace lock_files
