list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/mapping_engine.cpp
  ${_dir}/split_binding.cpp
  ${_dir}/source_file.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/spec_joiners.cpp
  ${_dir}/split_assistant_dialog.cpp
)
