#pragma once

// One FlatGeobuf feature, the flatbuffer after its size prefix, checked as
// GDAL's driver reads it (the Verifier's checks, then its geometry reader
// and its walk of the properties) and its vertices merged into bounds. Only
// the forms whose every vertex GDAL keeps are read here; anything GDAL reads
// its own way, fails on or may read differently is Inconsistent.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "import/shapefile/vertex_bounds.h"

namespace tarvik::flatgeobuf {

// What the header says about every feature.
struct LayerLayout {
    std::uint8_t geometryType = 0;  // 0: each geometry names its own
    bool hasZ = false;              // every geometry then stores a z for each vertex
    bool hasM = false;
    std::vector<std::uint8_t> columnTypes;
};

// The range of one axis's values as the catalog's Z and M ranges keep it:
// of equal values, the first read.
struct AxisRange {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    bool any = false;

    void add(double value) {
        if (value < min) min = value;
        if (value > max) max = value;
        any = true;
    }
    // `later`'s values read after this range's.
    void merge(const AxisRange& later) {
        if (!later.any) return;
        add(later.min);
        add(later.max);
    }
};

struct ZmBounds {
    AxisRange z, m;

    void merge(const ZmBounds& later) {
        z.merge(later.z);
        m.merge(later.m);
    }
};

// What one thread keeps from feature to feature, so that a feature costs no
// allocation.
struct FeatureScratch {
    std::vector<std::uint32_t> seen;  // per column: the stamp of the last feature that set it
    std::uint32_t stamp = 0;
};

enum class Record { Vertices, Nothing, NotFinite, Inconsistent };

// Reads one feature. `bounds` gets its vertices when it has some, merged as
// GDAL's envelope and its Merge take them, so that a zero bound has the
// sign GDAL gives it; `bounds` then merges with others the same way
// (catalog::MergeLater). `zm` gets its z and m values when the layout says
// the layer has them, in the order they are stored. A z or m array GDAL would read
// otherwise (missing, of another length than the vertices, or where the
// header says there is none) is Inconsistent. A NaN anywhere is
// Inconsistent, since GDAL's envelope keeps or drops it by where it stands;
// an infinity otherwise is NotFinite.
Record ReadFeatureRecord(std::span<const std::uint8_t> feature, const LayerLayout& layout,
                         FeatureScratch& scratch, catalog::VertexBounds& bounds, ZmBounds& zm);

}  // namespace tarvik::flatgeobuf
