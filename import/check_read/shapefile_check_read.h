#pragma once

// Check Data's read of a shapefile layer straight from its records, on all
// cores, one block of the files at a time: no GDAL feature, no opening of
// the dataset for each thread, so memory stays flat in the size of the
// data. It takes only the records GDAL builds plainly; for anything else
// the caller reads the layer through GDAL.

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "check/check_summary.h"

namespace tarvik::catalog {

enum class ShapefileCheck {
    Done,       // every feature added to the tally
    Cancelled,  // `share` returned false
    NotTaken,   // nothing added: GDAL's read must decide
};

// The geometry GDAL's shapefile reader makes of a record's content (from the
// shape type on), for the records it builds plainly: a 2D point, multipoint,
// line of any parts, polygon of one closed ring. Null for any other: a Z or
// M type, or a polygon of several rings, which GDAL sorts into polygons and
// holes by its own rules.
std::unique_ptr<OGRGeometry> PlainShapefileGeometry(std::span<const std::uint8_t> content);

// Checks every feature of a shapefile `layer` of `dataset` on `grid`,
// through `transformation` when not null, and adds them to `tally` under
// `label`. `share` gets the share read (0 to 1) and false cancels.
ShapefileCheck CheckShapefileLayer(GDALDataset& dataset, OGRLayer& layer, const QString& label,
                                   const OGRCoordinateTransformation* transformation,
                                   const check::CheckGrid& grid, int worstCount,
                                   const std::function<bool(double)>& share,
                                   check::CheckTally& tally);

}  // namespace tarvik::catalog
