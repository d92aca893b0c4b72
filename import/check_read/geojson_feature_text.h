#pragma once

// One feature of a GeoJSON FeatureCollection read from its text, for Check
// Data: its plain geometry's positions and its id, in one pass over text
// that the extent reader has already found to be valid JSON.

#include <cstddef>
#include <string_view>

#include "import/geojson/plain_geometry.h"

namespace tarvik::catalog {

// Where a feature's id comes from: GDAL takes a whole number in the
// feature's "id", or else in its properties' "id", as the feature id.
enum class IdSource { None, Feature, Properties };

struct FeatureId {
    IdSource source = IdSource::None;
    long long value = 0;
};

struct FeatureText {
    enum class Status {
        Geometry,    // `positions` and `geometryText` hold its geometry
        NoGeometry,  // null or missing
        NotJudged,   // GDAL would read it in a way of its own
        Incomplete,  // the text ends inside it
    };
    Status status = Status::NotJudged;
    std::size_t length = 0;  // past its closing brace
    FeatureId id;
    std::string_view geometryText;  // in the text read
    PlainPositions positions;
};

// ASCII letters only, whatever the locale, as GDAL compares names.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// Reads the feature object that opens `text` into `feature` (its positions'
// storage reused). Not judged: an id that is not a whole number of at most
// 18 digits, an "id" of another case or an "_id" among the properties, a
// member name with an escape or of another case than GDAL's, a type other
// than "Feature", a repeated member, a geometry that is not plain JSON.
void ReadFeatureText(std::string_view text, FeatureText& feature);

}  // namespace tarvik::catalog
