#include "platform/libreoffice_spreadsheet_app.h"

#include "xlsx/workbook_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <map>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif

namespace {

struct ProcessResult {
    bool started = false;
    bool timed_out = false;
    int exit_code = -1;
    QString error;
};

// Runs a program without a shell, its output dropped, feeding `input` on its standard
// input, and ends it with its whole process group when it outlives `timeout_ms`.
ProcessResult run_limited(const QString& program, const QStringList& arguments, const QByteArray& input,
                          int timeout_ms)
{
    ProcessResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    // A group of its own, so the converter's children end with it.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
    process.start();
    if (!process.waitForStarted(30000)) {
        result.error = process.errorString();
        return result;
    }
    result.started = true;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeout_ms)) {
        result.timed_out = true;
#ifdef Q_OS_UNIX
        ::kill(-pid_t(process.processId()), SIGKILL);
#endif
        process.kill();
        process.waitForFinished(10000);
        return result;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        result.error = QStringLiteral("chương trình bị dừng bất thường");
        return result;
    }
    result.exit_code = process.exitCode();
    return result;
}

QString find_program(const QString& configured, const QStringList& names)
{
    if (!configured.isEmpty())
        return QFileInfo(configured).isExecutable() ? configured : QStandardPaths::findExecutable(configured);
    for (const QString& name : names)
        if (const QString found = QStandardPaths::findExecutable(name); !found.isEmpty())
            return found;
    return {};
}

bool looks_like_zip(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "PK";
}

SpreadsheetValue value_of(const xlsx::CellRef& cell, bool date1904)
{
    SpreadsheetValue v;
    switch (cell.kind) {
    case xlsx::CellKind::Blank:
        break;
    case xlsx::CellKind::Text:
        v.kind = SpreadsheetValue::Kind::Text;
        v.text = QString::fromUtf8(cell.text.data(), qsizetype(cell.text.size()));
        break;
    case xlsx::CellKind::Error:
        v.kind = SpreadsheetValue::Kind::Error;
        v.text = QString::fromUtf8(cell.text.data(), qsizetype(cell.text.size()));
        break;
    case xlsx::CellKind::Boolean:
        v.kind = SpreadsheetValue::Kind::Boolean;
        v.number = cell.number;
        break;
    case xlsx::CellKind::Number:
        if (cell.is_date) {
            const QDateTime at = xlsx::serial_to_datetime(cell.number, date1904);
            if (at.isValid()) {
                v.kind = SpreadsheetValue::Kind::DateTime;
                v.date_time = at;
                break;
            }
        }
        v.kind = SpreadsheetValue::Kind::Number;
        v.number = cell.number;
        break;
    }
    return v;
}

// A workbook LibreOffice wrote after recovering it, read by the program's own reader.
class ConvertedBook : public SpreadsheetBook {
public:
    bool open(const QString& path, SpreadsheetError* error)
    {
        if (reader_.open(path))
            return true;
        error->text = QStringLiteral("không đọc được file LibreOffice đã sửa: %1").arg(reader_.error());
        return false;
    }

    QStringList sheet_names() const override
    {
        QStringList names;
        for (const xlsx::SheetInfo& s : reader_.sheets())
            names.append(s.name);
        return names;
    }

    bool select_sheet(const QString& name, SpreadsheetError* error) override
    {
        return select(reader_.sheet_index(name), QStringLiteral("không có sheet '%1'").arg(name), error);
    }

    bool select_active_sheet(SpreadsheetError* error) override
    {
        return select(reader_.active_sheet(), QStringLiteral("không có sheet đang active"), error);
    }

    bool select_sheet_at(int position, SpreadsheetError* error) override
    {
        return select(position - 1, QStringLiteral("không có sheet thứ %1").arg(position), error);
    }

    bool used_range(UsedRange* out, SpreadsheetError* error) override
    {
        if (!load_cells(error))
            return false;
        *out = UsedRange{};
        if (cells_.empty())
            return true;
        int first_row = INT_MAX, first_col = INT_MAX, last_row = 0, last_col = 0;
        for (const auto& [at, value] : cells_) {
            first_row = std::min(first_row, at.first);
            last_row = std::max(last_row, at.first);
            first_col = std::min(first_col, at.second);
            last_col = std::max(last_col, at.second);
        }
        *out = UsedRange{first_row, first_col, last_row - first_row + 1, last_col - first_col + 1};
        return true;
    }

