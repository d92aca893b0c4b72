#pragma once

// A cheap test that a closed ring is simple, exact where it answers: most
// rings of real data are, and proving it costs a fraction of GEOS's
// validity test. When it cannot prove it, GEOS judges.

#include <span>

namespace tarvik::check {

// True only when the ring (x, y pairs, closed, no vertex repeated in a row)
// certainly has no two segments that meet, neighbours aside at their shared
// vertex, so that a polygon of it alone is valid. False when it is not, or
// when rounding could hide the answer.
bool CertainlySimpleRing(std::span<const double> xy);

}  // namespace tarvik::check
