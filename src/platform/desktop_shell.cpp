#include "platform/shell.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace {
// Portable shell through Qt: the desktop file name gives the window identity on Linux
// desktops; a folder whose name starts with '.' is what hides it there, and an
// installation's "_internal" folder is never renamed, so hiding is left to Windows.
class DesktopShell : public Shell {
public:
    void set_app_identity(const QString& id) override { QGuiApplication::setDesktopFileName(id); }
    void hide_folder(const QString&) override {}
    bool open_url(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
    bool open_path(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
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
