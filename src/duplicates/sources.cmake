list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/duplicate_columns.cpp
  ${_dir}/duplicate_finder.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/duplicate_dialog.cpp
  ${_dir}/find_duplicates.cpp
)
