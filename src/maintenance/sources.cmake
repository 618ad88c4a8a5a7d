# Settings backup and restore, data reset: the file work without widgets, then the
# dialog and the reset, which clears the grid.
list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/settings_backup.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/reset1.cpp
  ${_dir}/reset2.cpp
)
