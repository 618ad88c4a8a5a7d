/*
 * Imports candidates from one worksheet into the host's table, reporting progress and problems to
 * the user. The import checks the database, the mapping and the chosen file in turn, then reads,
 * inserts, saves and records, leaving at the first step that fails. Reading streams the sheet up
 * to twice: once for cells at fixed addresses, if the mapping uses them, and once row by row. The
 * second stream fills a buffer with the current row's mapped columns, and the mapping specs are
 * evaluated against that buffer and the fixed cells once the row is complete.
 */
#include "import/list_import.h"

#include "actions/host_window.h"
#include "actions/lock_files.h"
#include "actions/prompts.h"
#include "core/column_letters.h"
#include "core/download_folders.h"
#include "import/mapping_config.h"
#include "journal/import_journal.h"
#include "mapping/mapping_engine.h"
#include "mapping/source_file.h"


#include <algorithm>
#include <map>

namespace import2 {

namespace {

using mapping_engine::CellValue;

constexpr int PROGRESS_EVERY_ROWS = 200;

// A token of the list mapping: column letters for the row being read, or column
// letters with a row number for one fixed cell.
struct ListToken {
    enum class Kind { None, Column, Fixed } kind = Kind::None;
    int row = -1; // 0-based, Fixed only
    int col = -1; // 0-based
};

bool is_ascii_letter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// Sorts a token by its shape: "C" is column 2 of the current row, "C5" the fixed cell at row 4,
// column 2, both 0-based. "5C" starts with no letter and becomes None.
ListToken parse_list_token(QStringView token)
{
    token = token.trimmed();
    qsizetype letters = 0;
    while (letters < token.size() && is_ascii_letter(token[letters]))
        ++letters;
    if (letters == 0)
        return {};
    if (letters == token.size()) {
        const int col = excel_col_index(token); // gives -1 past three letters
        return col < 0 ? ListToken{} : ListToken{ListToken::Kind::Column, -1, col};
    }
    // A tail with anything but digits, as in "C5x", is turned down before the address parser sees
    // it.
    for (qsizetype i = letters; i < token.size(); ++i)
        if (token[i] < QLatin1Char('0') || token[i] > QLatin1Char('9'))
            return {};
    const auto address = mapping_engine::parse_cell_address(token);
    return address ? ListToken{ListToken::Kind::Fixed, address->row, address->col} : ListToken{};
}

// An empty list counts as blank too, as all_of is true for no elements.
bool all_blank(const QStringList& values)
{
    return std::all_of(values.begin(), values.end(), [](const QString& v) { return v.trimmed().isEmpty(); });
}

// Good for one read, because read() moves the result out. The resolver captures `this`, so an
// instance must stay where it was built and not be copied or moved.
class ListReader {
public:
    ListReader(xlsx::WorkbookReader& workbook, int sheet, const ordered_json& mapping, int start_row,
               const RowProgress& progress)
        : workbook_(workbook), sheet_(sheet), start_(start_row - 1), progress_(progress),
          date1904_(workbook.date1904()), next_row_(start_row - 1)
    {
        // Column names and specs are collected in the same pass, which is what ties value n of a
        // row to column n.
        for (const auto& [column, spec] : mapping.items()) {
            result_.columns.append(to_q(column));
            specs_.push_back(mapping_engine::MappingSpec::from_json(spec));
        }
        QStringList tokens;
        for (const auto& spec : specs_)
            spec.collect_tokens(tokens);
        for (const QString& token : tokens) {
            const ListToken t = parse_list_token(token);
            if (t.kind == ListToken::Kind::Column) {
                if (std::size_t(t.col) >= slot_of_col_.size())
                    slot_of_col_.resize(std::size_t(t.col) + 1, -1);
                // Each distinct column gets one slot, however many tokens name it. Tokens "B",
                // "E", "b" give the table {-1, 0, -1, -1, 1} and two slots, so a row buffers two
                // values rather than a whole sheet width.
                if (slot_of_col_[std::size_t(t.col)] < 0)
                    slot_of_col_[std::size_t(t.col)] = slot_count_++;
            } else if (t.kind == ListToken::Kind::Fixed) {
                // The empty entry marks the address as wanted, and stays as the value if the sheet
                // has no such cell.
                fixed_[{t.row, t.col}] = CellValue::empty();
            }
        }
        // Sized only now, when the number of slots is final.
        current_.resize(std::size_t(slot_count_));
        resolve_ = [this](QStringView token) { return resolve(token); };
    }

