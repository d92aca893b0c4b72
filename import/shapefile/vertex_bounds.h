#pragma once

// The bounds of a run of vertices stored as they are in a shapefile record:
// x and y as little-endian doubles, one pair after another.

#include <cstdint>
#include <limits>
#include <span>

namespace tarvik::catalog {

struct VertexBounds {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    bool finite = true;  // false once any coordinate was infinite or NaN,
                         // after which the bounds mean nothing
};

// Merges the vertices in `pairs` (a whole number of 16-byte pairs) into
// `bounds` as GDAL's envelope of a line or ring takes them: on a tie the
// bound already held stays, so a zero bound keeps the first zero's sign.
void MergeVertices(std::span<const std::uint8_t> pairs, VertexBounds& bounds);

// Merges `later` into `held` as GDAL's envelope Merge does, between the
// parts of a geometry and between features: on a tie the later bound.
void MergeLater(const VertexBounds& later, VertexBounds& held);

}  // namespace tarvik::catalog
