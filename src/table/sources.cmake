list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/column_formats.cpp
  ${_dir}/database_store.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
)
