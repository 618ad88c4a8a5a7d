#include "ai/ai_workers.h"

#include "ai/cv_extraction.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ai {

AiExtractWorker::AiExtractWorker(AiService service, QString api_key, QString file_path, QStringList columns,
                                 QObject* parent)
    : AiWorker(parent), service_(std::move(service)), api_key_(std::move(api_key)), file_path_(std::move(file_path)),
      columns_(std::move(columns))
{
}

void AiExtractWorker::run()
{
    QFile file(file_path_);
    if (!file.open(QIODevice::ReadOnly)) {
        emit failed(QStringLiteral("Không đọc được file '%1': %2").arg(QFileInfo(file_path_).fileName(), file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        emit failed(QStringLiteral("Không đọc được file '%1': %2").arg(QFileInfo(file_path_).fileName(), file.errorString()));
        return;
    }
    file.close();
    const QByteArray body = request_body(import4::extraction_prompt(columns_),
                                         FilePart{import4::supported_mime(file_path_), bytes});

    GeminiClient client(service_, api_key_, EXTRACT_TIMEOUT_MS);
    client.set_stop_flag(&stop_requested_);
    const ModelCallOutcome outcome = client.call_models(body);
    switch (outcome.kind) {
    case ModelCallOutcome::Kind::Answer:
        emit finished_ok(import4::extraction_result(outcome.answer, columns_));
        return;
    case ModelCallOutcome::Kind::KeyRefused:
        emit failed(extract_key_refused_message(service_.key_page));
        return;
    case ModelCallOutcome::Kind::AllFailed:
        if (const std::optional<int> wait = outcome.smallest_wait())
            emit quota_exceeded(*wait);
        else
            emit failed(extract_all_failed_message(outcome.failures, service_.key_page));
        return;
    case ModelCallOutcome::Kind::Abandoned:
        return;
    }
}

AiBatchWorker::AiBatchWorker(AiService service, QString api_key, std::vector<cauhinh6::AnalysisItem> items,
                             QObject* parent)
    : AiWorker(parent), service_(std::move(service)), api_key_(std::move(api_key)), items_(std::move(items))
{
}

void AiBatchWorker::run()
{
    GeminiClient client(service_, api_key_, ANALYSIS_TIMEOUT_MS);
    client.set_stop_flag(&stop_requested_);
    QMap<QString, QString> results;
    const std::size_t total = items_.size();
    for (std::size_t first = 0; first < total; first += std::size_t(cauhinh6::BATCH_SIZE)) {
        if (stop_requested_) {
            emit canceled();
            return;
        }
        const std::size_t end = std::min(total, first + std::size_t(cauhinh6::BATCH_SIZE));
        emit progress(int(first * 100 / total),
                      QStringLiteral("%1 %2-%3/%4 dòng").arg(doing()).arg(first + 1).arg(end).arg(total));
        const std::vector<cauhinh6::AnalysisItem> batch(items_.begin() + std::ptrdiff_t(first),
                                                        items_.begin() + std::ptrdiff_t(end));
        const ModelCallOutcome outcome = client.call_models(request_body(build_prompt(batch)));
        if (stop_requested_ || outcome.kind == ModelCallOutcome::Kind::Abandoned) {
            emit canceled();
            return;
        }
        if (outcome.kind == ModelCallOutcome::Kind::KeyRefused) {
            emit failed(analysis_key_refused_message());
            return;
        }
        if (outcome.kind == ModelCallOutcome::Kind::AllFailed) {
            emit failed(analysis_all_failed_message(outcome.failures));
            return;
        }
        for (const auto& [id, value] : outcome.answer.items()) {
            const QString text = json_text(value).trimmed();
            if (keep(text))
                results.insert(QString::fromStdString(id), text);
        }
    }
    emit finished_ok(results);
}

AiAnalyzeWorker::AiAnalyzeWorker(AiService service, QString api_key, std::vector<cauhinh6::AnalysisItem> items,
                                 QStringList criteria, QObject* parent)
    : AiBatchWorker(std::move(service), std::move(api_key), std::move(items), parent), criteria_(std::move(criteria))
{
}

QString AiAnalyzeWorker::build_prompt(const std::vector<cauhinh6::AnalysisItem>& batch) const
{
    return cauhinh6::criteria_prompt(criteria_, batch);
}

AiPromptWorker::AiPromptWorker(AiService service, QString api_key, std::vector<cauhinh6::AnalysisItem> items,
                               QString prompt, QObject* parent)
    : AiBatchWorker(std::move(service), std::move(api_key), std::move(items), parent), prompt_(std::move(prompt))
{
}

QString AiPromptWorker::build_prompt(const std::vector<cauhinh6::AnalysisItem>& batch) const
{
    return cauhinh6::prompt_tab_prompt(prompt_, batch);
}

} // namespace ai
