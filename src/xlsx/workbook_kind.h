#pragma once
#include <QString>

// What a file picked from outside is, told from its first bytes before any reader tries
// it as a workbook. Every place that opens a workbook the user chose (database, CV and
// list imports, result files, templates) asks here first, so that a file that is no
// workbook package is told at once and in the same words everywhere, instead of after
// the readers and a repair have each tried it.
namespace xlsx {

enum class WorkbookKind {
    Missing,      // no such path
    Folder,       // the path is a directory
    Unreadable,   // the system will not let us read it (permission, a lock)
    Empty,        // 0 bytes
    Zip,          // a ZIP package: the readers may try it
    EncryptedOle, // an OLE container holding "EncryptedPackage": a workbook with a password
    OtherOle,     // another OLE container: an Excel 97-2003 workbook or an old Office file
    Unknown,      // anything else (text, HTML, an image...)
};

WorkbookKind workbook_kind(const QString& path);

// The sentence that tells the user why `path` is no workbook the program reads; empty
// for Zip.
QString workbook_kind_text(WorkbookKind kind, const QString& path);

// Both at once: empty when `path` is a ZIP package for the readers to try.
QString not_a_workbook_text(const QString& path);

} // namespace xlsx
