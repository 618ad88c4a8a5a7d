#pragma once
// The Windows shell calls of start-up and of the updater, without Qt.
//
// For the updater, on Windows:
//   if (!win::write_ansi_file(script_path, script_text, &why))   // the .bat, CR LF lines
//       ... report "Cập nhật thất bại" with why ...
//   const auto env = win::environment_without(win::current_environment(), {L"_MEI", L"_PYI"});
//   if (!win::start_batch_hidden(script_path, env, &why))
//       ... report ...
//   ... then end the program ...
// Paths are native (backslashes); texts are UTF-16 (QString::toStdWString()).
#include <string>
#include <vector>

namespace win {

// SetCurrentProcessExplicitAppUserModelID: the taskbar groups the program's windows
// under this identity. False when Windows refused it.
bool set_app_user_model_id(const std::wstring& id);

// Sets the hidden attribute of a folder by running `attrib +h` on it without a console
// window; does not wait for it. False when attrib could not be started.
bool hide_folder(const std::wstring& folder);

// The text in the system's ANSI code page. False when a character has no form there (it
// would come out as '?'); *out then holds the text with those replaced.
bool encode_ansi(const std::wstring& text, std::string* out);

// Writes the text in the ANSI code page, replacing the file. False with the reason when a
// character has no form in that code page (nothing is written then) or the file cannot be
// written.
bool write_ansi_file(const std::wstring& path, const std::wstring& text, std::wstring* error);

// This process's environment, "NAME=VALUE" per entry.
std::vector<std::wstring> current_environment();

// Starts `cmd /c <script>` from the system folder without a console window, with the
// given environment, and does not wait: the script outlives the program. False with the
// reason when it could not be started.
bool start_batch_hidden(const std::wstring& script, const std::vector<std::wstring>& environment,
                        std::wstring* error);

} // namespace win
