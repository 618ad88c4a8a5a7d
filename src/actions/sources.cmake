list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/qt_prompts.cpp
)
