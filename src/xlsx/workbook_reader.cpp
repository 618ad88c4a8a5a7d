/*
 * Opens an XLSX package, loads what its sheets share (sheet list, number formats, shared strings)
 * into memory, then streams the cells of one sheet at a time to a callback. open() has to succeed
 * before a sheet can be read: it goes from the package relationships to the workbook part, and
 * from there to the styles and shared strings that cells refer to by index. A sheet is parsed on a
 * second thread that fills batches of cells, while the caller's thread takes the batches in order
 * and runs the sink. read_sheet() uses the same path with a sink that collects the cells in a
 * Sheet. Failures come back as false or an empty optional, with the reason in error().
 */
#include "xlsx/workbook_reader.h"

#include "xlsx/number_formats.h"
#include "xlsx/package_paths.h"
#include "xlsx/package_reader.h"
#include "xlsx/skipped_cells.h"
#include "xlsx/xml_scanner.h"


#include <pugixml.hpp>

#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace xlsx {

namespace {

using detail::PackageReader;
using detail::PartStream;
using detail::XmlScanner;

// The size of a sheet: rows 1 to 1048576 and columns A to XFD. parse_cell_ref refuses a reference
// beyond it, and cells placed by counting are held to it too.
constexpr int MAX_ROWS = 1048576;
constexpr int MAX_COLS = 16384;
// Cap for parts that read_xml loads whole (workbook, relationships, content types, styles). Sheets
// and shared strings are streamed and do not pass through it.
constexpr std::size_t SMALL_PART_LIMIT = 64u * 1024 * 1024;
// Shared strings are kept whole; beyond these the package is refused, not loaded
// (a few kilobytes of deflated "<si/>" would otherwise ask for gigabytes).
constexpr std::size_t SHARED_TEXT_LIMIT = 1024u * 1024 * 1024;
// The two limits also keep the number types sound: 1 GiB of text fits the 32-bit offsets, and 32
// Mi strings fit the int that a cell's shared index is cast to.
constexpr std::size_t MAX_SHARED_STRINGS = 32u * 1024 * 1024;

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

bool ends_with(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// "x:row" gives "row", and a name without a prefix comes back whole. The result is a view into
// `qname` and lives no longer than it.
std::string_view local_name(const char* qname)
{
    const std::string_view n(qname);
    const std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// pugixml lookups by local name: strict-conformance packages and some writers put
// prefixes on the SpreadsheetML elements.
pugi::xml_node child(pugi::xml_node node, std::string_view name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c.name()) == name)
            return c;
    // A null node has no children either, so chained lookups such as child(child(root,
    // "bookViews"), "workbookView") need no test in between.
    return {};
}

// A missing attribute and an empty one both give an empty view. The view points into the document,
// so it has to be copied if it is to outlive it.
std::string_view attr(pugi::xml_node node, std::string_view name)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (local_name(a.name()) == name)
            return a.value();
    return {};
}

// The r:id of a sheet: an "id" attribute that carries a namespace prefix.
std::string_view relationship_id(pugi::xml_node node)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view n(a.name());
        // More than three characters means that something stands before ":id". Any prefix will do,
        // since writers choose their own; a bare "id" and "sheetId" do not match.
        if (n.size() > 3 && ends_with(n, ":id"))
            return a.value();
    }
    return {};
}

template <typename F>
void for_each_child(pugi::xml_node node, std::string_view name, F f)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c.name()) == name)
            f(c);
}

bool is_space_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && is_space_char(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space_char(s.back()))
        s.remove_suffix(1);
    return s;
}

// Decimal digits only: a sign, an empty text or a value above `max` gives false and leaves `out`
// as it was, so a caller can preset a default. `max` must leave room for one more digit in a long
// long, because the test comes after each multiplication.
bool parse_uint(std::string_view s, long long max, long long& out)
{
    long long v = 0;
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        // A character below '0' wraps round to a huge unsigned value, so one comparison refuses
        // everything that is not a digit.
        const unsigned d = unsigned(s[i]) - '0';
        if (d > 9)
            break;
        v = v * 10 + d;
        if (v > max)
            return false;
    }
    if (i == s.size() && i > 0) {
        out = v;
        return true;
    }
    // Rare: white space around the digits.
    const std::string_view t = trimmed(s);
    // Tries again only if trimming took something away, which ends the recursion after one step: "
    // 12 " gives 12, while "1 2" is as long as before and fails.
    return t.size() != s.size() && parse_uint(t, max, out);
}

// The limit is the largest int, so the cast cannot overflow. Negative, oversized and unreadable
// texts all give the fallback.
int parse_int_or(std::string_view s, int fallback)
{
    long long v = 0;
    return parse_uint(s, 0x7fffffff, v) ? int(v) : fallback;
}

// "B12" (or "$B$12") to 0-based row and column; false for a reference that names no cell of a sheet.
bool parse_cell_ref(std::string_view s, int& row, int& col)
{
    const char* p = s.data();
    const char* const e = p + s.size();
    if (p < e && *p == '$')
        ++p;
    const char* const letters = p;
    unsigned c = 0;
    for (; p < e; ++p) {
        const unsigned d = unsigned(static_cast<unsigned char>(*p) | 0x20) - 'a'; // letters of either case
        if (d >= 26)
            break;
        // Base 26 with digits from 1 to 26 and no zero: "A" is 1, "Z" is 26, "AA" is 1 * 26 + 1 =
        // 27 and "XFD" is 16384.
        c = c * 26 + d + 1;
        // A fifth letter ends the parse, long before `c` could overflow. Four letters get through
        // here and fail the column test below.
        if (p - letters >= 4)
            return false;
    }
    if (p == letters)
        return false;
    if (p < e && *p == '$')
        ++p;
    const char* const digits = p;
    unsigned r = 0;
    for (; p < e; ++p) {
        const unsigned d = unsigned(*p) - '0';
        if (d > 9)
            break;
        r = r * 10 + d;
        // Before the next step `r` is at most 100000000, so r * 10 + 9 still fits 32 bits however
        // many digits follow.
        if (r > 100000000)
            return false;
    }
    // Row 0, missing digits and anything after the digits are refused. `row` and `col` are written
    // only at the very end, so a failed parse leaves the caller's values alone.
    if (p == digits || p != e || r == 0)
        return false;
    if (c > unsigned(MAX_COLS) || r > unsigned(MAX_ROWS))
        return false;
    row = int(r - 1);
    col = int(c - 1);
    return true;
}

