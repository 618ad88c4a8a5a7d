// Checks of the COM layer against real automation objects, run under Wine by
// scripts/wine-check.sh (and runnable on Windows the same way):
//   com_check LOG
//  - com::Dispatch against the system's own Scripting.Dictionary and
//    Scripting.FileSystemObject: calls by position and by name, property get and put,
//    the kinds of values both ways, failures keeping their HRESULT, references released;
//  - the Excel and Outlook backends against tests/windows/automation_server.exe,
//    registered as "Excel.Application" and "Outlook.Application", which writes every call
//    it gets into LOG: the calls, their order and the kinds of their arguments.
// Output is UTF-8; the exit code is the number of failed checks (0: all passed).
#include "platform/windows/com_dispatch.h"
#include "platform/windows/excel_com.h"
#include "platform/windows/outlook_com.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every outcome goes through check(), which raises exactly one of these two counters; wmain prints
// both and derives the exit code from failed.
int passed = 0;
int failed = 0;

// Converts in two passes: the first call, given no buffer, returns the byte count and the second
// fills the string. The length is passed explicitly, so the count has no terminator in it and the
// string gets no stray zero at its end. Empty text gives size 0 and an empty result.
std::string utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// The reverse of utf8(), with the same two passes. The size is counted in UTF-16 units: an emoji
// of four UTF-8 bytes becomes two wchar_t.
std::wstring wide(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size);
    return out;
}

// A failure is printed and counted but never stops the run, so callers must return or guard for
// themselves before using an object that was not obtained. The detail is shown only on failure,
// which lets callers pass an error text or a read value unconditionally.
void check(bool ok, const std::string& what, const std::wstring& detail = {})
{
    // The conditional picks the counter itself, not a copy of its value, so the increment lands on
    // the global.
    ++(ok ? passed : failed);
    if (!ok)
        std::printf("FAIL: %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", utf8(detail).c_str());
}

// Wine has no message texts for some HRESULTs (DISP_E_*, RPC_E_*): there the text is the
// code alone. Windows puts its message before the code, as hresult_text says.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Checks both halves of an Error: the numeric code, and a text that ends in the code. For
// DISP_E_UNKNOWNNAME the text must end in " (0x80020006)".
void check_failure(const com::Error& error, HRESULT code, const std::string& what)
{
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(code));
    const std::wstring suffix = L" (" + std::wstring(hex) + L")";
    // The text must be longer than the suffix, so a bare code in brackets with no message before
    // it does not count. The length test also keeps the subtraction in compare() from wrapping
    // around.
    const bool with_message = error.text.size() > suffix.size()
                              && error.text.compare(error.text.size() - suffix.size(), suffix.size(), suffix) == 0;
    check(error.code == std::int32_t(code), what + ": the HRESULT is kept", error.text);
    // The bare code is accepted only under Wine; on Windows a missing message is a failure.
    check(with_message || (under_wine() && error.text == hex), what + ": the text names the code", error.text);
}

// Builds a VT_DATE or VT_R8 value by writing the raw VARIANT. Any type other than VT_DATE is
// stored as a double, so only those two types make sense here. The tag and the union member must
// agree, since the receiver reads whichever member vt names.
com::Variant real(VARTYPE type, double value)
{
    com::Variant v;
    v.raw().vt = type;
    if (type == VT_DATE)
        v.raw().date = value;
    else
        v.raw().dblVal = value;
    return v;
}

// Looks up the class by its ProgID and creates it inside this process. COM must already be
// initialised on the thread, which the Apartment in wmain does. If either step fails the result is
// an empty Dispatch, which callers test as a bool.
com::Dispatch create_in_process(const wchar_t* prog_id)
{
    CLSID clsid;
    IDispatch* p = nullptr;
    // The order matters: clsid is filled only when the lookup succeeds, and || skips the creation
    // otherwise.
    if (FAILED(CLSIDFromProgID(prog_id, &clsid))
        || FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&p))))
        return {};
    return com::Dispatch(p);
}

