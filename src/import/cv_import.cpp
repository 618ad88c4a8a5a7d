/*
 * Imports CV forms from Excel files: each form gives one value per mapped column, and the rows go
 * on top of the candidate table. run_import collects the settings and the files on the interface
 * thread, then starts a long run that reads the forms into a shared list without touching the
 * table. apply_forms takes that list at the end, inserts the good rows, saves them and reports.
 * Results match the chosen files by position, so a form that was taken up gives exactly one
 * result, good or failed, and stopping only makes the list shorter.
 */
#include "import/cv_import.h"

#include "actions/host_window.h"
#include "actions/lock_files.h"
#include "actions/long_run.h"
#include "actions/prompts.h"
#include "actions/save_report.h"
#include "core/download_folders.h"
#include "import/mapping_config.h"
#include "journal/import_journal.h"

#include <QFileInfo>

#include <exception>
#include <memory>

namespace import1 {

namespace {

struct FileError {
    QString name;
    QString message;
};

QStringList error_lines(const std::vector<FileError>& errors)
{
    QStringList lines;
    for (const FileError& e : errors)
        lines.append(QStringLiteral("%1: %2").arg(e.name, e.message));
    return lines;
}

// A token is one cell address on the form's sheet; anything else reads as empty.
mapping_engine::TokenResolver sheet_cell_resolver(const xlsx::Sheet& sheet, bool date1904)
{
    // The resolver holds a reference to the sheet, not a copy, so it must not outlive it.
    // read_cv_file keeps both as locals, with the sheet declared first.
    return [&sheet, date1904](QStringView token) {
        const auto address = mapping_engine::parse_cell_address(token);
        if (!address)
            return mapping_engine::CellValue::empty();
        const xlsx::Cell* cell = sheet.cell(address->row, address->col);
        return cell ? mapping_engine::cell_value_of(*cell, date1904) : mapping_engine::CellValue::empty();
    };
}


} // namespace

// A form that fails its check or cannot be read comes back with ok still unset and a message in
// error. On success, values has one entry per spec, in the order of specs, which is how
// apply_forms can pair them with the column names.
CvFileResult read_cv_file(const QString& path, const mapping_engine::IdentificationCriteria& criteria,
                          const std::vector<mapping_engine::MappingSpec>& specs)
{
    CvFileResult result;
    mapping_engine::SourceCheck source = mapping_engine::validate_source_file(path, criteria);
    if (!source.valid) {
        result.error = source.message;
        return result;
    }
    const std::optional<xlsx::Sheet> sheet = source.workbook->read_sheet(source.sheet);
    if (!sheet) {
        result.error = QStringLiteral("Lỗi đọc dữ liệu: %1").arg(source.workbook->error());
        return result;
    }
    // Excel stores dates as day counts from a start in 1900 or 1904, chosen per workbook; the two
    // are 1,462 days apart. The flag is read before the workbook is closed and handed to each cell
    // conversion.
    const bool date1904 = source.workbook->date1904();
    source.workbook->close();
    const mapping_engine::TokenResolver resolve = sheet_cell_resolver(*sheet, date1904);
    for (const mapping_engine::MappingSpec& spec : specs)
        result.values.append(spec.evaluate(resolve));
    result.ok = true;
    return result;
}

std::vector<CvFileResult> read_cv_files(const QStringList& paths, const mapping_engine::IdentificationCriteria& criteria,
                                        const std::vector<mapping_engine::MappingSpec>& specs,
                                        const TakeUpForm& take_up)
{
    std::vector<CvFileResult> results;
    const int total = int(paths.size());
    for (int i = 0; i < total; ++i) {
        // Asked before a form is opened, so a stop takes effect between forms and not within one.
        // Numbers start at 1. If the answer is no at form 3 of 5, two results are returned. An
        // empty callback means that the batch runs to the end.
        if (take_up && !take_up(i + 1, total, QFileInfo(paths[i]).fileName()))
            break;
        try {
            results.push_back(read_cv_file(paths[i], criteria, specs));
        } catch (const std::exception& e) {
            // One form that cannot be read (out of memory on a huge sheet, for one) is
            // that form's failure; the batch goes on.
            CvFileResult failed;
            failed.error = QStringLiteral("Lỗi đọc dữ liệu: %1").arg(QString::fromUtf8(e.what()));
            // The failure takes the form's place in the list. Leaving it out would shift later
            // results onto the wrong file names.
            results.push_back(std::move(failed));
        }
    }
    return results;
}

namespace {

// Used both to start the run and to word the note about a stop, so the two describe the same run.
RunOptions run_options() { return {QStringLiteral("cv-import"), QStringLiteral("Đang import CV"), QStringLiteral("File"), false}; }

// On the interface thread, once the forms are read: their rows go on top of the table as
// it is now, in one undoable batch, saved once.
void apply_forms(HostWindow& host, const QStringList& files, const QStringList& mapped_columns,
                 const std::vector<CvFileResult>& read, const RunEnd& end)
{
    Prompts& prompts = host.prompts();
    // An error here concerns the run as a whole, not a single form. Nothing is imported then, not
    // even forms already read.
    if (!end.error.isEmpty()) {
        host.set_progress(0);
        prompts.critical(host.widget(), QStringLiteral("Import thất bại"),
                         QStringLiteral("Lỗi khi đọc file CV: %1").arg(end.error));
        return;
    }
    // Counts the chosen files, including those a stop left unread. When 10 are chosen and the run
    // stops after 4, one of them failed, the note says 4 read and 6 unread, and the summary says
    // 3/10 imported.
    const int total = int(files.size());
    std::vector<QStringList> rows;
    QStringList imported;
    std::vector<FileError> errors;
    // Runs over the results and not over files, because after a stop there are fewer results;
    // files[i] is still the form that read[i] came from.
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (read[i].ok) {
            rows.push_back(read[i].values);
            imported.append(files[qsizetype(i)]);
        } else {
            errors.push_back({QFileInfo(files[qsizetype(i)]).fileName(), read[i].error});
        }
    }
    // A stopped run says where it stopped and what it kept before the usual summary.
    const QString stop_note = end.stopped
                                  ? stopped_line(run_options(), end)
                                        + QStringLiteral(" Đã giữ %1 file đã đọc xong; %2 file chưa đọc.")
                                              .arg(read.size())
                                              .arg(total - int(read.size()))
                                  : QString();

