/*
 * Sends a CV extraction or a column analysis to the model and turns the replies into plain outcome
 * structs. The extraction makes one request from one file. The batch worker cuts its items into
 * batches and sends them in turn, leaving the prompt, the answer filter and the progress wording
 * to its two subclasses. A stop reaches the work through the callback given to the client and
 * through checks between batches. Both run methods are const and report through their return
 * value, so a worker keeps nothing from a run.
 */
#include "ai/ai_workers.h"

#include "ai/cv_extraction.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ai {

namespace {
// A client that gives up its request as soon as the run is asked to stop.
GeminiClient client_for(RunControl& control, const AiService& service, const QString& api_key, int timeout_ms)
{
    // The callback holds `control` by reference, so the client must not outlive the run. Both
    // callers keep it as a local of their run method.
    return GeminiClient(service, api_key, timeout_ms, [&control] { return control.stop_requested(); });
}
} // namespace

AiExtractWorker::AiExtractWorker(AiService service, QString api_key, QString file_path, QStringList columns)
    : service_(std::move(service)), api_key_(std::move(api_key)), file_path_(std::move(file_path)),
      columns_(std::move(columns))
{
}

ExtractOutcome AiExtractWorker::run(RunControl& control) const
{
    ExtractOutcome out;
    QFile file(file_path_);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // readAll does not say that a read broke off, so the error state is checked as well as the
    // open. A half-read CV ends as Failed instead of being sent.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        out.kind = ExtractOutcome::Kind::Failed;
        out.message = QStringLiteral("Không đọc được file '%1': %2").arg(QFileInfo(file_path_).fileName(),
                                                                         file.errorString());
        return out;
    }
    file.close();
    const QByteArray body = request_body(import4::extraction_prompt(columns_),
                                         FilePart{import4::supported_mime(file_path_), bytes});

    GeminiClient client = client_for(control, service_, api_key_, EXTRACT_TIMEOUT_MS);
    const ModelCallOutcome outcome = client.call_models(body);
    switch (outcome.kind) {
    case ModelCallOutcome::Kind::Answer:
        out.kind = ExtractOutcome::Kind::Values;
        out.values = import4::extraction_result(outcome.answer, columns_);
        break;
    case ModelCallOutcome::Kind::KeyRefused:
        out.kind = ExtractOutcome::Kind::Failed;
        out.message = extract_key_refused_message(service_.key_page);
        break;
    case ModelCallOutcome::Kind::AllFailed:
        // With a known wait the run ends as Quota and carries the smallest one, for a later retry;
        // without one the collected failures make up the message.
        if (const std::optional<int> wait = outcome.smallest_wait()) {
            out.kind = ExtractOutcome::Kind::Quota;
            out.wait_seconds = *wait;
        } else {
            out.kind = ExtractOutcome::Kind::Failed;
            out.message = extract_all_failed_message(outcome.failures, service_.key_page);
        }
        break;
    case ModelCallOutcome::Kind::Abandoned:
        out.kind = ExtractOutcome::Kind::Stopped;
        break;
    }
    return out;
}

AiBatchWorker::AiBatchWorker(AiService service, QString api_key, std::vector<cauhinh6::AnalysisItem> items)
    : service_(std::move(service)), api_key_(std::move(api_key)), items_(std::move(items))
{
}

// Rounds up: 250 items give (250 + 99) / 100 = 3 batches, 200 give 2 and 0 give 0.
int AiBatchWorker::batch_count(int items) { return (items + cauhinh6::BATCH_SIZE - 1) / cauhinh6::BATCH_SIZE; }

BatchOutcome AiBatchWorker::run(RunControl& control) const
{
    GeminiClient client = client_for(control, service_, api_key_, ANALYSIS_TIMEOUT_MS);
    BatchOutcome out;
    const int total = int(items_.size());
    const int batches = batch_count(total);
    for (int number = 1; number <= batches; ++number) {
        if (control.stop_requested())
            return out;
        // `first` counts from 0 and `end` is exclusive: batch 3 of 250 items covers offsets 200 to
        // 249, shown as 201-250/250.
        const int first = (number - 1) * cauhinh6::BATCH_SIZE;
        const int end = std::min(total, first + cauhinh6::BATCH_SIZE);
        control.step(number, batches,
                     QStringLiteral("%1 %2-%3/%4 dòng").arg(doing()).arg(first + 1).arg(end).arg(total));
        const std::vector<cauhinh6::AnalysisItem> batch(items_.begin() + first, items_.begin() + end);
        const ModelCallOutcome outcome = client.call_models(request_body(build_prompt(batch)));
        // A stop drops the answer of the request in hand, even one that came.
        if (control.stop_requested() || outcome.kind == ModelCallOutcome::Kind::Abandoned)
            return out;
        // One failed batch ends the run. Earlier results stay in the outcome, but the dialog
        // writes nothing from a Failed one.
        if (outcome.kind == ModelCallOutcome::Kind::KeyRefused || outcome.kind == ModelCallOutcome::Kind::AllFailed) {
            out.kind = BatchOutcome::Kind::Failed;
            out.message = outcome.kind == ModelCallOutcome::Kind::KeyRefused
                              ? analysis_key_refused_message()
                              : analysis_all_failed_message(outcome.failures);
            return out;
        }
        // Ids are taken as the model wrote them; write_results later matches them with the rows
        // sent. Values are trimmed before keep(), because the criteria worker compares whole
        // strings.
        for (const auto& [id, value] : outcome.answer.items()) {
            const QString text = json_text(value).trimmed();
            if (keep(text))
                out.results.insert(QString::fromStdString(id), text);
        }
        out.batches_done = number;
        out.items_done = end;
    }
    // Reached when no batch failed or was stopped. With no items the loop is skipped and the
    // results are empty.
    out.kind = BatchOutcome::Kind::Finished;
    return out;
}

AiAnalyzeWorker::AiAnalyzeWorker(AiService service, QString api_key, std::vector<cauhinh6::AnalysisItem> items,
                                 QStringList criteria)
    : AiBatchWorker(std::move(service), std::move(api_key), std::move(items)), criteria_(std::move(criteria))
{
}

QString AiAnalyzeWorker::build_prompt(const std::vector<cauhinh6::AnalysisItem>& batch) const
{
    return cauhinh6::criteria_prompt(criteria_, batch);
}

AiPromptWorker::AiPromptWorker(AiService service, QString api_key, std::vector<cauhinh6::AnalysisItem> items,
                               QString prompt)
    : AiBatchWorker(std::move(service), std::move(api_key), std::move(items)), prompt_(std::move(prompt))
{
}

QString AiPromptWorker::build_prompt(const std::vector<cauhinh6::AnalysisItem>& batch) const
{
    return cauhinh6::prompt_tab_prompt(prompt_, batch);
}

} // namespace ai