// Takes "A1:C5" or a single cell, which becomes a range of one. Corners are put in order for each
// axis, so first <= last holds on success: "C5:A1" gives rows 0 to 4 and columns 0 to 2. Whole
// columns such as "A:C" fail for want of a row number. After a failure `range` may be half
// written.
bool parse_range_ref(std::string_view s, CellRange& range)
{
    const std::size_t colon = s.find(':');
    if (!parse_cell_ref(s.substr(0, colon), range.first_row, range.first_col))
        return false;
    if (colon == std::string_view::npos) {
        range.last_row = range.first_row;
        range.last_col = range.first_col;
        return true;
    }
    if (!parse_cell_ref(s.substr(colon + 1), range.last_row, range.last_col))
        return false;
    if (range.last_row < range.first_row)
        std::swap(range.last_row, range.first_row);
    if (range.last_col < range.first_col)
        std::swap(range.last_col, range.first_col);
    return true;
}

// The reverse of parse_cell_ref, for error messages. As there is no zero digit, 1 is taken off
// before each division: column 27 starts as c = 28, gives 27 % 26 = 1 or "B", then c = 27 / 26 = 1
// gives "A", so "AB".
QString cell_name(int row, int col)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

struct Relationship {
    // The full type URI. Only its last segment is compared, because strict and transitional
    // packages differ in what comes before it.
    std::string type;
    std::string target; // package path
};

bool is_blank(std::string_view s) { return trimmed(s).empty(); }

bool parse_number(std::string_view s, double& out)
{
    // from_chars skips no white space and takes no leading '+', so both are removed first. It
    // ignores the locale: the decimal separator is a dot on every system.
    s = trimmed(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text has to be used up: "12abc" stops at the 'a' and is refused, and so is a value
    // out of range for a double.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// What an open element is, as far as the sheet reader cares.
enum class Node : std::uint8_t { Other, Root, SheetData, Dimension, MergeCells, MergeCell, Row, C, V, F, Is, Run, T };

// A name counts only under the parent it belongs to. Other has no case of its own, so everything
// below an unknown element is Other as well, and a "v" or "row" inside an extension is never taken
// for sheet data.
Node classify(Node parent, std::string_view name)
{
    switch (parent) {
    case Node::Root:
        if (name == "sheetData")
            return Node::SheetData;
        if (name == "dimension")
            return Node::Dimension;
        if (name == "mergeCells")
            return Node::MergeCells;
        return Node::Other;
    case Node::SheetData:
        return name == "row" ? Node::Row : Node::Other;
    case Node::Row:
        return name == "c" ? Node::C : Node::Other;
    case Node::C:
        if (name == "v")
            return Node::V;
        if (name == "f")
            return Node::F;
        if (name == "is")
            return Node::Is;
        return Node::Other;
    case Node::Is:
        if (name == "t")
            return Node::T;
        if (name == "r")
            return Node::Run; // rPh (phonetic guide) stays Other with all it holds
        return Node::Other;
    case Node::Run:
        return name == "t" ? Node::T : Node::Other;
    case Node::MergeCells:
        return name == "mergeCell" ? Node::MergeCell : Node::Other;
    default:
        return Node::Other;
    }
}

// How the t attribute says the value is stored. The kind that the sink sees is derived from it in
// complete_cell.
enum class CellType : std::uint8_t { Number, Shared, Inline, FormulaString, Boolean, Error, Date };

CellType cell_type(std::string_view t)
{
    if (t == "s")
        return CellType::Shared;
    if (t == "str")
        return CellType::FormulaString;
    if (t == "inlineStr")
        return CellType::Inline;
    if (t == "b")
        return CellType::Boolean;
    if (t == "e")
        return CellType::Error;
    if (t == "d")
        return CellType::Date;
    // No t, "n" and unknown types all count as numbers; parse_number then decides whether the
    // value can be read as one.
    return CellType::Number;
}

// White space between elements, as indenting writers leave it.
std::size_t leading_space(std::string_view in)
{
    std::size_t i = 0;
    while (i < in.size() && is_space_char(in[i]))
        ++i;
    return i;
}

// "<si><t>text</t></si>" (or with xml:space="preserve" on <t>) at the start of `in`,
// text without markup or references: gives the text and the bytes spanned; 0 for any
// other shape or when `in` ends first.
std::size_t match_simple_string(std::string_view in, std::string_view& text)
{
    static constexpr std::string_view PLAIN = "<si><t>", PRESERVED = "<si><t xml:space=\"preserve\">",
                                      END = "</t></si>";
    const std::size_t lead = leading_space(in);
    std::size_t start;
    if (in.substr(lead, PLAIN.size()) == PLAIN)
        start = lead + PLAIN.size();
    else if (in.substr(lead, PRESERVED.size()) == PRESERVED)
        start = lead + PRESERVED.size();
    else
        return 0;
    // The first '<' after the text has to open the closing tags. Rich text, phonetic guides and a
    // string cut off at the end of `in` fail here or above and are left to the full scanner.
    const std::size_t lt = in.find('<', start);
    if (lt == std::string_view::npos || in.substr(lt, END.size()) != END)
        return 0;
    // Points into `in`, so the caller has to copy it before the scanner consumes those bytes.
    text = in.substr(start, lt - start);
    if (text.find('&') != std::string_view::npos)
        return 0;
    return lt + END.size();
}

// A cell in its common shapes: <c .../>, <c ...></c> or <c ...><v>text</v></c>, with
// only the attributes r, s and t in double quotes, text without markup or references.
struct SimpleCell {
    std::string_view ref, style, type, value;
    // has_ref tells a cell without r, which follows its neighbour, from one with an empty r, which
    // names no cell. has_value tells an empty <v></v> from no <v> at all.
    bool has_ref = false, has_value = false;
};

// Gives the bytes the cell at the start of `in` spans, 0 for any other shape or when
// `in` ends first.
std::size_t match_simple_cell(std::string_view in, SimpleCell& cell)
{
    // One forward pass, with each look ahead checked against `e` first. A return of 0 is no error:
    // the scanner then reads the same bytes in full, so anything unusual can simply give up here.
    const char* const begin = in.data();
    const char* const e = begin + in.size();
    const char* p = begin + leading_space(in);
    if (e - p < 4 || p[0] != '<' || p[1] != 'c')
        return 0;
    p += 2;
    cell = SimpleCell();
    for (;;) {
        if (p >= e)
            return 0;
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/')
            return p + 1 < e && p[1] == '>' ? std::size_t(p + 2 - begin) : 0;
        // After the element name or an attribute, only a single space and a one-letter name with
        // =" are taken. This also turns away longer element names: "<cols" has an 'o' where the
        // space should be.
        if (*p != ' ' || e - p < 5 || p[2] != '=' || p[3] != '"')
            return 0;
        const char name = p[1];
        p += 4;
        const char* q = p;
        while (q < e && *q != '"') {
            // A reference would need decoding, and '<' is not allowed in an attribute value, so
            // both are left to the scanner.
            if (*q == '<' || *q == '&')
                return 0;
            ++q;
        }
        if (q >= e)
            return 0;
        const std::string_view value(p, std::size_t(q - p));
        switch (name) {
        case 'r':
            cell.ref = value;
            cell.has_ref = true;
            break;
        case 's':
            cell.style = value;
            break;
        case 't':
            cell.type = value;
            break;
        default:
            return 0;
        }
        p = q + 1;
    }
    if (e - p >= 4 && p[0] == '<' && p[1] == '/' && p[2] == 'c' && p[3] == '>')
        return std::size_t(p + 4 - begin);
    // Cells with a formula or an inline string have <f> or <is> here and go to the scanner. A cell
    // matched by this function therefore has no formula.
    if (e - p < 3 || p[0] != '<' || p[1] != 'v' || p[2] != '>')
        return 0;
    p += 3;
    const char* q = p;
    while (q < e && *q != '<') {
        if (*q == '&')
            return 0;
        ++q;
    }
    static constexpr std::string_view END = "</v></c>";
    if (std::size_t(e - q) < END.size() || std::string_view(q, END.size()) != END)
        return 0;
    cell.value = std::string_view(p, std::size_t(q - p));
    cell.has_value = true;
    return std::size_t(q + END.size() - begin);
}

// Tens of megabytes of shared text are written once, page by page; with small pages
// that is thousands of page faults, which cost more than the parsing on some systems.
void use_huge_pages(char* data, std::size_t size)
{
#ifdef __linux__
    constexpr std::uintptr_t HUGE_PAGE = 2u << 20;
    // The start is rounded up and the end down to 2 MiB, so only huge pages that lie wholly inside
    // the buffer are named: a buffer from 3 to 9 MiB gives the range from 4 to 8 MiB.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HUGE_PAGE - 1);
    // A small buffer may hold no whole huge page, and then nothing is asked for. The result of
    // madvise is ignored, since a refusal costs only speed.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

// Cells go from the thread that inflates and parses a sheet to the caller's thread in
// batches, so that the caller's work on them (building its table) overlaps the
// parsing. A batch keeps the texts that live in the parser's buffers (inline strings,
// formula strings, errors) in its own storage; shared strings stay views into the
// shared string table, which does not change while a sheet is read.
class CellHandOff {
public:
    // `cells` and `own_text` run in parallel. Texts are kept as offsets while the batch fills,
    // because appending can move `text` in memory and would leave views into it dangling; settle()
    // makes views of them afterwards.
    struct Batch {
        std::vector<CellRef> cells;
        std::vector<std::uint32_t> own_text; // per cell: offset into `text`, or NOT_OWN
        std::string text;
        std::optional<CellRange> dimension; // as far as the parser has come
        // The vectors keep their capacity, so a batch in its second round hardly allocates.
        // `dimension` is left alone, as the parser sets it before each hand-over.
        void clear()
        {
            cells.clear();
            own_text.clear();
            text.clear();
        }
        void add(const CellRef& c)
        {
            // The copy still views the parser's buffer. settle() replaces the pointer but takes
            // the length from this view.
            cells.push_back(c);
            // A shared string has an index of 0 or more and needs no copy, nor does an empty text.
            if (c.shared_index < 0 && !c.text.empty()) {
                own_text.push_back(std::uint32_t(text.size()));
                text.append(c.text);
            } else {
                own_text.push_back(NOT_OWN);
            }
        }
        // Two limits, for many small cells and for few long texts. They are tested after a cell is
        // added, so the last cell may take the batch past them.
        bool full() const { return cells.size() >= CELLS || text.size() >= TEXT_BYTES; }
        // Points the texts of the cells at this batch's storage.
        void settle()
        {
            // To be called once the batch is complete: another add() could move `text` again.
            for (std::size_t i = 0; i < cells.size(); ++i)
                if (own_text[i] != NOT_OWN)
                    cells[i].text = std::string_view(text.data() + own_text[i], cells[i].text.size());
        }
    };
    static constexpr std::uint32_t NOT_OWN = UINT32_MAX;
    // The fixed number of batches bounds the memory between the threads. When the sink is slow,
    // the parser runs out of free batches and waits in take_free().
    static constexpr std::size_t CELLS = 16384, TEXT_BYTES = 4u << 20, BATCHES = 4;

    CellHandOff() : batches_(BATCHES)
    {
        for (Batch& b : batches_)
            free_.push_back(&b);
    }

    // Parser side. Gives nullptr once the reader wants no more cells.
    Batch* take_free()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
        // Stopping comes before any free batch, so the parser ends soon even when there is room
        // for more cells.
        if (stop_)
            return nullptr;
        Batch* b = free_.front();
        free_.pop_front();
        b->clear();
        return b;
    }
    // From this call on the batch belongs to the reader side, and the parser must not touch it
    // until take_free() gives it out again.
    void hand_over(Batch* b)
    {
        {
            std::lock_guard lock(mutex_);
            filled_.push_back(b);
        }
        changed_.notify_all();
    }
    // To be called after the last hand_over(). Without it the reader would wait forever for
    // another batch.
    void finish()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }

    // Reader side. Gives nullptr when the parser has finished and all was taken.
    Batch* take_filled()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return finished_ || !filled_.empty(); });
        // `finished_` alone does not end the reading: batches that were handed over before
        // finish() are still given out first.
        if (filled_.empty())
            return nullptr;
        Batch* b = filled_.front();
        filled_.pop_front();
        return b;
    }
    void give_back(Batch* b)
    {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(b);
        }
        changed_.notify_all();
    }
    // Needed when the reader leaves early. A parser waiting for a free batch would otherwise never
    // wake, and joining its thread would hang.
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }

private:
    // Not resized after the constructor, so the pointers in the two queues stay valid. At any time
    // a batch is in one of the queues or held by one of the two sides.
    std::vector<Batch> batches_;
    std::mutex mutex_;
    // Shared by both sides, each waiting with its own condition; that is why changes are announced
    // with notify_all().
    std::condition_variable changed_;
    std::deque<Batch*> free_, filled_;
    bool stop_ = false, finished_ = false;
};

} // namespace

// ---------------------------------------------------------------------------------- Sheet

const Cell* Sheet::cell(int row, int col) const
{
    const auto it = cells_.find({row, col});
    // nullptr means that no cell was recorded here, which differs from a recorded cell of kind
    // Blank.
    return it == cells_.end() ? nullptr : &it->second;
}

// A second cell for the same place replaces the first. The largest row and column only ever grow.
void Sheet::put(int row, int col, Cell c)
{
    cells_[{row, col}] = std::move(c);
    max_row_ = std::max(max_row_, row);
    max_col_ = std::max(max_col_, col);
}

// ------------------------------------------------------------------------- WorkbookReader

struct WorkbookReader::Impl {
    PackageReader package;
    QString path;
    QString error;
    // Set as the last step of opening, once the tables below are filled. scan_sheet refuses to run
    // without it.
    bool open = false;
    // In workbook order and including sheets that are not worksheets. The sheet indexes of the
    // public methods are positions in this list.
    std::vector<SheetInfo> sheets;
    int active = 0;
    bool date1904 = false;