    // Without a good row the table is neither changed nor saved. A stopped run ends with a plain
    // notice, since the user asked for it, and its error list may be empty; a run that went to the
    // end means that each file failed.
    if (rows.empty()) {
        host.set_progress(0);
        if (end.stopped) {
            prompts.report(host.widget(), Prompts::Icon::Information, QStringLiteral("Import CV"),
                           make_summary(stop_note + QStringLiteral(" Chưa import file nào."),
                                        {{QStringLiteral("Các file bị bỏ qua:"), error_lines(errors)}}));
            return;
        }
        prompts.report(host.widget(), Prompts::Icon::Critical, QStringLiteral("Import thất bại"),
                       make_summary({}, {{QStringLiteral("Không import được file nào (%1 file đều lỗi):").arg(total),
                                          error_lines(errors)}}));
        return;
    }

    // With columns the table keeps them (values of other mapped names are dropped);
    // without any, the mapped names in mapping order become its columns.
    const BatchRecorder batch(host.df_main(), host.db_path(), BatchKind::CvImport, imported);
    // Value c of each row belongs to mapped_columns[c], because names and specs were collected in
    // the same pass over the mapping.
    host.df_main().insert_rows_at_top(mapped_columns, rows);
    if (!save_or_report(host, true)) {
        host.set_progress(0);
        return;
    }
    // Reached only when the save succeeded; after a failed one the function has already returned,
    // and the batch is not recorded.
    batch.record();

    const int ok_count = int(rows.size());
    const QString head = stop_note.isEmpty() ? QString() : stop_note + QStringLiteral("\n\n");
    if (!errors.empty()) {
        prompts.report(host.widget(), Prompts::Icon::Warning, QStringLiteral("Import hoàn tất (có lỗi)"),
                       make_summary(head + QStringLiteral("Đã import thành công %1/%2 file.").arg(ok_count).arg(total),
                                    {{QStringLiteral("Các file bị bỏ qua:"), error_lines(errors)}}));
    } else {
        prompts.information(host.widget(), QStringLiteral("Import CV"),
                            head
                                + QStringLiteral("Đã import thành công %1/%2 file vào các hàng trên cùng của database.")
                                      .arg(ok_count)
                                      .arg(total));
    }
}

} // namespace

// The mapping is checked before the file dialog opens, so nobody picks files for an import that
// cannot run. Cancelling the dialog gives an empty list and ends without a message.
void run_import(HostWindow& host)
{
    Prompts& prompts = host.prompts();
    const ordered_json config = cauhinh1::load_mapping_config();
    const ordered_json& mapping = import_mapping::mapping_of(config);
    if (mapping.empty()) {
        prompts.warning(host.widget(), QStringLiteral("Chưa cấu hình"),
                        QStringLiteral("Chưa có cấu hình ánh xạ cột.\nVào box CẤU HÌNH -> 'Cấu hình CV' để khai báo "
                                       "trước khi Import."));
        return;
    }
    QStringList files =
        prompts.open_files(host.widget(), QStringLiteral("Chọn file CV (Excel) - giữ Ctrl/Shift để chọn nhiều file"),
                           download_folders::in_home(), QStringLiteral("Excel Files (*.xlsx *.xlsm *.xls)"), true);
    if (files.isEmpty())
        return;
    if (lock_files::refuse_lock_files(prompts, host.widget(), files, QStringLiteral("Import CV"), QStringLiteral("file CV")))
        return;

    QStringList mapped_columns;
    std::vector<mapping_engine::MappingSpec> specs;
    // Both lists grow in step, so specs[i] computes the value for mapped_columns[i]. Skipping an
    // entry in just one of them would move values into the wrong columns.
    for (const auto& [column, spec] : mapping.items()) {
        mapped_columns.append(to_q(column));
        specs.push_back(mapping_engine::MappingSpec::from_json(spec));
    }
    const mapping_engine::IdentificationCriteria criteria = import_mapping::identification_criteria(config);

    // The forms are read off the interface thread; the table is changed at the end, on it.
    auto read = std::make_shared<std::vector<CvFileResult>>();
    // The work gets its own copies of the files, criteria and specs, so it does not depend on this
    // function's locals. The result list is shared by both callbacks and lives as long as either
    // does; the work fills it and the closing callback reads it afterwards. The host is held by
    // reference and has to outlive the run.
    start_long_run(
        host, run_options(),
        [read, files, criteria, specs](RunControl& control) {
            *read = read_cv_files(files, criteria, specs, [&control](int number, int total, const QString& name) {
                // Checked before step(), so the progress does not move on to a form that will not
                // be read. Forms finished before the stop stay in the list and are still imported.
                if (control.stop_requested())
                    return false;
                control.step(number, total, name);
                return true;
            });
        },
        [&host, read, files, mapped_columns](const RunEnd& end) { apply_forms(host, files, mapped_columns, *read, end); });
}

} // namespace import1
