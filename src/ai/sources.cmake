list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/ai_key.cpp
  ${_dir}/gemini_client.cpp
)
