#pragma once
// What every screenshot maker starts with: its two arguments and the plain Fusion look,
// so that the pictures do not depend on the desktop they are taken on.
#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <optional>

struct ShotArguments {
    QString database;
    QDir out;
};

// Reads `<database.xlsx> <output folder>` and sets the look; nullopt, after printing the
// usage, when they are missing.
inline std::optional<ShotArguments> start_shots(int argc, char** argv, const char* tool)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <database.xlsx> <output folder>\n", tool);
        return std::nullopt;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    return ShotArguments{QString::fromLocal8Bit(argv[1]), QDir(QString::fromLocal8Bit(argv[2]))};
}
