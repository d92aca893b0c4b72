#pragma once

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
};

// Small files covering each form GDAL reads and each way a file is refused.
const std::vector<GeoJsonCase>& GeoJsonCases();

// Reads `text` through the in-memory entry point, padded as it requires.
GeoJsonExtentResult ReadText(const std::string& text);

}  // namespace tarvik::test
