#pragma once
#include "core/candidate_table.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

// Column analysis: its settings (ai_analysis_config.json), the rows it sends, the
// prompts, and writing the answers back.
namespace cauhinh6 {

inline constexpr int BATCH_SIZE = 100;
inline constexpr const char* ANALYSIS_CONFIG_FILE = "ai_analysis_config.json";
inline constexpr const char* MODE_CRITERIA = "criteria";
inline constexpr const char* MODE_PROMPT = "prompt";

struct AnalysisTab {
    QString name = QStringLiteral("Cấu hình AI 1");
    QString mode = QString::fromLatin1(MODE_CRITERIA);
    QString source_col;
    QString target_col;
    QStringList criteria;
    QString prompt;

    bool is_prompt() const { return mode == QLatin1String(MODE_PROMPT); }
    bool operator==(const AnalysisTab&) const = default;
};

// The tabs in order; never empty. The older single-configuration form (source_col,
// target_col and criteria at the top level) gives one criteria tab.
std::vector<AnalysisTab> load_analysis_config();
// On failure a console line and false.
bool save_analysis_config(const std::vector<AnalysisTab>& tabs);

// The warning text for the first rule the tab breaks; "" when it may be saved.
QString check_tab(const AnalysisTab& tab);
// The warning for a source or target column that `columns` (the table's) lack; "" when
// both are there. A tab may keep such a column in its settings but never runs with it:
// a run reads and writes only columns of the table the user picked.
QString check_tab_columns(const AnalysisTab& tab, const QStringList& columns);

// What a run of the tab is called in the import journal, for its undo.
QString run_description(const AnalysisTab& tab);

// "", "nan" and "none" in any letter case, blanks around them allowed.
bool is_blank(const QString& value);

// A row to send: its row index (the id, as decimal text) and its source text.
struct AnalysisItem {
    CandidateTable::RowIndex row;
    QString text;
};

struct ItemSelection {
    std::vector<AnalysisItem> items;
    int considered = 0;
    int skipped_empty = 0; // blank source
    int skipped_done = 0;  // target already filled (criteria runs only)
};
// The rows among `rows` to send, in that order. `skip_done`: leave rows whose target is
// filled alone.
ItemSelection select_items(const CandidateTable& table, const std::vector<CandidateTable::RowIndex>& rows,
                           const QString& source_col, const QString& target_col, bool skip_done);

// The request prompts for one batch.
QString criteria_prompt(const QStringList& criteria, const std::vector<AnalysisItem>& batch);
QString prompt_tab_prompt(const QString& prompt, const std::vector<AnalysisItem>& batch);

// Writes the results whose id is one of `items` into `target_col`, skipping blank
// results when `skip_blank`. Gives the number of cells written.
int write_results(CandidateTable& table, const QString& target_col, const QMap<QString, QString>& results,
                  const std::vector<AnalysisItem>& items, bool skip_blank);

} // namespace cauhinh6
