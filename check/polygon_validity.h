#pragma once

// Whether GEOS finds a geometry valid, as OGRGeometry::IsValid says, made
// cheaper for the common plain polygon: a simple ring alone is proved valid
// without GEOS (simple_ring.h); otherwise its rings go to GEOS as they stand,
// with no WKB in between, on one GEOS context a thread.

#include <ogr_geometry.h>

namespace tarvik::check {

// Quiet: GEOS's reason for an invalid geometry is not reported.
bool IsValidQuietly(const OGRGeometry& geometry);

}  // namespace tarvik::check
