# The updater: the product server, package checks and the apply script without widgets,
# then the progress windows and the two ways in.
list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/update_client.cpp
  ${_dir}/update_manifest.cpp
  ${_dir}/update_package.cpp
  ${_dir}/product_updater.cpp
)
list(APPEND VARNELLE_GUI_SOURCES
  ${_dir}/update_windows.cpp
  ${_dir}/check_update.cpp
)
