/*
 * Drives Excel through COM calls made by name. Application::start creates and sets up the process,
 * its open methods hand out a Workbook, and that hands out Sheet and Name objects holding
 * references of their own. Results come back as a bool or a pointer that is null on failure, with
 * the reason in the caller's Error. Cell contents travel from a VARIANT through cell_rows_of and
 * cell_value_of into CellRows. A Workbook does not keep its Application alive, so the caller must
 * hold the Application until the workbook and its objects are gone.
 */
#include "platform/windows/excel_com.h"

#include <algorithm>

namespace excel {

using com::Args;
using com::Dispatch;
using com::Error;
using com::Variant;

namespace {

// A null error is accepted: the failure then shows in the caller's return value alone.
void report(Error* error, HRESULT hr)
{
    if (error)
        *error = Error{std::int32_t(hr), com::hresult_text(hr)};
}

// collection.Count, then collection.Item(i).Name for i = 1 … Count.
bool item_names(const Dispatch& collection, std::vector<std::wstring>* out, Error* error)
{
    long count = 0;
    if (!collection.get_long(L"Count", &count, error))
        return false;
    // Cleared only once Count was read. A failure further on leaves the names gathered so far, so
    // the list counts only when the result is true.
    out->clear();
    for (long i = 1; i <= count; ++i) {
        const Dispatch item = collection.get_object(L"Item", {Variant::integer(i)}, error);
        std::wstring name;
        if (!item || !item.get_text(L"Name", &name, error))
            return false;
        out->push_back(std::move(name));
    }
    return true;
}

// With VT_BYREF the VARIANT holds a pointer to the array pointer, which takes one more step. The
// result is borrowed: it must not be destroyed here or used after the VARIANT is gone.
SAFEARRAY* array_of(const VARIANT& v)
{
    if (!(v.vt & VT_ARRAY))
        return nullptr;
    return (v.vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray;
}

// Ignores VT_BYREF only, so an array of plain doubles (VT_ARRAY | VT_R8) fails the test. Callers
// need that certainty before they read the data as VARIANT elements.
bool is_variant_array(const VARIANT& v) { return (v.vt & ~VT_BYREF) == (VT_ARRAY | VT_VARIANT); }

} // namespace

// A code outside the list keeps its number in the text: 2051 gives "#ERROR 2051".
std::wstring error_value_text(long cverr_code)
{
    switch (cverr_code) {
    case 2000: return L"#NULL!";
    case 2007: return L"#DIV/0!";
    case 2015: return L"#VALUE!";
    case 2023: return L"#REF!";
    case 2029: return L"#NAME?";
    case 2036: return L"#NUM!";
    case 2042: return L"#N/A";
    case 2043: return L"#GETTING_DATA";
    case 2045: return L"#SPILL!";
    case 2047: return L"#BLOCKED!";
    case 2048: return L"#UNKNOWN!";
    case 2049: return L"#FIELD!";
    case 2050: return L"#CALC!";
    default: return L"#ERROR " + std::to_wstring(cverr_code);
    }
}

// Handles the types with a meaning of their own first, then leaves the rest to COM's conversion,
// to a double or else to text. What resists both keeps the kind Empty, without an error for the
// caller.
CellValue cell_value_of(const VARIANT& v)
{
    CellValue out;
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return out;
    case VT_BSTR:
        out.kind = CellValue::Kind::Text;
        // SysStringLen keeps NULs inside the string. A null BSTR is an empty string in COM, so it
        // gives an empty Text and not the kind Empty.
        out.text.assign(v.bstrVal ? v.bstrVal : L"", v.bstrVal ? SysStringLen(v.bstrVal) : 0);
        return out;
    case VT_BOOL:
        out.kind = CellValue::Kind::Boolean;
        // VARIANT_TRUE is -1, so the flag is compared and turned into 1 instead of being copied.
        out.number = v.boolVal != VARIANT_FALSE ? 1 : 0;
        return out;
    case VT_ERROR:
        // Excel's error values come as 0x800A0000 plus the CVErr code.
        out.kind = CellValue::Kind::Error;
        // The mask leaves the low word: 0x800A07FA becomes 0x07FA, which is 2042 and so "#N/A".
        out.text = error_value_text(long(v.scode & 0xFFFF));
        return out;
    case VT_DATE: {
        SYSTEMTIME t{};
        // A date that cannot be split into its parts leaves the switch and is tried as a number
        // below.
        if (VariantTimeToSystemTime(v.date, &t)) {
            out.kind = CellValue::Kind::DateTime;
            out.date_time = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
            return out;
        }
        break;
    }
    default:
        break;
    }
    // Numbers of every width, currency and decimals come out as floating values.
    Variant number;
    // Tried before text, because a currency or decimal value would convert to text just as well
    // and lose its kind. The result goes into a VARIANT of its own, so v stays as it was.
    if (SUCCEEDED(VariantChangeType(&number.raw(), const_cast<VARIANT*>(&v), 0, VT_R8))) {
        out.kind = CellValue::Kind::Number;
        out.number = number.raw().dblVal;
        return out;
    }
    Variant text;
    if (SUCCEEDED(VariantChangeType(&text.raw(), const_cast<VARIANT*>(&v), 0, VT_BSTR)) && text.to_text(&out.text))
        out.kind = CellValue::Kind::Text;
    return out;
}

// Brings both shapes of Range.Value to one form, so a caller can index rows and columns without
// knowing which shape came. For a `columns` of 1 or more each row has exactly that many values:
// those the array lacks stay Empty, those beyond are left out.
bool cell_rows_of(const Variant& value, int columns, CellRows* out, Error* error)
{
    out->clear();
    const VARIANT& v = value.raw();
    if (!(v.vt & VT_ARRAY)) {
        // One cell: one row holding it; no value at all: no rows.
        if (value.is_empty())
            return true;
        // The lower limit of 1 is there for row[0], which is written next.
        std::vector<CellValue> row(static_cast<std::size_t>(std::max(columns, 1)));
        row[0] = cell_value_of((v.vt & VT_BYREF) && v.pvarVal ? *v.pvarVal : v);
        out->push_back(std::move(row));
        return true;
    }
    SAFEARRAY* array = array_of(v);
    // The loop below reads raw VARIANT elements by row and column, so any other element type or
    // number of dimensions has to be refused here.
    if (!array || !is_variant_array(v) || SafeArrayGetDim(array) != 2) {
        report(error, DISP_E_TYPEMISMATCH);
        return false;
    }
    // Dimension 1 runs over the rows, dimension 2 over the columns (Excel gives
    // arr(1 To rows, 1 To columns)).
    LONG first_row = 0, last_row = -1, first_col = 0, last_col = -1;
    SafeArrayGetLBound(array, 1, &first_row);
    SafeArrayGetUBound(array, 1, &last_row);
    SafeArrayGetLBound(array, 2, &first_col);
    SafeArrayGetUBound(array, 2, &last_col);
    // Both bounds are included, hence the + 1: 1 to 3 makes 3 rows. The starting bounds 0 and -1
    // make 0, and a block without rows or columns is a success with an empty result.
    const long rows = last_row - first_row + 1;
    const long cols = last_col - first_col + 1;
    if (rows <= 0 || cols <= 0)
        return true;
    VARIANT* data = nullptr;
    if (const HRESULT hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&data)); FAILED(hr)) {
        report(error, hr);
        return false;
    }
    // A safe array is stored column by column: the first dimension changes fastest.
    const long kept = std::min<long>(cols, columns);
    out->reserve(std::size_t(rows));
    for (long r = 0; r < rows; ++r) {
        // Sized by `columns` and not by `kept`, so cells past the array's width are there as
        // Empty.
        std::vector<CellValue> row(static_cast<std::size_t>(columns));
        // The step from column to column is the full row count. In a block of 3 rows and 2 columns
        // the cell at r = 1, c = 1 is data[1 + 1 * 3], the fifth of six.
        for (long c = 0; c < kept; ++c)
            row[std::size_t(c)] = cell_value_of(data[r + c * rows]);
        out->push_back(std::move(row));
    }
    // Ends the lock that SafeArrayAccessData took; an array still locked cannot be destroyed. The
    // rows hold copies, so they do not need `data` any more.
    SafeArrayUnaccessData(array);
    return true;
}

