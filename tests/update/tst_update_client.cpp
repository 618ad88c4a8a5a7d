/*
 * Runs the update client against scripted test servers. A test gives one or two servers their
 * replies, hands their base addresses to a client, asks for the latest record or a download, then
 * checks the result, the error text, the progress reported and the requests the servers saw.
 * Time-outs are not waited for: a server's on_request callback fires the client's deadline timer
 * while the request is pending, so the callback has to be set before the call under test. A test
 * with a _data twin runs once for each row the twin adds.
 */
#include "support/timers.h"
#include "support/update_test_server.h"
#include "update/update_client.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Talking to the product server: the version order, the base addresses tried in turn
// with the one that answered remembered, and the download in chunks.
namespace {

using Reply = UpdateTestServer::Reply;
// Holds the same product id that settings_for() puts into the settings. The two have to change
// together, or the client's requests miss the routes set up here.
const QByteArray LATEST = "/api/products/Kestrom.Varnelle/latest";

// The order of the bases matters: the fallback tests put the failing one first and expect it to be
// asked first while none is remembered.
UpdateServerSettings settings_for(const QStringList& bases)
{
    UpdateServerSettings s;
    s.bases = bases;
    s.product_id = QStringLiteral("Kestrom.Varnelle");
    return s;
}

// The bytes of a test body, where byte i is (i * 7 + i / 251) mod 256. The first term alone
// repeats every 256 bytes; the second shifts it, so that equal-sized pieces of the body differ.
// Byte 0 is 0 and byte 65536 is 5, so swapped or repeated 64 KiB chunks show up when the file is
// compared.
QByteArray pattern(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

// Rows shared by the tests that must hold both when the size is announced in the header and when
// it only becomes known as the bytes arrive.
void with_and_without_content_length()
{
    QTest::addColumn<bool>("content_length");
    QTest::newRow("with Content-Length") << true;
    QTest::newRow("without Content-Length") << false;
}

} // namespace

class TestUpdateClient : public QObject {
    Q_OBJECT
private slots:
    void version_order_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        // Parts compare as numbers, not as text: 10 beats 9 although "1.10" sorts before "1.9".
        QTest::newRow("1.10 > 1.9") << "1.10" << "1.9" << true;
        QTest::newRow("1.9 < 1.10") << "1.9" << "1.10" << false;
        QTest::newRow("v1.1 > 1.0.36") << "v1.1" << "1.0.36" << true;
        // With equal leading parts the version with more parts is the newer one, even if the extra
        // part is 0.
        QTest::newRow("1.0.0 > 1.0") << "1.0.0" << "1.0" << true;
        QTest::newRow("1.0 < 1.0.0") << "1.0" << "1.0.0" << false;
        // A suffix makes the version newer here, unlike semantic versioning, where a pre-release
        // ranks below its release.
        QTest::newRow("1.0.36-beta > 1.0.36") << "1.0.36-beta" << "1.0.36" << true;
        QTest::newRow("equal") << "1.0.36" << "1.0.36" << false;
        QTest::newRow("empty latest") << "" << "1.0.36" << false;
        // Outer blanks and repeated leading letters V are dropped, so this reads as 1.0.37.
        QTest::newRow("blank and capital V") << "  VV1.0.37 " << "1.0.36" << true;
        QTest::newRow("underscore cuts") << "1.0_37" << "1.0.36" << true;
        QTest::newRow("leading zeros") << "1.0.036" << "1.0.36" << false;
        // The two differ in the last digit only. Conversion to a 64-bit integer would overflow and
        // a double would round both to the same value, so the digits themselves have to be
        // compared.
        QTest::newRow("number too long for any integer")
            << "1.99999999999999999999999" << "1.99999999999999999999998" << true;
        // "abc" equals "0", and an equal version is not newer.
        QTest::newRow("letters count as 0") << "abc" << "0" << false;
    }
    void version_order()
    {
        QFETCH(QString, latest);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(is_version_newer(latest, current), newer);
    }

