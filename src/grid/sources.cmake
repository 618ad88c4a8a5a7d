# The grid's widgets: the paged grid with its frozen column, the filter row, editors,
# the column menu and the column dialogs.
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