bool Sheet::used_range(UsedRange* out, Error* error) const
{
    const Dispatch used = sheet_.get_object(L"UsedRange", error);
    if (!used)
        return false;
    // If Rows fails, the empty Dispatch below ends the chain without another call, so error still
    // tells about Rows. Fields of *out may be partly written when a later read fails.
    const Dispatch rows = used.get_object(L"Rows", error);
    const Dispatch columns = rows ? used.get_object(L"Columns", error) : Dispatch();
    return columns && used.get_long(L"Row", &out->row, error) && used.get_long(L"Column", &out->column, error)
           && rows.get_long(L"Count", &out->rows, error) && columns.get_long(L"Count", &out->columns, error);
}

// Fetches the whole block with a single Value call, as a call per cell would cross into Excel's
// process each time. Both corners are included: columns 2 to 4 make 4 - 2 + 1 = 3 values per row.
bool Sheet::read_range(long first_row, long first_col, long last_row, long last_col, CellRows* out, Error* error) const
{
    // Cells(r, c) is Cells.Item(r, c).
    const Dispatch cells = sheet_.get_object(L"Cells", error);
    if (!cells)
        return false;
    const Dispatch top_left = cells.get_object(L"Item", {Variant::integer(first_row), Variant::integer(first_col)}, error);
    const Dispatch bottom_right =
        top_left ? cells.get_object(L"Item", {Variant::integer(last_row), Variant::integer(last_col)}, error) : Dispatch();
    if (!bottom_right)
        return false;
    const Dispatch range =
        sheet_.get_object(L"Range", {Variant::object(top_left.get()), Variant::object(bottom_right.get())}, error);
    Variant value;
    if (!range || !range.get(L"Value", &value, error))
        return false;
    return cell_rows_of(value, int(last_col - first_col + 1), out, error);
}

