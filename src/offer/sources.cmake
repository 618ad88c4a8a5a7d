# Offers: settings; the generator over the spreadsheet application, run off the
# interface thread, the ten buttons, the timed check and the settings dialog.
list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/offer_config.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/offer_common.cpp
  ${_dir}/offer_buttons.cpp
  ${_dir}/offer_automation.cpp
  ${_dir}/offer_config_dialog.cpp
)
