list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/mapping_config.cpp
  ${_dir}/cv_import.cpp
  ${_dir}/list_import.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/mapping_dialog.cpp
)
