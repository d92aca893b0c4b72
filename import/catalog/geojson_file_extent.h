#pragma once

#include <QString>
#include <optional>
#include <string>

#include "import/catalog/catalog.h"

namespace tarvik::catalog {

// Whether the formats table reads this file's extent from its GeoJSON text;
// never for GDAL's virtual files ("/vsi...").
bool UsesGeoJsonText(const QString& path);

struct GeoJsonFileExtent {
    bool leftToGdal = false;              // the file is GDAL's to read
    std::optional<DatasetExtent> extent;  // otherwise; null when cancelled
};

// The GeoJSON reader's result in the catalog's terms; raises what
// RequireReadableSource raises, and the same Failures as a GDAL-read layer
// with no features or a file that cannot be read.
GeoJsonFileExtent ReadGeoJsonFileExtent(const QString& path, const Progress& progress);

// The system GDAL gives a GeoJSON layer whose top-level "crs" member is
// `crsJson` (WGS 84 when empty), as the rest of the catalog describes it.
std::optional<CoordinateSystem> GeoJsonCoordinateSystem(const std::string& crsJson);

}  // namespace tarvik::catalog
