#pragma once
#include "platform/spreadsheet_app.h"

// Microsoft Excel through COM (excel_com.h) as the program's spreadsheet application:
// every workbook is opened, changed, saved and printed by Excel itself, in an Excel
// process of the program's own that ends with the session.
std::unique_ptr<SpreadsheetApp> make_excel_spreadsheet_app();