// COM has no call that only reads the count, but Release returns the count left after it. Pairing
// it with AddRef yields the current number and leaves it unchanged.
ULONG references(IDispatch* p)
{
    p->AddRef();
    return p->Release();
}

// Mixes letters outside Latin-1 with an emoji that takes a surrogate pair, so a conversion through
// a narrow code page or a cut pair would show up in the comparison.
const std::wstring VIETNAMESE = L"Thư Văn Đức, Nguyễn Tuấn: ễ ấ ứ ụ 😀";

void check_dictionary()
{
    using com::Variant;
    com::Dispatch dict = create_in_process(L"Scripting.Dictionary");
    check(bool(dict), "Scripting.Dictionary is created");
    if (!dict)
        return;
    com::Error e;
    // Mode 1 compares keys as text, ignoring case. It must be set while the dictionary is still
    // empty, as a filled one refuses the change. The lookup of "TEXT" below relies on it.
    check(dict.put(L"CompareMode", Variant::integer(1), &e), "property put", e.text);
    check(dict.call(L"Add", {Variant::text(L"text"), Variant::text(VIETNAMESE)}, nullptr, &e), "call by position", e.text);
    check(dict.call(L"Add", {{L"Key", Variant::text(L"whole")}, {L"Item", Variant::integer(-42)}}, nullptr, &e),
          "call by name", e.text);
    check(dict.call(L"Add", {Variant::text(L"real"), real(VT_R8, 12345.25)}, nullptr, &e), "a double", e.text);
    check(dict.call(L"Add", {Variant::text(L"date"), real(VT_DATE, 45413.5)}, nullptr, &e), "a date", e.text);
    check(dict.call(L"Add", {Variant::text(L"yes"), Variant::boolean(true)}, nullptr, &e), "a boolean", e.text);

    Variant v;
    std::wstring text;
    check(dict.get(L"Item", {Variant::text(L"TEXT")}, &v, &e) && v.to_text(&text) && text == VIETNAMESE,
          "text with Vietnamese letters and an emoji comes back whole (key compared as text)", text);
    check(dict.get(L"Item", {Variant::text(L"whole")}, &v, &e) && v.type() == VT_I4 && v.raw().lVal == -42,
          "an integer comes back");
    check(dict.get(L"Item", {Variant::text(L"real")}, &v, &e) && v.type() == VT_R8 && v.raw().dblVal == 12345.25,
          "a double comes back");
    // v is converted only if the get succeeded; otherwise a default CellValue goes into the check
    // instead of whatever v held from the previous call.
    const excel::CellValue date =
        dict.get(L"Item", {Variant::text(L"date")}, &v, &e) ? excel::cell_value_of(v.raw()) : excel::CellValue{};
    // An automation date counts days from 30 December 1899, with the time as the fraction: 45413
    // is 1 May 2024 and .5 is noon.
    check(date.kind == excel::CellValue::Kind::DateTime && date.date_time.year == 2024 && date.date_time.month == 5
              && date.date_time.day == 1 && date.date_time.hour == 12,
          "a date comes back as the same date-time");
    check(dict.get(L"Item", {Variant::text(L"yes")}, &v, &e) && v.type() == VT_BOOL && v.raw().boolVal == VARIANT_TRUE,
          "a boolean comes back");
    check(dict.call(L"Exists", {Variant::text(L"nothing")}, &v, &e) && v.type() == VT_BOOL && v.raw().boolVal == VARIANT_FALSE,
          "a method gives a boolean");
    // The index goes in the trailing list, after the new value. The key "text" already exists, so
    // its item is replaced and Count below stays at 5.
    check(dict.put(L"Item", Variant::text(L"Ánh"), &e, {Variant::text(L"text")})
              && dict.get(L"Item", {Variant::text(L"text")}, &v, &e) && v.to_text(&text) && text == L"Ánh",
          "property put with an argument");
    long count = 0;
    check(dict.get_long(L"Count", &count, &e) && count == 5, "Count");

    std::vector<std::wstring> keys;
    // The array is touched only if it is a one-dimensional array of VARIANTs, since the element
    // read below writes a whole VARIANT into item.
    if (dict.call(L"Keys", {}, &v, &e) && v.type() == (VT_ARRAY | VT_VARIANT) && SafeArrayGetDim(v.raw().parray) == 1) {
        // These starting bounds make the loop run zero times if the bounds cannot be read. Both
        // bounds are inclusive, hence the <= in the loop.
        LONG first = 0, last = -1;
        SafeArrayGetLBound(v.raw().parray, 1, &first);
        SafeArrayGetUBound(v.raw().parray, 1, &last);
        for (LONG i = first; i <= last; ++i) {
            Variant item;
            // Gives a copy of the element, so item does not depend on the array staying alive.
            SafeArrayGetElement(v.raw().parray, &i, &item.raw());
            if (item.to_text(&text))
                keys.push_back(text);
        }
    }
    // The dictionary lists keys in the order they were added, so the order is checked as well as
    // the content.
    check(keys == std::vector<std::wstring>{L"text", L"whole", L"real", L"date", L"yes"}, "an array is returned");

    check(!dict.call(L"NoSuchMember", {}, nullptr, &e), "an unknown member fails");
    check_failure(e, DISP_E_UNKNOWNNAME, "an unknown member");
    // The text cannot be converted to the number that CompareMode takes, so the put fails with a
    // type mismatch.
    check(!dict.put(L"CompareMode", Variant::text(L"không phải số"), &e), "a value of the wrong type fails");
    check_failure(e, DISP_E_TYPEMISMATCH, "a value of the wrong type");

    // Copies, results and objects passed as arguments all give their references back.
    IDispatch* raw = dict.get();
    // Taken while dict holds the object and before the block makes more holders. Everything in the
    // block must be gone before the count is read again, which is why it has its own scope.
    const ULONG before = references(raw);
    {
        const com::Dispatch copy = dict;
        com::Dispatch moved = copy;
        // Moves the object out into a temporary and back again. If a moved-from Dispatch still
        // released its pointer, the count would come out too low at the end.
        moved = com::Dispatch(std::move(moved));
        // The dictionary now stores itself and so holds a reference to itself. Remove below breaks
        // that cycle; without it the final count would stay higher than before.
        check(copy.call(L"Add", {Variant::text(L"self"), Variant::object(raw)}, nullptr, &e), "an object argument");
        const com::Dispatch self = copy.get_object(L"Item", {Variant::text(L"self")}, &e);
        check(self.get() == raw, "an object comes back");
        check(copy.call(L"Remove", {Variant::text(L"self")}, nullptr, &e), "Remove", e.text);
    }
    check(references(raw) == before, "references are released");
}

