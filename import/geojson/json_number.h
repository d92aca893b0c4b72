#pragma once

#include <string_view>

namespace tarvik {

// GDAL reads a FeatureCollection with its own streaming parser and every
// other GeoJSON text with json-c; the two take different number texts and
// give some of them different values.
enum class JsonDialect { Streaming, JsonC };

struct JsonNumber {
    bool valid = false;  // the dialect's parser takes the text
    double value = 0;    // what GDAL stores, when valid
    // The text means a value beyond a double, or NaN or infinity, even
    // where GDAL stores something finite in its place.
    bool overflows = false;
};

// Reads a bare JSON value text that is not a string, object, array, true,
// false or null, as the dialect's parser does: lenient number forms
// ("01", "1.", "1e", and in a FeatureCollection also ".5" and "1-2"),
// integers saturating at the 64-bit limits, NaN and Infinity in any case.
JsonNumber ReadJsonNumber(std::string_view text, JsonDialect dialect);

}  // namespace tarvik
