#pragma once

// The bounds of one GeoPackage geometry blob, read from its WKB: the
// envelope in the blob's header is whoever wrote the file's claim and is
// skipped, never used. Every count is checked against the blob's length.
// Only what GDAL reads the same way for certain counts as read: the seven
// simple types in XY, XYZ, XYM and XYZM, as ISO codes or with the Z and M
// flag bits, nested to GDAL's depth. Anything else is Inconsistent, so that
// GDAL's own scan decides: a curve (GDAL's envelope of an arc reaches past
// its vertices, a compound curve's parts are joined with a tolerance), a
// surface or triangle type, an extended blob, a part whose dimensions differ
// from its parent's (GDAL gives the other parts a Z of 0), and NaN other
// than an empty point's (GDAL's envelope keeps or drops a NaN by where it
// stands).

#include <cstdint>
#include <limits>
#include <span>

namespace tarvik::geopackage {

// Bounds of vertices, kept as GDAL's envelopes keep them, so that reading
// in GDAL's order gives its very bits, down to the sign of a zero: within
// one run of vertices (a line, a ring) the first of equal values stays; where
// GDAL merges the envelopes of rings, parts or features the later one takes
// the place of an equal value. The catalog's Z and M ranges keep the first
// everywhere.
struct AxisBounds {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    bool any = false;

    void add(double value) {
        if (value < min) min = value;
        if (value > max) max = value;
        any = true;
    }
    void mergeKeepingFirst(const AxisBounds& other) {
        if (!other.any) return;
        add(other.min);
        add(other.max);
    }
    void mergeTakingLater(const AxisBounds& other) {
        if (!other.any) return;
        if (!(min < other.min)) min = other.min;
        if (!(max > other.max)) max = other.max;
        any = true;
    }
};

struct BlobBounds {
    AxisBounds x, y;
    AxisBounds z;  // only from geometries that store Z
    AxisBounds m;  // only from geometries that store M

    // The bounds of a later part, ring or geometry merged in.
    void merge(const BlobBounds& later) {
        x.mergeTakingLater(later.x);
        y.mergeTakingLater(later.y);
        z.mergeKeepingFirst(later.z);
        m.mergeKeepingFirst(later.m);
    }
};

enum class BlobRead {
    Vertices,      // merged into the bounds
    Nothing,       // an empty geometry: no vertex
    NotFinite,     // a whole, readable geometry with an infinite coordinate
    Inconsistent,  // not read: GDAL decides
};

// Merges the vertices of `blob` into `bounds`, which it leaves as they were
// unless the outcome is Vertices.
BlobRead ReadGeometryBlob(std::span<const std::uint8_t> blob, BlobBounds& bounds);

}  // namespace tarvik::geopackage
