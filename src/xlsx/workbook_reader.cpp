#include "xlsx/workbook_reader.h"
