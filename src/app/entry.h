#pragma once
#include <QString>

class Updater;
class Prompts;
class StartupPopup;

// The start-up steps between the popup and the main window: offers a pending update.
// Kept apart from run_entry so tests can drive it with their own updater and prompts.
void run_update_prompt(StartupPopup& popup, Updater& updater, Prompts& prompts);

// The program: console, Qt set-up, start-up popup, update prompt, main window.
int run_entry(int argc, char** argv);
