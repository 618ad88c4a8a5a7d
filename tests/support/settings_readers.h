#pragma once
#include <QString>
#include <QStringList>

// Every settings file the program reads: the registry's (those of the settings backup),
// then the import journal, which belongs to its workbook.
QStringList all_settings_file_names();

// Where the file lives in the settings folder.
QString settings_file_path(const QString& file_name);

// Reads one of the program's settings files the way the feature that owns it does (the
// main window's own column_visibility.json aside: it is read by the window).
void read_with_its_feature(const QString& file_name);
