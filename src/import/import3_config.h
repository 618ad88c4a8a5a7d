#pragma once
#include "core/settings_file.h"

#include <QString>

#include <vector>

// Settings of the interview-results import, import_ketqua_config.json: where the
// results are (folder, sheet, first data row), how a source row finds its candidate
// (reference blocks), what it writes (data blocks) and the daily run time. Read anew by
// every run and every scheduled check.
namespace import3 {

inline constexpr const char* IMPORT3_CONFIG_FILE = "import_ketqua_config.json";
inline constexpr int DEFAULT_START_ROW = 2;

// A candidate-table column paired with source column letters. A reference block is
// stored as {db_col, src_col}, a data block as {src_col, db_col}.
struct Block {
    QString db_col;
    QString src_col;
    bool operator==(const Block&) const = default;
};

struct Import3Config {
    QString source_folder;
    QString sheet_name; // empty: the reader's own sheet rule
    int start_row = DEFAULT_START_ROW;
    std::vector<Block> references;
    std::vector<Block> data_maps;
    QString schedule_time; // "" or one of TIME_OPTIONS
    bool operator==(const Import3Config&) const = default;
};

// Takes what is usable from a settings object: texts as they are, a start row below 1
// or not a number as 2, only blocks with both members non-blank (trimmed), and a
// schedule time only when it is one of the half-hour times.
Import3Config import3_config_from_json(const ordered_json& root);
ordered_json import3_config_json(const Import3Config& cfg);

// A missing file gives the defaults; an unreadable one the defaults and a console line.
Import3Config load_import3_config();
// Writes through a temporary file; on failure a console line and false (with the reason
// in *error when given), and the old file stays as it was.
bool save_import3_config(const Import3Config& cfg, QString* error = nullptr);

// --- the block lists as the settings dialog edits them (fields untrimmed, a column
// drop-down on its head entry given as "")
enum class BlockFill { Empty, Partial, Complete };
BlockFill block_fill(const Block& block);
// The complete blocks, trimmed, in order.
std::vector<Block> complete_blocks(const std::vector<Block>& edited);
// The first problem of the two lists, "" when none: a partial reference block, a partial
// data block, no complete reference block, no complete data block.
QString block_problem(const std::vector<Block>& references, const std::vector<Block>& data_maps);
// A daily time without a folder to scan: the message for that, "" otherwise.
QString schedule_problem(const QString& schedule_time, const QString& folder);

} // namespace import3
