// Stands in for the new program in scripts/wine-check.sh: once started by the update
// script it writes started.txt beside itself, holding its own path and whether it
// inherited a variable of an executable bundle (UTF-8).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

int wmain()
{
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    std::wstring text = path + L"\n";
    text += GetEnvironmentVariableW(L"_MEIPASS2", nullptr, 0) > 0 ? L"bundle variable inherited\n" : L"clean\n";
    const std::wstring marker = path.substr(0, path.rfind(L'\\')) + L"\\started.txt";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    const HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
