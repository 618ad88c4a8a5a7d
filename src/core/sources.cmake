list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/console.cpp
  ${_dir}/clock.cpp
  ${_dir}/column_letters.cpp
  ${_dir}/string_pool.cpp
  ${_dir}/candidate_table.cpp
  ${_dir}/settings_folder.cpp
  ${_dir}/settings_file.cpp
  ${_dir}/json_input.cpp
  ${_dir}/write_all.cpp
  ${_dir}/file_names.cpp
  ${_dir}/download_folders.cpp
  ${_dir}/system_config.cpp
  ${_dir}/transport_errors.cpp
)
