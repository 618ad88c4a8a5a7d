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

# Windows backends (src/platform/windows/): COM automation of Excel and Outlook and the
# Windows shell calls. The command-line helpers and Outlook's words are plain text work,
# built everywhere so they are tested here too.
list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/windows/command_lines.cpp
  ${_dir}/windows/outlook_wording.cpp
)
if(WIN32)
  list(APPEND VARNELLE_CORE_SOURCES
    ${_dir}/windows/com_dispatch.cpp
    ${_dir}/windows/excel_com.cpp
    ${_dir}/windows/excel_spreadsheet_app.cpp
    ${_dir}/windows/outlook_com.cpp
    ${_dir}/windows/outlook_mail_client.cpp
    ${_dir}/windows/windows_shell.cpp
  )
endif()