bool Name::refers_to(std::wstring* out, Error* error) const { return object_.get_text(L"RefersTo", out, error); }

// Only whether the property can be read matters; the range itself is dropped at once. Excel raises
// an error for a name that stands for a constant or a lost reference. Other failures of the call
// give false as well, so the reason is in error.
bool Name::refers_to_range(Error* error) const { return bool(object_.get_object(L"RefersToRange", error)); }

bool Name::delete_name(Error* error) const { return object_.call(L"Delete", {}, nullptr, error); }

// A destructor has nobody to report to, so the error is dropped. After a close that went through,
// this call returns at once.
Workbook::~Workbook()
{
    Error ignored;
    close(&ignored);
}

// Sheets includes chart sheets, while worksheet_names goes through Worksheets and lists only
// sheets with cells.
bool Workbook::sheet_names(std::vector<std::wstring>* out, Error* error) const
{
    const Dispatch sheets = book_.get_object(L"Sheets", error);
    return sheets && item_names(sheets, out, error);
}

std::unique_ptr<Sheet> Workbook::sheet_named(const std::wstring& name, Error* error) const
{
    const Dispatch sheets = book_.get_object(L"Sheets", error);
    Dispatch sheet = sheets ? sheets.get_object(L"Item", {Variant::text(name)}, error) : Dispatch();
    return sheet ? std::make_unique<Sheet>(std::move(sheet)) : nullptr;
}

std::unique_ptr<Sheet> Workbook::active_sheet(Error* error) const
{
    Dispatch sheet = book_.get_object(L"ActiveSheet", error);
    return sheet ? std::make_unique<Sheet>(std::move(sheet)) : nullptr;
}

// position counts from 1, as Excel does, and is passed on unchanged.
std::unique_ptr<Sheet> Workbook::sheet_at(long position, Error* error) const
{
    const Dispatch sheets = book_.get_object(L"Sheets", error);
    Dispatch sheet = sheets ? sheets.get_object(L"Item", {Variant::integer(position)}, error) : Dispatch();
    return sheet ? std::make_unique<Sheet>(std::move(sheet)) : nullptr;
}

