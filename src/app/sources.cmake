list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/window_place.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/entry.cpp
  ${_dir}/startup_popup.cpp
  ${_dir}/theme.cpp
  ${_dir}/tervalis_app.cpp
  ${_dir}/toolbar.cpp
  ${_dir}/action_modules.cpp
  ${_dir}/deferred_starts.cpp
  ${_dir}/qt_translation.cpp
)