void check_file_system()
{
    using com::Variant;
    const com::Dispatch fso = create_in_process(L"Scripting.FileSystemObject");
    check(bool(fso), "Scripting.FileSystemObject is created");
    if (!fso)
        return;
    com::Error e;
    wchar_t temp[MAX_PATH];
    // GetTempPathW returns the length without the terminator, and both arguments are evaluated
    // before the constructor reads the buffer. The path ends in a backslash, so the expected
    // result below is folder plus name with no separator added.
    const std::wstring folder(temp, GetTempPathW(MAX_PATH, temp));
    Variant v;
    std::wstring path;
    check(fso.call(L"BuildPath", {{L"Path", Variant::text(folder)}, {L"Name", Variant::text(L"Bảng giá 😀.txt")}}, &v, &e)
              && v.to_text(&path) && path == folder + L"Bảng giá 😀.txt",
          "a text result of a call by name", path);

    // The two True arguments allow overwriting and ask for a Unicode file; without the second, the
    // emoji and many of the letters could not be stored.
    const com::Dispatch out = fso.call_object(L"CreateTextFile", {Variant::text(path), Variant::boolean(true), Variant::boolean(true)}, &e);
    check(out && out.call(L"WriteLine", {Variant::text(VIETNAMESE)}, nullptr, &e) && out.call(L"Close", {}, nullptr, &e),
          "text is written through an object a call gave", e.text);
    // Mode 1 opens for reading, False forbids creating the file, and -1 reads it as Unicode to
    // match how it was written.
    const com::Dispatch in = fso.call_object(L"OpenTextFile", {Variant::text(path), Variant::integer(1), Variant::boolean(false), Variant::integer(-1)}, &e);
    std::wstring read;
    // WriteLine ended the text with a line break, which ReadAll returns too.
    check(in && in.call(L"ReadAll", {}, &v, &e) && v.to_text(&read) && read == VIETNAMESE + L"\r\n",
          "the same text is read back", read);
    // Closed so that the stream does not keep the file open when DeleteFile is called.
    if (in)
        in.call(L"Close", {}, nullptr, &e);
    const com::Dispatch file = fso.call_object(L"GetFile", {Variant::text(path)}, &e);
    const excel::CellValue modified =
        file && file.get(L"DateLastModified", &v, &e) ? excel::cell_value_of(v.raw()) : excel::CellValue{};
    // The exact time is not known in advance, so only a plausible year is required.
    check(modified.kind == excel::CellValue::Kind::DateTime && modified.date_time.year >= 2024, "a date property");
    check(fso.call(L"DeleteFile", {Variant::text(path)}, nullptr, &e)
              && fso.call(L"FileExists", {Variant::text(path)}, &v, &e) && v.type() == VT_BOOL && v.raw().boolVal == VARIANT_FALSE,
          "a file is deleted", e.text);
    check(!fso.call(L"GetFile", {Variant::text(path)}, &v, &e) && e.code != 0, "a missing file fails with its code", e.text);
}

