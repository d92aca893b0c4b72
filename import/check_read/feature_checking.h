#pragma once

// One feature read again and checked on the grid, as every reader of Check
// Data does it, with the transformation Import read the dataset with.

#include <ogr_geometry.h>
#include <ogr_spatialref.h>

#include <QString>
#include <memory>
#include <vector>

#include "check/check_summary.h"

namespace tarvik::catalog {

using Transformation =
    std::unique_ptr<OGRCoordinateTransformation, decltype(&OGRCoordinateTransformation::DestroyCT)>;

// One feature checked on the grid, in the analysis's system when it is
// reprojected: the vertices kept only for a feature that enters the worst.
// A vertex with no place in that system raises a Failure naming `label`.
void CheckOne(const OGRGeometry& read, OGRCoordinateTransformation* transformation,
              const OGRGeometryFactory::TransformWithOptionsCache& cache,
              const check::CheckGrid& grid, const QString& label, GIntBig fid,
              check::CheckTally& tally);

// Transformations per thread: PROJ objects are not shared between threads.
// Empty ones when `prototype` is null.
std::vector<Transformation> Copies(const OGRCoordinateTransformation* prototype, unsigned threads,
                                   const QString& label);

}  // namespace tarvik::catalog