bool Workbook::link_sources(std::vector<std::wstring>* out, Error* error) const
{
    out->clear();
    Variant links;
    if (!book_.call(L"LinkSources", {Variant::integer(XL_EXCEL_LINKS)}, &links, error))
        return false;
    // Empty when the workbook has no links; else a one-dimensional array of names.
    if (links.is_empty())
        return true;
    SAFEARRAY* array = array_of(links.raw());
    if (!array || !is_variant_array(links.raw()) || SafeArrayGetDim(array) != 1) {
        report(error, DISP_E_TYPEMISMATCH);
        return false;
    }
    LONG first = 0, last = -1;
    SafeArrayGetLBound(array, 1, &first);
    SafeArrayGetUBound(array, 1, &last);
    VARIANT* data = nullptr;
    if (const HRESULT hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&data)); FAILED(hr)) {
        report(error, hr);
        return false;
    }
    // data starts at index 0 whatever the array's lower bound is: with bounds 1 to 3, i runs from
    // 0 to 2.
    for (LONG i = 0; i <= last - first; ++i) {
        Variant item;
        std::wstring text;
        // Works on a copy, which item frees by itself. An entry that cannot be read as text is
        // left out without failing the call.
        if (SUCCEEDED(VariantCopy(&item.raw(), &data[i])) && item.to_text(&text))
            out->push_back(std::move(text));
    }
    SafeArrayUnaccessData(array);
    return true;
}

// link is to be one of the texts from link_sources, which asks for the same link type.
bool Workbook::break_link(const std::wstring& link, Error* error) const
{
    return book_.call(L"BreakLink", {{L"Name", Variant::text(link)}, {L"Type", Variant::integer(XL_EXCEL_LINKS)}},
                      nullptr, error);
}

// Each Name keeps the object fetched for it. Deleting one therefore leaves the others valid,
// whereas positions in the collection would shift with each deletion.
bool Workbook::names(std::vector<Name>* out, Error* error) const
{
    out->clear();
    const Dispatch names = book_.get_object(L"Names", error);
    long count = 0;
    if (!names || !names.get_long(L"Count", &count, error))
        return false;
    for (long i = 1; i <= count; ++i) {
        Dispatch name = names.get_object(L"Item", {Variant::integer(i)}, error);
        std::wstring text;
        if (!name || !name.get_text(L"Name", &text, error))
            return false;
        out->emplace_back(std::move(text), std::move(name));
    }
    return true;
}

bool Workbook::worksheet_names(std::vector<std::wstring>* out, Error* error) const
{
    const Dispatch sheets = book_.get_object(L"Worksheets", error);
    return sheets && item_names(sheets, out, error);
}

// Alerts are off since start, so Excel replaces an existing file at path without asking.
// Afterwards the open workbook stands for the new file, and save() writes there.
bool Workbook::save_as_macro_enabled(const std::wstring& path, Error* error) const
{
    return book_.call(L"SaveAs", {Variant::text(path), {L"FileFormat", Variant::integer(XL_WORKBOOK_MACRO_ENABLED)}},
                      nullptr, error);
}

// Gives an empty Dispatch when a step fails; the callers below test for that before they use the
// sheet.
Dispatch Workbook::worksheet(const std::wstring& sheet, Error* error) const
{
    const Dispatch sheets = book_.get_object(L"Worksheets", error);
    return sheets ? sheets.get_object(L"Item", {Variant::text(sheet)}, error) : Dispatch();
}

bool Workbook::set_cell_text(const std::wstring& sheet, const std::wstring& cell, const std::wstring& text,
                             Error* error) const
{
    const Dispatch ws = worksheet(sheet, error);
    const Dispatch range = ws ? ws.get_object(L"Range", {Variant::text(cell)}, error) : Dispatch();
    // Excel reads a value it is given like typed input ("0123" would become a number, a
    // leading "=" a formula); the apostrophe keeps it the text it is and is not part of
    // the cell's value.
    return range && range.put(L"Value", Variant::text(L"'" + text), error);
}

