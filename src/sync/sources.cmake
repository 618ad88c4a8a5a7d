# Team sync over a shared folder: settings, snapshot push, inbox of status messages
# (logic), and the settings dialog.
list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/sync_config.cpp
  ${_dir}/team_sync.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/sync_dialog.cpp
)
