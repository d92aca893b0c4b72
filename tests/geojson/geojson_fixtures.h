#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "import/geojson/geojson_extent.h"

namespace tarvik::test {

struct GeoJsonCase {
    std::string name;
    std::string text;
    GeoJsonExtentResult::Status status;
    double minX, minY, maxX, maxY;  // when status is Extent
    std::string messagePart;        // when Failed
    // When Extent: the z range's bits, as "min max" in %a, or empty without one.
    std::string z = "";
};

// Small files covering each form GDAL reads and each way a file is refused.
const std::vector<GeoJsonCase>& GeoJsonCases();

// A FeatureCollection of a point, one polygon of `vertices` positions and a
// point; `plain` false gives the polygon a member the one-pass reader does
// not take. `geometryBegin` and `geometryEnd` are where the polygon lies.
struct LongPolygon {
    std::string text;
    std::size_t geometryBegin = 0;
    std::size_t geometryEnd = 0;
};
LongPolygon LongPolygonCollection(int vertices, bool plain);

// Reads `text` through the in-memory entry point, padded as it requires, on
// one thread.
GeoJsonExtentResult ReadText(const std::string& text);

// The same with a features array cut into chunks of `chunkBytes`, read on
// `threads` threads; `joined` is told whether the chunks were joined.
GeoJsonExtentResult ReadTextInChunks(const std::string& text, std::size_t chunkBytes,
                                     unsigned threads = 2, bool* joined = nullptr);

// A result's z range as GeoJsonCase::z holds it.
std::string ZText(const GeoJsonExtentResult& result);

// Empty when the two readings are the same, bounds bit for bit; else what differs.
std::string ReadingDifference(const GeoJsonExtentResult& a, const GeoJsonExtentResult& b);

// Empty when `text` reads the same on one thread as in chunks of each of a
// few small sizes (of one byte: each byte starts a chunk), cut inside
// strings, escapes and numbers; else the first difference.
std::string ChunkedDifference(const std::string& text);

}  // namespace tarvik::test
