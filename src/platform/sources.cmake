list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/desktop_shell.cpp
)
