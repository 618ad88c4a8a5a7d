#pragma once
#include <QString>

#include <functional>
#include <vector>

class HostWindow;

// What starts once the main window is up (600 ms after it is built), in this order.
struct DeferredStart {
    std::function<void(HostWindow&)> run;
    // Console line when the start fails; "%1" is the reason.
    const char* failure_line;
};
const std::vector<DeferredStart>& deferred_starts();

// Runs each start in turn; a failing one is a console line and the others still run.
void run_deferred_starts(HostWindow& host);