    // Shared strings: one buffer, string i is [offsets[i], offsets[i+1]).
    std::string shared_text;
    // One entry more than there are strings, beginning with 0, so that each string has an end:
    // "ab", "" and "c" give {0, 2, 2, 3}.
    std::vector<std::uint32_t> shared_offsets{0};

    // Per cellXfs entry: index into format_codes and whether it shows dates.
    std::vector<std::uint32_t> style_format;
    // As long as style_format and indexed in the same way, by the style number of a cell.
    std::vector<std::uint8_t> style_is_date;
    // Entry 0 is "General"; after it comes one entry for each numFmtId that a style uses.
    std::vector<QString> format_codes;

    struct SheetExtras {
        std::optional<CellRange> dimension;
        std::vector<CellRange> merged;
    };

    // Returns false so that a caller can record the reason and leave in one step, as in `return
    // fail(...)` or `found || fail(...)`.
    bool fail(QString message)
    {
        error = std::move(message);
        return false;
    }

    bool read_xml(std::string_view part, pugi::xml_document& doc, bool* present = nullptr);
    bool find_workbook_part(std::string& part);
    bool read_relationships(const std::string& source_part, std::unordered_map<std::string, Relationship>& rels);
    bool read_workbook(const std::string& part);
    bool read_styles(const std::string& part);
    bool read_shared_strings(const std::string& part);
    bool scan_sheet(int index, const CellSink& sink, SheetExtras* extras, bool prefetch, SkippedCells& skipped);
    bool scan_sheet_in_worker(int index, const CellSink& sink, SheetExtras* extras,
                              std::optional<CellRange>* dimension = nullptr);
    bool scan_error(const XmlScanner& scanner, const PartStream& stream, const std::string& part);

    // `i` has to be below the number of strings; scan_sheet and shared_string() test it before
    // they call this.
    std::string_view shared(std::size_t i) const
    {
        return std::string_view(shared_text.data() + shared_offsets[i], shared_offsets[i + 1] - shared_offsets[i]);
    }
};

// Reads a small part into a DOM. A missing part gives false with `*present` false
// when the caller can live without it, an error otherwise.
bool WorkbookReader::Impl::read_xml(std::string_view part, pugi::xml_document& doc, bool* present)
{
    const std::int64_t index = package.find(part);
    if (present)
        *present = index >= 0;
    // Callers that pass `present` rely on two kinds of false: *present false means go on without
    // the part, *present true means that it is there but unreadable and `error` is set.
    if (index < 0)
        return present ? false : fail(QStringLiteral("missing part %1").arg(qs(part)));
    std::string data;
    QString e;
    if (!package.read_part(index, part, data, SMALL_PART_LIMIT, &e))
        return fail(e);
    const pugi::xml_parse_result r = doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_auto);
    if (!r)
        return fail(QStringLiteral("malformed XML in %1 near byte %2 (%3)")
                        .arg(qs(part))
                        .arg(qlonglong(r.offset))
                        .arg(QString::fromUtf8(r.description())));
    if (!doc.document_element())
        return fail(QStringLiteral("malformed XML in %1 near byte 0 (no root element)").arg(qs(part)));
    return true;
}

bool WorkbookReader::Impl::find_workbook_part(std::string& part)
{
    pugi::xml_document doc;
    bool present = false;
    // The main part is looked for in three places: the package relationships, the content types,
    // then the usual name. A relationship that names an absent part is an error, while an absent
    // part from the content types still falls through to the usual name.
    if (read_xml("_rels/.rels", doc, &present)) {
        for_each_child(doc.document_element(), "Relationship", [&](pugi::xml_node r) {
            // The first fitting relationship wins. An external target is no part of the package
            // and is passed over.
            if (part.empty() && ends_with(attr(r, "Type"), "/officeDocument") && attr(r, "TargetMode") != "External")
                part = resolve_target("", attr(r, "Target"));
        });
        if (!part.empty())
            return package.find(part) >= 0 || fail(QStringLiteral("missing workbook part %1").arg(qs(part)));
    } else if (present) {
        // The part exists but cannot be read. The error is already set, and looking further would
        // hide it.
        return false;
    }
    // Without a package relationship: the content types name the main part.
    pugi::xml_document types;
    if (read_xml("[Content_Types].xml", types, &present)) {
        for_each_child(types.document_element(), "Override", [&](pugi::xml_node o) {
            const std::string_view type = attr(o, "ContentType");
            // The tail covers workbooks, templates and their macro-enabled forms. The second test
            // keeps out the main parts of other Office documents, which end in the same way.
            if (part.empty() && ends_with(type, ".main+xml")
                && (type.find("spreadsheetml") != std::string_view::npos || type.find("ms-excel") != std::string_view::npos))
                part = resolve_target("", attr(o, "PartName"));
        });
    } else if (present) {
        return false;
    }
    if (part.empty() || package.find(part) < 0)
        part = "xl/workbook.xml";
    return package.find(part) >= 0 || fail(QStringLiteral("missing workbook part"));
}

bool WorkbookReader::Impl::read_relationships(const std::string& source_part,
                                               std::unordered_map<std::string, Relationship>& rels)
{
    pugi::xml_document doc;
    bool present = false;
    if (!read_xml(rels_part_of(source_part), doc, &present))
        return !present; // no relationships at all is not an error here
    const std::string dir = folder_of(source_part);
    for_each_child(doc.document_element(), "Relationship", [&](pugi::xml_node r) {
        if (attr(r, "TargetMode") == "External")
            return;
        // Targets are relative to the folder of the source part. They are resolved here, so that
        // later code can hand them to package.find() as they are. A repeated Id keeps the last
        // entry.
        rels[std::string(attr(r, "Id"))] = {std::string(attr(r, "Type")), resolve_target(dir, attr(r, "Target"))};
    });
    return true;
}

