/*
 * Gathers the bounds of a GeoJSON geometry's positions in one forward pass over simdjson's
 * on-demand values, without building a geometry. ReadGeometryBounds loops over the members, hands
 * "coordinates" to the recursive WalkCoordinates and "geometries" to ReadCollection, which calls
 * back into it for each member. Both fill local bounds that are merged into the caller's only once
 * the type is known to fit, so a failed read leaves the caller's bounds as they were.
 * SkipJsonValue reads through the other members to notice broken text in them.
 */
#include "import/catalog/geojson_geometry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

namespace tarvik {

namespace {

using simdjson::ondemand::json_type;
using simdjson::ondemand::value;

// Both are negative so that they cannot be mistaken for a nesting level, which starts at 0.
constexpr int kCollection = -1;
constexpr int kUnknownType = -2;

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts matter: std::tolower is undefined for a negative char, which a non-ASCII byte can be.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// How many arrays hold each position: the nesting of "coordinates".
int PositionLevel(std::string_view type) {
    struct Kind {
        std::string_view name;
        int level;
    };
    // A Point's array is itself the position, hence 0; a Polygon holds rings that hold positions,
    // hence 2. Types of equal level, such as LineString and MultiPoint, are not told apart
    // afterwards.
    static constexpr std::array<Kind, 7> kKinds{{{"Point", 0},
                                                 {"LineString", 1},
                                                 {"MultiPoint", 1},
                                                 {"Polygon", 2},
                                                 {"MultiLineString", 2},
                                                 {"MultiPolygon", 3},
                                                 {"GeometryCollection", kCollection}}};
    for (const Kind& kind : kKinds) {
        if (EqualsIgnoringCase(type, kind.name)) return kind.level;
    }
    return kUnknownType;
}

// Checks characters, not grammar, so "1-2" passes. That is enough for skipped members, whose value
// is not used; ordinates go through ReadOrdinate instead.
bool IsNumberText(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    });
}

// A JSON number too large for a double; anything else that fails is broken.
GeometryReading NumberFailure(value number) {
    // The raw token runs up to the next JSON token and so can end in whitespace. It is trimmed
    // because the test below demands that from_chars consumed the whole token: "1e400" is out of
    // range to its last character, while "1e400x" is broken text.
    std::string_view token = number.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' ||
                              token.back() == '\t')) {
        token.remove_suffix(1);
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), parsed);
    if (error == std::errc::result_out_of_range && end == token.data() + token.size()) {
        return GeometryReading::NotFinite;
    }
    return GeometryReading::InvalidJson;
}

// Accepts "0", "-5" and "12 " but not "-", "007" or "1x". The token is judged up to its first
// whitespace, and a leading zero is allowed only when it is the sole digit.
bool IsJsonInteger(std::string_view token) {
    const std::size_t start = !token.empty() && token[0] == '-' ? 1 : 0;
    const std::size_t end = std::min(token.find_first_of(" \t\r\n"), token.size());
    if (end <= start || (token[start] == '0' && end - start > 1)) return false;
    return std::all_of(token.begin() + start, token.begin() + end,
                       [](char c) { return c >= '0' && c <= '9'; });
}

// GDAL reads a number without fraction or exponent as an integer, so -0 is
// 0, and beyond the integer's range it saturates.
GeometryReading ReadOrdinate(value number, IntegerRange range, double& ordinate) {
    const std::string_view token = number.raw_json_token();
    if (token.find_first_of(".eE") == std::string_view::npos) {
        if (!IsJsonInteger(token)) return GeometryReading::InvalidJson;
        // Parsed here, as simdjson refuses integers beyond 64 bits; the
        // array's iteration steps over the unconsumed value.
        const char* const end = token.data() + token.find_first_of(" \t\r\n");
        const char* const stop = end < token.data() ? token.data() + token.size() : end;
        std::int64_t integer = 0;
        std::uint64_t unsignedInteger = 0;
        // The signed parse comes first and settles whatever fits 64 signed bits. What is left has
        // overflowed: negatives stop at the int64 minimum in both ranges, while
        // 10000000000000000000 becomes about 9.22e18 under Int64 but stays 1e19 under JsonC,
        // because it fits a uint64.
        if (std::from_chars(token.data(), stop, integer).ec == std::errc{}) {
            ordinate = static_cast<double>(integer);
        } else if (token[0] == '-') {
            ordinate = static_cast<double>(std::numeric_limits<std::int64_t>::min());
        } else if (range == IntegerRange::Int64) {
            ordinate = static_cast<double>(std::numeric_limits<std::int64_t>::max());
        } else if (std::from_chars(token.data(), stop, unsignedInteger).ec == std::errc{}) {
            ordinate = static_cast<double>(unsignedInteger);
        } else {
            ordinate = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
        }
        return GeometryReading::Read;
    }
    // With a fraction or exponent the text is read as a double, so -0.0 keeps its sign, unlike the
    // integer -0 above.
    if (number.get_double().get(ordinate) != simdjson::SUCCESS) return NumberFailure(number);
    return GeometryReading::Read;
}

