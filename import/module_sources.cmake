# Import and Add against two small interfaces: no GDAL, no widgets.
add_library(tarvik_import_commands STATIC
  ${CMAKE_CURRENT_LIST_DIR}/envelope_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/envelope_commands.h
)
target_link_libraries(tarvik_import_commands PUBLIC tarvik_analysis)
target_include_directories(tarvik_import_commands PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
set_target_properties(tarvik_import_commands PROPERTIES
  POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
