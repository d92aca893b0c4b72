#pragma once

// The true extent of one layer's geometries, read the cheapest way its
// format allows without trusting a header that may be stale.

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <vector>

#include "analysis/coordinate_system.h"
#include "analysis/value_ranges.h"
#include "import/catalog/progress_pacer.h"
#include "import/gdal/gdal_error_capture.h"

namespace tarvik::catalog {

struct LayerExtent {
    enum class Outcome { Found, NoGeometries, Cancelled };
    Outcome outcome = Outcome::NoGeometries;
    OGREnvelope extent;    // when Found: finite, min <= max
    ZmRanges ranges = {};  // the Z and M values, when the geometries store any
    // When read into another system: what PROJ ran over the data.
    std::vector<CoordinateOperation> operations = {};
};

// `layer` has a geometry field and belongs to `dataset`; its format's
// ExtentMethod picks the reader, except that a layer with Z or M values has
// every geometry read unless its reader gives their true ranges (GeoPackage,
// FlatGeobuf, file geodatabase, shapefile): no header does. Raises "Cannot read
// <source>" when GDAL fails part way, since a partial read would give a
// wrong extent.
LayerExtent ReadLayerExtent(GDALDataset& dataset, OGRLayer& layer, ProgressPacer& pacer,
                            GdalErrorCapture& capture, const QString& source);

// Finite and not inverted.
bool IsUsable(const OGREnvelope& bounds);

}  // namespace tarvik::catalog
