list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/mapping_config.cpp
  ${_dir}/import3_config.cpp
  ${_dir}/import3_readers.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/mapping_dialog.cpp
  ${_dir}/import3_checker.cpp
  ${_dir}/import3_dialog.cpp
  ${_dir}/cv_import.cpp
  ${_dir}/list_import.cpp
  ${_dir}/import3.cpp
)
