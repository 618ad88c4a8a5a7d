list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/row_fingerprint.cpp
  ${_dir}/import_journal.cpp
  ${_dir}/undo_batches.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/undo_dialog.cpp
  ${_dir}/undo_import.cpp
)