    bool read_range(int first_row, int first_col, int last_row, int last_col, SpreadsheetRows* out,
                    SpreadsheetError* error) override
    {
        out->clear();
        if (first_row < 1 || first_col < 1 || last_row < first_row || last_col < first_col) {
            error->text = QStringLiteral("vùng ô không hợp lệ");
            return false;
        }
        if (!load_cells(error))
            return false;
        out->assign(std::size_t(last_row - first_row + 1), std::vector<SpreadsheetValue>(std::size_t(last_col - first_col + 1)));
        for (auto it = cells_.lower_bound({first_row, 0}); it != cells_.end() && it->first.first <= last_row; ++it) {
            const auto [row, col] = it->first;
            if (col >= first_col && col <= last_col)
                (*out)[std::size_t(row - first_row)][std::size_t(col - first_col)] = it->second;
        }
        return true;
    }

    void close() override
    {
        reader_.close();
        cells_.clear();
        selected_ = -1;
    }

private:
    bool select(int index, const QString& missing, SpreadsheetError* error)
    {
        const auto& sheets = reader_.sheets();
        if (index < 0 || index >= int(sheets.size())) {
            error->text = missing;
            return false;
        }
        if (!sheets[std::size_t(index)].is_worksheet) {
            error->text = QStringLiteral("sheet '%1' không phải bảng tính").arg(sheets[std::size_t(index)].name);
            return false;
        }
        if (index != selected_) {
            selected_ = index;
            loaded_ = false;
            cells_.clear();
        }
        return true;
    }

    // Cells of the chosen sheet, 1-based; blank cells count for the used range as
    // formatted cells do in Excel.
    bool load_cells(SpreadsheetError* error)
    {
        if (selected_ < 0) {
            error->text = QStringLiteral("chưa chọn sheet");
            return false;
        }
        if (loaded_)
            return true;
        const bool date1904 = reader_.date1904();
        const bool ok = reader_.stream_sheet(selected_, [&](const xlsx::CellRef& c) {
            cells_[{c.row + 1, c.col + 1}] = value_of(c, date1904);
            return true;
        });
        if (!ok) {
            cells_.clear();
            error->text = reader_.error();
            return false;
        }
        loaded_ = true;
        return true;
    }

    xlsx::WorkbookReader reader_;
    int selected_ = -1;
    bool loaded_ = false;
    std::map<std::pair<int, int>, SpreadsheetValue> cells_;
};

class LibreOfficeSession : public SpreadsheetSession {
public:
    LibreOfficeSession(const LibreOfficeSpreadsheetApp::Options& options, QString soffice, QString zip)
        : options_(options), soffice_(std::move(soffice)), zip_(std::move(zip)),
          work_(QDir(QDir::tempPath()).filePath(QStringLiteral("varnelle-repair-XXXXXX")))
    {
    }
    ~LibreOfficeSession() override { quit(); }

    bool ready(SpreadsheetError* error) const
    {
        if (work_.isValid())
            return true;
        error->text = QStringLiteral("không tạo được thư mục tạm để sửa file: %1").arg(work_.errorString());
        return false;
    }

    void prepare_repair(const QStringList& paths) override
    {
        if (quit_)
            return;
        QDir(work_.path()).mkpath(QStringLiteral("in"));
        QStringList inputs;
        std::vector<QString> keys;
        for (const QString& path : paths) {
            const QString key = QFileInfo(path).absoluteFilePath();
            if (prepared_.count(key))
                continue;
            Prepared& p = prepared_[key];
            if (!QFileInfo(key).isFile()) {
                p.error = QStringLiteral("không tìm thấy file");
                continue;
            }
            const QString suffix = QFileInfo(key).suffix().toLower();
            const QString input = QDir(work_.path())
                                      .filePath(QStringLiteral("in/%1.%2")
                                                    .arg(++count_)
                                                    .arg(suffix.isEmpty() ? QStringLiteral("xlsx") : suffix));
            if (!salvage_zip(key, input) && !QFile::copy(key, input)) {
                p.error = QStringLiteral("không sao chép được file để sửa");
                continue;
            }
            p.output = QDir(work_.path()).filePath(QStringLiteral("out/%1.xlsx").arg(count_));
            inputs.append(input);
            keys.push_back(key);
        }
        if (inputs.isEmpty())
            return;
        convert(inputs, keys);
    }

