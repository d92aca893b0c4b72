#pragma once

// The bounds of one geometry blob of a file geodatabase, as integers on the
// stored grid: a point's x, y, z and m are each stored plus one (an x or y
// of 0 meaning empty); every other kind stores its vertices as differences
// from the one before, so a vertex is the running sum, x and y first, then
// every z, then every m. Converting afterwards only the least and greatest
// integer gives GDAL's own doubles, since its conversion (integer / scale +
// origin) never decreases as the integer grows when the scale is positive.

#include <cstdint>
#include <limits>

#include "import/filegdb/filegdb_bytes.h"

namespace tarvik::catalog::filegdb {

template <typename T>
struct IntegerRange {
    T min = std::numeric_limits<T>::max();
    T max = std::numeric_limits<T>::min();
    bool any = false;
    void Add(T value) {
        if (value < min) min = value;
        if (value > max) max = value;
        any = true;
    }
    void Merge(const IntegerRange& other) {
        if (!other.any) return;
        Add(other.min);
        Add(other.max);
    }
};

// Points' integers are unsigned and every other kind's signed, as GDAL
// converts them, so each is kept apart.
struct GridBounds {
    IntegerRange<std::uint64_t> pointX, pointY, pointZ, pointM;
    IntegerRange<std::int64_t> vertexX, vertexY, vertexZ, vertexM;
    void Merge(const GridBounds& other) {
        pointX.Merge(other.pointX);
        pointY.Merge(other.pointY);
        pointZ.Merge(other.pointZ);
        pointM.Merge(other.pointM);
        vertexX.Merge(other.vertexX);
        vertexY.Merge(other.vertexY);
        vertexZ.Merge(other.vertexZ);
        vertexM.Merge(other.vertexM);
    }
};

// Whether the grid gives Z and M values a scale: without one, a blob that
// stores them is GDAL's to read.
struct GridAxes {
    bool z = false;
    bool m = false;
};

enum class Blob {
    Vertices,      // merged into the bounds
    Empty,         // a null shape or a geometry of no vertices: GDAL's is empty
    Inconsistent,  // a kind this reader leaves to GDAL (curves, multipatches,
                   // empty points or parts, a Z or M on no grid, M values
                   // GDAL leaves out), or bytes GDAL reads its own way or
                   // refuses
};

// Merges the vertices of the blob into `bounds`.
Blob MergeBlob(Bytes blob, GridAxes axes, GridBounds& bounds);

}  // namespace tarvik::catalog::filegdb