    void failing_first_base_falls_back_and_the_answering_one_is_remembered_data()
    {
        QTest::addColumn<QString>("first");
        QTest::newRow("connection refused") << "refused";
        QTest::newRow("error status") << "status";
        QTest::newRow("no answer within the time-out") << "hang";
    }
    // Both servers exist in all three rows. In the "refused" row the client never gets the address
    // of `bad`, so its request count stays 0 and the comparison at the end holds there too.
    void failing_first_base_falls_back_and_the_answering_one_is_remembered()
    {
        QFETCH(QString, first);
        UpdateTestServer bad;
        UpdateTestServer good;
        // The Vietnamese notes also check that UTF-8 text comes through the JSON unharmed.
        good.route(LATEST, Reply::ok(R"({"version": "1.0.40", "notes": "Sửa lỗi"})"));
        QString first_base = bad.base_url();
        if (first == QLatin1String("refused"))
            first_base = unreachable_base();
        else if (first == QLatin1String("status"))
            bad.route(LATEST, Reply::error(503));
        else
            bad.route(LATEST, Reply::hang());

        UpdateClient client(settings_for({first_base, good.base_url()}));
        int fired = 0;
        // Runs while get_latest_info() is still waiting. A failed check in here returns from the
        // lambda only, not from the test, which is why `fired` is counted and compared afterwards.
        bad.on_request = [&](const UpdateTestServer::Request&) {
            if (first != QLatin1String("hang"))
                return;
            // Six seconds per attempt, fired here instead of waited for.
            QCOMPARE(client.deadline().interval(), 6000);
            QVERIFY(fire_timer(client.deadline()));
            ++fired;
        };
        const UpdateClient::LatestInfo info = client.get_latest_info();
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.record.at("version").get<std::string>(), "1.0.40");
        QCOMPARE(info.record.at("notes").get<std::string>(), "Sửa lỗi");
        QCOMPARE(client.remembered_base(), good.base_url());
        // Exactly one time-out in the "hang" row: a base that stays silent is not tried a second
        // time before the next one.
        QCOMPARE(fired, first == QLatin1String("hang") ? 1 : 0);
        QCOMPARE(good.requests().size(), 1);
        QCOMPARE(good.requests()[0].headers.value("user-agent"), QByteArray(UPDATE_USER_AGENT));
        QCOMPARE(good.requests()[0].method, QByteArray("GET"));

