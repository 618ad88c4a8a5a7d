list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/scheduled_check.cpp
  ${_dir}/reminders.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/check_timer.cpp
  ${_dir}/time_picker.cpp
  ${_dir}/schedule_button.cpp
  ${_dir}/reminder_dialog.cpp
  ${_dir}/reminder_checks.cpp
)
