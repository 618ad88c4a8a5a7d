#pragma once
#include "update/updater.h"

#include <functional>

class Prompts;
class QWidget;

// The install offered at start-up, with the small download window. Returns only on
// failure: false with the user's message in *error.
bool apply_update(Updater& updater, const UpdateRecord& record, QString* error);

// The toolbar's check: always answers (up to date, an update to install, or the server
// unreachable). `before_install` runs once the user agreed and may stop the install by
// giving false (unsaved changes the user would not let go).
void check_update_now(QWidget* parent, Updater& updater, Prompts& prompts,
                      const std::function<bool()>& before_install = {});