bool WorkbookReader::Impl::read_workbook(const std::string& part)
{
    pugi::xml_document doc;
    if (!read_xml(part, doc))
        return false;
    std::unordered_map<std::string, Relationship> rels;
    // Has to come before the sheets are listed, because each sheet names its part only through a
    // relationship id.
    if (!read_relationships(part, rels))
        return false;

    const pugi::xml_node root = doc.document_element();
    const std::string_view d1904 = attr(child(root, "workbookPr"), "date1904");
    date1904 = d1904 == "1" || d1904 == "true";

    for_each_child(child(root, "sheets"), "sheet", [&](pugi::xml_node s) {
        SheetInfo info;
        info.name = qs(attr(s, "name"));
        const std::string_view state = attr(s, "state");
        info.state = state == "hidden" ? SheetState::Hidden : state == "veryHidden" ? SheetState::VeryHidden : SheetState::Visible;
        const auto rel = rels.find(std::string(relationship_id(s)));
        // A sheet without a known relationship stays in the list with no part, so the indexes of
        // the sheets after it do not shift. Only reading that sheet fails.
        if (rel != rels.end()) {
            info.part = qs(rel->second.target);
            info.is_worksheet = ends_with(rel->second.type, "/worksheet");
        }
        sheets.push_back(std::move(info));
    });
    active = parse_int_or(attr(child(child(root, "bookViews"), "workbookView"), "activeTab"), 0);
    // A tab number past the end falls back to the first sheet; it is 0 as well when the workbook
    // lists no sheets.
    if (active >= int(sheets.size()))
        active = 0;

    std::string styles_part, shared_part;
    for (const auto& [id, r] : rels) {
        if (ends_with(r.type, "/styles"))
            styles_part = r.target;
        else if (ends_with(r.type, "/sharedStrings"))
            shared_part = r.target;
    }
    // Some writers leave these relationships out; the usual names still find them.
    if (styles_part.empty())
        styles_part = folder_of(part) + "styles.xml";
    if (shared_part.empty())
        shared_part = folder_of(part) + "sharedStrings.xml";
    // Both readers accept an absent part, so a workbook with neither styles nor shared strings
    // still opens.
    return read_styles(styles_part) && read_shared_strings(shared_part);
}

bool WorkbookReader::Impl::read_styles(const std::string& part)
{
    format_codes = {QStringLiteral("General")};
    style_format.clear();
    style_is_date.clear();
    pugi::xml_document doc;
    bool present = false;
    // Without a styles part the two style tables stay empty; each style then reads as "General"
    // and no number counts as a date.
    if (!read_xml(part, doc, &present))
        return !present;
    const pugi::xml_node root = doc.document_element();
    std::unordered_map<int, std::string> custom;
    for_each_child(child(root, "numFmts"), "numFmt", [&](pugi::xml_node f) {
        // A format without a readable id is filed under -1. No xf can ask for it there, since an
        // xf's own id comes out as 0 or more.
        custom[parse_int_or(attr(f, "numFmtId"), -1)] = std::string(attr(f, "formatCode"));
    });
    std::unordered_map<int, std::uint32_t> code_index; // numFmtId -> format_codes
    std::vector<std::uint8_t> id_is_date;
    for_each_child(child(root, "cellXfs"), "xf", [&](pugi::xml_node xf) {
        const int id = parse_int_or(attr(xf, "numFmtId"), 0);
        // Styles that share a numFmtId share one entry: ids 0, 14 and 14 give style_format {1, 2,
        // 2}, and format_codes holds "General" plus two codes.
        auto [it, inserted] = code_index.try_emplace(id, std::uint32_t(format_codes.size()));
        if (inserted) {
            const auto c = custom.find(id);
            // A code defined in the file takes precedence over the built-in one with the same
            // number.
            const std::string_view code = c != custom.end() ? std::string_view(c->second) : detail::builtin_format_code(id);
            format_codes.push_back(qs(code));
            id_is_date.push_back(is_date_format(c != custom.end() ? -1 : id, code));
        }
        style_format.push_back(it->second);
        // One less than the index into format_codes, because id_is_date has no entry for the
        // leading "General".
        style_is_date.push_back(id_is_date[it->second - 1]);
    });
    return true;
}

bool WorkbookReader::Impl::scan_error(const XmlScanner& scanner, const PartStream& stream, const std::string& part)
{
    // When the source breaks off, the XML looks cut short as well, so the stream's own error is
    // the one that names the cause.
    if (scanner.source_failed())
        return fail(stream.error());
    return fail(QStringLiteral("malformed XML in %1 near byte %2 (%3)")
                    .arg(qs(part))
                    .arg(qulonglong(scanner.offset()))
                    .arg(QString::fromStdString(scanner.error())));
}

bool WorkbookReader::Impl::read_shared_strings(const std::string& part)
{
    shared_text.clear();
    shared_offsets.assign(1, 0);
    const std::int64_t index = package.find(part);
    if (index < 0)
        return true; // a workbook without text cells has none
    PartStream stream;
    QString e;
    if (!stream.open(package, index, part, true, &e))
        return fail(e);
    // The text is shorter than the part, so reserving the part's recorded size (within
    // reason: the record may lie) saves regrowing; pages never written cost nothing.
    shared_text.reserve(std::min<std::uint64_t>(stream.recorded_size(), 256u << 20));
    // Done right after reserving and before the first write, since the advice is of most use while
    // the pages are still untouched.
    use_huge_pages(shared_text.data(), shared_text.capacity());
    XmlScanner scanner(stream);
    // By depth, <sst> is 1, <si> is 2, its <t>, <r> or <rPh> is 3, and the <t> inside a run is 4.
    // The tests below depend on these numbers.
    bool in_si = false, in_t = false;
    int phonetic_depth = 0; // > 0 inside <rPh>, whose text is a reading aid only
    std::size_t string_start = 0;
    auto end_string = [&] {
        in_si = false;
        // Only the new string is decoded, from its start onward. The end offset is taken
        // afterwards, because decoding can change the length.
        detail::decode_excel_escapes(shared_text, string_start);
        if (shared_offsets.size() > MAX_SHARED_STRINGS)
            return fail(QStringLiteral("too many shared strings in %1").arg(qs(part)));
        // Tested before the cast below, so the offset is known to fit 32 bits.
        if (shared_text.size() > SHARED_TEXT_LIMIT)
            return fail(QStringLiteral("shared strings of %1 are too large").arg(qs(part)));
        shared_offsets.push_back(std::uint32_t(shared_text.size()));
        return true;
    };
    bool at_table_level = false; // inside <sst>, between its children
    for (;;) {
        // Most strings are plain "<si><t>text</t></si>": taken straight from the input.
        while (at_table_level) {
            std::string_view text;
            const std::size_t used = match_simple_string(scanner.lookahead(4096), text);
            if (used == 0)
                break;
            string_start = shared_text.size();
            shared_text.append(text);
            if (!end_string())
                return false;
            // The input moves on only now, because `text` pointed into it until it was appended.
            scanner.consume(used);
        }
        switch (scanner.next()) {
        case XmlScanner::Event::Start: {
            const std::string_view name = scanner.name();
            const int depth = scanner.depth();
            at_table_level = false;
            if (depth == 1) {
                if (name != "sst")
                    return fail(QStringLiteral("%1 is not a shared string table").arg(qs(part)));
                long long count = 0;
                std::string_view unique;
                // The count is only a hint and may be wrong, so no more than 4 Mi entries are
                // reserved for it; the vector still grows past that if the strings are there.
                if (scanner.attribute("uniqueCount", &unique) && parse_uint(unique, 1 << 30, count))
                    shared_offsets.reserve(std::size_t(std::min<long long>(count, 4 << 20)) + 1);
                at_table_level = true;
            } else if (depth == 2) {
                // Another element at this depth adds no string, so the numbering that cells rely
                // on counts <si> elements alone.
                in_si = name == "si";
                string_start = shared_text.size();
            } else if (!in_si) {
                break;
            } else if (name == "rPh" && depth == 3) {
                // The <t> of a phonetic guide sits at depth 4, just like that of a rich text run.
                // This mark keeps it out of the string.
                phonetic_depth = depth;
            } else if (name == "t" && phonetic_depth == 0 && (depth == 3 || depth == 4)) {
                // Runs need no joining: each of their texts is appended to the same buffer, and
                // the string ends only with its <si>.
                in_t = true;
            }
            break;
        }
        case XmlScanner::Event::Text:
            if (in_t && !scanner.append_text(shared_text))
                return scan_error(scanner, stream, part);
            break;
        case XmlScanner::Event::End: {
            const int depth = scanner.depth();
            // An <si> without any text still adds an empty string, since cells refer to strings by
            // position and a gap would shift all later ones.
            if (depth == 2 && in_si) {
                if (!end_string())
                    return false;
            } else if (depth == phonetic_depth) {
                phonetic_depth = 0;
            }
            in_t = false;
            at_table_level = depth == 2;
            break;
        }
        case XmlScanner::Event::Eof:
            return true;
        case XmlScanner::Event::Error:
            return scan_error(scanner, stream, part);
        }
    }
}

