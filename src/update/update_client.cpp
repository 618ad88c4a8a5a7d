/*
 * Talks to the update servers and decides which of two versions is newer. open() finds a server
 * that answers and returns its reply once the headers are in; get() then gathers a small body in
 * memory, while download() streams a large one into a new file. Both wait in wait_for_news(),
 * which blocks the caller but keeps the thread's events running. The server that last answered is
 * remembered between requests, and a client has to stay on one thread because of its network
 * manager and timer.
 */
#include "update/update_client.h"

#include "core/json_input.h"
#include "core/system_config.h"
#include "core/transport_errors.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QStringList DEFAULT_BASES{
    QStringLiteral("https://update.kestrom.vn"),
    QStringLiteral("https://update2.kestrom.vn"),
    QStringLiteral("http://corvant.lan:8080"),
};

// Request paths begin with a slash, so a base must not end with one: "host//" and "/api" join to
// "host/api".
QString without_trailing_slashes(QString base)
{
    base = base.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QStringList configured_bases()
{
    const settings_file::ReadResult r = settings_file::read(system_config::path());
    // The built-in servers stand in when the file cannot be read or lacks the setting. A list that
    // is present replaces them whole, even if it holds no usable address.
    if (!r.ok || !r.value.is_object() || !r.value.contains("update_servers"))
        return DEFAULT_BASES;
    QStringList bases;
    for (const QString& b : json_text_list(r.value.at("update_servers")))
        if (!without_trailing_slashes(b).isEmpty())
            bases << without_trailing_slashes(b);
    return bases;
}

// The digits a version piece starts with, without leading zeros ("" for 0), so that
// numbers of any length compare without overflowing.
QString leading_number(const QString& piece)
{
    // "007rc1" gives "7" and "rc1" gives "", so a piece without leading digits counts as zero.
    qsizetype end = 0;
    while (end < piece.size() && piece[end] >= QLatin1Char('0') && piece[end] <= QLatin1Char('9'))
        ++end;
    qsizetype start = 0;
    while (start < end && piece[start] == QLatin1Char('0'))
        ++start;
    return piece.mid(start, end - start);
}

// "v1.02-3" becomes "1", "2", "3".
QStringList version_numbers(const QString& version)
{
    QString v = version.trimmed().toLower();
    qsizetype skip = 0;
    while (skip < v.size() && v[skip] == QLatin1Char('v'))
        ++skip;
    v = v.mid(skip);
    static const QRegularExpression SEPARATORS(QStringLiteral("[._-]"));
    QStringList numbers;
    for (const QString& piece : v.split(SEPARATORS))
        numbers << leading_number(piece);
    return numbers;
}

// Without leading zeros the longer number is the larger one, so "10" beats "9"; numbers of equal
// length order as text does.
int compare_numbers(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

bool success_status(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && status.toInt() >= 200 && status.toInt() < 300;
}

bool headers_arrived(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

QString failure_text(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !success_status(reply))
        return QStringLiteral("HTTP %1").arg(status.toInt());
    return transport_errors::told(reply);
}

QString too_long_text(qint64 max_bytes)
{
    return QStringLiteral("máy chủ trả về quá nhiều dữ liệu (hơn %1 KB)").arg(max_bytes / 1024);
}

QString longer_than_text(qint64 max_bytes) { return QStringLiteral("máy chủ gửi nhiều hơn %1 byte").arg(max_bytes); }

// How soon a stalled download notices that it was asked to stop.
constexpr int STOP_CHECK_MS = 50;

QString stopped_text() { return QStringLiteral("đã dừng theo yêu cầu"); }

QString timeout_text() { return QStringLiteral("quá thời gian chờ phản hồi (%1 giây)").arg(UPDATE_TIMEOUT_MS / 1000); }

} // namespace

UpdateServerSettings UpdateServerSettings::from_system()
{
    UpdateServerSettings s;
    s.bases = configured_bases();
    s.product_id = system_config::value("product_id", QStringLiteral("Kestrom.Varnelle"));
    s.public_key = QByteArray::fromBase64(system_config::value("update_public_key").trimmed().toLatin1());
    s.tls = system_config::tls_configuration();
    return s;
}

// The first differing piece decides: 1.10 is newer than 1.9. When the shared pieces are equal, the
// version with more pieces is the newer one, so 1.4.1 beats 1.4, and equal versions give false.
bool is_version_newer(const QString& latest, const QString& current)
{
    const QStringList a = version_numbers(latest);
    const QStringList b = version_numbers(current);
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (const int c = compare_numbers(a[i], b[i]); c != 0)
            return c > 0;
    return a.size() > b.size();
}

UpdateClient::UpdateClient(UpdateServerSettings settings, QString remembered_base)
    : settings_(std::move(settings)), remembered_base_(std::move(remembered_base))
{
    deadline_.setSingleShot(true);
}

UpdateClient::~UpdateClient() = default;

// True means that something changed, perhaps only the headers, so callers look again and loop.
// False covers both silence up to the time limit and a requested stop; callers tell the two apart
// by asking stop() once more.
bool UpdateClient::wait_for_news(QNetworkReply& reply, const StopFn& stop)
{
    // News that came before this call would not signal again, and the loop would sleep until the
    // deadline, so it is looked for first.
    if (reply.isFinished() || reply.bytesAvailable() > 0)
        return true;
    bool timed_out = false;
    QEventLoop loop;
    // A server that stalls sends nothing to wake the loop: the stop is looked for meanwhile.
    QTimer stop_check;
    if (stop) {
        QObject::connect(&stop_check, &QTimer::timeout, &loop, [&] {
            if (stop()) {
                timed_out = true;
                loop.quit();
            }
        });
        stop_check.start(STOP_CHECK_MS);
    }
    QList<QMetaObject::Connection> links{
        QObject::connect(&reply, &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit),
        QObject::connect(&reply, &QNetworkReply::readyRead, &loop, &QEventLoop::quit),
        QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit),
        QObject::connect(&deadline_, &QTimer::timeout, &loop,
                         [&] {
                             timed_out = true;
                             loop.quit();
                         }),
    };
    // Started afresh for each wait, so the limit is on silence and not on the whole transfer: a
    // slow download may go on as long as data keeps coming.
    deadline_.start(UPDATE_TIMEOUT_MS);
    loop.exec();
    deadline_.stop();
    for (const QMetaObject::Connection& c : links)
        QObject::disconnect(c);
    return !timed_out;
}

