list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/email_config.cpp
  ${_dir}/email_merge.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/email_send.cpp
  ${_dir}/cauhinh12.cpp
  ${_dir}/mail_server_dialog.cpp
  ${_dir}/outbox_window.cpp
)