// Gives the cells to `sink` in file order. The result is true at the end of the part and also when
// the sink asks to stop; false means that `error` is set. It runs on the worker thread: it only
// reads the shared tables and writes `error`, `extras` and `skipped`, which the caller must leave
// alone until that thread has ended.
bool WorkbookReader::Impl::scan_sheet(int index, const CellSink& sink, SheetExtras* extras, bool prefetch,
                                      SkippedCells& skipped)
{
    if (!open)
        return fail(QStringLiteral("no workbook is open"));
    if (index < 0 || index >= int(sheets.size()))
        return fail(QStringLiteral("there is no sheet number %1").arg(index + 1));
    const SheetInfo& info = sheets[std::size_t(index)];
    const std::string part = info.part.toStdString();
    const std::int64_t entry = package.find(part);
    if (entry < 0)
        return fail(part.empty() ? QStringLiteral("missing sheet part for sheet '%1'").arg(info.name)
                                 : QStringLiteral("missing sheet part %1").arg(info.part));
    PartStream stream;
    QString e;
    if (!stream.open(package, entry, part, prefetch, &e))
        return fail(e);
    XmlScanner scanner(stream);

    // Just enough for the deepest element of interest: worksheet 1, sheetData 2, row 3, c 4, is 5,
    // r 6, t 7. Anything deeper is ignored.
    constexpr int TRACKED_DEPTH = 8;
    // Indexed by depth. A start tag overwrites the entry at its own depth, so the entry one above
    // it is its parent.
    Node open_nodes[TRACKED_DEPTH] = {};
    int row = -1, col = -1;
    CellType type = CellType::Number;
    bool has_value = false, has_inline = false;
    std::string value, inline_text;
    // Used again for each cell. Its text may view `value`, `inline_text` or the scanner's input,
    // so a sink that keeps it past the call has to copy it.
    CellRef cell;
    const std::size_t style_count = style_is_date.size();
    bool skipping = false;   // the current cell names no cell of the sheet: left out
    bool row_placed = false; // the current row has a place on the sheet

    enum class Next { Go, Stop, Failed };
    auto cell_failure = [&](const QString& what) {
        fail(QStringLiteral("%1 (cell %2 of %3)").arg(what, cell_name(row, col), info.part));
        return Next::Failed;
    };
    // Builds the cell that just ended, with the text of its <v> (when has_value), and
    // hands it to the sink.
    auto complete_cell = [&](std::string_view v) -> Next {
        // A cell left out is dropped before its value is looked at, so a bad value in it does not
        // fail the sheet.
        if (skipping)
            return Next::Go;
        cell.row = row;
        cell.col = col;
        cell.kind = CellKind::Blank;
        cell.number = 0;
        cell.text = {};
        cell.shared_index = -1;
        cell.is_date = false;
        switch (type) {
        case CellType::Number:
            if (has_value && !is_blank(v)) {
                if (!parse_number(v, cell.number))
                    return cell_failure(QStringLiteral("bad number '%1'").arg(qs(v)));
                cell.kind = CellKind::Number;
                // A style number past the table means no date, which also covers a workbook
                // without styles.
                cell.is_date = std::size_t(cell.style) < style_count && style_is_date[std::size_t(cell.style)];
            }
            break;
        case CellType::Shared:
            if (has_value && !is_blank(v)) {
                long long i = 0;
                // The wide limit only keeps the arithmetic in range. Whether the string exists is
                // tested next, with a message of its own.
                if (!parse_uint(v, 1LL << 40, i))
                    return cell_failure(QStringLiteral("bad shared string index '%1'").arg(qs(v)));
                // The table has one offset more than strings: with 3 strings its size is 4, so
                // index 2 passes (3 < 4) and index 3 is refused.
                if (std::size_t(i) + 1 >= shared_offsets.size())
                    return cell_failure(QStringLiteral("shared string index %1 out of range").arg(i));
                cell.kind = CellKind::Text;
                cell.shared_index = int(i);
                cell.text = shared(std::size_t(i));
            }
            break;
        case CellType::Inline:
        case CellType::FormulaString:
            // An inline string normally has its text in <is>. One that has only a <v> is read from
            // there, like the text result of a formula.
            if (has_inline && type == CellType::Inline) {
                detail::decode_excel_escapes(inline_text);
                cell.kind = CellKind::Text;
                cell.text = inline_text;
            } else if (has_value) {
                // From the scanner `v` already is `value`. Only a view from the quick path has to
                // be copied, because the decoding works in place.
                if (v.data() != value.data())
                    value.assign(v);
                detail::decode_excel_escapes(value);
                cell.kind = CellKind::Text;
                cell.text = value;
            }
            break;
        case CellType::Boolean:
            if (has_value && !is_blank(v)) {
                if (v == "1" || v == "true")
                    cell.number = 1;
                else if (v != "0" && v != "false")
                    return cell_failure(QStringLiteral("bad boolean '%1'").arg(qs(v)));
                cell.kind = CellKind::Boolean;
            }
            break;
        case CellType::Error:
            if (has_value) {
                cell.kind = CellKind::Error;
                cell.text = v;
            }
            break;
        case CellType::Date:
            if (has_value && !is_blank(v)) {
                // The ISO date is turned into the serial number that a number cell with a date
                // format would hold, so the sink sees dates in one form only.
                const std::optional<double> serial = detail::iso_to_serial(v, date1904);
                if (!serial)
                    return cell_failure(QStringLiteral("bad date '%1'").arg(qs(v)));
                cell.kind = CellKind::Number;
                cell.number = *serial;
                cell.is_date = true;
            }
            break;
        }
        // Blank cells are handed on too, as they can carry a style. A false from the sink ends the
        // scan without an error.
        return sink(cell) ? Next::Go : Next::Stop;
    };

    // Position, type and style of a new cell from its attributes. A cell placed
    // nowhere on the sheet is left out; the cells after it keep their places.
    auto begin_cell = [&](const SimpleCell& c) {
        // Without a reference the cell goes to the column after the last placed one: after B3 (col
        // 1) comes column 2, which is C3.
        int cell_row = row, cell_col = col + 1;
        // A reference brings its own row, so it is enough even in a row that has no place. Without
        // one, both a placed row and a free column are needed.
        skipping = c.has_ref ? !parse_cell_ref(c.ref, cell_row, cell_col)
                             : !row_placed || cell_col >= MAX_COLS;
        if (skipping) {
            skipped.note(c.has_ref ? c.ref : std::string_view());
        } else {
            row = cell_row;
            col = cell_col;
        }
        type = c.type.empty() ? CellType::Number : cell_type(c.type);
        cell.style = c.style.empty() ? 0 : parse_int_or(c.style, 0);
        // <f> comes inside the cell, so the scanner path sets this later; cells from the quick
        // path have none.
        cell.has_formula = false;
        has_value = c.has_value;
        has_inline = false;
    };

    bool at_row_level = false; // inside <row>, between its cells
    for (;;) {
        // Most cells have a common simple shape: taken straight from the input.
        while (at_row_level) {
            SimpleCell c;
            const std::size_t used = match_simple_cell(scanner.lookahead(1024), c);
            if (used == 0)
                break;
            begin_cell(c);
            const Next next = complete_cell(c.value);
            // Stop is the sink's wish and counts as success; for Failed the error has been
            // recorded.
            if (next != Next::Go)
                return next == Next::Stop;
            // Only after complete_cell, because the value of `c` points into these bytes.
            scanner.consume(used);
        }
        const XmlScanner::Event event = scanner.next();
        // Only the start of a row and the end of a cell set this again, so the quick path never
        // starts in the middle of a cell.
        at_row_level = false;
        switch (event) {
        case XmlScanner::Event::Start: {
            const int depth = scanner.depth();
            if (depth >= TRACKED_DEPTH)
                break;
            const std::string_view name = scanner.name();
            Node node;
            if (depth == 1) {
                if (name != "worksheet" && name != "chartsheet" && name != "dialogsheet" && name != "macrosheet")
                    return fail(QStringLiteral("%1 is not a worksheet").arg(info.part));
                node = Node::Root;
            } else {
                node = classify(open_nodes[depth - 1], name);
            }
            open_nodes[depth] = node;
            std::string_view a;
            switch (node) {
            case Node::Row: {
                // A row whose number names no row places only the cells that give their
                // own reference.
                long long number = row + 2; // 1-based: the row after the last
                // Without r the number after the last row stands: after row index 4, which is row
                // 5, it is 6. An unreadable r becomes 0 and fails the range test below.
                if (scanner.attribute("r", &a) && !parse_uint(a, 1LL << 40, number))
                    number = 0;
                row_placed = number >= 1 && number <= MAX_ROWS;
                if (row_placed)
                    row = int(number - 1);
                // The first cell without a reference then lands in column A.
                col = -1;
                at_row_level = true;
                break;
            }
            case Node::C: {
                SimpleCell c;
                for (std::size_t i = 0; i < scanner.attribute_count(); ++i) {
                    const std::string_view n = scanner.attribute_name(i);
                    if (n.size() != 1)
                        continue;
                    if (n[0] == 'r') {
                        c.ref = scanner.attribute_value(i);
                        c.has_ref = true;
                    } else if (n[0] == 't') {
                        c.type = scanner.attribute_value(i);
                    } else if (n[0] == 's') {
                        c.style = scanner.attribute_value(i);
                    }
                }
                begin_cell(c);
                break;
            }
            case Node::V:
                // `value` holds the text of an earlier cell until this point; has_value is what
                // tells whether it belongs to the current one.
                value.clear();
                has_value = true;
                break;
            case Node::F:
                cell.has_formula = true;
                break;
            case Node::Is:
                inline_text.clear();
                has_inline = true;
                break;
            case Node::Dimension:
            case Node::MergeCell:
                // Information about the cells rather than cells: a bad range is left out
                // instead of failing a sheet whose cells read well.
                if (extras && scanner.attribute("ref", &a)) {
                    CellRange range;
                    if (!parse_range_ref(a, range))
                        break;
                    if (node == Node::Dimension)
                        extras->dimension = range;
                    else
                        extras->merged.push_back(range);
                }
                break;
            default:
                break;
            }
            break;
        }
        case XmlScanner::Event::Text: {
            const int depth = scanner.depth();
            if (depth >= TRACKED_DEPTH)
                break;
            const Node node = open_nodes[depth];
            if (node == Node::V) {
                if (!scanner.append_text(value))
                    return scan_error(scanner, stream, part);
            } else if (node == Node::T) {
                // Several runs add up to one text, because the buffer is cleared only at the start
                // of <is>.
                if (!scanner.append_text(inline_text))
                    return scan_error(scanner, stream, part);
            }
            break;
        }
        case XmlScanner::Event::End: {
            const int depth = scanner.depth();
            if (depth >= TRACKED_DEPTH || open_nodes[depth] != Node::C)
                break;
            // `value` may be left over from an earlier cell here; complete_cell looks at it only
            // when has_value is set.
            const Next next = complete_cell(value);
            if (next != Next::Go)
                return next == Next::Stop;
            at_row_level = true;
            break;
        }
        case XmlScanner::Event::Eof:
            return true;
        case XmlScanner::Event::Error:
            return scan_error(scanner, stream, part);
        }
    }
}