    std::unique_ptr<SpreadsheetBook> open_for_repair(const QString& path, SpreadsheetError* error) override
    {
        if (quit_) {
            error->text = QStringLiteral("LibreOffice đã đóng");
            return nullptr;
        }
        const QString key = QFileInfo(path).absoluteFilePath();
        if (!prepared_.count(key))
            prepare_repair({path});
        const Prepared& p = prepared_[key];
        if (!p.error.isEmpty()) {
            error->text = p.error;
            return nullptr;
        }
        auto book = std::make_unique<ConvertedBook>();
        if (!book->open(p.output, error))
            return nullptr;
        return book;
    }

    void quit() override
    {
        if (quit_)
            return;
        quit_ = true;
        work_.remove();
    }

private:
    struct Prepared {
        QString output; // the recovered xlsx, when conversion worked
        QString error;
    };

    // zip -FF rebuilds the directory of a cut or misplaced package from the members'
    // own headers. It asks whether the archive is a single disk and, when it finds
    // none, asks for split parts: "y" answers the first, "q" gives up on the others.
    bool salvage_zip(const QString& path, const QString& out) const
    {
        if (zip_.isEmpty() || !looks_like_zip(path))
            return false;
        const ProcessResult r = run_limited(zip_, {QStringLiteral("-FF"), path, QStringLiteral("--out"), out},
                                            QByteArrayLiteral("y\nq\nq\nq\n"), options_.zip_timeout_ms);
        constexpr qint64 EMPTY_ZIP_SIZE = 22;
        if (r.started && !r.timed_out && r.exit_code == 0 && QFileInfo(out).size() > EMPTY_ZIP_SIZE)
            return true;
        QFile::remove(out);
        return false;
    }

    void convert(const QStringList& inputs, const std::vector<QString>& keys)
    {
        const QString profile = QDir(work_.path()).filePath(QStringLiteral("profile"));
        const QString out_dir = QDir(work_.path()).filePath(QStringLiteral("out"));
        QStringList arguments{QStringLiteral("--headless"),
                              QStringLiteral("--norestore"),
                              QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                              QStringLiteral("--convert-to"),
                              QStringLiteral("xlsx"),
                              QStringLiteral("--outdir"),
                              out_dir};
        arguments += inputs;
        const int timeout = options_.convert_base_ms + options_.convert_per_file_ms * int(inputs.size());
        const ProcessResult r = run_limited(soffice_, arguments, {}, timeout);
        for (const QString& key : keys) {
            Prepared& p = prepared_[key];
            const QFileInfo output(p.output);
            if (output.isFile() && output.size() > 0)
                continue;
            if (!r.started)
                p.error = QStringLiteral("không chạy được LibreOffice: %1").arg(r.error);
            else if (r.timed_out)
                p.error = QStringLiteral("LibreOffice quá thời gian cho phép (%1 giây)").arg((timeout + 999) / 1000);
            else
                p.error = QStringLiteral("LibreOffice không mở được file");
            p.output.clear();
        }
    }

    LibreOfficeSpreadsheetApp::Options options_;
    QString soffice_;
    QString zip_;
    QTemporaryDir work_;
    std::map<QString, Prepared> prepared_;
    int count_ = 0;
    bool quit_ = false;
};

} // namespace

LibreOfficeSpreadsheetApp::LibreOfficeSpreadsheetApp(Options options) : options_(std::move(options)) {}

std::unique_ptr<SpreadsheetSession> LibreOfficeSpreadsheetApp::start(SpreadsheetError* error)
{
    const QString soffice = find_program(options_.soffice, {QStringLiteral("soffice"), QStringLiteral("libreoffice")});
    if (soffice.isEmpty()) {
        error->text = QStringLiteral("không tìm thấy LibreOffice (soffice) trên máy");
        return nullptr;
    }
    // Without zip, packages with a damaged directory cannot be salvaged, but the rest
    // still can.
    const QString zip = find_program(options_.zip, {QStringLiteral("zip")});
    auto session = std::make_unique<LibreOfficeSession>(options_, soffice, zip);
    if (!session->ready(error))
        return nullptr;
    return session;
}

std::unique_ptr<SpreadsheetApp> make_platform_spreadsheet_app()
{
    return std::make_unique<LibreOfficeSpreadsheetApp>();
}
