#pragma once

#include <simdjson.h>

#include <limits>

namespace tarvik {

// Bounds of x and y. Among equal values the first one seen is kept (so -0
// and 0 resolve as GDAL's envelopes do), and only x and y count: a third
// ordinate is read and checked but adds nothing.
struct PlanarBounds {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    bool isEmpty() const { return !(minX <= maxX); }
    void add(double x, double y) {
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
    }
    void add(const PlanarBounds& other) {
        if (other.isEmpty()) return;
        add(other.minX, other.minY);
        add(other.maxX, other.maxY);
    }
};

enum class GeometryReading {
    Read,         // bounds hold its positions; an empty geometry adds none
    Unreadable,   // no known type, or coordinates that do not fit it
    NotFinite,    // a coordinate overflows a double, such as 1e400
    InvalidJson,  // the text itself is broken
};

// How GDAL stores a number without fraction or exponent: its streaming
// parser (for a FeatureCollection) saturates at the int64 limits; json-c
// (for everything else) also takes the uint64 range before saturating.
enum class IntegerRange { Int64, JsonC };

// Reads a GeoJSON geometry object (GeometryCollection included) and adds
// its positions to `bounds`; members other than type, coordinates and
// geometries are read and ignored. Type names match whatever their case.
GeometryReading ReadGeometryBounds(simdjson::ondemand::value geometry, IntegerRange range,
                                   PlanarBounds& bounds);

// Reads a value of any kind and discards it, so that broken text anywhere in
// a feature is refused. Numbers are judged as GDAL does: any run of number
// characters passes.
bool SkipJsonValue(simdjson::ondemand::value value);

}  // namespace tarvik
