// An out-of-process automation server that imitates the few Excel and Outlook objects the
// backends (excel_com.cpp, outlook_com.cpp) call, for tests/windows/com_check.cpp under
// Wine. scripts/wine-check.sh registers it under "Excel.Application" and
// "Outlook.Application" in its private prefix only. Every call is appended to
// automation_calls.log beside this program (UTF-8, one line each), with its arguments in
// the order and of the kinds the caller sent, so the check can compare them.
//
// Excel: a workbook with the sheets "Tổng hợp" and "Bảng giá 😀" whose used range is
// 3 rows by 4 columns of mixed kinds; Quit is refused as busy three times (twice
// RPC_E_CALL_REJECTED, then RPC_E_SERVERCALL_RETRYLATER) before it goes through.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <oaidl.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// The registration of the two program names has to lead to exactly these ids, since wmain()
// registers its class objects under them.
const CLSID EXCEL_CLSID = {0x6a1c3e10, 0x7d4b, 0x4f2a, {0x9e, 0x51, 0x0b, 0x8c, 0x2d, 0x7f, 0x4a, 0x01}};
const CLSID OUTLOOK_CLSID = {0x6a1c3e10, 0x7d4b, 0x4f2a, {0x9e, 0x51, 0x0b, 0x8c, 0x2d, 0x7f, 0x4a, 0x02}};

// The position in this table gives the DISPID: entry k has id k + 1, so "Visible" is 1 and "Open"
// is 6. All kinds of object share the table, so a name can resolve on an object that lacks the
// member; the refusal then comes from Invoke. A member added to answer() needs its name here as
// well.
const std::vector<std::wstring> MEMBERS = {
    L"Visible", L"DisplayAlerts", L"AskToUpdateLinks", L"EnableEvents", L"Workbooks", L"Open", L"Sheets",
    L"Worksheets", L"ActiveSheet", L"Count", L"Item", L"Name", L"UsedRange", L"Row", L"Column", L"Rows",
    L"Columns", L"Cells", L"Range", L"Value", L"BreakLink", L"SaveAs", L"ExportAsFixedFormat", L"Close",
    L"Quit", L"CreateItem", L"To", L"CC", L"Subject", L"Body", L"Attachments", L"Add", L"DeferredDeliveryTime",
    L"Save", L"Send", L"LinkSources"};
// Names of named arguments, numbered from FIRST_ARGUMENT_ID: "UpdateLinks" is 1000 and "ReadOnly"
// is 1001. "Name" is in both tables and gets a different id from each.
const std::vector<std::wstring> ARGUMENTS = {L"UpdateLinks", L"ReadOnly", L"CorruptLoad", L"Name", L"Type",
                                             L"FileFormat"};
constexpr DISPID FIRST_ARGUMENT_ID = 1000;

// The order is the sheet position, counted from 1 by the client.
const std::vector<std::wstring> SHEETS = {L"Tổng hợp", L"Bảng giá 😀"};
constexpr long USED_ROWS = 3;
constexpr long USED_COLUMNS = 4;

// Indexed by the number of earlier Quit calls and capped at the last entry, so the fourth call and
// any later one succeed. The counter belongs to the process, not to one application object.
HRESULT quit_answers[] = {RPC_E_CALL_REJECTED, RPC_E_CALL_REJECTED, RPC_E_SERVERCALL_RETRYLATER, S_OK};
int quit_calls = 0;
// Counts the Object instances, not the factories. Reaching 0 ends the message loop in wmain().
long live_objects = 0;