// Reads the log and deletes it, so each call returns only what was written since the last one. A
// log that does not exist gives an empty list. Binary mode keeps line ends as they were written.
std::vector<std::wstring> take_log(const std::wstring& log)
{
    std::ifstream in(utf8(log).c_str(), std::ios::binary);
    std::vector<std::wstring> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(wide(line));
    // Closed before the delete, because Windows does not normally delete a file that is still open
    // this way.
    in.close();
    DeleteFileW(log.c_str());
    return lines;
}

// Compares line by line up to the longer list, one check per position. With 3 lines got and 4
// expected, the fourth check fails and shows "(nothing)". One extra or missing call shifts the
// rest, so the first failure reported is the one to look at.
void check_log(const std::wstring& log, const std::vector<std::wstring>& expected, const std::string& what)
{
    const std::vector<std::wstring> got = take_log(log);
    for (std::size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
        const std::wstring g = i < got.size() ? got[i] : L"(nothing)";
        const std::wstring x = i < expected.size() ? expected[i] : L"(nothing)";
        check(g == x, what + ", call " + std::to_string(i + 1), L"got " + g + L", expected " + x);
    }
}

// Drives the Excel backend through one full session, then compares the server's log with the list
// at the end. Any call added, dropped or reordered here or in the backend must be matched in that
// list.
void check_excel(const std::wstring& log)
{
    using Kind = excel::CellValue::Kind;
    // Throws away lines left by an earlier run.
    take_log(log);
    com::Error e;
    std::unique_ptr<excel::Application> app = excel::Application::start(&e);
    check(bool(app), "Excel is started", e.text);
    if (!app)
        return;
    {
        std::unique_ptr<excel::Workbook> book = app->open_for_repair(L"C:\\Dữ liệu\\Bảng giá 😀.xlsx", &e);
        check(bool(book), "a workbook is opened for repair", e.text);
        if (!book)
            return;
        std::vector<std::wstring> names;
        check(book->sheet_names(&names, &e) && names == std::vector<std::wstring>{L"Tổng hợp", L"Bảng giá 😀"},
              "the sheet names");
        check(!book->sheet_named(L"Không có", &e), "a missing sheet is not found");
        // The server logs its refusal as 0x80020009, the general "exception occurred" code. The
        // Error must instead carry the specific code and the description from inside the
        // exception.
        check(e.code == std::int32_t(DISP_E_BADINDEX) && e.text == L"Subscript out of range",
              "the application's own exception keeps its code and text", e.text);
        std::unique_ptr<excel::Sheet> sheet = book->sheet_named(L"Bảng giá 😀", &e);
        excel::UsedRange used;
        check(sheet && sheet->used_range(&used, &e) && used.row == 1 && used.column == 1 && used.rows == 3
                  && used.columns == 4,
              "the used range");
        excel::CellRows rows;
        // The log expects a single Range.Value for all twelve cells, not one call per cell.
        check(sheet && sheet->read_range(1, 1, 3, 4, &rows, &e) && rows.size() == 3 && rows[0].size() == 4,
              "the cells are read as a 2-D array", e.text);
        // Guards the indexing below, because a failed check does not stop the function.
        if (rows.size() == 3) {
            check(rows[0][0].kind == Kind::Text && rows[0][0].text == L"Nguyễn Thị Ánh 😀", "a text cell");
            check(rows[0][1].kind == Kind::Number && rows[0][1].number == 12345.25, "a number cell");
            check(rows[0][2].kind == Kind::Number && rows[0][2].number == 7, "a whole number cell");
            check(rows[0][3].kind == Kind::DateTime && rows[0][3].date_time.day == 1 && rows[0][3].date_time.hour == 12,
                  "a date cell");
            check(rows[1][0].kind == Kind::Boolean && rows[1][0].number == 1, "a boolean cell");
            check(rows[1][1].kind == Kind::Error && rows[1][1].text == L"#N/A", "an error cell");
            // The leading zero would be lost if the text were turned into a number.
            check(rows[1][2].kind == Kind::Text && rows[1][2].text == L"0123", "a text of digits stays text");
            check(rows[2][3].kind == Kind::Empty, "an empty cell");
        }
        check(book->break_link(L"C:\\Nguồn\\Giá.xlsx", &e), "BreakLink", e.text);
        check(book->save_as_macro_enabled(L"C:\\Ra\\Báo giá.xlsm", &e), "SaveAs", e.text);
        check(book->export_active_sheet_pdf(L"C:\\Ra\\Báo giá.pdf", &e), "ExportAsFixedFormat", e.text);
        // The log expects one Workbook.Close for this book, so destroying it after an explicit
        // close must not send a second.
        check(book->close(&e), "Close", e.text);
    }
    std::unique_ptr<excel::Workbook> offer = app->open(L"C:\\Mẫu\\Báo giá.xlsm", &e);
    check(bool(offer), "a workbook is opened", e.text);
    // No close() is called on this workbook; the second Workbook.Close(False) in the log comes
    // from its destruction. It has to go before the application, as the log expects Quit last.
    offer.reset();
    app.reset(); // quits through the busy refusals
    // Runs only after app is gone, because the Quit attempts belong to the expected list: three
    // refused ones, then the one that succeeds.
    check_log(log,
              {
                  L"Excel.Visible = False",
                  L"Excel.DisplayAlerts = False",
                  L"Excel.AskToUpdateLinks = False",
                  L"Excel.EnableEvents = False",
                  L"Excel.Workbooks",
                  L"Workbooks.Open(\"C:\\Dữ liệu\\Bảng giá 😀.xlsx\", UpdateLinks:=long 0, ReadOnly:=True, "
                  L"CorruptLoad:=long 1)",
                  L"Workbook.Sheets",
                  L"Sheets.Count",
                  L"Sheets.Item[long 1]",
                  L"Sheet.Name",
                  L"Sheets.Item[long 2]",
                  L"Sheet.Name",
                  L"Workbook.Sheets",
                  L"Sheets.Item[\"Không có\"] -> 0x80020009",
                  L"Workbook.Sheets",
                  L"Sheets.Item[\"Bảng giá 😀\"]",
                  L"Sheet.UsedRange",
                  L"Range.Rows",
                  L"Range.Columns",
                  L"Range.Row",
                  L"Range.Column",
                  L"Rows/Columns.Count",
                  L"Rows/Columns.Count",
                  L"Sheet.Cells",
                  L"Cells.Item[long 1, long 1]",
                  L"Cells.Item[long 3, long 4]",
                  L"Sheet.Range[Range(1,1), Range(3,4)]",
                  L"Range.Value",
                  L"Workbook.BreakLink(Name:=\"C:\\Nguồn\\Giá.xlsx\", Type:=long 1)",
                  L"Workbook.SaveAs(\"C:\\Ra\\Báo giá.xlsm\", FileFormat:=long 52)",
                  L"Workbook.ActiveSheet",
                  L"Sheet.ExportAsFixedFormat(long 0, \"C:\\Ra\\Báo giá.pdf\")",
                  L"Workbook.Close(False)",
                  L"Excel.Workbooks",
                  L"Workbooks.Open(\"C:\\Mẫu\\Báo giá.xlsm\", UpdateLinks:=long 0)",
                  L"Workbook.Close(False)",
                  // Refused as busy, in both ways, then done: the retry rule.
                  L"Excel.Quit() -> 0x80010001",
                  L"Excel.Quit() -> 0x80010001",
                  L"Excel.Quit() -> 0x8001010A",
                  L"Excel.Quit()",
              },
              "Excel");
}

