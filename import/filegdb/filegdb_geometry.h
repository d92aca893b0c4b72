#pragma once

// The bounds of one geometry blob of a file geodatabase, as integers on the
// stored grid: a point's x and y are each stored plus one (0 meaning
// empty); every other kind stores its vertices as differences from the one
// before, so a vertex is the running sum. Converting afterwards only the
// least and greatest integer gives GDAL's own doubles, since its conversion
// (integer / scale + origin) never decreases as the integer grows when the
// scale is positive.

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
    IntegerRange<std::uint64_t> pointX, pointY;
    IntegerRange<std::int64_t> vertexX, vertexY;
    void Merge(const GridBounds& other) {
        pointX.Merge(other.pointX);
        pointY.Merge(other.pointY);
        vertexX.Merge(other.vertexX);
        vertexY.Merge(other.vertexY);
    }
};

enum class Blob {
    Vertices,      // merged into the bounds
    Empty,         // a null shape or a geometry of no vertices: GDAL's is empty
    Inconsistent,  // a kind this reader leaves to GDAL (curves, Z, M,
                   // multipatches, empty points or parts), or bytes GDAL
                   // reads its own way or refuses
};

// Merges the vertices of the blob into `bounds`.
Blob MergeBlob(Bytes blob, GridBounds& bounds);

}  // namespace tarvik::catalog::filegdb
