#pragma once
#include "actions/action_registry.h"

// The program's action modules: every feature that a sidebar button runs is listed in
// action_modules.cpp, and only there.
const ActionRegistry& action_modules();
