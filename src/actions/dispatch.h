#pragma once
#include "actions/action_registry.h"

#include <QString>

class HostWindow;

// Runs one button's action with the host window: the progress bar starts empty, and an
// error that escapes the feature is shown in a "Lỗi" box instead of ending the program.
// The bar stays where the feature left it.
void _run_module_action(HostWindow& host, const ActionEntry& action);

// Looks the action module up and calls its entry with the host window; a module the
// program does not have gets the "Lỗi File" box. The box dispatchers (execute_import
// and the others in action_boxes.h) all come here.
void _dispatch_action(HostWindow& host, const QString& module_name, const ActionRegistry& registry);
