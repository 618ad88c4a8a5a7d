list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/ai_key.cpp
  ${_dir}/gemini_client.cpp
  ${_dir}/cv_extraction.cpp
  ${_dir}/analysis_config.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/api_key_dialog.cpp
  ${_dir}/extract_result_dialog.cpp
  ${_dir}/ai_workers.cpp
  ${_dir}/import4.cpp
  ${_dir}/analysis_dialog.cpp
)