// Shared by all the recursive calls for one "coordinates" member. positionLevel makes positions
// agree on one depth; deepestArray also counts empty arrays, which hold no position and would
// otherwise nest too deep unnoticed.
struct CoordinateWalk {
    PlanarBounds bounds;
    int positionLevel = -1;  // none seen yet
    int deepestArray = -1;
};

// `level` counts the arrays around this one inside "coordinates". An array
// whose first element is a number is a position; any other holds arrays.
GeometryReading WalkCoordinates(value coordinates, IntegerRange range, CoordinateWalk& walk,
                                int level) {
    simdjson::ondemand::array array;
    // A failed get_array has two causes, told apart by the type: a value of another kind, such as
    // null, is Unreadable, while a token that starts no JSON value is InvalidJson.
    if (coordinates.get_array().get(array) != simdjson::SUCCESS) {
        json_type type;
        if (coordinates.type().get(type) != simdjson::SUCCESS) return GeometryReading::InvalidJson;
        return GeometryReading::Unreadable;
    }
    walk.deepestArray = std::max(walk.deepestArray, level);
    std::array<double, 2> xy{};
    int ordinates = 0;
    bool isPosition = false;
    bool first = true;
    for (auto element : array) {
        value item;
        json_type type;
        if (element.get(item) != simdjson::SUCCESS || item.type().get(type) != simdjson::SUCCESS)
            return GeometryReading::InvalidJson;
        // The first element decides for the whole array. In [1, [2]] the second element is then
        // not a number and is refused here; in [[1, 2], 3] the 3 is refused by the nested call,
        // which expects an array.
        if (first) {
            isPosition = type == json_type::number;
            first = false;
        }
        if (isPosition) {
            if (type != json_type::number) return GeometryReading::Unreadable;
            double ordinate = 0;
            const GeometryReading number = ReadOrdinate(item, range, ordinate);
            if (number != GeometryReading::Read) return number;
            // Ordinates past the second are still parsed, so an overflowing third one fails the
            // geometry although its value is dropped.
            if (ordinates < 2) xy[ordinates] = ordinate;
            ++ordinates;
            continue;
        }
        const GeometryReading reading = WalkCoordinates(item, range, walk, level + 1);
        if (reading != GeometryReading::Read) return reading;
    }
    // An empty array also ends here, since no first element marked it as a position. It adds no
    // bounds and leaves only its depth in deepestArray.
    if (!isPosition) return GeometryReading::Read;
    if (ordinates < 2) return GeometryReading::Unreadable;
    if (walk.positionLevel != -1 && walk.positionLevel != level) return GeometryReading::Unreadable;
    walk.positionLevel = level;
    walk.bounds.add(xy[0], xy[1]);
    return GeometryReading::Read;
}

// Stops at the first member that fails. Members already added stay in `bounds`, so the caller
// passes a scratch object and discards it on failure.
GeometryReading ReadCollection(value geometries, IntegerRange range, PlanarBounds& bounds) {
    simdjson::ondemand::array array;
    if (geometries.get_array().get(array) != simdjson::SUCCESS) {
        json_type type;
        if (geometries.type().get(type) != simdjson::SUCCESS) return GeometryReading::InvalidJson;
        return GeometryReading::Unreadable;
    }
    for (auto element : array) {
        value member;
        if (element.get(member) != simdjson::SUCCESS) return GeometryReading::InvalidJson;
        const GeometryReading reading = ReadGeometryBounds(member, range, bounds);
        if (reading != GeometryReading::Read) return reading;
    }
    return GeometryReading::Read;
}

}  // namespace

