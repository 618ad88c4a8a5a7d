#pragma once

class HostWindow;

// The IMPORT box's duplicate finder: groups of rows that are likely one person.
namespace import6 {
void run_import(HostWindow& host);
}
