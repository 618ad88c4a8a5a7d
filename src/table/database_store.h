#pragma once
#include "core/candidate_table.h"
#include "core/input_limits.h"
#include "table/column_formats.h"

#include <QString>

#include <functional>

// Reading a worksheet into a candidate table with the header rules: row 1 gives the
// column names (an empty one "Unnamed: {i}", a repeated one ".1", ".2" ...), the widest
// row gives the column count, trailing empty rows are dropped. Rows stay in sheet order
// and are numbered 0..n-1. `sheet_name` empty reads the first worksheet. A sheet of
// more than `max_cells` non-empty cells is refused with a sentence.
bool read_table_from_workbook(const QString& path, const QString& sheet_name, CandidateTable& out,
                              QString* error, std::int64_t max_cells = input_limits::TABLE_MAX_CELLS);

// Removes the rows whose cells are all empty and renumbers the rest.
void drop_empty_rows(CandidateTable& table);

// The database workbook on disk: where it is, loading it, writing it safely, moving it.
class DatabaseStore {
public:
    static QString default_db_path();
    static QString location_file();
    // The path to use: the custom path of db_location.json when its folder exists,
    // otherwise the default.
    static QString get_db_path();

    explicit DatabaseStore(QString path = get_db_path());

    const QString& path() const { return path_; }
    void assign_path(const QString& path) { path_ = path; }

    // Loads the table from the workbook (newest row on top). A missing file gives the
    // empty table and an empty workbook written at once; an unreadable one gives the
    // empty table, a console line, and the file is kept aside before the next save
    // would replace it.
    void init_database(CandidateTable& table);

    // Writes the workbook: a temporary file beside it, flushed to disk, then renamed
    // over the old one. On failure the old workbook stays as it was, the temporary file
    // is removed and a console line tells why. Gives true when the new file is in place.
    bool write_database_to_disk(const CandidateTable& table, const ColumnFormats& formats);

    // Moves (or creates) the workbook at `new_path` and records it in db_location.json.
    // On failure the path stays unchanged and *error holds the user's message.
    bool relocate(const QString& new_path, bool move_existing, QString* error);

    // A step run last after every successful write (the team snapshot push). It cannot
    // fail the save: whatever goes wrong there is the step's own to report.
    void set_after_write(std::function<void()> step) { after_write_ = std::move(step); }

    // Why the last write failed (empty after a successful one).
    const QString& last_error() const { return last_error_; }

    // The temporary name a save writes first: ".tmp" before the extension.
    static QString temp_path_for(const QString& path);

private:
    bool keep_unreadable_file_aside();

    QString path_;
    QString unreadable_path_; // a workbook we could not read and must not overwrite
    QString last_error_;
    std::function<void()> after_write_;
};
