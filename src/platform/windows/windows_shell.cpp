/*
 * Starts system console programs without a visible window, and reads the environment and sets the
 * taskbar identity of this process. hide_folder and start_batch_hidden both take their program
 * from the system folder, have the command line built elsewhere, and hand the two to start_hidden,
 * which returns as soon as the process exists.
 */
#include "platform/windows/windows_shell.h"

#include "platform/windows/command_lines.h"

#ifndef NOMINMAX // no min and max macros over std::min and std::max
#define NOMINMAX
#endif
#include <windows.h>
#include <shobjidl.h>

#include <cwchar>

namespace win {

namespace {

std::wstring last_error_text()
{
    // Read first, because later API calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A code without a system message still gives a text: code 5 would become "lỗi 5".
    std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : L"lỗi " + std::to_wstring(code);
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    return text;
}

// A program of the system folder (System32), never one found beside the executable or on
// the PATH.
std::wstring system_program(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    // On success the length excludes the terminator; for a buffer that is too small it is the size
    // needed, so a value of MAX_PATH or more means the folder was not written.
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(folder, length) + L"\\" + name;
}

// Starts a console program with its console hidden (its own child programs share that
// hidden console) and lets it run on its own.
bool start_hidden(const std::wstring& program, std::wstring command_line, const std::wstring* environment_block,
                  std::wstring* error)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The new process group keeps a Ctrl+C meant for this program from reaching the child.
    DWORD flags = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
    if (environment_block)
        flags |= CREATE_UNICODE_ENVIRONMENT;
    // With a null block the child inherits this process's environment. A given block is UTF-16 and
    // needs the flag above, or Windows would read it as ANSI text.
    void* environment = environment_block ? const_cast<wchar_t*>(environment_block->c_str()) : nullptr;
    // CreateProcessW may write into the command line, which is why it arrives by value and is
    // passed as a mutable buffer.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, flags, environment, nullptr,
                        &startup, &process)) {
        if (error)
            *error = last_error_text();
        return false;
    }
    // Closing the handles does not end the child; it only gives up this process's hold on it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace

bool set_app_user_model_id(const std::wstring& id) { return SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(id.c_str())); }

bool hide_folder(const std::wstring& folder)
{
    const std::wstring attrib = system_program(L"attrib.exe");
    const std::wstring command_line = attrib_hide_command_line(attrib, folder);
    return !attrib.empty() && !command_line.empty() && start_hidden(attrib, command_line, nullptr, nullptr);
}

std::vector<std::wstring> current_environment()
{
    std::vector<std::wstring> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block)
        return entries;
    // The block is a run of terminated strings closed by an empty one. For "A=1" and "B=2" the
    // pointer moves 4 characters each time, then meets the empty string and stops.
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1)
        entries.emplace_back(entry);
    FreeEnvironmentStringsW(block);
    return entries;
}

bool start_batch_hidden(const std::wstring& script, const std::vector<std::wstring>& environment, std::wstring* error)
{
    const std::wstring cmd = system_program(L"cmd.exe");
    const std::wstring command_line = batch_command_line(cmd, script);
    if (cmd.empty() || command_line.empty()) {
        if (error)
            *error = L"Đường dẫn không hợp lệ: " + script;
        return false;
    }
    // The block only has to live until start_hidden returns, since the child gets its own copy.
    const std::wstring block = environment_block(environment);
    return start_hidden(cmd, command_line, &block, error);
}

} // namespace win