    ListRows read()
    {
        if (!read_fixed_cells() || !read_rows()) {
            // Rows gathered before the failure are dropped, so a caller never gets part of a
            // sheet.
            result_.rows.clear();
            result_.error = workbook_.error();
            return std::move(result_);
        }
        result_.ok = true;
        return std::move(result_);
    }

private:
    CellValue resolve(QStringView token) const
    {
        const ListToken t = parse_list_token(token);
        if (t.kind == ListToken::Kind::Column) {
            // For a row without cells every column token is empty; the buffer is consulted only
            // while a finished row is being emitted.
            if (!row_has_cells_ || std::size_t(t.col) >= slot_of_col_.size())
                return CellValue::empty();
            const int slot = slot_of_col_[std::size_t(t.col)];
            return slot < 0 ? CellValue::empty() : current_[std::size_t(slot)];
        }
        if (t.kind == ListToken::Kind::Fixed) {
            const auto it = fixed_.find({t.row, t.col});
            return it == fixed_.end() ? CellValue::empty() : it->second;
        }
        return CellValue::empty();
    }

    // Fixed cells may lie below the rows that use them, so they are read first, up to
    // the lowest of them.
    bool read_fixed_cells()
    {
        if (fixed_.empty())
            return true;
        // The map is ordered by row first, so its last key has the greatest row.
        const int last_fixed_row = fixed_.rbegin()->first.first;
        return workbook_.stream_sheet(sheet_, [this, last_fixed_row](const xlsx::CellRef& c) {
            // Stopping here relies on cells arriving in row order; a wanted cell delivered after a
            // lower one would be missed.
            if (c.row > last_fixed_row)
                return false;
            const auto it = fixed_.find({c.row, c.col});
            if (it != fixed_.end())
                it->second = mapping_engine::cell_value_of(c, date1904_);
            return true;
        });
    }

    bool read_rows()
    {
        const bool ok = workbook_.stream_sheet(
            sheet_,
            [this](const xlsx::CellRef& c) {
                // Counted even above the start row, since last_row() needs the last cell of the
                // sheet as a whole.
                last_cell_row_ = std::max(last_cell_row_, c.row);
                if (c.row < start_)
                    return true;
                // A new row number is the only sign that the previous row is complete. The order
                // keeps sheet order: with cells in rows 1 and 4, row 1 is emitted first, then 2
                // and 3 as empty rows, and only then does row 4 start to fill.
                if (c.row != current_row_) {
                    finish_current_row();
                    emit_empty_rows_before(c.row);
                    current_row_ = c.row;
                }
                if (std::size_t(c.col) < slot_of_col_.size()) {
                    const int slot = slot_of_col_[std::size_t(c.col)];
                    if (slot >= 0)
                        current_[std::size_t(slot)] = mapping_engine::cell_value_of(c, date1904_);
                }
                return true;
            },
            &dimension_);
        if (!ok)
            return false;
        // The last row has no following cell to trigger its end, so it is finished by hand.
        finish_current_row();
        // Rows past the last cell up to the recorded range are read too (a fixed cell can
        // make them non-blank).
        emit_empty_rows_before(last_row() + 1);
        return true;
    }

    // The recorded range may be missing or stale: the larger of it and the last row
    // that holds a cell counts; without both, the start row alone is read.
    int last_row() const
    {
        // A recorded last row of 50 with the last cell in 37 gives 50; a recorded 20 gives 37.
        const int recorded = dimension_ ? dimension_->last_row : start_;
        return std::max(recorded, last_cell_row_);
    }