        // Later requests of the run go to the remembered base first.
        const int bad_requests = int(bad.requests().size());
        // An unchanged count for `bad` shows that the failing base was not asked again, although
        // it still comes first in the settings.
        QVERIFY(client.get_latest_info().ok);
        QCOMPARE(good.requests().size(), 2);
        QCOMPARE(int(bad.requests().size()), bad_requests);
    }

    // The remembered base is a preference, not a fixed choice: when it fails, the other bases are
    // tried and the memory moves to the one that answers.
    void remembered_base_that_fails_later_gives_way_to_the_others()
    {
        UpdateTestServer a;
        UpdateTestServer b;
        a.route(LATEST, Reply::ok(R"({"version": "1"})"));
        b.route(LATEST, Reply::error(500));
        UpdateClient client(settings_for({b.base_url(), a.base_url()}));
        QVERIFY(client.get_latest_info().ok);
        QCOMPARE(client.remembered_base(), a.base_url());
        // The servers swap roles. The first call asked b, then a; the second asks a, then b, so
        // both end at two requests. Without the memory b would have answered the second call at
        // once and a would have stayed at one.
        a.route(LATEST, Reply::error(502));
        b.route(LATEST, Reply::ok(R"({"version": "2"})"));
        const UpdateClient::LatestInfo info = client.get_latest_info();
        QVERIFY(info.ok);
        QCOMPARE(info.record.at("version").get<std::string>(), "2");
        QCOMPARE(client.remembered_base(), b.base_url());
        // a was asked first this time (remembered), then b.
        QCOMPARE(a.requests().size(), 2);
        QCOMPARE(b.requests().size(), 2);
    }

    // The bases fail in different ways, 404 and then a refused connection, so the address at the
    // start of the error tells which failure was passed on. Nothing is remembered when no base
    // answered.
    void every_base_failing_passes_on_the_last_failure()
    {
        UpdateTestServer a;
        a.route(LATEST, Reply::error(404));
        const QString refused = unreachable_base();
        UpdateClient client(settings_for({a.base_url(), refused}));
        const UpdateClient::LatestInfo info = client.get_latest_info();
        QVERIFY(!info.ok);
        QVERIFY2(info.error.startsWith(refused + QStringLiteral(": ")), qPrintable(info.error));
        QVERIFY(client.remembered_base().isEmpty());
    }

    // A successful status is not enough: the HTML page arrives without an HTTP error and still has
    // to be refused because of its content.
    void answer_that_is_not_json_fails()
    {
        UpdateTestServer a;
        a.route(LATEST, Reply::ok("<html>bảo trì</html>"));
        UpdateClient client(settings_for({a.base_url()}));
        const UpdateClient::LatestInfo info = client.get_latest_info();
        QVERIFY(!info.ok);
        QCOMPARE(info.error, QStringLiteral("máy chủ trả về dữ liệu không phải JSON"));
    }

    void record_nested_too_deep_is_refused_not_crashing()
    {
        // Under the size cap, yet deep enough to overflow the stack of anything that
        // walks it recursively.
        UpdateTestServer a;
        // The brackets add up to about 130 KB, far below the cap of 1024 KB, so it must be the
        // limit of 64 levels that refuses the record.
        a.route(LATEST, Reply::ok("{\"version\": \"9.9\", \"notes\": " + QByteArray(65'000, '[') +
                                  QByteArray(65'000, ']') + "}"));
        UpdateClient client(settings_for({a.base_url()}));
        const UpdateClient::LatestInfo info = client.get_latest_info();
        QVERIFY(!info.ok);
        QCOMPARE(info.error, QStringLiteral("máy chủ trả về dữ liệu không dùng được: JSON lồng nhau quá sâu (hơn 64 tầng)"));
    }

    void answer_too_long_for_a_record_is_refused_data() { with_and_without_content_length(); }
    void answer_too_long_for_a_record_is_refused()
    {
        QFETCH(bool, content_length);
        UpdateTestServer a;
        // The notes alone fill the cap and the JSON around them pushes the body over it. The
        // record is otherwise well formed, so only its size can be the reason for the refusal.
        QByteArray huge = "{\"version\": \"9.9\", \"notes\": \"" + QByteArray(input_limits::UPDATE_RECORD_MAX_BYTES, 'x') + "\"}";
        a.route(LATEST, Reply::ok(huge, content_length));
        UpdateClient client(settings_for({a.base_url()}));
        const UpdateClient::LatestInfo info = client.get_latest_info();
        QVERIFY(!info.ok);
        QCOMPARE(info.error, QStringLiteral("máy chủ trả về quá nhiều dữ liệu (hơn 1024 KB)"));
    }

    void download_in_chunks_data() { with_and_without_content_length(); }
    void download_in_chunks()
    {
        QFETCH(bool, content_length);
        // 307,217 bytes: four full chunks of 64 KiB make 262,144, which leaves 45,073 for a fifth.
        // That is where the minimum of five progress calls below comes from.
        const QByteArray body = pattern(300 * 1024 + 17);
        UpdateTestServer a;
        a.route("/files/pkg.zip", Reply::ok(body, content_length));
        UpdateClient client(settings_for({a.base_url()}));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("pkg.zip"));
        QList<QPair<qint64, qint64>> calls;
        QString error;
        // The limit passed equals the body size, so a download that exactly reaches its limit has
        // to succeed.
        QVERIFY2(client.download(QStringLiteral("/files/pkg.zip"), target, body.size(),
                                 [&](qint64 done, qint64 total) { calls.append({done, total}); }, &error),
                 qPrintable(error));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), body);
        QVERIFY(calls.size() >= 5); // at most 64 KiB a chunk
        qint64 previous = 0;
        for (const auto& [done, total] : calls) {
            QVERIFY(done > previous);
            QVERIFY(done - previous <= DOWNLOAD_CHUNK);
            // Without Content-Length the total is reported as 0, meaning unknown, and not as a
            // running guess.
            QCOMPARE(total, content_length ? qint64(body.size()) : qint64(0));
            previous = done;
        }
        QCOMPARE(previous, qint64(body.size()));
    }

    void download_longer_than_its_limit_stops_there_data() { with_and_without_content_length(); }
    // The limit is 100 * 1024 = 102,400 bytes, the number named in the error, against a body of 1
    // MiB. `most` starts at 0, so the test also holds if the client gives up before reporting any
    // progress.
    void download_longer_than_its_limit_stops_there()
    {
        QFETCH(bool, content_length);
        UpdateTestServer a;
        a.route("/pkg.zip", Reply::ok(pattern(1024 * 1024), content_length));
        UpdateClient client(settings_for({a.base_url()}));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("p.zip"));
        qint64 most = 0;
        QString error;
        QVERIFY(!client.download(QStringLiteral("/pkg.zip"), target, 100 * 1024,
                                 [&](qint64 done, qint64) { most = std::max(most, done); }, &error));
        QCOMPARE(error, QStringLiteral("máy chủ gửi nhiều hơn 102400 byte"));
        // Progress may not run past the limit either: two full chunks would already make 128 KiB.
        QVERIFY(most <= 100 * 1024);
        QVERIFY(!QFile::exists(target)); // what came is not left half-written
    }

    // Asked to stop once the first chunks came, before the stalled rest: the partial file goes.
    void download_stopped_on_request_leaves_no_file()
    {
        UpdateTestServer a;
        // 200 of 300 KiB arrive and then nothing more, so the download can't finish by itself
        // before the stop request is seen.
        a.route("/pkg.zip", Reply::stall_after(pattern(300 * 1024), 200 * 1024));
        UpdateClient client(settings_for({a.base_url()}));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("p.zip"));
        qint64 came = 0;
        QString error;
        // The last callback is the stop request. It reads `came`, which the progress callback
        // sets, so it says stop only after some bytes were reported. The limit of 1 MiB lies above
        // the body size and can't be what ends the download.
        QVERIFY(!client.download(
            QStringLiteral("/pkg.zip"), target, 1024 * 1024, [&](qint64 done, qint64) { came = done; }, &error,
            [&] { return came > 0; }));
        QCOMPARE(error, QStringLiteral("đã dừng theo yêu cầu"));
        QVERIFY(came > 0);
        QVERIFY(!QFile::exists(target));
    }

    void download_never_writes_through_an_existing_file()
    {
        UpdateTestServer a;
        a.route("/pkg.zip", Reply::ok("package"));
        UpdateClient client(settings_for({a.base_url()}));
        QTemporaryDir dir;
        const QString victim = dir.filePath(QStringLiteral("victim.txt"));
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("victim");
        f.close();
        const QString target = dir.filePath(QStringLiteral("p.zip"));
        // The target name is now a link to the victim. Opening it for plain writing would follow
        // the link and truncate the victim, so the client has to refuse a name that already
        // exists.
        QVERIFY(QFile::link(victim, target));
        QString error;
        QVERIFY(!client.download(QStringLiteral("/pkg.zip"), target, 1024, {}, &error));
        QVERIFY2(error.startsWith(QStringLiteral("không tạo được file %1").arg(target)), qPrintable(error));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("victim"));
    }

    // The server takes the request and never answers. Firing the deadline from its callback ends
    // the wait at once, and the error still names the full 6 seconds.
    void download_that_stalls_fails_on_the_time_out()
    {
        UpdateTestServer a;
        a.route("/pkg.zip", Reply::hang());
        UpdateClient client(settings_for({a.base_url()}));
        a.on_request = [&](const UpdateTestServer::Request&) { QVERIFY(fire_timer(client.deadline())); };
        QTemporaryDir dir;
        QString error;
        QVERIFY(!client.download(QStringLiteral("/pkg.zip"), dir.filePath(QStringLiteral("p.zip")), 1024, {}, &error));
        QVERIFY2(error.endsWith(QStringLiteral("quá thời gian chờ phản hồi (6 giây)")), qPrintable(error));
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestUpdateClient)
#include "tst_update_client.moc"
