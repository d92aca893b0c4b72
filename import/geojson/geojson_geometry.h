#pragma once

#include <simdjson.h>

#include <functional>
#include <limits>
#include <string_view>

#include "import/geojson/json_number.h"
#include "import/geojson/read_pace.h"

namespace tarvik {

// Bounds of x and y, and of z where a geometry has Z values (only the
// one-pass reader takes them; elsewhere a third ordinate ends the reading,
// see GeometryReading::ThirdOrdinate). -0 and 0 are equal yet distinct bits,
// so which one is kept follows GDAL: for x and y its envelopes, the first
// along a line or ring (add), the later one between parts, geometries and
// features (merge); for z the catalog's ranges, the first read throughout.
struct PlanarBounds {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    double minZ = std::numeric_limits<double>::infinity();
    double maxZ = -std::numeric_limits<double>::infinity();

    bool isEmpty() const { return !(minX <= maxX); }
    bool hasZ() const { return minZ <= maxZ; }
    // Written without branches, which compile to min and max instructions.
    void add(double x, double y) {
        minX = x < minX ? x : minX;
        maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
    }
    // GDAL's envelope merge: among equal values the later one is kept.
    void mergePlanar(const PlanarBounds& other) {
        minX = minX < other.minX ? minX : other.minX;
        minY = minY < other.minY ? minY : other.minY;
        maxX = maxX > other.maxX ? maxX : other.maxX;
        maxY = maxY > other.maxY ? maxY : other.maxY;
    }
    // Among equal values of z the earlier one is kept.
    void mergeZ(double otherMinZ, double otherMaxZ) {
        minZ = otherMinZ < minZ ? otherMinZ : minZ;
        maxZ = otherMaxZ > maxZ ? otherMaxZ : maxZ;
    }
    void merge(const PlanarBounds& other) {
        mergePlanar(other);
        mergeZ(other.minZ, other.maxZ);
    }
};

// How many arrays hold each position of a geometry type named in any case
// (Point 0 ... MultiPolygon 3), kCollectionLevel for a GeometryCollection,
// kUnknownTypeLevel for a name GDAL does not know.
constexpr int kCollectionLevel = -1;
constexpr int kUnknownTypeLevel = -2;
int PositionLevel(std::string_view type);
bool IsMultiPointType(std::string_view type);

// An array's bounds of x and y inside "coordinates", read as a line or ring
// of its positions and as separate points (a MultiPoint's).
struct ArrayBounds {
    PlanarBounds asCurve;
    PlanarBounds asPoints;
    bool isPosition = false;

    void setPosition(double x, double y) {
        isPosition = true;
        asCurve.add(x, y);
        asPoints = asCurve;
    }
    // The positions of a line are added, its parts merged.
    void addElement(const ArrayBounds& element) {
        if (element.isPosition) {
            asCurve.add(element.asCurve.minX, element.asCurve.minY);
        } else {
            asCurve.mergePlanar(element.asCurve);
        }
        asPoints.mergePlanar(element.asPoints);
    }
    // addElement of a position's own bounds.
    void addPosition(double x, double y) {
        asCurve.add(x, y);
        asPoints.mergePlanar(PlanarBounds{x, y, x, y});
    }
    const PlanarBounds& of(bool isMultiPoint) const { return isMultiPoint ? asPoints : asCurve; }
};

enum class GeometryReading {
    Read,         // bounds hold its positions; an empty geometry adds none
    Unreadable,   // no known type, or coordinates that do not fit it
    NotFinite,    // a coordinate overflows a double, such as 1e400
    InvalidJson,  // the text itself is broken
    // A position with a third ordinate: the data have Z values, which only
    // the one-pass reader takes, so the file is GDAL's to read.
    ThirdOrdinate,
};

// Told where in the text a walk over positions is, about every kPaceBytes.
using GeometryPace = std::function<void(const char* at)>;

// Reads a GeoJSON geometry object (GeometryCollection included) and adds
// its positions to `bounds`; members other than type, coordinates and
// geometries are read and ignored. Type names match whatever their case.
GeometryReading ReadGeometryBounds(simdjson::ondemand::value geometry, JsonDialect dialect,
                                   PlanarBounds& bounds, const GeometryPace& pace = {});

// Reads a value of any kind and discards it, so that broken text anywhere in
// a feature is refused; numbers are judged as the dialect's parser does.
bool SkipJsonValue(simdjson::ondemand::value value, JsonDialect dialect);

}  // namespace tarvik