    void finish_current_row()
    {
        // Nothing is buffered before the first cell or just after a row was finished, which makes
        // a repeated call harmless.
        if (current_row_ < 0)
            return;
        row_has_cells_ = true;
        emit_row(current_row_);
        row_has_cells_ = false;
        // Without this reset, a column with no cell in the next row would show the value of this
        // one.
        std::fill(current_.begin(), current_.end(), CellValue::empty());
        current_row_ = -1;
    }

    void emit_empty_rows_before(int end)
    {
        // `end` is exclusive. When emission has already reached it, as with two adjacent filled
        // rows, the loop does nothing.
        for (int row = next_row_; row < end; ++row)
            emit_row(row);
    }

    void emit_row(int row)
    {
        // Moved on for each row, including those dropped as blank below, so no row is emitted
        // twice.
        next_row_ = row + 1;
        const int i = row - start_;
        if (i % PROGRESS_EVERY_ROWS == 0 && progress_) {
            // At 200 rows of 1000 this reports 10 + 200 * 70 / 1000 = 24 percent. Without a
            // recorded range the total covers only the rows met so far, so the figure is then no
            // measure of what remains.
            const long long total = last_row() - start_ + 1;
            if (total > 0)
                progress_(int(std::min<long long>(80, 10 + i * 70LL / total)), row + 1);
        }
        QStringList values;
        if (row_has_cells_) {
            values = evaluate();
        } else {
            // A row without cells sees only the fixed cells, so all such rows read alike.
            if (!empty_row_values_)
                empty_row_values_ = evaluate();
            values = *empty_row_values_;
        }
        // The evaluated values are tested, not the cells: a row filled only in unmapped columns
        // can be dropped, and a fixed cell can keep a row that has none.
        if (!all_blank(values))
            result_.rows.push_back(std::move(values));
    }

    QStringList evaluate() const
    {
        QStringList values;
        values.reserve(qsizetype(specs_.size()));
        for (const auto& spec : specs_)
            values.append(spec.evaluate(resolve_));
        return values;
    }

