#pragma once
#include "actions/summary.h"
#include "core/candidate_table.h"
#include "import/import3_config.h"
#include "import/import3_readers.h"
#include "schedule/scheduled_check.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class HostWindow;
class QTimer;

// The interview-results import: writes results from Excel files into existing candidate
// rows. Each source row finds its candidates through the reference blocks (equal
// values, compared trimmed and lower-cased) and overwrites the data blocks' columns; no
// candidate is ever added. Started from the IMPORT box (picked files), from the test run
// of its settings dialog and once a day by the scheduled check (every file of the
// configured folder).
namespace import3 {

inline constexpr const char* IMPORT3_FEATURE_LABEL = "Tự động import kết quả phỏng vấn";
// Console lines of a silent (scheduled) run begin with this.
inline constexpr const char* SILENT_PREFIX = "[import3 tự động] ";

// Kept on the host window for the run: the check timer and the days already run.
struct Import3State {
    QTimer* timer = nullptr;
    FiredKeySet fired_days{IMPORT3_FIRED_DAY_LIMITS};
};

// "📝 Import Kết quả phỏng vấn": the user picks the files.
void run_import(HostWindow& host);
// Every Excel file of the configured folder; `silent` reports on the console only.
void run_folder_import(HostWindow& host, bool silent);
// The import itself: `files` as picked, or nullopt to scan the configured folder.
void run_import_core(HostWindow& host, const std::optional<QStringList>& files, bool silent);

// Starts the check every 20 s (once per main window). True when the timer runs.
bool start_import3_automation_checker(HostWindow& host);
// At the configured minute, once per day: the folder import, silent. The day counts as
// done before the run starts, also when it fails.
void check_and_fire_import3_automation(HostWindow& host);

// ---------------------------------------------------------------- the parts of a run

// Source column letters (trimmed, any case, one to three ASCII letters) to the column
// number (A = 1 ... ZZZ = 18278); 0 when they are not such letters.
int source_column_number(const QString& letters);

// A value as references compare it: trimmed and lower-cased, inner spaces kept.
inline QString normalised_text(const QString& plain) { return plain.trimmed().toLower(); }

// The blocks checked against the candidate table, with positions to work with.
struct ResolvedBlocks {
    struct Reference {
        QString db_col;
        QString src_col;
        int db_position = -1; // column of the candidate table
        int src_index = 0;    // 0-based source column
    };
    struct Target {
        QString db_col;
        int db_position = -1;
        int src_index = 0;
    };
    std::vector<Reference> references;
    // One per database column, in the order first named; a later block naming the same
    // column gives its source column.
    std::vector<Target> targets;
    int span = 1; // the largest source column any block uses
};
// Nullopt with the message of the first problem: no reference or no data block, then for
// each reference block and then each data block a column the table lacks or invalid
// letters.
std::optional<ResolvedBlocks> resolve_blocks(const Import3Config& cfg, const CandidateTable& table, QString* error);

// The Excel files of a folder (not its subfolders): names ending in .xlsx or .xlsm in any
// case, lock files ("~$...") left out, sorted by name in plain character order.
QStringList folder_excel_files(const QString& folder);

// New values by reference key. A later row with an equal key replaces the whole record,
// so the last row wins within a file and the last file across files; keys keep the
// order in which they were first met. Keys are held in UTF-8, each part behind its
// length, so the pass over the table can build them from the cells without copies.
class SourceIndex {
public:
    struct Record {
        QStringList texts;              // cell texts, one per target
        std::vector<std::string> utf8;  // the same in UTF-8, to compare with the table's cells
    };
    void put(const QStringList& key, const QStringList& record);
    // The texts stored under a key of normalised parts; null when none.
    const QStringList* find(const QStringList& key) const;
    const Record* find_encoded(const std::string& key) const;
    bool empty() const { return keys_.empty(); }
    int size() const { return int(keys_.size()); }
    const std::vector<QStringList>& keys() const { return keys_; }

    // Appends one key part (normalised UTF-8) to an encoded key.
    static void append_part(std::string& key, std::string_view part);

private:
    std::unordered_map<std::string, int> slot_;
    std::vector<QStringList> keys_;
    std::vector<Record> records_;
};

struct SourceStats {
    int files_read = 0;
    int rows_scanned = 0;
    QStringList error_lines; // "{file name}: {error}" for files no reader could read
    int files_left = 0;      // not reached: the run was stopped first
};

// Adds one file's rows: each counts as scanned; a row whose key has an empty part is
// skipped; a data column past the end of a row gives "".
void add_rows_to_index(SourceIndex& index, const ResolvedBlocks& blocks, const std::vector<QStringList>& rows,
                       SourceStats& stats);
// Adds every file in order: read files' rows, unread files' error lines; files the run
// never reached only count as left.
void build_source_index(SourceIndex& index, const ResolvedBlocks& blocks, const std::vector<FileRows>& files,
                        SourceStats& stats);

struct MatchResult {
    int matched_rows = 0;
    int updated_cells = 0; // cells whose text changed
};
// One pass over the table: every row whose key (from the reference columns, normalised)
// has an index entry takes the entry's texts; an empty source value clears the cell.
MatchResult match_and_update(CandidateTable& table, const ResolvedBlocks& blocks, const SourceIndex& index);

// Reference key of table row `position`, for the diagnosis.
QStringList table_key(const CandidateTable& table, const ResolvedBlocks& blocks, int position);

// --- report texts; the files that could not be read are listed after each
ItemList unreadable_files(const SourceStats& stats);
Summary no_reference_text(const SourceStats& stats);
Summary diagnosis_text(const SourceStats& stats, const ResolvedBlocks& blocks, const SourceIndex& index,
                       const CandidateTable& table);
Summary summary_text(const SourceStats& stats, const MatchResult& match);
// A sample list of keys: "['a | b', 'c']", "(không có)" when empty.
QString sample_text(const std::vector<QStringList>& keys);

} // namespace import3
