list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/cell_text.cpp
  ${_dir}/cell_xml_text.cpp
  ${_dir}/workbook_reader.cpp
  ${_dir}/xml_scanner.cpp
  ${_dir}/package_reader.cpp
  ${_dir}/number_formats.cpp
  ${_dir}/table_writer.cpp
  ${_dir}/shared_strings.cpp
  ${_dir}/zip_writer.cpp
  ${_dir}/zip_entry_names.cpp
  ${_dir}/workbook_kind.cpp
  ${_dir}/skipped_cells.cpp
  ${_dir}/core_properties.cpp
  ${_dir}/tolerant_zip.cpp
)
# The package editor: changes existing workbooks (templates) part by part.
list(APPEND VARNELLE_CORE_SOURCES
  ${_dir}/package_paths.cpp
  ${_dir}/formula_refs.cpp
  ${_dir}/worksheet_xml.cpp
  ${_dir}/package_editor.cpp
)
