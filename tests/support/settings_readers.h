#pragma once
#include <QString>

// Reads one of the program's settings files the way the feature that owns it does (the
// main window's own column_visibility.json aside: it is read by the window).
void read_with_its_feature(const QString& file_name);
