list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/libreoffice_spreadsheet_app.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/desktop_shell.cpp
)