// Writes and sends one mail, then compares the log. The inner scope releases the mail item before
// the application quits.
void check_outlook(const std::wstring& log)
{
    // Drops lines still left from the Excel checks, which use the same file.
    take_log(log);
    com::Error e;
    std::unique_ptr<outlook::Application> app = outlook::Application::connect(&e);
    check(bool(app), "Outlook is connected", e.text);
    if (!app)
        return;
    check(app->started_here(), "no Outlook was running");
    {
        std::unique_ptr<outlook::MailItem> mail = app->create_item(&e);
        // The chain stops at the first step that fails, so e.text belongs to that step. The empty
        // CC is deliberate: the log expects it to be set, not skipped.
        check(mail && mail->set_to(L"anh.nguyen@example.com; bảo@example.com", &e) && mail->set_cc(L"", &e)
                  && mail->set_subject(L"Báo giá tháng 5 😀", &e) && mail->set_body(L"Kính gửi anh Tuấn,\r\nẽ ấ ứ ụ", &e)
                  && mail->add_attachment(L"C:\\Ra\\Báo giá.pdf", &e)
                  && mail->set_deferred_delivery_time(L"2024-05-01 08:30:00", &e) && mail->save(&e) && mail->send(&e),
              "a mail is written and sent", e.text);
    }
    // Called before the log is read, since Outlook.Quit() is the last expected line.
    app->quit();
    check_log(log,
              {
                  L"Outlook.CreateItem(long 0)",
                  L"MailItem.To = \"anh.nguyen@example.com; bảo@example.com\"",
                  L"MailItem.CC = \"\"",
                  L"MailItem.Subject = \"Báo giá tháng 5 😀\"",
                  L"MailItem.Body = \"Kính gửi anh Tuấn,\\r\\nẽ ấ ứ ụ\"",
                  L"MailItem.Attachments",
                  L"Attachments.Add(\"C:\\Ra\\Báo giá.pdf\")",
                  L"MailItem.DeferredDeliveryTime = \"2024-05-01 08:30:00\"",
                  L"MailItem.Save()",
                  L"MailItem.Send()",
                  L"Outlook.Quit()",
              },
              "Outlook");
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // A wrong command line returns 2, which keeps it apart from the 0 and 1 of a finished run.
    if (argc != 2) {
        std::printf("usage: com_check LOG\n");
        return 2;
    }
    {
        // Keeps COM initialised for the two in-process checks. Their objects are locals of those
        // functions, so they are released before the apartment ends at the closing brace. The
        // Excel and Outlook checks run after it has ended.
        const com::Apartment apartment;
        check_dictionary();
        check_file_system();
    }
    check_excel(argv[1]);
    check_outlook(argv[1]);
    std::printf("COM checks: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