// The reply comes back with its body still to be read by the caller. On failure *error tells of
// the last attempt, not of each server tried.
std::unique_ptr<QNetworkReply> UpdateClient::open(const QString& path, QString* error, const StopFn& stop)
{
    QStringList order;
    // The remembered server is asked first and not twice: with B remembered, the bases A, B, C are
    // tried as B, A, C.
    if (!remembered_base_.isEmpty())
        order << remembered_base_;
    for (const QString& base : settings_.bases)
        if (!order.contains(base))
            order << base;
    QString last_error = QStringLiteral("chưa có địa chỉ máy chủ cập nhật nào");
    for (const QString& base : order) {
        QNetworkRequest request(QUrl(base + path));
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(UPDATE_USER_AGENT));
        request.setSslConfiguration(settings_.tls);
        std::unique_ptr<QNetworkReply> reply(manager_.get(request));
        bool answered = true;
        while (!reply->isFinished() && !headers_arrived(*reply)) {
            if (!wait_for_news(*reply, stop)) {
                answered = false;
                break;
            }
        }
        // Looked at before the timeout, since a stop also ends the wait with false. It leaves the
        // loop, because no other server is to be asked.
        if (stop && stop()) {
            reply->abort();
            last_error = stopped_text();
            break;
        }
        if (!answered) {
            reply->abort();
            last_error = QStringLiteral("%1: %2").arg(base, timeout_text());
            continue;
        }
        // Both are asked because a reply can fail in transport after a good status has arrived.
        if (success_status(*reply) && reply->error() == QNetworkReply::NoError) {
            // Later requests start here, which keeps manifest, signature and package on one server
            // while it answers.
            remembered_base_ = base;
            return reply;
        }
        last_error = QStringLiteral("%1: %2").arg(base, failure_text(*reply));
        reply->abort();
    }
    if (error)
        *error = last_error;
    return nullptr;
}

