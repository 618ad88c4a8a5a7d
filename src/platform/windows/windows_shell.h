#pragma once
// The Windows shell calls of start-up and of the updater, without Qt.
//
// The updater writes its ASCII script itself and starts it with start_batch_hidden, the
// folders in the environment it gives.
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

// This process's environment, "NAME=VALUE" per entry.
std::vector<std::wstring> current_environment();

// Starts `cmd /c <script>` from the system folder without a console window, with the
// given environment, and does not wait: the script outlives the program. False with the
// reason when it could not be started.
bool start_batch_hidden(const std::wstring& script, const std::vector<std::wstring>& environment,
                        std::wstring* error);

} // namespace win
