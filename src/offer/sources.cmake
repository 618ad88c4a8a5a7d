# Offers: settings, the generator over the spreadsheet application, the ten buttons;
# then the timed check and the settings dialog.
list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/offer_config.cpp
  ${_dir}/offer_common.cpp
  ${_dir}/offer_buttons.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/offer_automation.cpp
  ${_dir}/offer_config_dialog.cpp
)
