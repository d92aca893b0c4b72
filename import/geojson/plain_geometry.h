#pragma once

#include <cstddef>
#include <string_view>

#include "import/geojson/geojson_geometry.h"
#include "import/geojson/read_pace.h"

namespace tarvik {

// Brackets a plain geometry may open around its innermost numbers: the
// object and up to four arrays (a MultiPolygon's positions).
constexpr int kPlainGeometryNesting = 5;

// Reads the geometry object that opens `text` in one pass over its bytes,
// when it is written in the plainest JSON: members "type" (a known type
// other than GeometryCollection) and "coordinates" only, once each, names
// and type without escapes, JSON's own white space, and positions of two
// plain numbers that fit the type. Its positions are added to `bounds`
// exactly as ReadGeometryBounds adds them, and the length of its text is
// returned. Anything else, including a geometry that ends past `text`,
// gives 0 and leaves `bounds` alone: ReadGeometryBounds is then the judge.
// `pace` is told the offset reached in `text`.
std::size_t ReadPlainGeometry(std::string_view text, PlanarBounds& bounds,
                              const ReadPace& pace = {});

}  // namespace tarvik
