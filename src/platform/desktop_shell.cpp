#include "platform/shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#ifdef Q_OS_WIN
#include "platform/windows/windows_shell.h"
#endif

namespace {
// The desktop shell through Qt, with the Windows calls where Windows has its own.
class DesktopShell : public Shell {
public:
    // Windows: the taskbar identity (failures ignored). Linux desktops go by the desktop
    // file name.
    void set_app_identity(const QString& id) override
    {
#ifdef Q_OS_WIN
        win::set_app_user_model_id(id.toStdWString());
#else
        QGuiApplication::setDesktopFileName(id);
#endif
    }
    // Windows: `attrib +h` without a console window (failures ignored). Elsewhere a
    // folder is hidden by a leading '.', and an installation's "_internal" folder is
    // never renamed, so there is nothing to do.
    void hide_folder(const QString& path) override
    {
#ifdef Q_OS_WIN
        win::hide_folder(QDir::toNativeSeparators(path).toStdWString());
#else
        Q_UNUSED(path);
#endif
    }
    bool open_url(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
    bool open_path(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
    // Windows: `cmd /c` without a console window. Elsewhere the POSIX shell, detached.
    bool start_update_script(const QString& script_path, const QProcessEnvironment& environment) override
    {
#ifdef Q_OS_WIN
        std::vector<std::wstring> entries;
        for (const QString& entry : environment.toStringList())
            entries.push_back(entry.toStdWString());
        std::wstring why;
        return win::start_batch_hidden(QDir::toNativeSeparators(script_path).toStdWString(), entries, &why);
#else
        QProcess process;
        process.setProgram(QStringLiteral("/bin/sh"));
        process.setArguments({script_path});
        process.setProcessEnvironment(environment);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        return process.startDetached();
#endif
    }
};
} // namespace

Shell& platform_shell()
{
    static DesktopShell shell;
    return shell;
}

void prepare_qt_environment()
{
#ifdef Q_OS_WIN
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:darkmode=0");
#endif
}
