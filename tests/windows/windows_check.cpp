// The Windows backends' own check, without Qt. scripts/cross-check-windows.sh compiles and
// links it with the MinGW cross-compiler on every CI run; on Windows it also runs:
//   windows_check                       checks that need neither Excel nor Outlook
//   windows_check --excel FILE [SHEET]  opens FILE in Excel's repair mode, prints its rows
//   windows_check --outlook-draft TO    leaves a mail to TO in Outlook's Drafts (not sent)
//   windows_check --code-pages          prints the ANSI and OEM code pages
//   windows_check --hand-over SCRIPT    starts SCRIPT as the updater does, with this
//                                       process's environment less the bundle variables
// Output is UTF-8.
#include "platform/windows/command_lines.h"
#include "platform/windows/excel_com.h"
#include "platform/windows/outlook_com.h"
#include "platform/windows/windows_shell.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Shared by all check() calls. wmain prints both counts and returns 1 when failed is not zero. The
// modes chosen by an argument return before either is touched.
int passed = 0;
int failed = 0;

void check(bool ok, const char* what)
{
    // The conditional yields the chosen counter itself, not a copy, so the increment lands on the
    // global.
    ++(ok ? passed : failed);
    if (!ok)
        std::printf("FAIL: %s\n", what);
}

// UTF-8 whatever the console's code page: a letter it lacks must not end the line.
void print(const std::wstring& text)
{
    // The added newline keeps the length above 0 even for an empty text; WideCharToMultiByte
    // treats a length of 0 as an error.
    const std::wstring line = text + L"\n";
    // With no buffer the call only measures. The length is passed explicitly, so no terminating
    // null is counted or written.
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), bytes.data(), size, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// Pads to two places: 5 gives "05" and 12 gives "12".
std::wstring two_digits(int n) { return (n < 10 ? L"0" : L"") + std::to_wstring(n); }

// A cell as text: numbers as they are, dates as "YYYY-MM-DD HH:MM:SS", booleans as
// TRUE/FALSE, error values by their text.
std::wstring cell_text(const excel::CellValue& cell)
{
    using Kind = excel::CellValue::Kind;
    switch (cell.kind) {
    case Kind::Number: {
        wchar_t number[32];
        // Fifteen significant digits hide binary rounding: 0.1 prints as 0.1 and 12345.0 as 12345.
        // The longest result, with sign, point and a three-digit exponent, stays well under 32
        // characters.
        std::swprintf(number, 32, L"%.15g", cell.number);
        return number;
    }
    case Kind::DateTime: {
        const excel::DateTime& t = cell.date_time;
        return std::to_wstring(t.year) + L"-" + two_digits(t.month) + L"-" + two_digits(t.day) + L" "
               + two_digits(t.hour) + L":" + two_digits(t.minute) + L":" + two_digits(t.second);
    }
    // A boolean travels in the number field, 1 for true, as check_cell_values expects.
    case Kind::Boolean:
        return cell.number != 0 ? L"TRUE" : L"FALSE";
    case Kind::Empty:
        return {};
    // Both kinds carry their display text, so they leave the switch for the shared return below.
    case Kind::Text:
    case Kind::Error:
        break;
    }
    return cell.text;
}

// Converts a VARIANT made by hand, so the conversion is tested without Excel. fill must write the
// union member that belongs to type; another member would be read back as the wrong data. The
// lambdas passed here capture nothing, which lets them become plain function pointers.
excel::CellValue value_of(VARTYPE type, void (*fill)(VARIANT&))
{
    com::Variant v;
    v.raw().vt = type;
    fill(v.raw());
    return excel::cell_value_of(v.raw());
}

void check_cell_values()
{
    using Kind = excel::CellValue::Kind;
    const excel::CellValue number = value_of(VT_R8, [](VARIANT& v) { v.dblVal = 12345.0; });
    check(number.kind == Kind::Number && number.number == 12345.0, "a number stays a floating value");
    const excel::CellValue whole = value_of(VT_I4, [](VARIANT& v) { v.lVal = 7; });
    check(whole.kind == Kind::Number && whole.number == 7.0, "a whole number comes as a floating value");
    const excel::CellValue yes = value_of(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; });
    check(yes.kind == Kind::Boolean && yes.number == 1, "a boolean");
    // The cast is needed because the literal does not fit a signed 32-bit SCODE as a positive
    // value.
    const excel::CellValue na = value_of(VT_ERROR, [](VARIANT& v) { v.scode = SCODE(0x800A07FA); });
    check(na.kind == Kind::Error && na.text == L"#N/A", "an error value gives its text");
    // The whole part counts days from 30 December 1899 and the fraction is the time of day: 45413
    // is 1 May 2024 and .5 is noon.
    const excel::CellValue date = value_of(VT_DATE, [](VARIANT& v) { v.date = 45413.5; });
    check(date.kind == Kind::DateTime && date.date_time.year == 2024 && date.date_time.month == 5
              && date.date_time.day == 1 && date.date_time.hour == 12,
          "a date-time keeps its wall-clock value");
    const com::Variant text = com::Variant::text(L"Nguyễn Văn A");
    check(excel::cell_value_of(text.raw()).text == L"Nguyễn Văn A", "a text");

    excel::CellRows rows;
    com::Error error;
    check(excel::cell_rows_of(com::Variant(), 3, &rows, &error) && rows.empty(), "no value gives no rows");
    // Excel hands back a bare value, not an array, for a range of one cell. It must still become a
    // full row: three cells wide here, with the value in the first.
    check(excel::cell_rows_of(text, 3, &rows, &error) && rows.size() == 1 && rows[0].size() == 3
              && rows[0][0].text == L"Nguyễn Văn A",
          "a single value gives one row holding it");
}

