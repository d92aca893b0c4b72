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
// `bounds`.
void MergeVertices(std::span<const std::uint8_t> pairs, VertexBounds& bounds);

}  // namespace tarvik::catalog
