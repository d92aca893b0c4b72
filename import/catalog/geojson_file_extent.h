#pragma once

#include <QString>
#include <optional>

#include "import/catalog/catalog.h"

namespace tarvik::catalog {

// Whether the formats table reads this file's extent from its GeoJSON text.
bool UsesGeoJsonText(const QString& path);

// The GeoJSON reader's result in the catalog's terms: null when cancelled;
// raises the same Failures as a GDAL-read layer with no features or a file
// that cannot be read.
std::optional<Extent> ReadGeoJsonFileExtent(const QString& path, const Progress& progress);

}  // namespace tarvik::catalog
