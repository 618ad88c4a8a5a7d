#pragma once
#include "update/update_client.h"
#include "update/updater.h"

#include <functional>

class Shell;

// Where an install puts its files and what the apply script restarts.
struct InstallPlace {
    QString temp_dir; // package, extraction folder and script
    QString exe_dir;  // the program folder the script copies over
    QString exe_name; // empty in a development run: nothing is restarted
    qint64 pid = 0;   // the process the script waits for

    // This process: an installation has its "_internal" folder beside the executable.
    static InstallPlace of_this_process();
};

// The updater of this program, talking to the product server.
class ProductUpdater : public Updater {
public:
    ProductUpdater(UpdateServerSettings settings, QString current_version, Shell& shell);

    Latest get_latest() override;
    bool install(const UpdateRecord& record, DownloadProgress& progress, QString* error) override;

    UpdateClient& client() { return client_; }
    InstallPlace& place() { return place_; }
    // Ends the program once the script runs (tests record it instead).
    void set_end_program(std::function<void()> end) { end_program_ = std::move(end); }

private:
    bool fetch_and_check(const UpdateRecord& record, DownloadProgress& progress, const QString& package,
                         QString* error);

    UpdateClient client_;
    QString current_version_;
    Shell& shell_;
    InstallPlace place_;
    std::function<void()> end_program_;
};
