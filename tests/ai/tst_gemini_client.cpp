/*
 * Checks how one prompt is offered to a fixed list of models, and how the answers and errors that
 * come back are read. call_models sends the same body to one model after another until one
 * answers, the key is refused or a stop is asked for, and collects a failure for each model it
 * gives up on. The tests queue replies on a local server, make the call, then compare the outcome,
 * the two wordings of each failure and the requests that arrived. The parsing of answers and quota
 * errors is also tested on its own, with no server.
 */
#include "ai/gemini_client.h"
#include "support/gemini_test_server.h"
#include "support/timers.h"

#include <QTcpServer>
#include <QtTest>

#include <atomic>

using ai::GeminiClient;
using ai::ModelCallOutcome;
using ai::ModelFailure;
using Reply = GeminiTestServer::Reply;

namespace {

const QString KEY = QStringLiteral("AIzaSyTESTKEY-0123456789abcdef");
// The order in which the client tries the models. The tests compare the start of this list with
// what the server saw.
const QStringList ALL_MODELS{"gemini-2.5-flash", "gemini-2.0-flash", "gemini-flash-latest", "gemini-2.5-flash-lite",
                             "gemini-2.0-flash-lite"};

// The note argument picks the wording, extract_note or analysis_note. An empty note is kept, so
// entry i still belongs to failure i.
QStringList notes(const ModelCallOutcome& o, QString (*note)(const ModelFailure&))
{
    QStringList out;
    for (const ModelFailure& f : o.failures)
        out << note(f);
    return out;
}

// The zero is a quoted string deep inside the details, with line breaks around it.
const QByteArray ZERO_QUOTA_BODY = "{\"error\": {\"code\": 429, \"status\": \"RESOURCE_EXHAUSTED\", \"details\": [\n"
    "  {\"@type\": \"type.googleapis.com/google.rpc.QuotaFailure\", \"violations\": [{\"quotaMetric\": \"free_tier_requests\",\n"
    "   \"quotaValue\": \"0\"}]}]}}";
// Asks for less than the shortest wait the client uses, so 3 seconds become 10.
const QByteArray RETRY_3_BODY = "{\"error\": {\"code\": 429, \"message\": \"Quota exceeded\", \"details\": [\n"
    "  {\"@type\": \"type.googleapis.com/google.rpc.RetryInfo\", \"retryDelay\": \"3s\"}]}}";
// Above that minimum, so the delay is taken as it is.
const QByteArray RETRY_37_BODY = "{\"error\": {\"code\": 429, \"details\": [{\"retryDelay\": \"37s\"}]}}";
// Names no delay at all, which gives the default wait of 60 seconds.
const QByteArray NO_DELAY_BODY = "{\"error\": {\"code\": 429, \"message\": \"Resource has been exhausted\"}}";
// A 403 whose reason concerns the key, so it counts as a refused key and not as one model's
// failure.
const QByteArray BLOCKED_KEY_BODY =
    "{\"error\": {\"code\": 403, \"details\": [{\"reason\": \"API_KEY_SERVICE_BLOCKED\"}]}}";
// Has no reason field: here the refusal has to be recognised from the message text.
const QByteArray BAD_KEY_BODY =
    "{\"error\": {\"code\": 400, \"message\": \"API key not valid. Please pass a valid API key.\", \"status\": \"INVALID_ARGUMENT\"}}";

// The client the features make, against `server`, through the system settings.
struct Fixture {
    // Declared before the settings, which take their address and CA file from it.
    GeminiTestServer server;
    SystemConfigOverride system{server.base_url(), server.ca_file()};
};

} // namespace


