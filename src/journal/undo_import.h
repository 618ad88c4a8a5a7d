#pragma once

class HostWindow;

// The IMPORT box's undo: lists the journal's batches and undoes the chosen one with
// every newer one.
void open_undo_import(HostWindow& host);
