#pragma once

#include <gdal_priv.h>

#include <optional>

#include "import/catalog/catalog.h"

namespace tarvik::catalog {

// The bounding box of the four corners a geotransform puts a raster of
// `columns` by `rows` at; rotation terms included.
Extent CornerBoundingBox(const double (&geoTransform)[6], int columns, int rows);

// Nothing when the raster has no geotransform or it gives no finite box.
std::optional<Extent> RasterExtent(GDALDataset& raster);

}  // namespace tarvik::catalog
