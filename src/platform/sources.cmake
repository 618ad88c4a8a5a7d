list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/libreoffice_spreadsheet_app.cpp
  ${_dir}/mail_settings.cpp
  ${_dir}/mail_outbox_folder.cpp
  ${_dir}/smtp_transport.cpp
  ${_dir}/smtp_mail_client.cpp
  ${_dir}/keychain_secret_store.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/desktop_shell.cpp
)
