#pragma once
#include "actions/long_run.h"
#include "ai/analysis_config.h"
#include "ai/gemini_client.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

// The work of the AI runs, done on a run's own thread (start_long_run). Each worker gets
// copies of everything it needs when it is made, gives up the request in flight as soon
// as the run is asked to stop, and never touches the table or widgets: what it found is
// returned for the interface thread to apply.
namespace ai {

// What a CV extraction came to.
struct ExtractOutcome {
    enum class Kind {
        Values,  // `values`: one per column, in column order
        Failed,  // `message`
        Quota,   // every model that answered was out of quota for a while: `wait_seconds`
        Stopped, // the run was asked to stop; nothing usable
    };
    Kind kind = Kind::Stopped;
    QStringList values;
    QString message;
    int wait_seconds = 0;
};

// Reads a CV file, sends it with the extraction prompt and turns the answer into one
// text per column.
class AiExtractWorker {
public:
    AiExtractWorker(AiService service, QString api_key, QString file_path, QStringList columns);
    ExtractOutcome run(RunControl& control) const;

private:
    AiService service_;
    QString api_key_;
    QString file_path_;
    QStringList columns_;
};

// What a column analysis came to.
struct BatchOutcome {
    enum class Kind { Finished, Failed, Stopped };
    Kind kind = Kind::Stopped;
    QMap<QString, QString> results; // id -> result, of the batches that succeeded
    QString message;                // Failed
    int batches_done = 0;
    int items_done = 0;
};

// Sends items in batches of BATCH_SIZE, one request after the other, and gathers the
// answers by id. Each batch is a step of the run: "Lô 2/3: Đang phân tích 101-200/250 dòng".
class AiBatchWorker {
public:
    AiBatchWorker(AiService service, QString api_key, std::vector<cauhinh6::AnalysisItem> items);
    virtual ~AiBatchWorker() = default;

    BatchOutcome run(RunControl& control) const;

    static int batch_count(int items);

protected:
    virtual QString build_prompt(const std::vector<cauhinh6::AnalysisItem>& batch) const = 0;
    // Whether an answer (trimmed) is kept.
    virtual bool keep(const QString& value) const = 0;
    // "Đang phân tích" / "Đang xử lý": what the progress message says is going on.
    virtual QString doing() const = 0;

private:
    AiService service_;
    QString api_key_;
    std::vector<cauhinh6::AnalysisItem> items_;
};

// Criteria tabs: keeps only answers that are one of the criteria exactly.
class AiAnalyzeWorker : public AiBatchWorker {
public:
    AiAnalyzeWorker(AiService service, QString api_key, std::vector<cauhinh6::AnalysisItem> items,
                    QStringList criteria);

protected:
    QString build_prompt(const std::vector<cauhinh6::AnalysisItem>& batch) const override;
    bool keep(const QString& value) const override { return criteria_.contains(value); }
    QString doing() const override { return QStringLiteral("Đang phân tích"); }

private:
    QStringList criteria_;
};

// Prompt tabs: keeps every answer.
class AiPromptWorker : public AiBatchWorker {
public:
    AiPromptWorker(AiService service, QString api_key, std::vector<cauhinh6::AnalysisItem> items, QString prompt);

protected:
    QString build_prompt(const std::vector<cauhinh6::AnalysisItem>& batch) const override;
    bool keep(const QString&) const override { return true; }
    QString doing() const override { return QStringLiteral("Đang xử lý"); }

private:
    QString prompt_;
};

} // namespace ai
