#include "xlsx/table_writer.h"