// Inflating and parsing run on a second thread, the sink on the caller's.
// When `dimension` is given, it receives the recorded used range before the first
// cell reaches the sink (the part records it ahead of the cells).
bool WorkbookReader::Impl::scan_sheet_in_worker(int index, const CellSink& sink, SheetExtras* extras,
                                                std::optional<CellRange>* dimension)
{
    // The hand-off, `parsed` and `skipped` are used by the worker through references. They are
    // declared before `join`, which is destroyed first and so ends the thread before they go.
    CellHandOff hand_off;
    bool parsed = false;
    SkippedCells skipped;
    std::thread worker([&] {
        CellHandOff::Batch* batch = hand_off.take_free();
        auto hand_over = [&] {
            // A copy travels with the batch: `extras` belongs to this thread until the end.
            batch->dimension = extras ? extras->dimension : std::nullopt;
            hand_off.hand_over(batch);
        };
        parsed = batch && scan_sheet(index, [&](const CellRef& c) {
            batch->add(c);
            if (batch->full()) {
                hand_over();
                batch = hand_off.take_free();
            }
            // Without a batch the reader wants no more cells, and scan_sheet ends as it does for
            // any sink that stops.
            return batch != nullptr;
        }, extras, true, skipped);
        // Also done after a failure, so the cells read before the fault still reach the sink, and
        // with an empty batch, which brings the dimension of a sheet without cells.
        if (batch)
            hand_over();
        hand_off.finish();
    });
    // Should the sink throw, the worker is still stopped and joined.
    struct Join {
        CellHandOff& hand_off;
        std::thread& worker;
        void finish()
        {
            // finish() is called by hand on the normal way out and again by the destructor; the
            // second call finds nothing left to join.
            if (!worker.joinable())
                return;
            // Has to come before the join, or a worker waiting for a free batch would never end.
            hand_off.stop();
            worker.join();
        }
        ~Join() { finish(); }
    } join{hand_off, worker};
    bool stopped = false;
    while (CellHandOff::Batch* batch = hand_off.take_filled()) {
        // Done before the cells of the batch are handed out, so the sink can already use the range
        // for its first cell.
        if (dimension)
            *dimension = batch->dimension;
        batch->settle();
        for (const CellRef& c : batch->cells) {
            if (!sink(c)) {
                stopped = true;
                break;
            }
        }
        hand_off.give_back(batch);
        if (stopped)
            break;
    }
    // What the worker left out is settled once it has ended.
    join.finish();
    // An index out of range has been refused by scan_sheet, but it must not be used to look up a
    // name here.
    if (index >= 0 && index < int(sheets.size()))
        skipped.report(path, sheets[std::size_t(index)].name);
    // A read that the sink stopped is a success, even if the parser, running ahead, met a fault
    // further down. `parsed` is read only after the join, as the worker writes it.
    return stopped || parsed;
}


