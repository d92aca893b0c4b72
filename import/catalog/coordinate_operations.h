#pragma once

// Which of PROJ's operations between two systems transform a dataset: the
// name, accuracy and kind the window and the command line show.

#include <ogr_core.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/coordinate_system.h"

namespace tarvik::catalog {

// Where the geometries of a layer lie, as they are read in order: the
// centre of every geometry up to a bound, beyond it of every second, fourth
// and so on, spread over the whole layer and the same on every read.
class PointSample {
  public:
    void offer(const OGRGeometry& geometry);
    std::vector<OGRRawPoint> points() const;

  private:
    std::uint64_t offered_ = 0;
    std::uint64_t stride_ = 1;
    std::vector<std::pair<std::uint64_t, OGRRawPoint>> kept_;
};

// A grid of points over a box, its edges and inside, for a raster's footprint.
std::vector<OGRRawPoint> GridPoints(const OGREnvelope& box);

// The operations PROJ picks at these points (in `source`, easting or
// longitude first), point by point as it picks one for every vertex, each
// once in the order first met. Nothing when PROJ cannot set up the
// transformation or place any of the points.
std::vector<CoordinateOperation> OperationsAtPoints(const OGRSpatialReference& source,
                                                    const OGRSpatialReference& target,
                                                    const std::vector<OGRRawPoint>& points);

}  // namespace tarvik::catalog
