# The GeoJSON extent reader: simdjson and the standard library only, so it
# can be fuzzed and moved on its own.
find_package(simdjson REQUIRED)

add_library(tarvik_geojson_extent STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gdal_json_number.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdal_json_number.h
  ${CMAKE_CURRENT_LIST_DIR}/geojson_extent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geojson_extent.h
  ${CMAKE_CURRENT_LIST_DIR}/geojson_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geojson_geometry.h
  ${CMAKE_CURRENT_LIST_DIR}/json_value_scanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_value_scanner.h
  ${CMAKE_CURRENT_LIST_DIR}/padded_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/padded_text.h)
target_include_directories(tarvik_geojson_extent PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tarvik_geojson_extent PRIVATE simdjson::simdjson)
set_target_properties(tarvik_geojson_extent PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)

# simdjson's On-Demand parser is compiled for the target's instruction set,
# not dispatched at run time; for a baseline x86-64 it is scalar code. SSE4.2
# with carry-less multiply (CPUs from 2010 on) selects its 128-bit kernel.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(TARVIK_GEOJSON_ARCH_FLAGS "-march=x86-64-v2;-mpclmul" CACHE STRING
      "Instruction set of the GeoJSON extent reader (-march=haswell for AVX2)")
  target_compile_options(tarvik_geojson_extent PRIVATE ${TARVIK_GEOJSON_ARCH_FLAGS})
endif()
