/*
 * Turns a list of spreadsheet files into plain-text rows, trying up to three ways of reading each
 * file until one works. A first pass runs the workbook reader and then the text reader; files that
 * need the spreadsheet application are queued, and a second pass works through that queue. Each
 * reader returns a SourceRows whose ok flag decides whether its rows move into the file's FileRows
 * or its error joins that file's failures. The failure lists are kept aside until both passes end,
 * then joined for files that no reader managed and no stop skipped.
 */
#include "import/import3_readers.h"

#include "mapping/mapping_engine.h"
#include "mapping/source_file.h"
#include "platform/spreadsheet_app.h"
#include "xlsx/tolerant_zip.h"
#include "xlsx/workbook_kind.h"
#include "xlsx/workbook_reader.h"

#include <QFileInfo>

#include <exception>

namespace import3 {

namespace {

using mapping_engine::CellValue;

SourceRows failed(const QString& error)
{
    SourceRows r;
    r.error = error;
    return r;
}

// Runs one reader; anything it throws (memory on a huge sheet) is its failure.
template <typename Read>
SourceRows guarded(Read read)
{
    // Catching here keeps one file's exception from ending the loop over the other files. The
    // second handler takes thrown values that don't derive from std::exception and so carry no
    // message.
    try {
        return read();
    } catch (const std::exception& e) {
        return failed(QString::fromUtf8(e.what()));
    } catch (...) {
        return failed(QStringLiteral("lỗi không xác định"));
    }
}

// Numbers, booleans and dates go through the same cell_plain_text that the workbook reader uses,
// so the text layout doesn't depend on which of the two read the file.
QString plain_text_of(const SpreadsheetValue& v)
{
    switch (v.kind) {
    case SpreadsheetValue::Kind::Empty:
        return {};
    case SpreadsheetValue::Kind::Text:
    case SpreadsheetValue::Kind::Error:
        return v.text;
    case SpreadsheetValue::Kind::Number:
        return mapping_engine::cell_plain_text(CellValue::of_number(v.number));
    case SpreadsheetValue::Kind::Boolean:
        return mapping_engine::cell_plain_text(CellValue::of_boolean(v.number != 0));
    // The date decides between the two forms: 1899-12-30 09:30 gives "09:30:00", while 1900-01-01
    // 09:30 keeps its date.
    case SpreadsheetValue::Kind::DateTime:
        // A time of day alone comes as a date-time on the serial day 0.
        if (v.date_time.date() <= QDate(1899, 12, 31))
            return mapping_engine::cell_plain_text(CellValue::of_time(v.date_time.time()));
        return mapping_engine::cell_plain_text(CellValue::of_date_time(v.date_time.date(), v.date_time.time()));
    }
    return {};
}

} // namespace

QString reader_label(Reader reader, const SpreadsheetApp* app)
{
    switch (reader) {
    case Reader::Xlsx:
        return QStringLiteral("xlsx: ");
    case Reader::Text:
        return QStringLiteral("đọc thô: ");
    case Reader::Repair:
        return app ? app->name() + QStringLiteral(" repair: ") : QStringLiteral("repair: ");
    case Reader::None:
        break;
    }
    return {};
}

SourceRows read_with_xlsx_reader(const QString& path, const SourceRequest& request)
{
    xlsx::WorkbookReader workbook;
    if (!workbook.open(path))
        return failed(workbook.error());
    int sheet = request.sheet_name.isEmpty() ? -1 : workbook.sheet_index(request.sheet_name);
    // A negative index, from an empty name or from a failed lookup, falls back to the active
    // sheet, so a wrong sheet name is no error here.
    if (sheet < 0)
        sheet = workbook.active_sheet();
    const auto& sheets = workbook.sheets();
    // The active sheet's index is range-checked as well, because the next test indexes `sheets`
    // with it.
    if (sheet < 0 || sheet >= int(sheets.size()))
        return failed(QStringLiteral("the workbook lists no sheet"));
    if (!sheets[std::size_t(sheet)].is_worksheet)
        return failed(QStringLiteral("sheet '%1' holds no cells").arg(sheets[std::size_t(sheet)].name));

    SourceRows result;
    // A start row of 2 gives 1 here, matching the 0-based rows of the cells; zero or a negative
    // start reads from the top.
    const int first = std::max(request.start_row, 1) - 1; // 0-based
    const int span = std::max(request.span, 1);
    const bool date1904 = workbook.date1904();
    int last_row = -1;
    const bool ok = workbook.stream_sheet(sheet, [&](const xlsx::CellRef& c) {
        // Counted before the filters below, so a blank cell or one right of the span still extends
        // the number of rows returned.
        last_row = std::max(last_row, c.row);
        if (c.row < first || c.col >= span || c.kind == xlsx::CellKind::Blank)
            return true;
        QString value = mapping_engine::cell_plain_text(mapping_engine::cell_value_of(c, date1904));
        if (value.isEmpty())
            return true;
        // Position in the result is the distance from the start row. With start row 2, a cell at
        // 0-based row 4 goes to index 3, and the resize leaves any untouched rows before it as
        // empty lists.
        const std::size_t at = std::size_t(c.row - first);
        if (result.rows.size() <= at)
            result.rows.resize(at + 1);
        QStringList& row = result.rows[at];
        // A row gets its full width at its first non-empty value, which keeps it either empty or
        // exactly `span` long.
        if (row.isEmpty())
            row.resize(span);
        row[c.col] = std::move(value);
        return true;
    });
    if (!ok)
        return failed(workbook.error());
    // Adds empty rows for trailing cells that gave no text. A last row of 9 with first 1 makes 9
    // rows; a sheet without cells has last row -1, and the max turns the negative count into 0.
    result.rows.resize(std::size_t(std::max(0, last_row - first + 1)));
    result.ok = true;
    return result;
}

SourceRows read_with_text_reader(const QString& path, const SourceRequest& request)
{
    xlsx::TextSheetRows text = xlsx::read_sheet_text_rows(path, request.sheet_name, request.start_row, request.span);
    if (!text.ok) {
        SourceRows result = failed(text.error);
        // Carried over because read_source_files checks this flag to decide whether queuing the
        // file for repair makes sense.
        result.beyond_repair = text.beyond_repair;
        return result;
    }
    SourceRows result;
    result.ok = true;
    result.rows = std::move(text.rows);
    return result;
}

SourceRows read_with_repair(SpreadsheetSession& session, const QString& path, const SourceRequest& request)
{
    SpreadsheetError error;
    std::unique_ptr<SpreadsheetBook> book = session.open_for_repair(path, &error);
    if (!book)
        return failed(error.text);
    // Declared after `book`, so it is destroyed first: close() runs while the book still exists,
    // on every return below and when something throws.
    struct CloseOnReturn {
        SpreadsheetBook& book;
        ~CloseOnReturn() { book.close(); }
    } closer{*book};

    const bool chosen = request.sheet_name.isEmpty() ? book->select_active_sheet(&error)
                                                     : book->select_sheet(request.sheet_name, &error);
    // A sheet that can't be selected isn't a failure yet; only when the first sheet can't be
    // selected either does the file fail.
    if (!chosen && !book->select_sheet_at(1, &error))
        return failed(error.text);
    UsedRange used;
    if (!book->used_range(&used, &error))
        return failed(error.text);
    SourceRows result;
    result.ok = true;
    const int first = std::max(request.start_row, 1);
    const int span = std::max(request.span, 1);
    // A sheet that ends above the start row is read successfully with no rows. Returning here also
    // avoids asking read_range for a range whose end lies before its start.
    if (used.last_row() < first)
        return result;
    SpreadsheetRows block;
    // Reading begins at column 1, not at the used range's own left edge, so that index 0 of a row
    // is always column A.
    if (!book->read_range(first, 1, used.last_row(), span, &block, &error))
        return failed(error.text);
    result.rows.reserve(block.size());
    for (const std::vector<SpreadsheetValue>& values : block) {
        QStringList row;
        for (std::size_t col = 0; col < values.size(); ++col) {
            QString text = plain_text_of(values[col]);
            if (text.isEmpty())
                continue;
            if (row.isEmpty())
                row.resize(span);
            row[qsizetype(col)] = std::move(text);
        }
        // Empty rows are kept as well, so the row at index k stays sheet row `first` + k.
        result.rows.push_back(std::move(row));
    }
    return result;
}

std::vector<FileRows> read_source_files(const QStringList& paths, const SourceRequest& request, SpreadsheetApp* app,
                                        const TakeUpFile& take_up)
{
    std::vector<FileRows> files(std::size_t(paths.size()));
    // Runs parallel to `files`: the same index means the same file.
    std::vector<QStringList> failures(files.size());
    // This list and `repair_slots` grow together, so entry k of both stands for the same queued
    // file.
    QStringList needing_repair;
    std::vector<std::size_t> repair_slots;
    const int total = int(paths.size());
    int done = 0;
    bool stopped = false;
    // `stopped` latches: after the first refusal `take_up` isn't called again, and every later
    // file in either pass is refused.
    auto go_on = [&](const FileRows& file) {
        stopped = stopped || (take_up && !take_up(done + 1, total, QFileInfo(file.path).fileName()));
        return !stopped;
    };

    auto take = [](FileRows& file, Reader reader, SourceRows&& rows) {
        file.reader = reader;
        file.rows = std::move(rows.rows);
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        FileRows& file = files[i];
        file.path = paths[qsizetype(i)];
        if (!go_on(file)) {
            // The loop goes on instead of breaking so that each remaining file still gets its path
            // and its mark.
            file.stopped_before = true;
            continue;
        }
        auto repair_later = [&] {
            needing_repair.append(file.path);
            repair_slots.push_back(i);
        };
        const xlsx::WorkbookKind kind = xlsx::workbook_kind(file.path);
        if (kind == xlsx::WorkbookKind::OtherOle) {
            failures[i].append(xlsx::workbook_kind_text(kind, file.path));
            repair_later();
        } else if (kind != xlsx::WorkbookKind::Zip) {
            failures[i].append(xlsx::workbook_kind_text(kind, file.path));
        } else if (SourceRows rows = guarded([&] { return read_with_xlsx_reader(file.path, request); }); rows.ok) {
            take(file, Reader::Xlsx, std::move(rows));
        } else {
            // `rows` was declared in the condition above and is still in scope here, holding the
            // first reader's error until the next line reuses it.
            failures[i].append(reader_label(Reader::Xlsx) + rows.error);
            rows = guarded([&] { return read_with_text_reader(file.path, request); });
            if (rows.ok) {
                take(file, Reader::Text, std::move(rows));
            } else {
                failures[i].append(reader_label(Reader::Text) + rows.error);
                if (!rows.beyond_repair)
                    repair_later();
            }
        }
        // A file just queued is the last entry of `repair_slots` and isn't counted yet. With three
        // files of which the second is queued, `take_up` sees 1, 2, 2 and then 3 in the repair
        // pass.
        if (repair_slots.empty() || repair_slots.back() != i)
            ++done;
    }

    if (!needing_repair.isEmpty()) {
        SpreadsheetError start_error;
        // Setting the text up front keeps the loop from calling start() on a null `app`, since it
        // starts a session only while this text is empty.
        if (!app)
            start_error.text = QStringLiteral("không có chương trình bảng tính để sửa file");
        // One application serves the files while they read; a file it fails on may have
        // broken it, so the files after it get a new one.
        std::unique_ptr<SpreadsheetSession> session;
        for (std::size_t k = 0; k < repair_slots.size(); ++k) {
            FileRows& file = files[repair_slots[k]];
            if (!go_on(file)) {
                file.stopped_before = true;
                continue;
            }
            // A failed start leaves its text behind, so starting isn't tried again and the
            // remaining files fail with that same text.
            if (!session && start_error.text.isEmpty()) {
                session = app->start(&start_error);
                // The session is told of the files from k on, since the earlier ones have already
                // had their turn.
                if (session)
                    session->prepare_repair(needing_repair.mid(qsizetype(k)));
                else if (start_error.text.isEmpty())
                    start_error.text = QStringLiteral("không khởi động được chương trình bảng tính");
            }
            SourceRows rows = session ? guarded([&] { return read_with_repair(*session, file.path, request); })
                                      : failed(start_error.text);
            if (rows.ok) {
                take(file, Reader::Repair, std::move(rows));
            } else {
                failures[repair_slots[k]].append(reader_label(Reader::Repair, app) + rows.error);
                if (session) {
                    session->quit();
                    session.reset();
                }
            }
            ++done;
        }
        // A session is left here only if no file failed in it since it started; a stop midway also
        // ends up here.
        if (session)
            session->quit();
    }
    // A queued file that the stop reached first keeps an empty error, although earlier readers may
    // have failed on it.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!files[i].ok() && !files[i].stopped_before)
            files[i].error = failures[i].join(QStringLiteral("; "));
    return files;
}

} // namespace import3
