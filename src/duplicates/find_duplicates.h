#pragma once

class HostWindow;

// The IMPORT box's duplicate finder: groups of rows that are likely one person.
namespace duplicates {
void find_duplicates(HostWindow& host);
}
