// Writes the update's Windows script as the updater does and prints the variables it is
// started with, one "NAME=VALUE" line each (UTF-8), so that scripts/wine-check.sh can run
// the real script under Wine's cmd:
//   write_update_script SCRIPT_FILE WORK_DIR EXE_DIR EXE_NAME PID
// The folders are Windows paths; SCRIPT_FILE is where this machine writes the script.
#include "update/update_package.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fputs("usage: write_update_script SCRIPT_FILE WORK_DIR EXE_DIR EXE_NAME PID\n", stderr);
        return 2;
    }
    QFile script(args[1]);
    const QByteArray text = windows_apply_script();
    if (!script.open(QIODevice::WriteOnly | QIODevice::NewOnly) || script.write(text) != text.size()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[1]), qPrintable(script.errorString()));
        return 1;
    }
    const QProcessEnvironment environment =
        windows_apply_environment(QProcessEnvironment(), args[2], args[3], args[4], args[5].toLongLong());
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    for (const QString& entry : environment.toStringList())
        out << entry << '\n';
    return 0;
}
