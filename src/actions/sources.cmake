list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/action_boxes.cpp
  ${_dir}/action_registry.cpp
  ${_dir}/button_order.cpp
  ${_dir}/dispatch.cpp
  ${_dir}/progress.cpp
  ${_dir}/save_report.cpp
  ${_dir}/summary.cpp
  ${_dir}/lock_files.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/qt_prompts.cpp
  ${_dir}/column_picker.cpp
  ${_dir}/long_run.cpp
  ${_dir}/dialog_helpers.cpp
  ${_dir}/dialog_style.cpp
  ${_dir}/sidebar.cpp
  ${_dir}/sidebar_style.cpp
)