// Excel refuses to hide the last visible sheet of a workbook, so show another one first.
bool Workbook::set_sheet_visible(const std::wstring& sheet, bool visible, Error* error) const
{
    const Dispatch ws = worksheet(sheet, error);
    return ws && ws.put(L"Visible", Variant::integer(visible ? XL_SHEET_VISIBLE : XL_SHEET_HIDDEN), error);
}

bool Workbook::activate_sheet(const std::wstring& sheet, Error* error) const
{
    const Dispatch ws = worksheet(sheet, error);
    return ws && ws.call(L"Activate", {}, nullptr, error);
}

bool Workbook::save(Error* error) const { return book_.call(L"Save", {}, nullptr, error); }

// Exports whichever sheet is active, so activate_sheet has to come first when a certain one is
// wanted.
bool Workbook::export_active_sheet_pdf(const std::wstring& path, Error* error) const
{
    const Dispatch sheet = book_.get_object(L"ActiveSheet", error);
    return sheet && sheet.call(L"ExportAsFixedFormat", {Variant::integer(XL_TYPE_PDF), Variant::text(path)}, nullptr, error);
}

// The false is Excel's SaveChanges: changes not yet saved are lost, so save() must come before
// this.
bool Workbook::close(Error* error)
{
    if (closed_)
        return true;
    // Only a close that went through counts: a busy refusal is tried again by the caller.
    if (!book_.call(L"Close", {Variant::boolean(false)}, nullptr, error))
        return false;
    closed_ = true;
    // Excel can stay in memory after Quit as long as a client holds a reference, so this one is
    // given up here and not only in the destructor.
    book_.reset();
    return true;
}

std::unique_ptr<Application> Application::start(Error* error)
{
    // Built before the COM object, so that apartment_ already exists when the instance is created.
    // The private constructor rules out make_unique.
    std::unique_ptr<Application> excel(new Application());
    // Excel registers as a single-use server: creating one always starts a new process.
    excel->app_ = com::create_instance(L"Excel.Application", error);
    if (!excel->app_)
        return nullptr;
    const Dispatch& app = excel->app_;
    if (!app.put(L"Visible", Variant::boolean(false), error) || !app.put(L"DisplayAlerts", Variant::boolean(false), error)
        || !app.put(L"AskToUpdateLinks", Variant::boolean(false), error)) {
        // The process already runs at this point, so it is ended before the caller gets null.
        excel->quit();
        return nullptr;
    }
    Error ignored;
    // Unlike the three settings above, this one may fail without stopping the start.
    app.put(L"EnableEvents", Variant::boolean(false), &ignored);
    return excel;
}

Application::~Application() { quit(); }

std::unique_ptr<Workbook> Application::open(const std::wstring& path, Error* error) const
{
    const Dispatch books = app_.get_object(L"Workbooks", error);
    Dispatch book = books ? books.call_object(L"Open", {Variant::text(path), {L"UpdateLinks", Variant::integer(0)}}, error)
                          : Dispatch();
    return book ? std::make_unique<Workbook>(std::move(book)) : nullptr;
}

// ReadOnly keeps the damaged file as it is on disk; the repair happens in the copy Excel loads.
std::unique_ptr<Workbook> Application::open_for_repair(const std::wstring& path, Error* error) const
{
    const Dispatch books = app_.get_object(L"Workbooks", error);
    Dispatch book = books ? books.call_object(L"Open",
                                              {Variant::text(path),
                                               {L"UpdateLinks", Variant::integer(0)},
                                               {L"ReadOnly", Variant::boolean(true)},
                                               {L"CorruptLoad", Variant::integer(XL_REPAIR_FILE)}},
                                              error)
                          : Dispatch();
    return book ? std::make_unique<Workbook>(std::move(book)) : nullptr;
}

// app_ is empty after the first call, whether Quit went through or not, so further calls do
// nothing. The destructor and the failure path in start rely on this.
void Application::quit()
{
    if (!app_)
        return;
    Error ignored;
    com::retry_when_rejected([&](Error* e) { return app_.call(L"Quit", {}, nullptr, e); }, &ignored, BUSY_ATTEMPTS,
                             BUSY_DELAY_MS);
    app_.reset();
}

} // namespace excel
