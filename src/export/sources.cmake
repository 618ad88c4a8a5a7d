# Trigger pairs and the export tasks: logic without widgets first, then the dialogs and
# the runs that show them (the candidate-list export among them).
list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/trigger_pairs.cpp
  ${_dir}/export_config.cpp
  ${_dir}/export_engine.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/trigger_pairs_widget.cpp
  ${_dir}/export_config_dialog.cpp
  ${_dir}/task_picker_dialog.cpp
  ${_dir}/export1.cpp
  ${_dir}/export2.cpp
)
