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
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/candidate_grid.cpp
  ${_dir}/drag_handle_label.cpp
  ${_dir}/excel_filter_combo.cpp
  ${_dir}/grid_filters.cpp
  ${_dir}/row_editing.cpp
  ${_dir}/column_menu.cpp
  ${_dir}/droplist_delegate.cpp
  ${_dir}/dialog_parts.cpp
  ${_dir}/column_visibility_dialog.cpp
  ${_dir}/db_location_dialog.cpp
  ${_dir}/droplist_dialog.cpp
)
