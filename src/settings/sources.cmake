list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/settings_registry.cpp
  ${_dir}/default_configs.cpp
)
