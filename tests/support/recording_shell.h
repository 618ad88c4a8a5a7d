#pragma once
#include "platform/shell.h"

#include <QStringList>

// A shell that opens nothing and records what it was asked to open. `open_result` is
// what the open calls give.
class RecordingShell : public Shell {
public:
    void set_app_identity(const QString& id) override { identity = id; }
    void hide_folder(const QString& path) override { hidden_folders << path; }
    bool open_url(const QString& url) override
    {
        opened << url;
        return open_result;
    }
    bool open_path(const QString& path) override
    {
        opened << path;
        return open_result;
    }

    bool start_update_script(const QString& script_path, const QProcessEnvironment& environment) override
    {
        started_scripts << script_path;
        script_environment = environment;
        return start_result;
    }

    QString identity;
    QStringList hidden_folders;
    QStringList opened;
    bool open_result = true;
    QStringList started_scripts;
    QProcessEnvironment script_environment;
    bool start_result = true;
};
