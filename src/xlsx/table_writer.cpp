#include "xlsx/table_writer.h"

#include "core/candidate_table.h"
#include "core/clock.h"
#include "core/column_letters.h"
#include "xlsx/core_properties.h"
#include "xlsx/shared_strings.h"
#include "xlsx/xml_buffer.h"
#include "xlsx/zip_writer.h"

#include <QSaveFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace xlsx {

namespace {

// ---------------------------------------------------------------- fixed parts

constexpr std::string_view CONTENT_TYPES =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "</Types>";

constexpr std::string_view PACKAGE_RELATIONSHIPS =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
    "Target=\"docProps/app.xml\"/>"
    "</Relationships>";

constexpr std::string_view APP_PROPERTIES =
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
    "<Application>varnelle</Application></Properties>";

constexpr std::string_view WORKBOOK =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<workbookPr/><bookViews><workbookView activeTab=\"0\"/></bookViews>"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

constexpr std::string_view WORKBOOK_RELATIONSHIPS =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "</Relationships>";

constexpr std::string_view SHEET_START =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
constexpr std::string_view SHEET_VIEWS =
    "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\"/>";
constexpr std::string_view SHEET_END =
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    "</worksheet>";


std::string with_declaration(std::string_view body)
{
    std::string xml(XML_DECLARATION);
    xml += body;
    return xml;
}

std::string core_properties(const QString& created)
{
    const std::string stamp =
        app_clock().now().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
    const std::string created_stamp = is_w3c_date_time(created) ? created.toStdString() : stamp;
    return "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<dcterms:created xsi:type=\"dcterms:W3CDTF\">"
           + created_stamp + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp
           + "</dcterms:modified></cp:coreProperties>";
}

char* put(char* p, std::string_view s)
{
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

char* put_number(char* p, std::uint64_t v)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        *p++ = digits[--n];
    return p;
}

// ---------------------------------------------------------------- styles

constexpr std::string_view DEFAULT_FONT = "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>";
constexpr std::string_view HEADER_FONT =
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>";
constexpr std::string_view NO_BORDER = "<border><left/><right/><top/><bottom/><diagonal/></border>";
constexpr std::string_view THIN_BORDER =
    "<border><left style=\"thin\"><color indexed=\"64\"/></left><right style=\"thin\"><color indexed=\"64\"/></right>"
    "<top style=\"thin\"><color indexed=\"64\"/></top><bottom style=\"thin\"><color indexed=\"64\"/></bottom>"
    "<diagonal/></border>";
constexpr std::string_view HEADER_ALIGNMENT = "<alignment horizontal=\"center\" vertical=\"top\"/>";
constexpr int DEFAULT_FONT_ID = 0, HEADER_FONT_ID = 1;
constexpr int NO_FILL_ID = 0;
constexpr int NO_BORDER_ID = 0, THIN_BORDER_ID = 1;

// "FF" and six upper-case hex digits for a colour given as six hex digits (a leading
// '#' allowed); nothing for anything else, so a bad setting cannot break the file.
std::optional<std::string> argb_of(const QString& colour)
{
    QString hex = colour.trimmed();
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    const auto hex_digit = [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); };
    if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(), hex_digit))
        return std::nullopt;
    return "FF" + hex.toUpper().toStdString();
}

// The font, fill and cell-format lists of styles.xml, each entry stored once.
class StyleSheetBuilder {
public:
    StyleSheetBuilder()
    {
        add(fonts_, std::string(DEFAULT_FONT));
        add(fonts_, std::string(HEADER_FONT));
        add(fills_, "<fill><patternFill patternType=\"none\"/></fill>");
        add(fills_, "<fill><patternFill patternType=\"gray125\"/></fill>");
    }

    int font(bool bold, const std::optional<std::string>& argb)
    {
        std::string xml = "<font>";
        if (bold)
            xml += "<b/>";
        if (argb)
            xml += "<color rgb=\"" + *argb + "\"/>";
        return add(fonts_, xml + "</font>");
    }

