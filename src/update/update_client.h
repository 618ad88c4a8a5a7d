#pragma once
#include "core/input_limits.h"
#include "core/settings_file.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QNetworkReply;

// The product server: the latest-version record and the update package, asked of each
// base address in turn until one answers.

inline constexpr int UPDATE_TIMEOUT_MS = 6000;
inline constexpr qint64 DOWNLOAD_CHUNK = 65536;
inline constexpr const char* UPDATE_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36";

// Where the server is and how packages are checked, from the system settings.
struct UpdateServerSettings {
    QStringList bases; // scheme, host and port, without a trailing '/'
    QString product_id;
    QByteArray public_key; // Ed25519 key that signs the release manifests (32 bytes; empty: none set)
    QSslConfiguration tls;

    static UpdateServerSettings from_system();
};

// Whether a key of the right size is set to check releases with.
inline bool has_public_key(const UpdateServerSettings& s) { return s.public_key.size() == 32; }

// Newer when the first version's numbers are greater, compared one by one; a version
// that continues another is newer ("1.0.0" over "1.0"). Never fails.
bool is_version_newer(const QString& latest, const QString& current);

// (bytes done, total bytes; total 0 when the server did not say)
using DownloadProgressFn = std::function<void(qint64 done, qint64 total)>;
// True once the user asked to stop.
using StopFn = std::function<bool()>;

// Talks to the server from the thread it was made on, waiting for each answer in a local
// event loop. Remembers the base that answered last, for the rest of the run.
class UpdateClient {
public:
    explicit UpdateClient(UpdateServerSettings settings, QString remembered_base = {});
    ~UpdateClient();

    struct LatestInfo {
        bool ok = false;     // an answer that is a JSON document arrived
        ordered_json record; // the document (an object when the server is sound)
        QString error;       // why none arrived
    };
    // GET /api/products/{PID}/latest.
    LatestInfo get_latest_info();
    // The record in an answer's body, read through the limits of outside JSON.
    static LatestInfo read_latest_info(const QByteArray& body);

    // The whole body of `path`; false with *error when no base gave it, it is longer
    // than `max_bytes` or `stop` said so while waiting.
    bool get(const QString& path, qint64 max_bytes, QByteArray* body, QString* error, const StopFn& stop = {});

    // Writes the body of `path` into `target`, a file this creates (an existing one is
    // never written through), reading it in chunks of DOWNLOAD_CHUNK bytes and reporting
    // each one. A body longer than `max_bytes` is refused as soon as that is known. `stop`
    // is asked between chunks and while waiting for them: a stopped or failed download
    // leaves no partial file.
    bool download(const QString& path, const QString& target, qint64 max_bytes, const DownloadProgressFn& progress,
                  QString* error, const StopFn& stop = {});

    const UpdateServerSettings& settings() const { return settings_; }
    // The base that answered last; empty until one has.
    const QString& remembered_base() const { return remembered_base_; }
    // The time-out of the request in flight (tests fire it instead of waiting).
    QTimer& deadline() { return deadline_; }

private:
    // The reply of the first base, remembered one first, whose answer has a success
    // status; null with *error (the last base's failure) when none has.
    std::unique_ptr<QNetworkReply> open(const QString& path, QString* error, const StopFn& stop = {});
    // Waits until the reply has headers, data or its end.
    // False when the time-out passed first (or `stop` said so: the caller asks it again).
    bool wait_for_news(QNetworkReply& reply, const StopFn& stop = {});

    UpdateServerSettings settings_;
    QString remembered_base_;
    QNetworkAccessManager manager_;
    QTimer deadline_;
};
