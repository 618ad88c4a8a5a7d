/*
 * Sends one JSON request to a generative AI service and turns the reply into a JSON object or a
 * list of reasons why no model gave one. A caller builds the body once with request_body and hands
 * it to call_models, which posts it to one candidate model after another. Each reply passes
 * through answer_text and parse_answer_text; the first object found ends the loop, and so do a
 * refused key and a stop. Other failures are collected and later worded by the note and message
 * functions at the end. The two timers and the network manager are shared by successive requests,
 * so a client handles one request at a time.
 */
#include "ai/gemini_client.h"

#include "core/json_input.h"
#include "core/system_config.h"
#include "core/transport_errors.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace ai {

namespace {

constexpr int STOP_POLL_MS = 100;
// Used when a 429 body names no readable retryDelay.
constexpr int DEFAULT_QUOTA_WAIT_S = 60;
// Lower bound for the wait, so that a reply asking for 0 or 1 second does not cause an immediate
// retry.
constexpr int MIN_QUOTA_WAIT_S = 10;
// Waits become timer intervals in milliseconds, which must fit an int.
constexpr long long MAX_QUOTA_WAIT_S = 2'000'000;

// The replace handler puts U+FFFD in place of invalid UTF-8; the default handler would throw while
// the request is being built.
std::string dump_json(const ordered_json& value)
{
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The caller passes the wording as a function, so both features share the list layout. An empty
// note leaves its model out instead of printing a bare dash.
QString notes_list(const std::vector<ModelFailure>& failures, QString (*note)(const ModelFailure&))
{
    QStringList lines;
    for (const ModelFailure& f : failures) {
        const QString text = note(f);
        if (!text.isEmpty())
            lines << QStringLiteral("- ") + text;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

AiService AiService::from_system()
{
    return {system_config::ai_service_base(), system_config::ai_key_page(), system_config::tls_configuration()};
}

QUrl AiService::endpoint(const QString& model) const
{
    // The key travels in a request header, never in the address: addresses end up in
    // error texts, and those are shown and written to the console.
    return QUrl(base_url + QStringLiteral("/v1beta/models/") + model + QStringLiteral(":generateContent"));
}

// Only QuotaWait entries count, since the other kinds carry no wait. Waits of 40 and 12 seconds
// give 12, the earliest moment a model may work again; with no such entry the result is nullopt.
std::optional<int> ModelCallOutcome::smallest_wait() const
{
    std::optional<int> wait;
    for (const ModelFailure& f : failures)
        if (f.kind == ModelFailure::Kind::QuotaWait && (!wait || f.wait_seconds < *wait))
            wait = f.wait_seconds;
    return wait;
}

QByteArray request_body(const QString& prompt, const std::optional<FilePart>& file)
{
    ordered_json parts = ordered_json::array();
    // The double braces make an object with one key, {"text": ...}, and not a two-element array.
    parts.push_back({{"text", prompt.toStdString()}});
    if (file) {
        // JSON cannot carry raw bytes, so the file travels as Base64, which turns every 3 bytes
        // into 4 characters.
        const QByteArray data = file->bytes.toBase64();
        parts.push_back({{"inline_data",
                          {{"mime_type", file->mime_type.toStdString()}, {"data", std::string(data.constData(), data.size())}}}});
    }
    ordered_json body = ordered_json::object();
    // The finished body has the shape
    // {"contents":[{"parts":[...]}],"generationConfig":{"temperature":0.1}}.
    body["contents"] = ordered_json::array({ordered_json{{"parts", std::move(parts)}}});
    body["generationConfig"] = {{"temperature", 0.1}};
    return QByteArray::fromStdString(dump_json(body));
}

// Each level is checked for presence and type before it is entered, so an unexpected reply shape
// yields less text instead of an exception. An empty result then becomes NoObject in
// parse_answer_text.
QString answer_text(const ordered_json& response)
{
    QString text;
    if (!response.is_object())
        return text;
    const auto candidates = response.find("candidates");
    if (candidates == response.end() || !candidates->is_array())
        return text;
    for (const ordered_json& candidate : *candidates) {
        if (!candidate.is_object())
            continue;
        const auto content = candidate.find("content");
        if (content == candidate.end() || !content->is_object())
            continue;
        const auto parts = content->find("parts");
        if (parts == content->end() || !parts->is_array())
            continue;
        for (const ordered_json& part : *parts) {
            if (!part.is_object())
                continue;
            const auto t = part.find("text");
            // Parts are joined without a separator because an object may be split between them:
            // {"a": and 1} must become {"a":1}.
            if (t != part.end() && t->is_string())
                text += QString::fromStdString(t->get<std::string>());
        }
    }
    return text;
}

ParsedAnswer parse_answer_text(const QString& text)
{
    QString cleaned = text;
    // The longer fence goes first; removing the plain one first would leave the word json behind
    // in the text.
    cleaned.remove(QStringLiteral("```json"));
    cleaned.remove(QStringLiteral("```"));
    cleaned = cleaned.trimmed();
    const qsizetype open = cleaned.indexOf(QLatin1Char('{'));
    const qsizetype close = cleaned.lastIndexOf(QLatin1Char('}'));
    // Catches a missing brace as well as a reversed pair: in "} {" the last closing brace is at 0
    // and the first opening one at 2, so there is nothing to cut.
    if (open < 0 || close < open)
        return {ParsedAnswer::Status::NoObject, {}};
    // The cut drops any words the model wrote around the object. The string is a named local
    // because the parser gets only a view of its bytes.
    const std::string cut = cleaned.mid(open, close - open + 1).toStdString();
    json_input::Parsed<ordered_json> object = json_input::parse_ordered(QByteArrayView(cut));
    if (!object.ok || !object.value.is_object())
        return {ParsedAnswer::Status::BadJson, {}};
    return {ParsedAnswer::Status::Ok, std::move(object.value)};
}

// Tells a quota that is zero from one that is used up, which decides between NoFreeQuota and
// QuotaWait. "quotaValue": "0" matches, while "quotaValue": "20" does not, since the 0 must come
// straight after the optional quote.
bool is_zero_quota(const QString& body)
{
    // The key's closing quote may stand between the name and the colon, as it does in
    // the service's JSON.
    static const QRegularExpression ZERO_QUOTA(QStringLiteral(R"(quotaValue"?\s*:\s*"?0)"));
    return body.contains(ZERO_QUOTA) || body.contains(QLatin1String("limit: 0"));
}

// Reads the whole seconds of the delay: "37s" gives 37, "3s" is raised to 10, and a fraction after
// the digits is ignored.
int quota_wait_seconds(const QString& body)
{
    static const QRegularExpression RETRY_DELAY(QStringLiteral(R"(retryDelay"?\s*:\s*"(\d+))"));
    const QRegularExpressionMatch m = RETRY_DELAY.match(body);
    if (!m.hasMatch())
        return DEFAULT_QUOTA_WAIT_S;
    bool ok = false;
    long long seconds = m.captured(1).toLongLong(&ok);
    // The pattern guarantees digits, so the conversion fails only when the number is too large for
    // a long long; the longest wait stands in for it.
    if (!ok)
        seconds = MAX_QUOTA_WAIT_S;
    // The upper bound keeps later arithmetic within int: 2,000,000 seconds are 2,000,000,000 ms,
    // below the limit of 2,147,483,647.
    return int(std::clamp<long long>(seconds, MIN_QUOTA_WAIT_S, MAX_QUOTA_WAIT_S));
}

// What one request came back with.
struct GeminiClient::Exchange {
    // After post, either this flag or http is set, or error holds the reason; call_models tests
    // them in that order.
    bool abandoned = false;
    bool http = false; // an HTTP status arrived
    int status = 0;
    QByteArray body;
    QString error; // why no usable HTTP answer came
};

GeminiClient::GeminiClient(AiService service, QString api_key, int timeout_ms, std::function<bool()> stop_requested)
    : service_(std::move(service)), api_key_(api_key.toUtf8()), timeout_ms_(timeout_ms),
      stop_requested_(std::move(stop_requested))
{
    // The deadline fires once per request, while the stop poll repeats until post stops it.
    deadline_.setSingleShot(true);
    stop_poll_.setInterval(STOP_POLL_MS);
}

GeminiClient::Exchange GeminiClient::post(const QString& model, const QByteArray& body)
{
    QNetworkRequest request(service_.endpoint(model));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("x-goog-api-key"), api_key_);
    // A redirect would carry the key header along: only to the same service.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setSslConfiguration(service_.tls);

    // The reply is owned here and deleted on every return, so the body has to be copied out before
    // post ends.
    std::unique_ptr<QNetworkReply> reply(manager_.post(request, body));
    bool timed_out = false;
    bool abandoned = false;
    QEventLoop loop;
    // Aborting makes the reply emit finished, which quits the loop below. The flag records why,
    // because the reply alone would show just a cancelled operation.
    const auto on_deadline = QObject::connect(&deadline_, &QTimer::timeout, reply.get(), [&] {
        timed_out = true;
        reply->abort();
    });
    const auto on_poll = QObject::connect(&stop_poll_, &QTimer::timeout, reply.get(), [&] {
        if (stop_requested()) {
            abandoned = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Started anew for each request, so the time limit applies per model and not to the whole
    // series.
    deadline_.start(timeout_ms_);
    stop_poll_.start();
    // A quit that comes before exec has no effect, so entering the loop with a finished reply
    // would wait for a signal that has already gone by.
    if (!reply->isFinished())
        loop.exec();
    deadline_.stop();
    stop_poll_.stop();
    // The timers outlive this call but the lambdas refer to its local variables, so the
    // connections must not remain for the next request.
    QObject::disconnect(on_deadline);
    QObject::disconnect(on_poll);

    Exchange ex;
    // Checked before the time-out, so a stop is reported as a stop even if the deadline fired too.
    if (abandoned) {
        ex.abandoned = true;
        return ex;
    }
    if (timed_out) {
        ex.error = QStringLiteral("quá thời gian chờ phản hồi (%1 giây)").arg(timeout_ms_ / 1000);
        return ex;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool success = status.isValid() && status.toInt() >= 200 && status.toInt() < 300;
    // An HTTP error status also sets the reply's error, yet its body is needed to tell quota and
    // key problems apart, so it passes through. With a 2xx status an error means the transfer
    // broke, and the body cannot be relied on.
    if (!status.isValid() || (success && reply->error() != QNetworkReply::NoError)) {
        ex.error = transport_errors::told(*reply);
        return ex;
    }
    ex.http = true;
    ex.status = status.toInt();
    ex.body = reply->readAll();
    return ex;
}

ModelCallOutcome GeminiClient::call_models(const QByteArray& body)
{
    ModelCallOutcome outcome;
    for (const char* name : GEMINI_MODEL_CANDIDATES) {
        const QString model = QString::fromLatin1(name);
        // Asked before each model as well as during the request, so a stop between two models
        // sends nothing more.
        if (stop_requested()) {
            outcome.kind = ModelCallOutcome::Kind::Abandoned;
            return outcome;
        }
        const Exchange ex = post(model, body);
        if (ex.abandoned) {
            outcome.kind = ModelCallOutcome::Kind::Abandoned;
            return outcome;
        }
        // Starts as NoAnswer, so the branches that set only the error text already have the right
        // kind.
        ModelFailure failure{ModelFailure::Kind::NoAnswer, model, 0, 0, {}};
        if (!ex.http) {
            failure.error = ex.error;
        } else if (ex.status >= 200 && ex.status < 300) {
            const json_input::Parsed<ordered_json> parsed = json_input::parse_ordered(ex.body);
            const ordered_json& response = parsed.value;
            if (!parsed.ok) {
                failure.error = QStringLiteral("phản hồi không phải JSON");
            } else {
                // This name hides the outer one inside the block; response still refers to the
                // outer value.
                ParsedAnswer parsed = parse_answer_text(answer_text(response));
                if (parsed.status == ParsedAnswer::Status::Ok) {
                    outcome.kind = ModelCallOutcome::Kind::Answer;
                    outcome.answer = std::move(parsed.object);
                    return outcome;
                }
                failure.kind = parsed.status == ParsedAnswer::Status::NoObject ? ModelFailure::Kind::NoObject
                                                                               : ModelFailure::Kind::BadJson;
            }
        } else {
            const QString text = QString::fromUtf8(ex.body);
            failure.status = ex.status;
            if (ex.status == 404) {
                failure.kind = ModelFailure::Kind::NotFound;
            } else if (ex.status == 429 && is_zero_quota(text)) {
                // Zero quota is tested before the plain 429 because waiting would not help such a
                // model.
                failure.kind = ModelFailure::Kind::NoFreeQuota;
            } else if (ex.status == 429) {
                failure.kind = ModelFailure::Kind::QuotaWait;
                failure.wait_seconds = quota_wait_seconds(text);
            } else if ((ex.status == 400 || ex.status == 403) &&
                       (text.contains(QLatin1String("API key")) || text.contains(QLatin1String("API_KEY")))) {
                // The same key goes to every model, so trying the rest would be pointless. A 400
                // or 403 without these words counts as an ordinary HttpStatus failure and the loop
                // goes on.
                outcome.kind = ModelCallOutcome::Kind::KeyRefused;
                return outcome;
            } else {
                failure.kind = ModelFailure::Kind::HttpStatus;
            }
        }
        outcome.failures.push_back(std::move(failure));
    }
    outcome.kind = ModelCallOutcome::Kind::AllFailed;
    return outcome;
}

// The empty QuotaWait note makes notes_list skip that model. HttpStatus leaves the switch for the
// shared return at the end.
QString extract_note(const ModelFailure& f)
{
    switch (f.kind) {
    case ModelFailure::Kind::NotFound:
        return QStringLiteral("%1: không tồn tại (404)").arg(f.model);
    case ModelFailure::Kind::NoFreeQuota:
        return QStringLiteral("%1: key không có hạn mức miễn phí cho model này").arg(f.model);
    case ModelFailure::Kind::QuotaWait:
        return {};
    case ModelFailure::Kind::NoAnswer:
        // Both values are filled in by one arg call, so a percent sign followed by a digit in the
        // error text is not taken for a placeholder.
        return QStringLiteral("%1: %2").arg(f.model, f.error);
    case ModelFailure::Kind::NoObject:
        return QStringLiteral("%1: trả về dữ liệu không hợp lệ").arg(f.model);
    case ModelFailure::Kind::BadJson:
        return QStringLiteral("%1: JSON lỗi").arg(f.model);
    case ModelFailure::Kind::HttpStatus:
        break;
    }
    return QStringLiteral("%1: HTTP %2").arg(f.model).arg(f.status);
}

// Unlike extract_note, this one words QuotaWait with its seconds, so models that are only waiting
// also appear in the analysis message.
QString analysis_note(const ModelFailure& f)
{
    switch (f.kind) {
    case ModelFailure::Kind::NotFound:
        return QStringLiteral("%1: không tồn tại").arg(f.model);
    case ModelFailure::Kind::NoFreeQuota:
        return QStringLiteral("%1: key không có hạn mức free").arg(f.model);
    case ModelFailure::Kind::QuotaWait:
        return QStringLiteral("%1: hết hạn mức tạm thời (~%2s)").arg(f.model).arg(f.wait_seconds);
    case ModelFailure::Kind::NoAnswer:
        return QStringLiteral("%1: %2").arg(f.model, f.error);
    case ModelFailure::Kind::NoObject:
        return QStringLiteral("%1: trả về không hợp lệ").arg(f.model);
    case ModelFailure::Kind::BadJson:
        return QStringLiteral("%1: JSON lỗi").arg(f.model);
    case ModelFailure::Kind::HttpStatus:
        break;
    }
    return QStringLiteral("%1: HTTP %2").arg(f.model).arg(f.status);
}

QString extract_key_refused_message(const QString& key_page)
{
    return QStringLiteral("API key không hợp lệ hoặc bị từ chối.\n"
                          "Mở nút '🔑 API Key AI' trong box CẤU HÌNH để kiểm tra/tạo lại key\n"
                          "(lấy key tại %1).")
        .arg(key_page);
}

QString extract_all_failed_message(const std::vector<ModelFailure>& failures, const QString& key_page)
{
    // The notes can contain arbitrary error text, so they and the key page are inserted in a
    // single pass here too.
    return QStringLiteral("Đã thử tất cả các model AI nhưng không model nào dùng được:\n%1\n\n"
                          "Gợi ý: tạo API key MỚI tại %2 (chọn 'Create API key in new project') rồi lưu lại qua "
                          "nút '🔑 API Key AI'.")
        .arg(notes_list(failures, extract_note), key_page);
}

QString analysis_key_refused_message()
{
    return QStringLiteral("API key không hợp lệ hoặc bị từ chối. Mở nút '🔑 API Key AI' để kiểm tra/tạo lại key.");
}

QString analysis_all_failed_message(const std::vector<ModelFailure>& failures)
{
    return QStringLiteral("Đã thử tất cả các model nhưng không dùng được:\n%1").arg(notes_list(failures, analysis_note));
}

} // namespace ai
