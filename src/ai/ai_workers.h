#pragma once
#include "ai/analysis_config.h"
#include "ai/gemini_client.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <vector>

// The threads that talk to the AI service. Each gets copies of everything it needs when
// it is made, reports through queued signals and never touches the table or widgets.
namespace ai {

class AiWorker : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;
    // Asks the worker to end: the request in flight is given up at once.
    void stop() { stop_requested_ = true; }
    bool stop_requested() const { return stop_requested_; }

protected:
    std::atomic<bool> stop_requested_{false};
};

// Reads a CV file, sends it with the extraction prompt and turns the answer into one
// text per column.
class AiExtractWorker : public AiWorker {
    Q_OBJECT
public:
    AiExtractWorker(AiService service, QString api_key, QString file_path, QStringList columns,
                    QObject* parent = nullptr);

signals:
    void finished_ok(const QStringList& values); // one per column, in column order
    void failed(const QString& message);
    void quota_exceeded(int wait_seconds);

protected:
    void run() override;

private:
    AiService service_;
    QString api_key_;
    QString file_path_;
    QStringList columns_;
};

// Sends items in batches of BATCH_SIZE, one request after the other, and gathers the
// answers by id. Nothing is reported as a result before every batch has succeeded.
class AiBatchWorker : public AiWorker {
    Q_OBJECT
public:
    AiBatchWorker(AiService service, QString api_key, std::vector<cauhinh6::AnalysisItem> items,
                  QObject* parent = nullptr);

signals:
    void progress(int percent, const QString& message);
    void finished_ok(const QMap<QString, QString>& results); // id -> result
    void failed(const QString& message);
    void canceled();

protected:
    void run() override;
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
    Q_OBJECT
public:
    AiAnalyzeWorker(AiService service, QString api_key, std::vector<cauhinh6::AnalysisItem> items,
                    QStringList criteria, QObject* parent = nullptr);

protected:
    QString build_prompt(const std::vector<cauhinh6::AnalysisItem>& batch) const override;
    bool keep(const QString& value) const override { return criteria_.contains(value); }
    QString doing() const override { return QStringLiteral("Đang phân tích"); }

private:
    QStringList criteria_;
};

// Prompt tabs: keeps every answer.
class AiPromptWorker : public AiBatchWorker {
    Q_OBJECT
public:
    AiPromptWorker(AiService service, QString api_key, std::vector<cauhinh6::AnalysisItem> items, QString prompt,
                   QObject* parent = nullptr);

protected:
    QString build_prompt(const std::vector<cauhinh6::AnalysisItem>& batch) const override;
    bool keep(const QString&) const override { return true; }
    QString doing() const override { return QStringLiteral("Đang xử lý"); }

private:
    QString prompt_;
};

} // namespace ai
