#pragma once

class HostWindow;

// The IMPORT box's undo: lists the journal's batches and undoes the chosen one with
// every newer one.
namespace import5 {
void run_import(HostWindow& host);
}
