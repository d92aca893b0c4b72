# The catalog backend: listing, identification, details and envelopes with GDAL.
add_library(tarvik_catalog STATIC
  ${CMAKE_CURRENT_LIST_DIR}/catalog.h
  ${CMAKE_CURRENT_LIST_DIR}/catalog_failure.cpp ${CMAKE_CURRENT_LIST_DIR}/catalog_failure.h
  ${CMAKE_CURRENT_LIST_DIR}/catalog_names.cpp ${CMAKE_CURRENT_LIST_DIR}/catalog_names.h
  ${CMAKE_CURRENT_LIST_DIR}/catalog_path.cpp ${CMAKE_CURRENT_LIST_DIR}/catalog_path.h
  ${CMAKE_CURRENT_LIST_DIR}/catalog_target.cpp ${CMAKE_CURRENT_LIST_DIR}/catalog_target.h
  ${CMAKE_CURRENT_LIST_DIR}/container_listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dataset_details.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dataset_identify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/envelope_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdal_error_capture.cpp ${CMAKE_CURRENT_LIST_DIR}/gdal_error_capture.h
  ${CMAKE_CURRENT_LIST_DIR}/gdal_open.cpp ${CMAKE_CURRENT_LIST_DIR}/gdal_open.h
  ${CMAKE_CURRENT_LIST_DIR}/layer_extent.cpp ${CMAKE_CURRENT_LIST_DIR}/layer_extent.h
  ${CMAKE_CURRENT_LIST_DIR}/layer_file.cpp ${CMAKE_CURRENT_LIST_DIR}/layer_file.h
  ${CMAKE_CURRENT_LIST_DIR}/progress_pacer.cpp ${CMAKE_CURRENT_LIST_DIR}/progress_pacer.h
  ${CMAKE_CURRENT_LIST_DIR}/raster_extent.cpp ${CMAKE_CURRENT_LIST_DIR}/raster_extent.h
)
target_include_directories(tarvik_catalog PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tarvik_catalog PUBLIC tarvik_analysis Qt6::Core GDAL::GDAL)
set_target_properties(tarvik_catalog PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