    xlsx::WorkbookReader& workbook_;
    const int sheet_;
    const int start_; // 0-based
    // Held by reference, so the caller's function has to outlive the reader.
    const RowProgress& progress_;
    const bool date1904_;
    std::vector<mapping_engine::MappingSpec> specs_;
    mapping_engine::TokenResolver resolve_;
    // Maps a 0-based sheet column to its index in `current_`, with -1 for columns that no token
    // names.
    std::vector<int> slot_of_col_;
    int slot_count_ = 0;
    std::map<std::pair<int, int>, CellValue> fixed_;
    std::vector<CellValue> current_;
    bool row_has_cells_ = false;
    int current_row_ = -1;
    // Rows from `start_` up to but not including this one have already been emitted.
    int next_row_;
    int last_cell_row_ = -1;
    std::optional<xlsx::CellRange> dimension_;
    std::optional<QStringList> empty_row_values_;
    ListRows result_;
};

} // namespace

ListRows read_list_rows(xlsx::WorkbookReader& workbook, int sheet, const ordered_json& mapping, int start_row,
                        const RowProgress& progress)
{
    return ListReader(workbook, sheet, mapping, start_row, progress).read();
}

void run_import(HostWindow& host)
{
    Prompts& prompts = host.prompts();
    const ordered_json config = cauhinh8::load_mapping_config();
    if (is_database_empty(&host.df_main())) {
        prompts.warning(host.widget(), QStringLiteral("Chưa có database"),
                        QStringLiteral("Database đang trống.\nBấm nút '📥 Import Database' trên thanh công cụ để thiết "
                                       "lập tiêu đề chuẩn trước, sau đó vào ⚙️ CẤU HÌNH -> '📋 Cấu hình Danh sách "
                                       "Import' để khai báo ánh xạ cột."));
        return;
    }
    // Refers into `config` or to a static empty object, so `config` has to stay alive as long as
    // `mapping` is used.
    const ordered_json& mapping = import_mapping::mapping_of(config);
    if (mapping.empty()) {
        prompts.warning(host.widget(), QStringLiteral("Chưa cấu hình"),
                        QStringLiteral("Chưa có cấu hình ánh xạ cột.\nVào ⚙️ CẤU HÌNH -> '📋 Cấu hình Danh sách "
                                       "Import' để khai báo trước khi Import."));
        return;
    }
    const QString path = prompts.open_file(host.widget(), QStringLiteral("Chọn file Excel Danh sách ứng viên"),
                                           download_folders::registered(),
                                           QStringLiteral("Excel Files (*.xlsx *.xlsm *.xls)"));
    // No path means the user closed the dialog without choosing, which ends the import silently.
    if (path.isEmpty())
        return;
    if (lock_files::refuse_lock_file(prompts, host.widget(), path, QStringLiteral("File không hợp lệ"),
                                     QStringLiteral("file danh sách ứng viên")))
        return;

    host.set_progress(5, QStringLiteral("Đang kiểm tra file nguồn"));
    // The check hands back the opened workbook along with the sheet it settled on, and the reading
    // below uses both instead of opening the file again.
    mapping_engine::SourceCheck source =
        mapping_engine::validate_source_file(path, import_mapping::identification_criteria(config));
    if (!source.valid) {
        host.set_progress(0);
        prompts.critical(host.widget(), QStringLiteral("File không hợp lệ"), source.message);
        return;
    }

    auto fail = [&](const QString& error) {
        host.set_progress(0);
        prompts.critical(host.widget(), QStringLiteral("Lỗi"),
                         QStringLiteral("Có lỗi xảy ra trong quá trình Import:\n%1").arg(error));
    };
    ListRows list;
    try {
        list = read_list_rows(*source.workbook, source.sheet, mapping, import_mapping::start_row_of(config),
                              [&host](int percent, int row_number) {
                                  host.set_progress(percent, QStringLiteral("Đang đọc dòng %1").arg(row_number));
                              });
    } catch (const std::exception& e) { // out of memory on a huge sheet, for one
        // The workbook is released before the message box waits for the user.
        source.workbook.reset();
        fail(QString::fromUtf8(e.what()));
        return;
    }
    // The rows hold their own text, so the workbook isn't needed during the insert and save.
    source.workbook.reset();
    if (!list.ok) {
        fail(list.error);
        return;
    }
    // A sheet that reads well but yields nothing is reported as a warning, and the table stays
    // untouched.
    if (list.rows.empty()) {
        host.set_progress(0);
        prompts.warning(host.widget(), QStringLiteral("Thông báo"),
                        QStringLiteral("Không tìm thấy dòng dữ liệu nào (từ dòng bắt đầu đã cấu hình)."));
        return;
    }

    host.set_progress(85, QStringLiteral("Đang cập nhật database"));
    const BatchRecorder batch(host.df_main(), host.db_path(), BatchKind::ListImport, {path});
    try {
        // Mapped names that are not columns of the table are dropped; no column is added.
        host.df_main().insert_rows_at_top(list.columns, list.rows);
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
        return;
    }
    QString save_error;
    if (!host.save_database(true, &save_error)) {
        // The rows are in the table; the window keeps showing that they are not saved.
        fail(QStringLiteral("Không lưu được database: %1").arg(save_error));
        return;
    }
    // Reached only after a successful save; a failed insert or save returns earlier and leaves the
    // batch unrecorded.
    batch.record();
    host.set_progress(100, QStringLiteral("Hoàn tất"));
    prompts.information(host.widget(), QStringLiteral("Thành công"),
                        QStringLiteral("Đã Import %1 dòng thành công!").arg(list.rows.size()));
}

} // namespace import2