// Each slot sets up the servers and settings it needs, so no reply or request carries over from
// one test to another.
class TestGeminiClient : public QObject {
    Q_OBJECT

private slots:
    // The object is taken from the first opening brace to the last closing one, which strips code
    // fences and prose on both sides.
    void answer_text_is_cut_to_its_object_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        // The statuses are passed as int so that the enum need not be registered as a metatype.
        const int ok = int(ai::ParsedAnswer::Status::Ok);
        const int none = int(ai::ParsedAnswer::Status::NoObject);
        const int bad = int(ai::ParsedAnswer::Status::BadJson);
        QTest::newRow("plain") << "{\"Họ tên\": \"An\"}" << ok << "An";
        QTest::newRow("fenced json") << "```json\n{\"Họ tên\": \"An\"}\n```" << ok << "An";
        QTest::newRow("prose around") << "Đây là kết quả: {\"Họ tên\": \"An\"} Hy vọng hữu ích!" << ok << "An";
        // The cut must end at the last brace: ending at the first closing one would split the
        // inner object.
        QTest::newRow("nested braces") << "x {\"Họ tên\": \"An\", \"o\": {\"a\": 1}} y" << ok << "An";
        QTest::newRow("no brace") << "Không đọc được file" << none << "";
        // Both braces are there but in the wrong order, so there is no object to cut, and this is
        // not a JSON error.
        QTest::newRow("close before open") << "} và {" << none << "";
        // The cut succeeds but the trailing comma is not valid JSON, hence BadJson and not
        // NoObject.
        QTest::newRow("broken json") << "{\"Họ tên\": \"An\",}" << bad << "";
        // First to last brace spans both objects, and two objects in a row are not one JSON value.
        QTest::newRow("two objects") << "{\"a\": 1} {\"b\": 2}" << bad << "";
    }
    void answer_text_is_cut_to_its_object()
    {
        QFETCH(QString, text);
        QFETCH(int, status);
        QFETCH(QString, name);
        const ai::ParsedAnswer parsed = ai::parse_answer_text(text);
        QCOMPARE(int(parsed.status), status);
        // The other statuses have no object to read, and at() throws on a missing member.
        if (parsed.status == ai::ParsedAnswer::Status::Ok)
            QCOMPARE(QString::fromStdString(parsed.object.at("Họ tên").get<std::string>()), name);
    }

    // A quota of zero will not come back by waiting, so it is told apart from a quota that is used
    // up for now. For the zero rows the wait column is a filler and is not compared.
    void quota_bodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("zero");
        QTest::addColumn<int>("wait");
        QTest::newRow("quotaValue 0 in JSON") << ZERO_QUOTA_BODY << true << 0;
        // Neither this body nor the next is JSON, so the zero must be found in the raw text.
        QTest::newRow("quotaValue bare") << QByteArray("quotaValue : 0") << true << 0;
        QTest::newRow("limit: 0 in the message") << QByteArray("Quota exceeded, limit: 0, model x") << true << 0;
        // A quota of 50 ends in 0 but is not zero. With no delay given, the default of 60 applies.
        QTest::newRow("quotaValue 50") << QByteArray("{\"quotaValue\": \"50\"}") << false << 60;
        QTest::newRow("retryDelay 3s gives 10") << RETRY_3_BODY << false << 10;
        QTest::newRow("retryDelay 37s") << RETRY_37_BODY << false << 37;
        QTest::newRow("no retryDelay gives 60") << NO_DELAY_BODY << false << 60;
        // Twenty digits do not fit in a 64-bit integer. The wait must come out as the cap, not as
        // an overflowed or negative number.
        QTest::newRow("huge retryDelay is capped")
            << QByteArray("{\"retryDelay\": \"99999999999999999999s\"}") << false << 2000000;
    }
    void quota_bodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, zero);
        QFETCH(int, wait);
        QCOMPARE(ai::is_zero_quota(QString::fromUtf8(body)), zero);
        if (!zero)
            QCOMPARE(ai::quota_wait_seconds(QString::fromUtf8(body)), wait);
    }

    // Pins the request as it goes over the wire: method, path, key header, content type and body.
    void request_carries_the_key_in_a_header_and_the_body_in_its_shape()
    {
        Fixture f;
        f.server.queue(Reply::answer(QStringLiteral("{\"a\": \"b\"}")));
        GeminiClient client(ai::AiService::from_system(), KEY, ai::EXTRACT_TIMEOUT_MS);
        // The length is given because the data holds a zero byte, where a plain C string would
        // end.
        const QByteArray pdf("%PDF-1.4 \x00\x01\xff binary", 20);
        const QByteArray body = ai::request_body(QStringLiteral("Đọc CV"), ai::FilePart{"application/pdf", pdf});
        const ModelCallOutcome o = client.call_models(body);
        QCOMPARE(o.kind, ModelCallOutcome::Kind::Answer);

        QCOMPARE(f.server.requests().size(), 1);
        const GeminiTestServer::Request& r = f.server.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/v1beta/models/gemini-2.5-flash:generateContent"));
        QCOMPARE(r.headers.value("x-goog-api-key"), KEY.toUtf8());
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        const nlohmann::ordered_json j = r.json();
        // Comparing the dumped text also fixes the order of the members. The file travels as
        // base64 next to the prompt, in the same parts list.
        QCOMPARE(QString::fromStdString(j.dump()),
                 QStringLiteral("{\"contents\":[{\"parts\":[{\"text\":\"Đọc CV\"},{\"inline_data\":{\"mime_type\":"
                                "\"application/pdf\",\"data\":\"%1\"}}]}],\"generationConfig\":{\"temperature\":0.1}}")
                     .arg(QString::fromLatin1(pdf.toBase64())));
    }

    // Each reply is meant for the next model in the list, so the number of replies is also the
    // number of requests expected. The two note columns hold the same failures in the wording of
    // extraction and of analysis.
    void models_are_tried_in_order_data()
    {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("extract_notes");
        QTest::addColumn<QStringList>("analysis_notes");
        QTest::addColumn<int>("wait"); // -1: none

        const int answer = int(ModelCallOutcome::Kind::Answer);
        const int refused = int(ModelCallOutcome::Kind::KeyRefused);
        const int failed = int(ModelCallOutcome::Kind::AllFailed);

        QTest::newRow("first model answers")
            << QList<Reply>{Reply::answer("```json\n{\"x\": 1}\n```")} << answer << QStringList() << QStringList() << -1;
        // A missing model is noted and passed over. The failure stays in the outcome even though a
        // later model answers.
        QTest::newRow("404 then an answer with prose")
            << QList<Reply>{Reply::error(404), Reply::answer("Kết quả: {\"x\": 1}. Xong.")} << answer
            << QStringList{"gemini-2.5-flash: không tồn tại (404)"} << QStringList{"gemini-2.5-flash: không tồn tại"}
            << -1;
        // No wait is reported, since waiting would not help a model for which the key has no
        // quota.
        QTest::newRow("zero quota moves on without a wait")
            << QList<Reply>{Reply::error(429, ZERO_QUOTA_BODY), Reply::answer("{\"x\": 1}")} << answer
            << QStringList{"gemini-2.5-flash: key không có hạn mức miễn phí cho model này"}
            << QStringList{"gemini-2.5-flash: key không có hạn mức free"} << -1;
        // A refused key is not noted against a model, so the failures stay empty and no second
        // request is sent.
        QTest::newRow("refused key stops at once")
            << QList<Reply>{Reply::error(403, BLOCKED_KEY_BODY)}
            << refused << QStringList() << QStringList() << -1;
        // The refusal ends the search at whichever model it comes, and the failure noted before it
        // is kept.
        QTest::newRow("400 API_KEY_INVALID on the second model")
            << QList<Reply>{Reply::error(500), Reply::error(400, "{\"error\": {\"details\": [{\"reason\": \"API_KEY_INVALID\"}]}}")}
            << refused << QStringList{"gemini-2.5-flash: HTTP 500"} << QStringList{"gemini-2.5-flash: HTTP 500"} << -1;
        QTest::newRow("400 about the key text") << QList<Reply>{Reply::error(400, BAD_KEY_BODY)} << refused
                                                << QStringList() << QStringList() << -1;

        // Five different failures, one per model. The 403 here speaks of the project and not of
        // the key, so it must not stop the search.
        QList<Reply> mixed{Reply::error(429, RETRY_3_BODY),
                           Reply::error(403, "{\"error\": {\"message\": \"Permission denied on project\"}}"),
                           Reply::error(429, NO_DELAY_BODY), Reply::answer("Không có dữ liệu"),
                           Reply::answer("{\"x\": 1,}")};
        // Extraction leaves the used-up quotas blank, while analysis shows each wait. The waits
        // are 10 and 60 seconds, and the smaller is reported.
        QTest::newRow("every model fails in its own way")
            << mixed << failed
            << QStringList{"", "gemini-2.0-flash: HTTP 403", "", "gemini-2.5-flash-lite: trả về dữ liệu không hợp lệ",
                           "gemini-2.0-flash-lite: JSON lỗi"}
            << QStringList{"gemini-2.5-flash: hết hạn mức tạm thời (~10s)", "gemini-2.0-flash: HTTP 403",
                           "gemini-flash-latest: hết hạn mức tạm thời (~60s)",
                           "gemini-2.5-flash-lite: trả về không hợp lệ", "gemini-2.0-flash-lite: JSON lỗi"}
            << 10;

        // The waits are 60, 37 and 60, so 37 is expected: the smallest wins, not the first or the
        // last.
        QList<Reply> waits{Reply::error(429, NO_DELAY_BODY), Reply::error(429, RETRY_37_BODY), Reply::error(404),
                           Reply::error(429, NO_DELAY_BODY), Reply::error(500)};
        QTest::newRow("smallest wait") << waits << failed
                                       << QStringList{"", "", "gemini-flash-latest: không tồn tại (404)", "",
                                                      "gemini-2.0-flash-lite: HTTP 500"}
                                       << QStringList{"gemini-2.5-flash: hết hạn mức tạm thời (~60s)",
                                                      "gemini-2.0-flash: hết hạn mức tạm thời (~37s)",
                                                      "gemini-flash-latest: không tồn tại",
                                                      "gemini-2.5-flash-lite: hết hạn mức tạm thời (~60s)",
                                                      "gemini-2.0-flash-lite: HTTP 500"}
                                       << 37;

        // Starts as a success and has its body replaced, so the status is good but the response as
        // a whole is not JSON. That differs from "JSON lỗi", where the model's answer text inside
        // a sound response is broken.
        Reply html = Reply::answer(QString());
        html.body = "<html>Service Unavailable</html>";
        QTest::newRow("a success that is not JSON, then 500s")
            << QList<Reply>{html, Reply::error(500), Reply::error(500), Reply::error(500), Reply::error(500)} << failed
            << QStringList{"gemini-2.5-flash: phản hồi không phải JSON", "gemini-2.0-flash: HTTP 500",
                           "gemini-flash-latest: HTTP 500", "gemini-2.5-flash-lite: HTTP 500",
                           "gemini-2.0-flash-lite: HTTP 500"}
            << QStringList{"gemini-2.5-flash: phản hồi không phải JSON", "gemini-2.0-flash: HTTP 500",
                           "gemini-flash-latest: HTTP 500", "gemini-2.5-flash-lite: HTTP 500",
                           "gemini-2.0-flash-lite: HTTP 500"}
            << -1;
    }
    void models_are_tried_in_order()
    {
        QFETCH(QList<Reply>, replies);
        QFETCH(int, kind);
        QFETCH(QStringList, extract_notes);
        QFETCH(QStringList, analysis_notes);
        QFETCH(int, wait);

        Fixture f;
        for (const Reply& r : replies)
            f.server.queue(r);
        GeminiClient client(ai::AiService::from_system(), KEY, ai::ANALYSIS_TIMEOUT_MS);
        const ModelCallOutcome o = client.call_models(ai::request_body(QStringLiteral("p")));

        QCOMPARE(int(o.kind), kind);
        // Proves both the order and the stopping point: two replies must have reached exactly the
        // first two models.
        QCOMPARE(f.server.requested_models(), ALL_MODELS.mid(0, replies.size()));
        QCOMPARE(notes(o, ai::extract_note), extract_notes);
        QCOMPARE(notes(o, ai::analysis_note), analysis_notes);
        // Turns a missing wait into the -1 of the data table.
        QCOMPARE(o.smallest_wait().value_or(-1), wait);
        if (o.kind == ModelCallOutcome::Kind::Answer)
            QCOMPARE(o.answer.at("x").get<int>(), 1);
        // The key belongs in the header, so neither it nor a key parameter may show in the request
        // target.
        for (const GeminiTestServer::Request& r : f.server.requests())
            QVERIFY(!r.target.contains("key") && !r.target.contains(KEY.toUtf8()));
    }

    // A timeout is one model's failure and does not end the call.
    void a_request_that_times_out_is_noted_and_the_next_model_tried()
    {
        Fixture f;
        f.server.queue(Reply::hang());
        f.server.queue(Reply::answer("{\"x\": 2}"));
        GeminiClient client(ai::AiService::from_system(), KEY, ai::EXTRACT_TIMEOUT_MS);
        int seen = 0;
        // The client's own deadline is fired by hand when the first request arrives, so the test
        // need not wait the full 120 seconds. The second request is left alone and gets its
        // answer.
        f.server.on_request = [&](const GeminiTestServer::Request&) {
            if (++seen == 1) {
                // Shows that the long extraction timeout was really set: of 120 000 ms, over 100
                // 000 must be left. A failed check here leaves the lambda, not the test.
                QCOMPARE(client.deadline().remainingTime() > 100'000, true);
                QVERIFY(fire_timer(client.deadline()));
            }
        };
        const ModelCallOutcome o = client.call_models(ai::request_body(QStringLiteral("p")));
        QCOMPARE(o.kind, ModelCallOutcome::Kind::Answer);
        QCOMPARE(o.answer.at("x").get<int>(), 2);
        QCOMPARE(o.failures.size(), std::size_t(1));
        QCOMPARE(ai::extract_note(o.failures[0]), QStringLiteral("gemini-2.5-flash: quá thời gian chờ phản hồi (120 giây)"));
        QCOMPARE(f.server.requested_models(), ALL_MODELS.mid(0, 2));
    }

    void without_a_server_every_model_gets_the_connection_error()
    {
        // Port 0 lets the system pick a free port. Once the probe is closed nothing listens there,
        // so each connection is refused at once.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString base = QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        SystemConfigOverride system(base, QString(), QStringLiteral("https://keys.example.test/new"));

        GeminiClient client(ai::AiService::from_system(), KEY, ai::ANALYSIS_TIMEOUT_MS);
        const ModelCallOutcome o = client.call_models(ai::request_body(QStringLiteral("p")));
        QCOMPARE(o.kind, ModelCallOutcome::Kind::AllFailed);
        // The connection failure is told in Vietnamese first, Qt's words after.
        const QString refused = QStringLiteral("Không kết nối được tới máy chủ (Connection refused)");
        // An unreachable server is met anew for each model, so the same error is expected five
        // times.
        QStringList expected;
        for (const QString& m : ALL_MODELS)
            expected << QStringLiteral("%1: %2").arg(m, refused);
        QCOMPARE(notes(o, ai::analysis_note), expected);
        // A connection error says nothing about quota, so there is no wait to offer.
        QVERIFY(!o.smallest_wait());

        const QString listed = QStringLiteral("- ") + expected.join(QStringLiteral("\n- "));
        // The extraction message adds advice with the address of the key page; the analysis
        // message below ends with the list.
        QCOMPARE(ai::extract_all_failed_message(o.failures, QStringLiteral("https://keys.example.test/new")),
                 QStringLiteral("Đã thử tất cả các model AI nhưng không model nào dùng được:\n") + listed
                     + QStringLiteral("\n\nGợi ý: tạo API key MỚI tại https://keys.example.test/new (chọn 'Create API "
                                      "key in new project') rồi lưu lại qua nút '🔑 API Key AI'."));
        QCOMPARE(ai::analysis_all_failed_message(o.failures),
                 QStringLiteral("Đã thử tất cả các model nhưng không dùng được:\n") + listed);
    }

    void a_server_whose_certificate_is_not_trusted_gets_nothing()
    {
        // Passing false gives this server a certificate that the tests' CA did not sign.
        GeminiTestServer server(false);
        // The client trusts the tests' CA, which did not sign this server's certificate.
        GeminiTestServer trusted;
        SystemConfigOverride system(server.base_url(), trusted.ca_file());
        GeminiClient client(ai::AiService::from_system(), KEY, ai::ANALYSIS_TIMEOUT_MS);
        const ModelCallOutcome o = client.call_models(ai::request_body(QStringLiteral("p")));
        QCOMPARE(o.kind, ModelCallOutcome::Kind::AllFailed);
        QCOMPARE(o.failures.size(), std::size_t(5));
        // The failure must come from TLS, as any other connection error would also leave the
        // server without requests. The real text is printed when the check fails.
        QVERIFY2(o.failures[0].error.contains(QLatin1String("SSL"), Qt::CaseInsensitive), qPrintable(o.failures[0].error));
        QVERIFY2(o.failures[0].error.startsWith(QStringLiteral("Không thiết lập được kết nối bảo mật (TLS) với máy chủ (")),
                 qPrintable(o.failures[0].error));
        // The handshake fails before any HTTP is sent, so neither the key nor the prompt reaches
        // the server.
        QVERIFY(server.requests().isEmpty());
    }

    // The key goes in a header, so a redirect to anywhere but the service itself is not
    // followed: the other server never sees a request, let alone the key.
    void a_redirect_elsewhere_does_not_take_the_key_data()
    {
        // Two kinds of redirect, because HTTP treats them differently: clients may turn a POST
        // into a GET on 302, while 307 keeps the method and body.
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
    }
    void a_redirect_elsewhere_does_not_take_the_key()
    {
        QFETCH(int, status);
        Fixture f;
        // This server would answer any request, so an empty request list shows that the redirect
        // was not followed.
        GeminiTestServer elsewhere;
        elsewhere.handler = [](const GeminiTestServer::Request&) { return Reply::answer(QStringLiteral("{}")); };
        const QString target = elsewhere.base_url() + QStringLiteral("/v1beta/models/x:generateContent");
        f.server.handler = [&](const GeminiTestServer::Request&) { return Reply::redirect(status, target); };
        GeminiClient client(ai::AiService::from_system(), KEY, ai::ANALYSIS_TIMEOUT_MS);
        const ModelCallOutcome o = client.call_models(ai::request_body(QStringLiteral("p")));
        QCOMPARE(o.kind, ModelCallOutcome::Kind::AllFailed);
        // Each redirect counts as that model's failure, so all five models are tried on the first
        // server.
        QCOMPARE(f.server.requests().size(), 5);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void key_refused_messages()
    {
        QCOMPARE(ai::extract_key_refused_message(QStringLiteral("https://keys.example.test/apikey")),
                 QStringLiteral("API key không hợp lệ hoặc bị từ chối.\n"
                                "Mở nút '🔑 API Key AI' trong box CẤU HÌNH để kiểm tra/tạo lại key\n"
                                "(lấy key tại https://keys.example.test/apikey)."));
        QCOMPARE(ai::analysis_key_refused_message(),
                 QStringLiteral("API key không hợp lệ hoặc bị từ chối. Mở nút '🔑 API Key AI' để kiểm tra/tạo lại key."));
    }

    // A stop ends the whole call with Abandoned. It is not noted as a model's failure, and the
    // next model is not tried.
    void a_stop_gives_up_the_request_in_flight()
    {
        Fixture f;
        f.server.queue(Reply::hang());
        std::atomic<bool> stop{false};
        // The last argument is the question the client asks to learn whether it should stop.
        GeminiClient client(ai::AiService::from_system(), KEY, ai::ANALYSIS_TIMEOUT_MS, [&stop] { return stop.load(); });
        // Set when the request arrives, so the stop falls while the client waits for an answer
        // that will not come.
        f.server.on_request = [&](const GeminiTestServer::Request&) { stop = true; };
        QCOMPARE(client.call_models(ai::request_body(QStringLiteral("p"))).kind, ModelCallOutcome::Kind::Abandoned);
        QCOMPARE(f.server.requests().size(), 1);
        // Asked before the call: nothing is sent.
        QCOMPARE(client.call_models(ai::request_body(QStringLiteral("p"))).kind, ModelCallOutcome::Kind::Abandoned);
        QCOMPARE(f.server.requests().size(), 1);
    }

    // The base address is given with a closing slash, and the endpoint must not end up with two.
    void system_settings_name_the_service()
    {
        SystemConfigOverride system(QStringLiteral("https://ai.example.test/"), QStringLiteral("ca.pem"));
        const ai::AiService service = ai::AiService::from_system();
        QCOMPARE(service.endpoint(QStringLiteral("gemini-2.0-flash")).toString(),
                 QStringLiteral("https://ai.example.test/v1beta/models/gemini-2.0-flash:generateContent"));
    }
};

// Runs on a QCoreApplication: the network code needs an event loop but no widgets.
QTEST_GUILESS_MAIN(TestGeminiClient)
#include "tst_gemini_client.moc"