    int solid_fill(const std::string& argb)
    {
        return add(fills_, "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + argb + "\"/><bgColor rgb=\""
                               + argb + "\"/></patternFill></fill>");
    }

    int cell_format(int font, int fill, int border, std::string_view alignment)
    {
        std::string xml = "<xf numFmtId=\"0\" fontId=\"" + std::to_string(font) + "\" fillId=\"" + std::to_string(fill)
                          + "\" borderId=\"" + std::to_string(border) + "\" xfId=\"0\"";
        if (font != DEFAULT_FONT_ID)
            xml += " applyFont=\"1\"";
        if (fill != NO_FILL_ID)
            xml += " applyFill=\"1\"";
        if (border != NO_BORDER_ID)
            xml += " applyBorder=\"1\"";
        if (alignment.empty())
            xml += "/>";
        else
            xml += " applyAlignment=\"1\">" + std::string(alignment) + "</xf>";
        return add(formats_, xml);
    }

    std::string xml() const
    {
        std::string xml(XML_DECLARATION);
        xml += "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        append_list(xml, "fonts", fonts_);
        append_list(xml, "fills", fills_);
        append_list(xml, "borders", {std::string(NO_BORDER), std::string(THIN_BORDER)});
        xml += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
        append_list(xml, "cellXfs", formats_);
        xml += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
               "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
        return xml;
    }

private:
    static int add(std::vector<std::string>& list, std::string xml)
    {
        const auto found = std::find(list.begin(), list.end(), xml);
        if (found != list.end())
            return int(found - list.begin());
        list.push_back(std::move(xml));
        return int(list.size()) - 1;
    }
    static void append_list(std::string& xml, const char* tag, const std::vector<std::string>& list)
    {
        xml += "<" + std::string(tag) + " count=\"" + std::to_string(list.size()) + "\">";
        for (const std::string& entry : list)
            xml += entry;
        xml += "</" + std::string(tag) + ">";
    }

    std::vector<std::string> fonts_, fills_, formats_;
};

struct CellStyles {
    std::string xml;            // styles.xml
    std::vector<int> header_xf; // cell format of each column's header cell
    std::vector<int> body_xf;   // cell format of each column's other cells
};

bool is_horizontal_alignment(const QString& align)
{
    return align == QLatin1String("left") || align == QLatin1String("center") || align == QLatin1String("right");
}

// Column formats replace the font (when bold or a colour is set), add a solid fill and
// replace the alignment, in the header cell as in the others; the header keeps its
// border. A header-only table stays unformatted.
CellStyles build_styles(int columns, int rows, const TableWriteOptions& options)
{
    StyleSheetBuilder sheet;
    CellStyles styles;
    const int plain = sheet.cell_format(DEFAULT_FONT_ID, NO_FILL_ID, NO_BORDER_ID, {});
    const int header = sheet.cell_format(HEADER_FONT_ID, NO_FILL_ID, THIN_BORDER_ID, HEADER_ALIGNMENT);
    styles.header_xf.assign(std::size_t(columns), header);
    styles.body_xf.assign(std::size_t(columns), plain);

    const auto& formats = options.column_styles;
    const bool apply =
        rows > 0 && std::any_of(formats.begin(), formats.end(), [](const auto& f) { return f.has_value(); });
    const std::size_t styled = apply ? std::min(formats.size(), std::size_t(columns)) : 0;
    for (std::size_t c = 0; c < styled; ++c) {
        if (!formats[c])
            continue;
        const ColumnStyle& f = *formats[c];
        const std::optional<std::string> colour = argb_of(f.color);
        const std::optional<std::string> background = argb_of(f.bg);
        const bool new_font = f.bold || colour;
        const int font = new_font ? sheet.font(f.bold, colour) : -1;
        const int fill = background ? sheet.solid_fill(*background) : NO_FILL_ID;
        const std::string alignment = is_horizontal_alignment(f.align)
                                          ? "<alignment horizontal=\"" + f.align.toStdString() + "\"/>"
                                          : std::string();
        styles.header_xf[c] = sheet.cell_format(new_font ? font : HEADER_FONT_ID, fill, THIN_BORDER_ID,
                                                alignment.empty() ? HEADER_ALIGNMENT : std::string_view(alignment));
        styles.body_xf[c] = sheet.cell_format(new_font ? font : DEFAULT_FONT_ID, fill, NO_BORDER_ID, alignment);
    }
    styles.xml = sheet.xml();
    return styles;
}

