#pragma once
#include "ai/analysis_config.h"

#include <QDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class HostWindow;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

struct RunEnd;

namespace ai {
class AiBatchWorker;
struct BatchOutcome;
}

// "🧠  Cấu hình AI Phân tích": tabs of column analyses and their runs.
namespace cauhinh6 {

// One tab: a criteria analysis or a free prompt, from a source column to a target column.
class AnalysisTabPage : public QWidget {
    Q_OBJECT
public:
    AnalysisTabPage(const AnalysisTab& tab, const QStringList& columns, QWidget* parent);

    bool is_prompt() const { return prompt_mode_; }
    // The tab as it stands on screen, under `name`.
    AnalysisTab value(const QString& name) const;

    QComboBox* source_box() const { return source_box_; }
    QComboBox* target_box() const { return target_box_; }
    // Criteria one per line, or the prompt.
    QPlainTextEdit* editor() const { return editor_; }

private:
    bool prompt_mode_;
    QComboBox* source_box_;
    QPlainTextEdit* editor_;
    QComboBox* target_box_;
};

class AnalysisDialog : public QDialog {
    Q_OBJECT
public:
    AnalysisDialog(HostWindow& host, QStringList columns, QWidget* parent);

    QTabWidget* tabs() const { return tabs_; }
    AnalysisTabPage* page(int index) const;
    // Appends a tab, selects it and renumbers the captions.
    AnalysisTabPage* add_tab(const AnalysisTab& tab);
    // Asks first; the first tab cannot be closed. True when the tab went.
    bool close_tab(int index);
    std::vector<AnalysisTab> read_tabs() const;

    // "💾 Lưu cấu hình": every tab checked, then written. True when written.
    bool save();
    // "▶  Chạy AI phân tích": the current tab checked, all tabs written, the current run.
    void run_current();

    QPushButton* add_criteria_button() const { return add_criteria_button_; }
    QPushButton* add_prompt_button() const { return add_prompt_button_; }
    QPushButton* close_button() const { return close_button_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* run_button() const { return run_button_; }
    // The progress dialog of the run going on, if any.
    QProgressDialog* progress_dialog() const { return progress_; }

private:
    struct RunTexts;
    void renumber();
    // The stored key; empty after telling the user there is none.
    QString saved_key_or_warning();
    std::vector<CandidateTable::RowIndex> ticked_rows() const;
    void run_criteria(const AnalysisTab& tab);
    void run_prompt(const AnalysisTab& tab);
    void start_run(std::shared_ptr<const ai::AiBatchWorker> worker, const AnalysisTab& tab,
                   std::vector<AnalysisItem> items, const RunTexts& texts);
    void end_run(const AnalysisTab& tab, const std::vector<AnalysisItem>& items, const ai::BatchOutcome& outcome,
                 const RunEnd& end, const RunTexts& texts);
    void finish_run(const AnalysisTab& tab, const std::vector<AnalysisItem>& items,
                    const QMap<QString, QString>& results, const RunTexts& texts);
    void close_progress();

    HostWindow& host_;
    QStringList columns_;
    QTabWidget* tabs_;
    QPushButton* add_criteria_button_;
    QPushButton* add_prompt_button_;
    QPushButton* close_button_;
    QPushButton* save_button_;
    QPushButton* run_button_;
    QPointer<QProgressDialog> progress_;
};

// Opens the dialog without blocking the main window.
void run(HostWindow& app);

} // namespace cauhinh6
