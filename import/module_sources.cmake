# Import and Add against two small interfaces: no GDAL, no widgets.
add_library(tarvik_import_commands STATIC
  ${CMAKE_CURRENT_LIST_DIR}/envelope_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/envelope_commands.h
)
target_link_libraries(tarvik_import_commands PUBLIC tarvik_analysis)
target_include_directories(tarvik_import_commands PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)

# The catalog dialog and the real seams behind the commands.
add_library(tarvik_import_dialog STATIC
  ${CMAKE_CURRENT_LIST_DIR}/catalog_details_pane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/catalog_details_pane.h
  ${CMAKE_CURRENT_LIST_DIR}/catalog_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/catalog_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/catalog_list_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/catalog_list_model.h
  ${CMAKE_CURRENT_LIST_DIR}/catalog_location.cpp
  ${CMAKE_CURRENT_LIST_DIR}/catalog_location.h
  ${CMAKE_CURRENT_LIST_DIR}/dialog_catalog_picker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_catalog_picker.h
  ${CMAKE_CURRENT_LIST_DIR}/envelope_progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/envelope_progress.h
)
target_link_libraries(tarvik_import_dialog PUBLIC tarvik_import_commands tarvik_catalog Qt6::Widgets)

# The module the window loads on the first Import or Add click. Only its
# factory is exported; the tests link the two libraries above instead.
add_library(tarvik_import SHARED ${CMAKE_CURRENT_LIST_DIR}/import_module.cpp)
target_link_libraries(tarvik_import PRIVATE tarvik_import_dialog)

set_target_properties(tarvik_import_commands tarvik_import_dialog tarvik_import PROPERTIES
  POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# The static libraries' symbols stay inside the module too.
target_link_options(tarvik_import PRIVATE -Wl,--exclude-libs,ALL)