// ---------------------------------------------------------------- parts in pieces

// The sheet and the shared strings are rendered and deflated piece by piece, on every
// core at once; a piece is a range of sheet rows (row 0 the header) or of shared
// strings.
struct PieceJob {
    enum Part { Sheet, Strings } part;
    std::size_t first, last;
    bool opens, closes;
};

constexpr std::size_t PIECE_BYTES = 1 << 20;

std::vector<PieceJob> cut_in_pieces(PieceJob::Part part, std::size_t count,
                                    const std::function<std::size_t(std::size_t)>& bytes_of)
{
    std::vector<PieceJob> jobs;
    std::size_t first = 0;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += bytes_of(i);
        if (bytes >= PIECE_BYTES) {
            jobs.push_back({part, first, i + 1, jobs.empty(), false});
            first = i + 1;
            bytes = 0;
        }
    }
    if (first < count || jobs.empty())
        jobs.push_back({part, first, count, jobs.empty(), false});
    jobs.back().closes = true;
    return jobs;
}

// Column-wise pieces of cell markup, fixed for the whole sheet.
struct ColumnMarkup {
    std::string open;        // <c r="AB
    std::string text_tail;   // " s="5" t="s"><v>
    std::string empty_tail;  // " s="5"/>   (empty when the cell is left out)
    std::string header_text_tail;
    std::string header_empty_tail;
};

class SheetRenderer {
public:
    SheetRenderer(const CandidateTable& table, bool reverse, const SharedStrings& shared, const CellStyles& styles)
        : table_(table), reverse_(reverse), shared_(shared)
    {
        const int columns = table.column_count();
        std::size_t widest = 0;
        for (int c = 0; c < columns; ++c) {
            ColumnMarkup m;
            m.open = "<c r=\"" + excel_col_letter(c).toStdString();
            const auto style = [](int xf) { return xf ? " s=\"" + std::to_string(xf) + "\"" : std::string(); };
            const std::string body = style(styles.body_xf[std::size_t(c)]);
            const std::string head = style(styles.header_xf[std::size_t(c)]);
            m.text_tail = "\"" + body + " t=\"s\"><v>";
            m.empty_tail = body.empty() ? std::string() : "\"" + body + "/>";
            m.header_text_tail = "\"" + head + " t=\"s\"><v>";
            m.header_empty_tail = "\"" + head + "/>";
            widest = std::max(widest, m.open.size() + std::max(m.text_tail.size(), m.header_text_tail.size()));
            columns_.push_back(std::move(m));
        }
        // Per cell: the markup, a row number and a shared index (20 digits each at most).
        row_bound_ = 64 + std::size_t(columns) * (widest + 20 + 20 + 8);

        const int lines = columns > 0 ? table.row_count() + 1 : 0;
        std::string dimension = "A1";
        if (columns > 1 || (columns == 1 && table.row_count() > 0))
            dimension += ":" + excel_col_letter(columns - 1).toStdString() + std::to_string(lines);
        prolog_ = with_declaration(SHEET_START) + "<dimension ref=\"" + dimension + "\"/>" + std::string(SHEET_VIEWS)
                  + (lines ? "<sheetData>" : "<sheetData/>");
        epilog_ = (lines ? "</sheetData>" : "") + std::string(SHEET_END);
    }

