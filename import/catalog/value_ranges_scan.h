#pragma once

// The Z and M ranges of geometries, from every vertex they store.

#include <ogr_geometry.h>

#include "analysis/value_ranges.h"

namespace tarvik::catalog {

class ValueRangesScan {
  public:
    // Merges the geometry's Z values when it has them, and its M values
    // when it has them; false, adding nothing, when one is not finite.
    bool add(const OGRGeometry& geometry);
    const ZmRanges& ranges() const { return ranges_; }

  private:
    ZmRanges ranges_;
};

}  // namespace tarvik::catalog
