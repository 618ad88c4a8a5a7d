# The table's data side: the workbook store, row matching, paging, column formats and
# commands, droplists and the database location. No widgets here.
list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/column_formats.cpp
  ${_dir}/column_commands.cpp
  ${_dir}/droplists.cpp
  ${_dir}/db_location.cpp
  ${_dir}/database_store.cpp
  ${_dir}/paging.cpp
  ${_dir}/grid_display.cpp
  ${_dir}/row_matching.cpp
)
