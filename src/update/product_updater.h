#pragma once
#include "update/update_client.h"
#include "update/update_manifest.h"
#include "update/updater.h"

#include <functional>

class QThread;
class Shell;

// Where an install puts its files and what the apply script restarts.
struct InstallPlace {
    QString temp_dir; // where the install's private folder (package, unpacked files, script) is made
    QString exe_dir;  // the program folder the script copies over
    QString exe_name; // empty in a development run: nothing is restarted
    qint64 pid = 0;   // the process the script waits for

    // This process: an installation has its "_internal" folder beside the executable.
    static InstallPlace of_this_process();
};

// What the server's latest-version record offers a program at `current_version`.
Updater::Latest latest_from(const UpdateClient::LatestInfo& info, const QString& current_version);

// The updater of this program, talking to the product server.
class ProductUpdater : public Updater {
public:
    ProductUpdater(UpdateServerSettings settings, QString current_version, Shell& shell);

    Latest get_latest() override;
    bool prepare(const UpdateRecord& record, DownloadProgress& progress, const StopFn& stop, QString* folder,
                 QString* error) override;
    bool hand_over(const QString& folder, QString* error) override;

    UpdateClient& client() { return client_; }
    InstallPlace& place() { return place_; }
    // Ends the program once the script runs (tests record it instead).
    void set_end_program(std::function<void()> end) { end_program_ = std::move(end); }

private:
    // The release's manifest, once its signature holds and it names the offered version
    // of this product, newer than ours.
    std::optional<UpdateManifest> fetch_manifest(UpdateClient& client, const UpdateRecord& record,
                                                 const StopFn& stop, QString* error);
    // The manifest, the package and its check, and the unpacking, in the install's folder
    // `work_dir`.
    bool prepare_into(UpdateClient& client, const UpdateRecord& record, DownloadProgress& progress,
                      const StopFn& stop, const QString& work_dir, QString* error);
    bool fetch_package(UpdateClient& client, const UpdateRecord& record, DownloadProgress& progress,
                       const StopFn& stop, const QString& package, QString* error);
    bool start_script(const QString& work_dir, QString* error);

    UpdateClient client_;
    QString current_version_;
    Shell& shell_;
    InstallPlace place_;
    std::function<void()> end_program_;
    QThread* home_thread_; // the thread client_ serves
};
