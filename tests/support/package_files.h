#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

// Zip packages for tests: writing one from texts (a hand-made workbook whose every part
// a test controls) and reading members back, and running Debian's Python on a package.
struct PackageMember {
    std::string name;
    std::string data;
    bool stored = false; // kept uncompressed, as some writers keep binary parts
    unsigned unix_mode = 0; // file type and permissions as a Unix archiver records them (0: none)
};

bool write_package(const QString& path, const std::vector<PackageMember>& members, QString* error = nullptr);
// The member's bytes; nothing when the package or the member is missing.
std::optional<QByteArray> read_member(const QString& path, const QString& name);
// 0 stored, 8 deflated, -1 missing.
int member_method(const QString& path, const QString& name);
QStringList member_names(const QString& path);

// Runs a Python program with Debian's /usr/bin/python3 (openpyxl available) and gives its
// standard output; nothing (and the error output in *error) when it fails.
std::optional<QByteArray> run_python(const QString& program, const QStringList& args, QString* error = nullptr);