void check_shell()
{
    const std::vector<std::wstring> env = win::current_environment();
    check(!env.empty(), "the environment can be read");
    // Each string starts with the empty prefix, so nothing may be left. This shows that names are
    // matched by their beginning.
    check(win::environment_without(env, {L""}).empty(), "an empty prefix drops every variable");
}

// Each step runs only if the one before gave an object, so error still describes the step that
// failed. The locals are released in reverse order: sheet, workbook, then application.
int read_with_excel(const std::wstring& path, const std::wstring& sheet)
{
    com::Error error;
    std::unique_ptr<excel::Application> app = excel::Application::start(&error);
    std::unique_ptr<excel::Workbook> book = app ? app->open_for_repair(path, &error) : nullptr;
    std::unique_ptr<excel::Sheet> chosen;
    if (book)
        chosen = sheet.empty() ? book->active_sheet(&error) : book->sheet_named(sheet, &error);
    excel::UsedRange used;
    excel::CellRows rows;
    // Reading starts at A1 and not at the used range's corner, so printed columns match the
    // sheet's. A used range from row 3 with 5 rows ends at 3 + 5 - 1 = 7. used is read only after
    // used_range has succeeded.
    if (!chosen || !chosen->used_range(&used, &error)
        || !chosen->read_range(1, 1, used.row + used.rows - 1, used.column + used.columns - 1, &rows, &error)) {
        print(L"Excel: " + error.text);
        return 1;
    }
    for (const std::vector<excel::CellValue>& row : rows) {
        std::wstring line;
        for (const excel::CellValue& cell : row)
            line += cell_text(cell) + L"\t";
        print(line);
    }
    return 0;
}

int draft_with_outlook(const std::wstring& to)
{
    com::Error error;
    std::unique_ptr<outlook::Application> app = outlook::Application::connect(&error);
    std::unique_ptr<outlook::MailItem> mail = app ? app->create_item(&error) : nullptr;
    // The chain stops at the first failure, which leaves that step's text in error. save comes
    // last so that the draft holds recipient, subject and body.
    if (!mail || !mail->set_to(to, &error) || !mail->set_subject(L"Varnelle: thử Outlook", &error)
        || !mail->set_body(L"Thư thử, không gửi.", &error) || !mail->save(&error)) {
        print(L"Outlook: " + error.text);
        return 1;
    }
    print(app->started_here() ? L"Outlook was started for this check." : L"Outlook was running.");
    // An Outlook that was already running belongs to the user and stays open.
    if (app->started_here())
        app->quit();
    return 0;
}

int hand_over(const std::wstring& script)
{
    std::wstring why;
    // Drops variables by the start of their name, so _MEIPASS2, which started_marker.cpp looks
    // for, goes with the first prefix.
    const std::vector<std::wstring> environment = win::environment_without(win::current_environment(), {L"_MEI", L"_PYI"});
    if (!win::start_batch_hidden(script, environment, &why)) {
        print(L"hand-over: " + why);
        return 1;
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // A mode given without its value matches none of these branches and runs the built-in checks
    // instead: "--excel" alone has argc 2.
    if (argc >= 3 && std::wcscmp(argv[1], L"--excel") == 0)
        return read_with_excel(argv[2], argc >= 4 ? argv[3] : L"");
    if (argc >= 3 && std::wcscmp(argv[1], L"--outlook-draft") == 0)
        return draft_with_outlook(argv[2]);
    if (argc >= 2 && std::wcscmp(argv[1], L"--code-pages") == 0) {
        std::printf("%u %u\n", GetACP(), GetOEMCP());
        return 0;
    }
    if (argc >= 3 && std::wcscmp(argv[1], L"--hand-over") == 0)
        return hand_over(argv[2]);
    check_cell_values();
    check_shell();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