WorkbookReader::WorkbookReader() : d(std::make_unique<Impl>()) {}

// Defined here because the unique_ptr needs the complete Impl to destroy it.
WorkbookReader::~WorkbookReader() = default;

bool WorkbookReader::open(const QString& path)
{
    // The workbook open so far is closed in any case, even if the new one then fails to open.
    close();
    if (!d->package.open(path, &d->error))
        return false;
    d->path = path;
    std::string workbook_part;
    if (!d->find_workbook_part(workbook_part) || !d->read_workbook(workbook_part)) {
        // Kept aside because close() clears the error along with the half-loaded tables.
        const QString e = d->error;
        close();
        d->error = e;
        return false;
    }
    d->open = true;
    return true;
}

void WorkbookReader::close()
{
    d->package.close();
    d->path.clear();
    d->open = false;
    d->error.clear();
    d->sheets.clear();
    d->active = 0;
    d->date1904 = false;
    d->shared_text = std::string();
    // The leading 0 has to stay: shared_string_count() subtracts 1 from the size and would wrap
    // round on an empty vector.
    d->shared_offsets.assign(1, 0);
    d->style_format.clear();
    d->style_is_date.clear();
    d->format_codes.clear();
}

bool WorkbookReader::is_open() const { return d->open; }

QString WorkbookReader::error() const { return d->error; }

const std::vector<SheetInfo>& WorkbookReader::sheets() const { return d->sheets; }

int WorkbookReader::active_sheet() const { return d->active; }

int WorkbookReader::sheet_index(const QString& name) const
{
    // The name has to match exactly, upper and lower case included.
    for (std::size_t i = 0; i < d->sheets.size(); ++i)
        if (d->sheets[i].name == name)
            return int(i);
    return -1;
}

int WorkbookReader::worksheet_index(const QString& name) const
{
    const int index = sheet_index(name);
    // A name that belongs to another kind of sheet, such as a chart sheet, gives -1 just like an
    // unknown name.
    return index >= 0 && d->sheets[std::size_t(index)].is_worksheet ? index : -1;
}

int WorkbookReader::first_worksheet() const
{
    for (std::size_t i = 0; i < d->sheets.size(); ++i)
        if (d->sheets[i].is_worksheet)
            return int(i);
    return -1;
}

bool WorkbookReader::date1904() const { return d->date1904; }

std::size_t WorkbookReader::shared_string_count() const { return d->shared_offsets.size() - 1; }

std::string_view WorkbookReader::shared_string(std::size_t index) const
{
    // An index past the end gives an empty view, which looks the same as an empty string. Views
    // stay valid until the workbook is closed or another is opened.
    return index < shared_string_count() ? d->shared(index) : std::string_view();
}

bool WorkbookReader::stream_sheet(int index, const CellSink& sink)
{
    // Cleared first, so that an error found after the call belongs to this read and not to an
    // earlier one.
    d->error.clear();
    return d->scan_sheet_in_worker(index, sink, nullptr);
}

// `dimension` must not be null. It stays empty when the sheet records no range or an unreadable
// one.
bool WorkbookReader::stream_sheet(int index, const CellSink& sink, std::optional<CellRange>* dimension)
{
    d->error.clear();
    // scan_sheet looks at the recorded range only when it is given extras. The merged ranges
    // gathered on the way are not used here.
    Impl::SheetExtras extras;
    *dimension = std::nullopt;
    return d->scan_sheet_in_worker(index, sink, &extras, dimension);
}

std::optional<Sheet> WorkbookReader::read_sheet(int index)
{
    d->error.clear();
    Sheet sheet;
    Impl::SheetExtras extras;
    const bool ok = d->scan_sheet_in_worker(index, [&](const CellRef& c) {
        Cell cell;
        cell.kind = c.kind;
        cell.number = c.number;
        // Copied, because the text is a view into a batch that goes back to the parser after this
        // call.
        cell.text = qs(c.text);
        cell.is_date = c.is_date;
        cell.has_formula = c.has_formula;
        cell.number_format = number_format(c.style);
        sheet.put(c.row, c.col, std::move(cell));
        return true;
    }, &extras);
    // Cells gathered before the failure are dropped with `sheet`: the caller gets the whole sheet
    // or nothing.
    if (!ok)
        return std::nullopt;
    // The worker filled `extras`, but it has been joined by now, so they can be read and moved
    // from here.
    sheet.dimension = extras.dimension;
    sheet.merged = std::move(extras.merged);
    return sheet;
}

QString WorkbookReader::number_format(int style) const
{
    // Covers negative numbers, styles past the table and workbooks without a styles part.
    if (style < 0 || std::size_t(style) >= d->style_format.size())
        return QStringLiteral("General");
    return d->format_codes[d->style_format[std::size_t(style)]];
}

} // namespace xlsx
