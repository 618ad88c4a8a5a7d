#pragma once
#include "core/candidate_table.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The import journal: what each batch that changed the table from outside (an import,
// the AI extraction's Apply, the team inbox) did to it, so that the batch can be undone
// later, after a restart too. It keeps the last JOURNAL_SIZE batches in
// database/import_journal.json, beside the workbook it describes.
//
// Rows are named by their content fingerprint (journal/row_fingerprint.h) and the
// position they had right after the batch, which only decides between identical rows.

enum class BatchKind { CvImport, ListImport, ResultsImport, AiApply, SyncInbox, AiAnalysis };

// The kind's name in the journal file, and the kind of a name (nullopt: unknown).
const char* batch_kind_name(BatchKind kind);
std::optional<BatchKind> batch_kind_of(const QString& name);
// What the user knows the batch as.
QString batch_kind_label(BatchKind kind);
// Whether a batch's `files` are the paths of the files it read (shown by their names),
// or, for a kind that reads no file, a description of where its texts came from.
bool batch_sources_are_files(BatchKind kind);

struct CellChange {
    QString column;
    QString old_text;
    QString new_text;
};

// A row that was in the table before the batch and had cells overwritten by it.
struct ChangedRow {
    std::uint64_t fingerprint = 0; // of the row right after the batch
    int position = 0;              // right after the batch
    QString label;                 // its first cell after the batch, for messages
    std::vector<CellChange> cells;
};

struct ImportBatch {
    QString id;
    QDateTime time;
    // The workbook the batch was saved into (empty in batches recorded before workbooks
    // were named, which count as the current one's).
    QString database;
    BatchKind kind = BatchKind::CvImport;
    QStringList files; // or descriptions (batch_sources_are_files)
    QStringList added_columns;
    // The rows the batch put at the top, topmost first (their position is their place
    // in this list).
    std::vector<std::uint64_t> added_rows;
    std::vector<ChangedRow> changed_rows;

    int changed_cell_count() const;
};

inline constexpr int JOURNAL_SIZE = 10;

QString journal_path();

// The batches, oldest first. A missing journal is an empty one; a damaged one too, with
// a console line (an undo is a convenience, never a reason not to start).
std::vector<ImportBatch> load_journal();
// Writes the batches (at most the last JOURNAL_SIZE) in one step. False, with the
// reason, when the file could not be written.
bool save_journal(const std::vector<ImportBatch>& batches, QString* error = nullptr);
// Adds a batch as the newest, dropping the oldest past JOURNAL_SIZE. A failure is a
// console line; the import itself has already succeeded.
bool append_to_journal(ImportBatch batch);

// Whether the batch changed the workbook at `database_path`. The journal serves every
// workbook the user switches between, and a batch is only ever undone in its own: rows
// are found by content, so another workbook's rows could match.
bool batch_belongs_to(const ImportBatch& batch, const QString& database_path);
std::vector<ImportBatch> batches_of_workbook(const std::vector<ImportBatch>& batches, const QString& database_path);
// Drops the batches of a workbook that is gone (deleted by the data reset). False, with
// the reason, when the journal could not be written.
bool forget_workbook_batches(const QString& database_path, QString* error = nullptr);

// The hook a batch feature puts around its change of the table: made right before the
// change (it keeps the cells' ids, a flat copy), then record() once the changed table
// is saved, which compares and adds the batch to the journal. A feature whose save
// failed simply drops the recorder: the journal describes what is on disk, and a
// failed save leaves the change to be written (or dropped by the user) later.
//
// The change may add rows at the top (all in one block), overwrite cells and add
// columns; it must not delete or move rows.
class BatchRecorder {
public:
    // `database`: the workbook the change will be saved into.
    BatchRecorder(const CandidateTable& table, QString database, BatchKind kind, QStringList files);

    // The source files, when they are known only after the change.
    void set_files(QStringList files) { files_ = std::move(files); }

    // The batch as the table now stands against the copy taken at construction.
    ImportBatch take_batch() const;
    // take_batch(), added to the journal when it changed anything. True when it was
    // recorded (or there was nothing to record).
    bool record() const;

private:
    const CandidateTable& table_;
    QString database_;
    BatchKind kind_;
    QStringList files_;
    QStringList columns_;
    int rows_ = 0;
    std::vector<StringPool::Id> cells_; // row-major, rows_ x columns_
};
