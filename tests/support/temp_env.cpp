/*
 * Points four environment variables into a temporary folder and puts the earlier values back on
 * destruction; a separate helper runs openpyxl scripts. The constructor makes the folders first,
 * then sends each variable through set(), which records its earlier state in saved_ for the
 * destructor to walk.
 */
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>

TempEnv::TempEnv()
{
    QDir(dir_.path()).mkpath(QStringLiteral("appdata"));
    QDir(dir_.path()).mkpath(QStringLiteral("home"));
    QDir(dir_.path()).mkpath(QStringLiteral("tmp"));
    QDir(dir_.path()).mkpath(QStringLiteral("Downloads"));
    set("APPDATA", appdata());
    set("HOME", path(QStringLiteral("home")));
    set("TMPDIR", path(QStringLiteral("tmp")));
    set("XDG_DOWNLOAD_DIR", downloads());
}

TempEnv::~TempEnv()
{
    for (const auto& [name, old] : saved_) {
        // Another TempEnv made after this one owns the variable now; putting the old
        // (real) value back here would point its test at the user's own folders.
        if (!qgetenv(name.constData()).startsWith(QFile::encodeName(dir_.path())))
            continue;
        // The flag keeps a variable that was unset apart from one set to an empty value; qgetenv()
        // gives an empty array for both.
        if (old.first)
            qputenv(name.constData(), old.second);
        else
            qunsetenv(name.constData());
    }
}

void TempEnv::set(const char* name, const QString& value)
{
    // Only the first call for a name records it. Saving again would store this object's own value
    // as the old one.
    if (!saved_.count(name))
        saved_[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, value.toUtf8());
}

bool write_with_openpyxl(const QString& path, const QString& script, QString* error)
{
    const QString program = QStringLiteral(
                                "import sys\nimport openpyxl\nfrom openpyxl import Workbook\n"
                                "path = sys.argv[1]\nwb = Workbook()\n%1\nwb.save(path)\n")
                                .arg(script);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), program, path});
    // A python that never starts, crashes, exits non-zero or runs past 60 s counts as failure.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}
