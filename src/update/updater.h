#pragma once
#include <QString>

#include <functional>
#include <optional>

// The program's version, compared with the product server's.
inline constexpr const char* CURRENT_VERSION = "1.0.36";

// A newer version offered by the product server.
struct UpdateRecord {
    QString version;
    QString notes;
    QString download_url; // path on the server, appended to the base address
};

// Shows how the download of an update goes: the start-up window or the dialog over
// the main window.
class DownloadProgress {
public:
    virtual ~DownloadProgress() = default;
    virtual void start(const QString& version) = 0;
    // total 0: the server did not say how much is coming.
    virtual void advance(qint64 done, qint64 total) = 0;
    virtual void finish() = 0;
};

// What the start-up and the toolbar ask of the updater.
class Updater {
public:
    virtual ~Updater() = default;

    // The latest-version record as the server gave it.
    struct Latest {
        enum class Status {
            Unreachable, // no base answered with a JSON document (`error` says why)
            NotAnObject, // the answer is JSON but not an object
            Ok,
        };
        Status status = Status::Unreachable;
        std::optional<UpdateRecord> newer; // with Ok: set when its version is newer than ours
        QString error;
    };
    virtual Latest get_latest() = 0;

    // Nothing when there is no newer version or the check failed in any way.
    std::optional<UpdateRecord> check_update()
    {
        const Latest latest = get_latest();
        return latest.status == Latest::Status::Ok ? latest.newer : std::nullopt;
    }

    // Downloads, checks and unpacks the package into a folder of the install's own, ready
    // for hand_over. Safe on a worker thread: it talks to the server through a connection
    // of its own there and touches nothing of the interface thread. `stop` is asked while
    // it waits and between chunks; a stopped or failed preparation leaves nothing behind.
    // False with the user's message in *error.
    virtual bool prepare(const UpdateRecord& record, DownloadProgress& progress, const std::function<bool()>& stop,
                         QString* folder, QString* error) = 0;
    // On the interface thread, after prepare: hands the copying to a script that outlives
    // the program and ends the program. Returns only on failure (the folder is removed),
    // false with the user's message in *error.
    virtual bool hand_over(const QString& folder, QString* error) = 0;

    // Both in one go, as the start-up does.
    bool install(const UpdateRecord& record, DownloadProgress& progress, QString* error)
    {
        QString folder;
        return prepare(record, progress, {}, &folder, error) && hand_over(folder, error);
    }
};
