#pragma once
#include "core/settings_file.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QNetworkReply;

// The AI service client shared by CV extraction and column analysis: the generateContent
// request of the service's REST interface, tried model after model until one gives a
// usable answer.
namespace ai {

inline constexpr std::array<const char*, 5> GEMINI_MODEL_CANDIDATES{
    "gemini-2.5-flash", "gemini-2.0-flash", "gemini-flash-latest", "gemini-2.5-flash-lite", "gemini-2.0-flash-lite",
};

inline constexpr int EXTRACT_TIMEOUT_MS = 120'000;
inline constexpr int ANALYSIS_TIMEOUT_MS = 180'000;

// Where and how the service is reached; read from the system settings on the interface
// thread and handed to workers.
struct AiService {
    QString base_url; // scheme and host
    QString key_page; // named in the messages about keys
    QSslConfiguration tls;

    static AiService from_system();
    QUrl endpoint(const QString& model) const;
};

// Why one model gave no answer.
struct ModelFailure {
    enum class Kind {
        NotFound,    // HTTP 404
        NoFreeQuota, // HTTP 429, the key has no quota for the model
        QuotaWait,   // HTTP 429, out of quota for `wait_seconds`
        NoAnswer,    // no HTTP answer, or one that is not JSON: `error`
        NoObject,    // the answer text holds no {...}
        BadJson,     // the {...} of the answer text is not JSON
        HttpStatus,  // any other HTTP status
    };
    Kind kind;
    QString model;
    int status = 0;
    int wait_seconds = 0;
    QString error;
};

struct ModelCallOutcome {
    enum class Kind {
        Answer,     // `answer` holds the object
        KeyRefused, // the service refused the key; no further model was tried
        AllFailed,  // `failures` holds one entry per model, in order
        Abandoned,  // the caller asked to stop; nothing usable
    };
    Kind kind = Kind::AllFailed;
    ordered_json answer;
    std::vector<ModelFailure> failures;

    // The smallest wait of the models that were out of quota for a while.
    std::optional<int> smallest_wait() const;
};

// The request body: the parts in order, "generationConfig" {"temperature": 0.1}.
struct FilePart {
    QString mime_type;
    QByteArray bytes;
};
QByteArray request_body(const QString& prompt, const std::optional<FilePart>& file = std::nullopt);

// The text of every part of every candidate of a success answer, joined.
QString answer_text(const ordered_json& response);

struct ParsedAnswer {
    enum class Status { Ok, NoObject, BadJson };
    Status status;
    ordered_json object;
};
// Drops ``` fences, then parses from the first '{' to the last '}'.
ParsedAnswer parse_answer_text(const QString& text);

// Reading the body of an HTTP 429.
bool is_zero_quota(const QString& body);
int quota_wait_seconds(const QString& body);

// Talks to the service from the thread it was made in (a worker's run()); every call
// waits for its answers in a local event loop.
class GeminiClient {
public:
    // `stop_requested`, when given, is asked while a request is in flight (from the
    // client's thread): true gives the request up within a tenth of a second and the
    // outcome is Abandoned.
    GeminiClient(AiService service, QString api_key, int timeout_ms, std::function<bool()> stop_requested = {});

    // The models in list order with the same body, one request each, until one answers.
    ModelCallOutcome call_models(const QByteArray& body);

    // The time-out of the request in flight (tests fire it instead of waiting).
    QTimer& deadline() { return deadline_; }

private:
    struct Exchange;
    Exchange post(const QString& model, const QByteArray& body);
    bool stop_requested() const { return stop_requested_ && stop_requested_(); }

    AiService service_;
    QByteArray api_key_;
    int timeout_ms_;
    std::function<bool()> stop_requested_;
    QNetworkAccessManager manager_;
    QTimer deadline_;
    QTimer stop_poll_;
};

// --- what the user reads

// Notes and messages of the CV extraction. The note of a QuotaWait is empty: that case
// becomes the quota question instead.
QString extract_note(const ModelFailure& failure);
QString extract_key_refused_message(const QString& key_page);
QString extract_all_failed_message(const std::vector<ModelFailure>& failures, const QString& key_page);

// Notes and messages of the column analysis.
QString analysis_note(const ModelFailure& failure);
QString analysis_key_refused_message();
QString analysis_all_failed_message(const std::vector<ModelFailure>& failures);

} // namespace ai
