#pragma once
#include <QProcessEnvironment>
#include <QString>

// What the program asks of the desktop shell.
class Shell {
public:
    virtual ~Shell() = default;
    // Groups the program's windows under its own identity in the taskbar / dock.
    virtual void set_app_identity(const QString& id) = 0;
    // Hides a folder from ordinary listings (the resource folder of an installation).
    virtual void hide_folder(const QString& path) = 0;
    // Opens a web address in the default browser; false when nothing could open it.
    virtual bool open_url(const QString& url) = 0;
    // Opens a file or folder with its associated application.
    virtual bool open_path(const QString& path) = 0;
    // Starts the update script with the command interpreter of this platform, detached
    // and without a window, so that it outlives the program; false when it did not start.
    virtual bool start_update_script(const QString& script_path, const QProcessEnvironment& environment) = 0;
};

// The shell of this platform.
Shell& platform_shell();

// Environment the Qt platform plugin reads; call before the application object exists.
// On Windows this keeps dark mode from recolouring the widgets unless the user chose a
// platform himself.
void prepare_qt_environment();
