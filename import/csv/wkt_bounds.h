#pragma once

// The bounds of the vertices of one geometry's well-known text, as GDAL's
// WKT import and envelope give them, without building the geometry. Only a
// strict form is read: points, lines, polygons, their multi types and
// collections of them, keywords in any case, single spaces or runs of them
// between tokens, Z and M values only after a Z, M or ZM keyword and then in
// every vertex. Anything else (a third value without its keyword, a
// collection member whose keyword differs from the collection's, curves,
// surfaces, an EMPTY inside a collection, any other byte) is Unknown, for
// GDAL to judge.

#include <limits>
#include <string_view>

namespace tarvik::csv {

struct PlaneBounds {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    void add(double x, double y) {
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
    }
    void merge(const PlaneBounds& other) {
        if (other.minX < minX) minX = other.minX;
        if (other.maxX > maxX) maxX = other.maxX;
        if (other.minY < minY) minY = other.minY;
        if (other.maxY > maxY) maxY = other.maxY;
    }
};

// The Z or the M values of the geometries that store them.
struct ValueBounds {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    bool any() const { return min <= max; }
    void add(double value) {
        if (value < min) min = value;
        if (value > max) max = value;
    }
    void merge(const ValueBounds& other) {
        if (other.min < min) min = other.min;
        if (other.max > max) max = other.max;
    }
};

struct VertexBounds {
    PlaneBounds plane;
    ValueBounds z;
    ValueBounds m;

    void merge(const VertexBounds& other) {
        plane.merge(other.plane);
        z.merge(other.z);
        m.merge(other.m);
    }
};

enum class WktRead {
    Vertices,  // `bounds` now covers them too
    Empty,     // "<TYPE> EMPTY": no geometry to add
    Unknown,   // not the strict form; `bounds` may have been widened
};

WktRead MergeWktBounds(std::string_view text, VertexBounds& bounds);

// The same for the text before the first double quote in `text`, or before
// its end when it has none; `stop` is then where the reading stopped: the
// quote or the end after a text read, unspecified otherwise.
WktRead MergeWktBoundsToQuote(std::string_view text, VertexBounds& bounds, const char*& stop);

}  // namespace tarvik::csv
