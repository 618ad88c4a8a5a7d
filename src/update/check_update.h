#pragma once
#include "update/updater.h"

#include <functional>

class HostWindow;

// The install offered at start-up, with the small download window. Returns only on
// failure: false with the user's message in *error.
bool apply_update(Updater& updater, const UpdateRecord& record, QString* error);

// The kind of the long run that downloads an update from the toolbar.
inline constexpr const char* UPDATE_RUN_KIND = "update";

// The toolbar's check: always answers (up to date, an update to install, or the server
// unreachable). `before_install` runs once the user agreed and may stop the install by
// giving false (unsaved changes the user would not let go). The download runs off the
// interface thread with a box whose "Dừng" ends it; closing the window stops it too.
// A stopped download installs nothing and says so.
void check_update_now(HostWindow& host, Updater& updater, const std::function<bool()>& before_install = {});