// *body is written on success alone, so a cut or oversized answer does not reach the caller.
bool UpdateClient::get(const QString& path, qint64 max_bytes, QByteArray* body, QString* error, const StopFn& stop)
{
    QString failure;
    std::unique_ptr<QNetworkReply> reply = open(path, &failure, stop);
    if (!reply) {
        if (error)
            *error = failure;
        return false;
    }
    reply->setReadBufferSize(DOWNLOAD_CHUNK);
    QByteArray data;
    auto take_available = [&] {
        // One byte over the limit is let in as the proof of an answer that is too long: with a
        // limit of 100 and 60 bytes held, at most 41 are read, and a total of 101 fails.
        data += reply->read(max_bytes + 1 - data.size());
        return data.size() <= max_bytes;
    };
    auto fail = [&](const QString& why) {
        reply->abort();
        if (error)
            *error = why;
        return false;
    };
    for (;;) {
        if (!take_available())
            return fail(too_long_text(max_bytes));
        if (reply->isFinished())
            break;
        if (!wait_for_news(*reply, stop))
            return fail(stop && stop() ? stopped_text() : timeout_text());
    }
    if (!take_available())
        return fail(too_long_text(max_bytes));
    if (reply->error() != QNetworkReply::NoError) {
        if (error)
            *error = transport_errors::told(*reply);
        return false;
    }
    *body = data;
    return true;
}

UpdateClient::LatestInfo UpdateClient::get_latest_info()
{
    QByteArray body;
    QString error;
    if (!get(QStringLiteral("/api/products/%1/latest").arg(settings_.product_id), input_limits::UPDATE_RECORD_MAX_BYTES,
             &body, &error))
        return LatestInfo{false, {}, error};
    return read_latest_info(body);
}

// Any JSON value that parses is accepted; whether it is an object is settled in latest_from.
UpdateClient::LatestInfo UpdateClient::read_latest_info(const QByteArray& body)
{
    LatestInfo info;
    json_input::Parsed<ordered_json> parsed = json_input::parse_ordered(body, input_limits::UPDATE_RECORD_MAX_BYTES);
    if (!parsed.ok) {
        info.error = parsed.fault == json_input::Fault::Syntax
                         ? QStringLiteral("máy chủ trả về dữ liệu không phải JSON")
                         : QStringLiteral("máy chủ trả về dữ liệu không dùng được: %1").arg(parsed.error);
        return info;
    }
    info.record = std::move(parsed.value);
    info.ok = true;
    return info;
}

bool UpdateClient::download(const QString& path, const QString& target, qint64 max_bytes,
                            const DownloadProgressFn& progress, QString* error, const StopFn& stop)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const auto stopped = [&] { return stop && stop(); };
    if (stopped())
        return fail(stopped_text());
    QString failure;
    std::unique_ptr<QNetworkReply> reply = open(path, &failure, stop);
    if (!reply)
        return fail(failure);
    // The package is written as it comes, never held whole in memory.
    reply->setReadBufferSize(DOWNLOAD_CHUNK);
    // A missing length becomes 0, which progress gets as an unknown total and which skips the
    // completeness check at the end.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 total = length.isValid() ? length.toLongLong() : 0;
    if (total > max_bytes) {
        reply->abort();
        return fail(longer_than_text(max_bytes));
    }
    // NewOnly makes an existing target an error and leaves that file alone, which is why give_up,
    // with its removal, comes after the open.
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(QStringLiteral("không tạo được file %1: %2").arg(target, out.errorString()));
    // From here on a download that does not end whole takes its partial file with it.
    const auto give_up = [&](const QString& why) {
        reply->abort();
        out.remove();
        return fail(why);
    };
    qint64 done = 0;
    for (;;) {
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(DOWNLOAD_CHUNK);
            // Tested before the write, so the file stays within max_bytes: with a limit of 1000
            // and 900 written, a chunk of 200 ends the download.
            if (done + chunk.size() > max_bytes)
                return give_up(longer_than_text(max_bytes));
            if (out.write(chunk) != chunk.size())
                return give_up(QStringLiteral("không ghi được file %1: %2").arg(target, out.errorString()));
            done += chunk.size();
            if (progress)
                progress(done, total);
            // A fast server can keep the buffer filled, so the stop is looked for after each chunk
            // and not just while waiting.
            if (stopped())
                return give_up(stopped_text());
        }
        // A finished reply may still hold unread bytes; leaving on the finish alone would lose the
        // tail.
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
        if (!wait_for_news(*reply, stop))
            return give_up(stopped() ? stopped_text() : timeout_text());
    }
    if (reply->error() != QNetworkReply::NoError)
        return give_up(transport_errors::told(*reply));
    // Compares with the length the server declared: 4200 bytes of 5000 is a failure even when the
    // transport reports none.
    if (total > 0 && done != total)
        return give_up(QStringLiteral("tải được %1 trên %2 byte").arg(done).arg(total));
    // Written bytes may still sit in the file's buffer, so a full disk can first show up here.
    if (!out.flush())
        return give_up(QStringLiteral("không ghi được file %1: %2").arg(target, out.errorString()));
    return true;
}