// Recurses into objects and arrays because each nested value has to be read for its errors to
// show; stepping over a container would not look inside it.
bool SkipJsonValue(value item) {
    json_type type;
    if (item.type().get(type) != simdjson::SUCCESS) return false;
    switch (type) {
        case json_type::object: {
            simdjson::ondemand::object object;
            if (item.get_object().get(object) != simdjson::SUCCESS) return false;
            for (auto field : object) {
                value member;
                if (field.value().get(member) != simdjson::SUCCESS || !SkipJsonValue(member))
                    return false;
            }
            return true;
        }
        case json_type::array: {
            simdjson::ondemand::array array;
            if (item.get_array().get(array) != simdjson::SUCCESS) return false;
            for (auto element : array) {
                value member;
                if (element.get(member) != simdjson::SUCCESS || !SkipJsonValue(member))
                    return false;
            }
            return true;
        }
        case json_type::string: {
            std::string_view text;
            return item.get_string().get(text) == simdjson::SUCCESS;
        }
        case json_type::number:
            // The number is checked as raw text rather than converted, so one too large for a
            // double is accepted here.
            return IsNumberText(
                item.raw_json_token().substr(0, item.raw_json_token().find_first_of(" \t\r\n")));
        case json_type::boolean: {
            bool flag = false;
            return item.get_bool().get(flag) == simdjson::SUCCESS;
        }
        case json_type::null:
            return item.is_null();
    }
    return false;
}

GeometryReading ReadGeometryBounds(value geometry, IntegerRange range, PlanarBounds& bounds) {
    simdjson::ondemand::object object;
    if (geometry.get_object().get(object) != simdjson::SUCCESS) {
        json_type type;
        if (geometry.type().get(type) != simdjson::SUCCESS) return GeometryReading::InvalidJson;
        return GeometryReading::Unreadable;
    }
    // Members come in any order, so read the coordinates before knowing
    // the type and check that they fit it at the end.
    int expectedLevel = kUnknownType;
    bool hasCoordinates = false;
    bool hasGeometries = false;
    CoordinateWalk walk;
    PlanarBounds collectionBounds;
    GeometryReading collectionReading = GeometryReading::Read;
    for (auto field : object) {
        std::string_view key;
        value member;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS ||
            field.value().get(member) != simdjson::SUCCESS) {
            return GeometryReading::InvalidJson;
        }
        if (key == "type") {
            std::string_view type;
            if (member.get_string().get(type) != simdjson::SUCCESS) {
                // Reading the value through first lets broken text be reported as InvalidJson
                // rather than as a "type" of the wrong kind.
                if (!SkipJsonValue(member)) return GeometryReading::InvalidJson;
                return GeometryReading::Unreadable;
            }
            expectedLevel = PositionLevel(type);
        } else if (key == "coordinates") {
            hasCoordinates = true;
            // A repeated member replaces the earlier one, so its walk starts afresh.
            walk = CoordinateWalk{};
            const GeometryReading reading = WalkCoordinates(member, range, walk, 0);
            if (reading != GeometryReading::Read) return reading;
        } else if (key == "geometries") {
            hasGeometries = true;
            collectionBounds = PlanarBounds{};
            collectionReading = ReadCollection(member, range, collectionBounds);
            // Only broken text ends the read here. Other failures wait until the type is known,
            // since "geometries" counts only for a GeometryCollection: a Point with an unreadable
            // one is still read.
            if (collectionReading == GeometryReading::InvalidJson) return collectionReading;
        } else if (!SkipJsonValue(member)) {
            return GeometryReading::InvalidJson;
        }
    }
    if (expectedLevel == kUnknownType) return GeometryReading::Unreadable;
    if (expectedLevel == kCollection) {
        if (!hasGeometries) return GeometryReading::Unreadable;
        if (collectionReading != GeometryReading::Read) return collectionReading;
        bounds.add(collectionBounds);
        return GeometryReading::Read;
    }
    // For a LineString (level 1), [[1, 2], [3, 4]] fits with both values at 1. [1, 2] fails with a
    // position at level 0, and [[[]]] fails with an array at level 2. [] passes without positions
    // and adds nothing to the bounds.
    if (!hasCoordinates || walk.deepestArray > expectedLevel ||
        (walk.positionLevel != -1 && walk.positionLevel != expectedLevel)) {
        return GeometryReading::Unreadable;
    }
    bounds.add(walk.bounds);
    return GeometryReading::Read;
}

}  // namespace tarvik
