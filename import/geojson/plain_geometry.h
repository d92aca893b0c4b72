#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "import/geojson/geojson_geometry.h"
#include "import/geojson/read_pace.h"

namespace tarvik {

// Brackets a plain geometry may open around its innermost numbers: the
// object and up to four arrays (a MultiPolygon's positions).
constexpr int kPlainGeometryNesting = 5;

// Reads the geometry object that opens `text` in one pass over its bytes,
// when it is written in the plainest JSON: members "type" (a known type
// other than GeometryCollection) and "coordinates" only, once each, names
// and type without escapes, JSON's own white space, and positions of plain
// numbers that fit the type, of two ordinates or more. Its positions are
// added to `bounds` exactly as ReadGeometryBounds adds them, and when any
// has a z, their z (GDAL drops any fourth ordinate, and makes a missing z 0)
// to its z range as GDAL's 3D geometries give it; the length of its text is
// returned. Anything else, including a
// geometry that ends past `text`, gives 0 and leaves `bounds` alone: ReadGeometryBounds is then the
// judge. `pace` is told the offset reached in `text`.
std::size_t ReadPlainGeometry(std::string_view text, PlanarBounds& bounds,
                              const ReadPace& pace = {});

// A plain geometry's positions as read, to build it from. Arrays are
// counted from "coordinates" itself, 0 deep; positions are `level` deep.
struct PlainPositions {
    int level = 0;               // the type's PositionLevel
    std::string_view type;       // its name as written, in the text read
    bool hasEmptyArray = false;  // GDAL gives empty arrays meanings of their own
    std::vector<double> xy;      // x and y of every position, in order
    // ends[d]: for each array d deep that holds arrays, in order, how many
    // arrays (or positions) d + 1 deep had been read when it closed.
    std::array<std::vector<std::size_t>, kPlainGeometryNesting - 1> ends;
};

// The same reading, the positions kept in `positions` (emptied first);
// positions with a z are not taken.
std::size_t ReadPlainGeometry(std::string_view text, PlainPositions& positions);

}  // namespace tarvik
