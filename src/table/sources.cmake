list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/column_formats.cpp
  ${_dir}/database_store.cpp
  ${_dir}/paging.cpp
  ${_dir}/grid_display.cpp
  ${_dir}/row_matching.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/candidate_grid.cpp
  ${_dir}/drag_handle_label.cpp
)
