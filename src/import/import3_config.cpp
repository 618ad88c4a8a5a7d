/*
 * Converts the import settings between JSON and Import3Config, and judges the block lists while
 * they are being edited. Loading passes through import3_config_from_json, which replaces an
 * unusable start row or time with its default and drops incomplete blocks instead of rejecting the
 * file; saving goes back through import3_config_json. block_fill is the one test of completeness
 * behind both block_problem and complete_blocks, so the two agree on which blocks count.
 */
#include "import/import3_config.h"

#include "core/console.h"
#include "schedule/scheduled_check.h"
#include "settings/settings_registry.h"

#include <cmath>
#include <limits>

namespace import3 {

namespace {

// Takes an integer, a float or a numeric string: 5, 5.9 and the text " 5 " all give 5, while the
// text "5.9" fails the integer parse and gives the default 2. Booleans, null and other types give
// the default too.
int start_row_of(const ordered_json& root)
{
    const auto it = root.find("start_row");
    if (it == root.end())
        return DEFAULT_START_ROW;
    long long value = 0;
    if (it->is_number_integer()) {
        value = it->get<long long>();
    } else if (it->is_number_float()) {
        const double d = it->get<double>();
        // The size is tested before the cast, because converting a NaN, infinite or too large
        // double to an integer is undefined behaviour. The cast drops the fraction, so 0.5 becomes
        // 0 and ends as the default in the range test below.
        if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<int>::max()))
            return DEFAULT_START_ROW;
        value = static_cast<long long>(d);
    } else if (it->is_string()) {
        bool ok = false;
        value = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (!ok)
            return DEFAULT_START_ROW;
    } else {
        return DEFAULT_START_ROW;
    }
    // Row 0 or a negative row cannot hold data.
    if (value < 1 || value > std::numeric_limits<int>::max())
        return DEFAULT_START_ROW;
    return int(value);
}

// A missing key or a value that is not an array gives an empty list; entries that are not objects
// are skipped one by one. Order and duplicates are kept.
std::vector<Block> blocks_of(const ordered_json& root, const char* key)
{
    std::vector<Block> blocks;
    const auto list = root.find(key);
    if (list == root.end() || !list->is_array())
        return blocks;
    for (const ordered_json& entry : *list) {
        if (!entry.is_object())
            continue;
        Block b{json_text(entry, "db_col").trimmed(), json_text(entry, "src_col").trimmed()};
        if (!b.db_col.isEmpty() && !b.src_col.isEmpty())
            blocks.push_back(std::move(b));
    }
    return blocks;
}

} // namespace

Import3Config import3_config_from_json(const ordered_json& root)
{
    Import3Config cfg;
    if (!root.is_object())
        return cfg;
    cfg.source_folder = json_text(root, "source_folder");
    cfg.sheet_name = json_text(root, "sheet_name");
    cfg.start_row = start_row_of(root);
    cfg.references = blocks_of(root, "references");
    cfg.data_maps = blocks_of(root, "data_maps");
    const QString time = json_text(root, "schedule_time");
    if (is_time_option(time))
        cfg.schedule_time = time;
    return cfg;
}

// Keys are written in the order they are inserted, which is why the two loops differ: references
// put db_col first, data_maps src_col. Reading goes by key, so the order affects only the layout
// of the file.
ordered_json import3_config_json(const Import3Config& cfg)
{
    ordered_json references = ordered_json::array();
    for (const Block& b : cfg.references) {
        ordered_json entry = ordered_json::object();
        entry["db_col"] = to_std(b.db_col);
        entry["src_col"] = to_std(b.src_col);
        references.push_back(std::move(entry));
    }
    ordered_json data_maps = ordered_json::array();
    for (const Block& b : cfg.data_maps) {
        ordered_json entry = ordered_json::object();
        entry["src_col"] = to_std(b.src_col);
        entry["db_col"] = to_std(b.db_col);
        data_maps.push_back(std::move(entry));
    }
    ordered_json root = ordered_json::object();
    root["source_folder"] = to_std(cfg.source_folder);
    root["sheet_name"] = to_std(cfg.sheet_name);
    root["start_row"] = cfg.start_row;
    root["references"] = std::move(references);
    root["data_maps"] = std::move(data_maps);
    root["schedule_time"] = to_std(cfg.schedule_time);
    return root;
}

Import3Config load_import3_config()
{
    const settings_file::ReadResult read = settings_file::read(settings_path(QLatin1String(IMPORT3_CONFIG_FILE)));
    if (!read.exists)
        return {};
    if (!read.ok) {
        console_line(QStringLiteral("Lỗi đọc cấu hình import kết quả phỏng vấn: ") + read.error);
        return {};
    }
    return import3_config_from_json(read.value);
}

bool save_import3_config(const Import3Config& cfg, QString* error)
{
    QString why;
    if (settings_file::write(settings_path(QLatin1String(IMPORT3_CONFIG_FILE)), import3_config_json(cfg), &why))
        return true;
    console_line(QStringLiteral("Lỗi lưu cấu hình import kết quả phỏng vấn: ") + why);
    if (error)
        *error = why;
    return false;
}

BlockFill block_fill(const Block& block)
{
    // Trimmed, so a field holding only spaces counts as blank: " " with "B" is Partial.
    const bool has_column = !block.db_col.trimmed().isEmpty();
    const bool has_letters = !block.src_col.trimmed().isEmpty();
    if (has_column && has_letters)
        return BlockFill::Complete;
    return has_column || has_letters ? BlockFill::Partial : BlockFill::Empty;
}

std::vector<Block> complete_blocks(const std::vector<Block>& edited)
{
    // Partial blocks vanish here without a message, so a caller that wants the user told must run
    // block_problem first.
    std::vector<Block> out;
    for (const Block& b : edited)
        if (block_fill(b) == BlockFill::Complete)
            out.push_back({b.db_col.trimmed(), b.src_col.trimmed()});
    return out;
}

QString block_problem(const std::vector<Block>& references, const std::vector<Block>& data_maps)
{
    auto any = [](const std::vector<Block>& blocks, BlockFill fill) {
        for (const Block& b : blocks)
            if (block_fill(b) == fill)
                return true;
        return false;
    };
    // Partial blocks are looked for in both lists before missing ones, so a lone half-filled
    // reference block gets the message about filling both cells, not the one asking for a first
    // block. Wholly empty blocks are passed over.
    if (any(references, BlockFill::Partial))
        return QStringLiteral("Có khối tham chiếu chỉ điền 1 trong 2 ô — mỗi khối phải đủ cả Cột database và Vị trí "
                              "cột nguồn.");
    if (any(data_maps, BlockFill::Partial))
        return QStringLiteral("Có khối dữ liệu chỉ điền 1 trong 2 ô — mỗi khối phải đủ cả Vị trí cột nguồn và Cột "
                              "đích.");
    if (!any(references, BlockFill::Complete))
        return QStringLiteral("Hãy khai báo ít nhất 1 khối tham chiếu (để khớp dòng database với dòng nguồn).");
    if (!any(data_maps, BlockFill::Complete))
        return QStringLiteral("Hãy khai báo ít nhất 1 khối dữ liệu (lấy dữ liệu nguồn điền vào cột đích).");
    return {};
}

QString schedule_problem(const QString& schedule_time, const QString& folder)
{
    if (!schedule_time.isEmpty() && folder.trimmed().isEmpty())
        return QStringLiteral("Đã hẹn giờ chạy tự động nhưng chưa chọn thư mục nguồn.");
    return {};
}

} // namespace import3