    std::size_t line_count() const { return columns_.empty() ? 0 : std::size_t(table_.row_count()) + 1; }
    std::size_t line_bytes() const { return columns_.size() * 28; }

    void render(const PieceJob& job, XmlBuffer& out) const
    {
        if (job.opens)
            out.append(prolog_);
        for (std::size_t line = job.first; line < job.last; ++line) {
            if (line == 0)
                render_header(out);
            else
                render_row(int(line), out);
        }
        if (job.closes)
            out.append(epilog_);
    }

private:
    void render_header(XmlBuffer& out) const
    {
        char* p = put(out.room(row_bound_), "<row r=\"1\">");
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const ColumnMarkup& m = columns_[c];
            p = put(put(p, m.open), "1");
            const std::uint32_t index = shared_.header_index[c];
            if (index == SharedStrings::UNUSED) {
                p = put(p, m.header_empty_tail);
            } else {
                p = put(put_number(put(p, m.header_text_tail), index), "</v></c>");
            }
        }
        out.commit(put(p, "</row>"));
    }

    // Sheet line n (1-based data row) is sheet row n + 1.
    void render_row(int n, XmlBuffer& out) const
    {
        char number[20];
        const std::string_view row(number, std::size_t(put_number(number, std::uint64_t(n) + 1) - number));
        const int position = table_position(table_, reverse_, n - 1);
        const std::size_t start = out.size();
        char* p = put(put(put(out.room(row_bound_), "<row r=\""), row), "\">");
        bool any = false;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const ColumnMarkup& m = columns_[c];
            const StringPool::Id id = table_.id_at(position, int(c));
            if (id == StringPool::EMPTY) {
                if (m.empty_tail.empty())
                    continue;
                p = put(put(put(p, m.open), row), m.empty_tail);
            } else {
                p = put(put(put(p, m.open), row), m.text_tail);
                p = put(put_number(p, shared_.index_of[id]), "</v></c>");
            }
            any = true;
        }
        if (any)
            out.commit(put(p, "</row>"));
        else
            out.truncate(start); // a row of empty, unformatted cells needs no element
    }

    const CandidateTable& table_;
    bool reverse_;
    const SharedStrings& shared_;
    std::vector<ColumnMarkup> columns_;
    std::size_t row_bound_ = 0;
    std::string prolog_, epilog_;
};