std::wstring log_path()
{
    wchar_t self[MAX_PATH];
    // The call in the argument list fills `self` and returns the length before the string copies
    // from it. The part up to the last backslash is the program's folder.
    const std::wstring path(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
    return path.substr(0, path.rfind(L'\\')) + L"\\automation_calls.log";
}

void log_line(const std::wstring& text)
{
    const std::wstring line = text + L"\n";
    // The first call only measures, the second converts. With the length given explicitly no
    // terminating null is counted: "Ánh" and its line break are 4 UTF-16 units and 5 bytes.
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), bytes.data(), size, nullptr, nullptr);
    // Append access puts each line at the end, and the file is closed again after it, so the log
    // is complete up to the last call however the process ends. Nothing here empties the file:
    // lines of an earlier run stay in front.
    const HANDLE file = CreateFileW(log_path().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// One class plays all these objects; the kind decides which members answer() accepts. Count stands
// for what both Rows and Columns return, so the log shows the same name for the two.
enum class Kind { ExcelApp, Workbooks, Workbook, Sheets, Sheet, Range, Count, Cells, OutlookApp, Mail, Attachments };

const wchar_t* kind_name(Kind kind)
{
    switch (kind) {
    case Kind::ExcelApp: return L"Excel";
    case Kind::Workbooks: return L"Workbooks";
    case Kind::Workbook: return L"Workbook";
    case Kind::Sheets: return L"Sheets";
    case Kind::Sheet: return L"Sheet";
    case Kind::Range: return L"Range";
    case Kind::Count: return L"Rows/Columns";
    case Kind::Cells: return L"Cells";
    case Kind::OutlookApp: return L"Outlook";
    case Kind::Mail: return L"MailItem";
    case Kind::Attachments: return L"Attachments";
    }
    return L"?";
}

class Object;
// The living objects by address. A dispatch pointer from the client is looked up here before it is
// used as an Object: COM hands one of our own objects back as its original pointer, while a
// foreign one is not found.
std::set<Object*> objects;

// One object of the model. A range knows its first cell and size; a sheet its position;
// a Rows/Columns object its count.
class Object : public IDispatch {
public:
    // What `a` and `b` mean depends on the kind: first row and column for a Range, the position
    // from 1 for a Sheet, the number itself for a Count. A new object starts with one reference,
    // which belongs to whoever created it.
    Object(Kind kind, long a = 0, long b = 0, long rows = 1, long columns = 1)
        : kind_(kind), a_(a), b_(b), rows_(rows), columns_(columns)
    {
        ++live_objects;
        objects.insert(this);
    }
    virtual ~Object()
    {
        objects.erase(this);
        // The last object gone: the client has let go of everything.
        if (--live_objects == 0)
            PostQuitMessage(0);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // A plain counter is enough, because the single-threaded apartment set up in wmain() brings
    // all calls in on one thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is copied first because the member is gone once the object has deleted itself.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // The first name is a member, the others are its named arguments, and each group has its own
    // table. {"Open", "ReadOnly"} gives 6 and 1001. Case is ignored. An unknown name makes the
    // whole call fail, but the loop goes on so that the remaining names still get their ids.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        HRESULT result = S_OK;
        for (UINT i = 0; i < count; ++i) {
            const std::vector<std::wstring>& table = i == 0 ? MEMBERS : ARGUMENTS;
            ids[i] = DISPID_UNKNOWN;
            for (std::size_t k = 0; k < table.size(); ++k) {
                if (lstrcmpiW(table[k].c_str(), names[i]) == 0)
                    ids[i] = DISPID(k) + (i == 0 ? 1 : FIRST_ARGUMENT_ID);
            }
            if (ids[i] == DISPID_UNKNOWN)
                result = DISP_E_UNKNOWNNAME;
        }
        return result;
    }
    // Turns the id back into a name, writes the arguments as text, lets answer() do the work and
    // then logs the call together with its outcome. An id outside the table returns before
    // anything is logged.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT*) override
    {
        if (id < 1 || std::size_t(id) > MEMBERS.size())
            return DISP_E_MEMBERNOTFOUND;
        const std::wstring& member = MEMBERS[std::size_t(id - 1)];
        // Positional arguments come last to first, after the named ones.
        std::vector<VARIANT*> positional;
        std::wstring text;
        // Walks down from the last entry to get the caller's order. With three arguments, one of
        // them named, it visits entries 2 and 1 and leaves entry 0 to the named loop. The new
        // value of a property put counts as named too, so it does not end up among the positional
        // ones.
        for (UINT i = params->cArgs; i-- > params->cNamedArgs;)
            positional.push_back(&params->rgvarg[i]);
        for (const VARIANT* v : positional)
            text += (text.empty() ? L"" : L", ") + describe(*v);
        for (UINT i = 0; i < params->cNamedArgs; ++i) {
            const DISPID named = params->rgdispidNamedArgs[i];
            // The value of a property put is written after the equals sign below, so it is left
            // out of the argument list.
            if (named == DISPID_PROPERTYPUT)
                continue;
            text += (text.empty() ? L"" : L", ") + ARGUMENTS[std::size_t(named - FIRST_ARGUMENT_ID)] + L":="
                    + describe(params->rgvarg[i]);
        }
        std::wstring call = std::wstring(kind_name(kind_)) + L"." + member;
        // A put is logged like an assignment, for example Excel.Visible = True; its value is in
        // entry 0.
        if (flags & DISPATCH_PROPERTYPUT) {
            call += (text.empty() ? L"" : L"(" + text + L")") + L" = " + describe(params->rgvarg[0]);
        } else {
            // Round brackets mark a pure method call, even without arguments: Excel.Quit(). A call
            // that also allows a property read is logged as a read, with square brackets if it has
            // arguments: Sheets.Item[long 1].
            call += (flags & DISPATCH_METHOD) && !(flags & DISPATCH_PROPERTYGET) ? L"(" + text + L")"
                    : text.empty()                                                ? L""
                                                                                  : L"[" + text + L"]";
        }
        const HRESULT hr = answer(member, flags, positional, result, exception);
        // Anything but S_OK is appended, so the first refused Quit reads Excel.Quit() ->
        // 0x80010001.
        log_line(hr == S_OK ? call : call + L" -> " + hex(hr));
        return hr;
    }

private:
    static std::wstring hex(HRESULT hr)
    {
        wchar_t code[16];
        std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
        return code;
    }

    // Writes the kind along with the value, so the check can tell long 1 from short 1 or from "1".
    // Kinds without a case show only their number: a VT_DATE becomes <type 7>, without its value.
    static std::wstring describe(const VARIANT& v)
    {
        switch (v.vt) {
        case VT_BSTR: {
            // One line per call: line breaks are written as \r and \n.
            std::wstring text;
            for (const wchar_t c : std::wstring(v.bstrVal, SysStringLen(v.bstrVal)))
                text += c == L'\r' ? L"\\r" : c == L'\n' ? L"\\n" : std::wstring(1, c);
            return L"\"" + text + L"\"";
        }
        case VT_I4: return L"long " + std::to_wstring(v.lVal);
        case VT_I2: return L"short " + std::to_wstring(v.iVal);
        case VT_BOOL: return v.boolVal ? L"True" : L"False";
        case VT_DISPATCH: {
            // The pointer is only compared with the known addresses and not followed unless it is
            // found.
            const auto found = objects.find(static_cast<Object*>(v.pdispVal));
            return found == objects.end() ? L"<foreign object>" : (*found)->label();
        }
        default: return L"<type " + std::to_wstring(v.vt) + L">";
        }
    }

    std::wstring label() const
    {
        return std::wstring(kind_name(kind_)) + L"(" + std::to_wstring(a_) + L"," + std::to_wstring(b_) + L")";
    }

    // Takes over the reference the object was created with and passes it on to the caller. If the
    // caller wants no result, that reference is released, which deletes a new object at once.
    static HRESULT give(VARIANT* result, Object* object)
    {
        if (!result) {
            object->Release();
            return S_OK;
        }
        VariantInit(result);
        result->vt = VT_DISPATCH;
        result->pdispVal = object;
        return S_OK;
    }
    static HRESULT give(VARIANT* result, long value)
    {
        if (result) {
            VariantInit(result);
            result->vt = VT_I4;
            result->lVal = value;
        }
        return S_OK;
    }
    // The string is allocated for the caller, who frees it by clearing the variant.
    static HRESULT give(VARIANT* result, const std::wstring& value)
    {
        if (result) {
            VariantInit(result);
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocStringLen(value.data(), UINT(value.size()));
        }
        return S_OK;
    }
    // Reports an error the automation way: the real code and the texts go into the exception
    // record, and the call itself returns DISP_E_EXCEPTION. The log therefore shows that general
    // code. The allocated strings pass to the caller.
    static HRESULT raise(EXCEPINFO* exception, HRESULT code, const wchar_t* description)
    {
        if (exception) {
            *exception = EXCEPINFO{};
            exception->scode = code;
            exception->bstrSource = SysAllocString(L"Varnelle test server");
            exception->bstrDescription = SysAllocString(description);
        }
        return DISP_E_EXCEPTION;
    }

    // The cells of the used range, row by row: text with Vietnamese letters and an emoji,
    // a floating number, a whole number, a date-time, a boolean, an error value, empty.
    static void fill_cell(VARIANT* cell, long row, long column)
    {
        VariantInit(cell);
        // Numbers the cells row by row from 0, with row and column counted from 1. Row 2, column 3
        // gives 1 * 4 + 2 = 6, the text "0123". Numbers 7 to 11, the end of row 2 and all of row
        // 3, stay empty.
        switch ((row - 1) * USED_COLUMNS + (column - 1)) {
        case 0: cell->vt = VT_BSTR, cell->bstrVal = SysAllocString(L"Nguyễn Thị Ánh 😀"); break;
        case 1: cell->vt = VT_R8, cell->dblVal = 12345.25; break;
        case 2: cell->vt = VT_I4, cell->lVal = 7; break;
        // A whole number of days plus a fraction; the .5 is noon, so a reader that drops the time
        // of day is noticed.
        case 3: cell->vt = VT_DATE, cell->date = 45413.5; break;
        case 4: cell->vt = VT_BOOL, cell->boolVal = VARIANT_TRUE; break;
        case 5: cell->vt = VT_ERROR, cell->scode = SCODE(0x800A07FA); break;
        // Text made of digits: treated as a number it would lose its leading zero.
        case 6: cell->vt = VT_BSTR, cell->bstrVal = SysAllocString(L"0123"); break;
        default: break; // empty
        }
    }

    HRESULT range_value(VARIANT* result) const
    {
        // Two dimensions, rows first, both with lower bound 1 as in the arrays Excel returns, so a
        // client that counts from 0 fails here too.
        SAFEARRAYBOUND bounds[2] = {{ULONG(rows_), 1}, {ULONG(columns_), 1}};
        SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
        for (long r = 0; r < rows_; ++r) {
            for (long c = 0; c < columns_; ++c) {
                LONG index[2] = {r + 1, c + 1};
                VARIANT cell;
                // The array counts from 1 within the range, but the content is taken by sheet
                // position. In a range starting at row 2, column 2, element (1, 1) is that cell.
                fill_cell(&cell, a_ + r, b_ + c);
                SafeArrayPutElement(array, index, &cell);
                // SafeArrayPutElement stored a copy, so the cell's own string has to be freed
                // here.
                VariantClear(&cell);
            }
        }
        VariantInit(result);
        result->vt = VT_ARRAY | VT_VARIANT;
        result->parray = array;
        return S_OK;
    }

    // Accepts a member only for the kinds that have it; whatever falls out of the switch ends as
    // DISP_E_MEMBERNOTFOUND. Values that are set are not stored: they are accepted, and the log is
    // the only trace of them.
    HRESULT answer(const std::wstring& member, WORD flags, const std::vector<VARIANT*>& positional, VARIANT* result,
                   EXCEPINFO* exception)
    {
        const bool put = flags & DISPATCH_PROPERTYPUT;
        auto is = [&](const wchar_t* name) { return member == name; };
        // Reads a positional argument as a long, whatever kind was sent. A missing or
        // unconvertible one gives -1, which matches no sheet position.
        auto number = [&](std::size_t i) {
            VARIANT converted;
            VariantInit(&converted);
            const bool ok = i < positional.size() && SUCCEEDED(VariantChangeType(&converted, positional[i], 0, VT_I4));
            return ok ? long(converted.lVal) : -1L;
        };
        switch (kind_) {
        case Kind::ExcelApp:
            if (put && (is(L"Visible") || is(L"DisplayAlerts") || is(L"AskToUpdateLinks") || is(L"EnableEvents")))
                return S_OK;
            if (is(L"Workbooks"))
                return give(result, new Object(Kind::Workbooks));
            // Advances the shared counter with each call, so repeating Quit is what finally gets
            // the S_OK.
            if (is(L"Quit"))
                return quit_answers[std::min(quit_calls++, 3)];
            break;
        case Kind::Workbooks:
            // No file is opened: the path and the options only reach the log, and the workbook
            // returned has the same content for any path.
            if (is(L"Open"))
                return give(result, new Object(Kind::Workbook));
            break;
        case Kind::Workbook:
            if (is(L"Sheets") || is(L"Worksheets"))
                return give(result, new Object(Kind::Sheets));
            if (is(L"ActiveSheet"))
                return give(result, new Object(Kind::Sheet, 2));
            // The second sheet, not the first, so a client that takes sheet 1 for the active one
            // gets the wrong name.
            if (is(L"BreakLink") || is(L"SaveAs") || is(L"Close") || is(L"Save"))
                return S_OK;
            break;
        case Kind::Sheets:
            if (is(L"Count"))
                return give(result, long(SHEETS.size()));
            if (is(L"Item") && !positional.empty()) {
                for (std::size_t i = 0; i < SHEETS.size(); ++i) {
                    const VARIANT& key = *positional[0];
                    // A sheet is found by its exact name or by its position, and the position may
                    // come as any kind that converts to a whole number.
                    if ((key.vt == VT_BSTR && SHEETS[i] == key.bstrVal) || number(0) == long(i + 1))
                        return give(result, new Object(Kind::Sheet, long(i + 1)));
                }
                return raise(exception, DISP_E_BADINDEX, L"Subscript out of range");
            }
            break;
        case Kind::Sheet:
            if (is(L"Name"))
                return give(result, SHEETS[std::size_t(a_ - 1)]);
            if (is(L"UsedRange"))
                return give(result, new Object(Kind::Range, 1, 1, USED_ROWS, USED_COLUMNS));
            if (is(L"Cells"))
                return give(result, new Object(Kind::Cells));
            if (is(L"Range") && positional.size() == 2) {
                const auto first = objects.find(static_cast<Object*>(positional[0]->pdispVal));
                const auto last = objects.find(static_cast<Object*>(positional[1]->pdispVal));
                // Both corners have to be living objects of this server before they are used as
                // such below.
                if (positional[0]->vt != VT_DISPATCH || first == objects.end() || last == objects.end())
                    return DISP_E_TYPEMISMATCH;
                const Object& a = **first;
                const Object& b = **last;
                // Both corners belong to the range, hence the + 1: from row 2, column 1 to row 3,
                // column 4 makes 2 rows and 4 columns.
                return give(result, new Object(Kind::Range, a.a_, a.b_, b.a_ - a.a_ + 1, b.b_ - a.b_ + 1));
            }
            if (is(L"ExportAsFixedFormat"))
                return S_OK;
            break;
        case Kind::Cells:
            // A single cell is a range of 1 by 1, the constructor's default size. It can serve as
            // a corner for Range above.
            if (is(L"Item") && positional.size() == 2)
                return give(result, new Object(Kind::Range, number(0), number(1)));
            break;
        case Kind::Range:
            if (is(L"Row"))
                return give(result, a_);
            if (is(L"Column"))
                return give(result, b_);
            // The size is wrapped in an object of its own, because the client asks in two steps:
            // UsedRange.Rows, then Count, which gives 3.
            if (is(L"Rows"))
                return give(result, new Object(Kind::Count, rows_));
            if (is(L"Columns"))
                return give(result, new Object(Kind::Count, columns_));
            if (is(L"Value") && !put && result)
                return range_value(result);
            break;
        case Kind::Count:
            if (is(L"Count"))
                return give(result, a_);
            break;
        case Kind::OutlookApp:
            if (is(L"CreateItem"))
                return give(result, new Object(Kind::Mail));
            // Goes through at once; only Excel plays busy.
            if (is(L"Quit"))
                return S_OK;
            break;
        case Kind::Mail:
            if (put && (is(L"To") || is(L"CC") || is(L"Subject") || is(L"Body") || is(L"DeferredDeliveryTime")))
                return S_OK;
            if (is(L"Attachments"))
                return give(result, new Object(Kind::Attachments));
            if (is(L"Save") || is(L"Send"))
                return S_OK;
            break;
        case Kind::Attachments:
            // Leaves the result as it is: a client gets no attachment object back, just success.
            if (is(L"Add"))
                return S_OK;
            break;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    Kind kind_;
    long a_, b_, rows_, columns_;
    ULONG references_ = 1;
};

// Makes the application object the client starts from, one factory for each program. The two are
// static and never deleted, so AddRef and Release return fixed numbers instead of counting.
class Factory : public IClassFactory {
public:
    explicit Factory(Kind kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The new object holds one reference and QueryInterface adds the client's. Releasing the
        // first leaves the client as sole owner, or deletes the object if the interface was
        // refused.
        Object* object = new Object(kind_);
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    // A lock does not keep the process running; its life depends on the living objects and the
    // timer in wmain().
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    Kind kind_;
};

} // namespace

int wmain()
{
    // In a single-threaded apartment the client's calls arrive as window messages, so they are
    // carried out by the loop below and by this thread alone.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    static Factory excel(Kind::ExcelApp);
    static Factory outlook(Kind::OutlookApp);
    DWORD cookies[2] = {};
    // REGCLS_MULTIPLEUSE lets one registration serve any number of creations. The cookies are
    // needed to withdraw the classes at the end.
    CoRegisterClassObject(EXCEL_CLSID, &excel, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookies[0]);
    CoRegisterClassObject(OUTLOOK_CLSID, &outlook, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookies[1]);
    // Ends once the client has released every object, or after a minute in any case.
    SetTimer(nullptr, 0, 60000, nullptr);
    MSG message;
    // Returns 0 for the quit message that the last object posts from its destructor, and -1 on an
    // error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The timer has no window, so its message turns up here instead of in a window procedure.
        if (message.message == WM_TIMER)
            break;
        DispatchMessageW(&message);
    }
    // The classes are withdrawn while COM is still initialised, so that no new client is sent to a
    // process about to end.
    CoRevokeClassObject(cookies[0]);
    CoRevokeClassObject(cookies[1]);
    CoUninitialize();
    return 0;
}