// Renders and deflates every piece, on up to four threads (the calling one included).
// Gives the pieces in job order, or an empty list with *error set.
std::vector<DeflatedPiece> deflate_pieces(const std::vector<PieceJob>& jobs, const SheetRenderer& sheet,
                                          const SharedStringsXml& strings, int level, QString* error)
{
    std::vector<DeflatedPiece> pieces(jobs.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failure_lock;
    QString failure;

    const auto work = [&] {
        try {
            PieceDeflater deflater(level);
            XmlBuffer xml;
            for (std::size_t i = next++; i < jobs.size() && !failed; i = next++) {
                xml.clear();
                if (jobs[i].part == PieceJob::Sheet)
                    sheet.render(jobs[i], xml);
                else
                    strings.render(jobs[i].first, jobs[i].last, jobs[i].opens, jobs[i].closes, xml);
                pieces[i] = deflater.deflate(xml.view(), jobs[i].closes);
            }
        } catch (const std::bad_alloc&) {
            const std::lock_guard lock(failure_lock);
            failed = true;
            failure = QStringLiteral("không đủ bộ nhớ để ghi file");
        } catch (const std::exception& e) {
            const std::lock_guard lock(failure_lock);
            failed = true;
            failure = QStringLiteral("lỗi nén dữ liệu: %1").arg(QString::fromUtf8(e.what()));
        }
    };

    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> helpers;
    try {
        for (unsigned k = 1; k < threads && k < jobs.size(); ++k)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer helpers only make the write slower.
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    if (failed) {
        *error = failure;
        return {};
    }
    return pieces;
}

bool save_package(const QString& path, const std::vector<ZipEntry>& entries, QString* error)
{
    // QSaveFile writes beside `path` and renames on commit, after syncing the data to
    // disk; a failed write leaves no half-written file behind. Unbuffered, because a
    // buffered QSaveFile flushes its last block inside commit() without noticing a
    // short write there, and would put a cut workbook in place on a full disk.
    // Each step names itself in the message, so a user can tell a folder that is gone
    // from a full disk.
    QSaveFile file(path);
    QString why;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = QStringLiteral("không tạo được file %1: %2").arg(path, file.errorString());
        return false;
    }
    if (!write_zip(file, entries, &why)) {
        file.cancelWriting();
        *error = QStringLiteral("không ghi được file %1: %2").arg(path, why);
        return false;
    }
    if (!file.commit()) {
        *error = QStringLiteral("không ghi xong được file %1 xuống đĩa: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

bool write_table_workbook(const QString& path, const CandidateTable& table, const TableWriteOptions& options,
                          QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    try {
        const int level = options.deflate_level;
        const SharedStrings shared = collect_shared_strings(table, options.reverse_rows);
        const CellStyles styles = build_styles(table.column_count(), table.row_count(), options);
        const SheetRenderer sheet(table, options.reverse_rows, shared, styles);
        const SharedStringsXml strings(shared, table.pool());

        std::vector<PieceJob> jobs = cut_in_pieces(PieceJob::Sheet, sheet.line_count(),
                                                   [&](std::size_t) { return sheet.line_bytes(); });
        const std::vector<PieceJob> string_jobs = cut_in_pieces(
            PieceJob::Strings, shared.unique_count(), [&](std::size_t i) { return strings.text_bytes(i); });
        const std::size_t sheet_jobs = jobs.size();
        jobs.insert(jobs.end(), string_jobs.begin(), string_jobs.end());

        std::vector<DeflatedPiece> pieces = deflate_pieces(jobs, sheet, strings, level, error);
        if (pieces.empty())
            return false;

        ZipEntry sheet_entry{"xl/worksheets/sheet1.xml", {}};
        ZipEntry strings_entry{"xl/sharedStrings.xml", {}};
        for (std::size_t i = 0; i < pieces.size(); ++i)
            (i < sheet_jobs ? sheet_entry : strings_entry).pieces.push_back(std::move(pieces[i]));

        std::vector<ZipEntry> entries;
        entries.push_back(deflated_entry("[Content_Types].xml", with_declaration(CONTENT_TYPES), level));
        entries.push_back(deflated_entry("_rels/.rels", with_declaration(PACKAGE_RELATIONSHIPS), level));
        entries.push_back(deflated_entry("docProps/app.xml", with_declaration(APP_PROPERTIES), level));
        entries.push_back(deflated_entry("docProps/core.xml", with_declaration(core_properties(options.created)), level));
        entries.push_back(deflated_entry("xl/workbook.xml", with_declaration(WORKBOOK), level));
        entries.push_back(
            deflated_entry("xl/_rels/workbook.xml.rels", with_declaration(WORKBOOK_RELATIONSHIPS), level));
        entries.push_back(deflated_entry("xl/styles.xml", styles.xml, level));
        // The shared strings come before the sheet so that a reader going through the
        // package in order has them when the cells arrive.
        entries.push_back(std::move(strings_entry));
        entries.push_back(std::move(sheet_entry));
        return save_package(path, entries, error);
    } catch (const std::bad_alloc&) {
        *error = QStringLiteral("không đủ bộ nhớ để ghi file %1").arg(path);
        return false;
    } catch (const std::exception& e) {
        *error = QStringLiteral("không ghi được file %1: %2").arg(path, QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace xlsx
