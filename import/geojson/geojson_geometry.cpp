#include "import/geojson/geojson_geometry.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "import/geojson/json_number.h"

namespace tarvik {

namespace {

using simdjson::ondemand::value;

// ASCII only, whatever the locale, as GDAL compares names.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

// The text of a value up to the next structural character: a whole
// number, literal or string, or the bracket of an array or object.
std::string_view TokenText(value item) {
    std::string_view token = item.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' ||
                              token.back() == '\t')) {
        token.remove_suffix(1);
    }
    return token;
}

bool IsLiteral(std::string_view token) {
    return token == "true" || token == "false" || token == "null";
}

bool IsNumberToken(std::string_view token) {
    return !token.empty() && token[0] != '[' && token[0] != '{' && token[0] != '"' &&
           !IsLiteral(token);
}

// A digit first (after an optional minus) and last: a number the
// conversions below may take whole. For those GDAL's parsers give strtod's
// value (or strtoll's for integers), which a correct conversion of the text
// equals; what they refuse is read as GDAL reads it.
bool IsPlainNumber(std::string_view token) {
    const std::size_t first = !token.empty() && token[0] == '-' ? 1 : 0;
    return token.size() > first && std::isdigit(static_cast<unsigned char>(token[first])) &&
           std::isdigit(static_cast<unsigned char>(token.back()));
}

// Any form beyond a plain number, an integer beyond 64 bits and a value
// beyond a double's range are read as GDAL's parser for the dialect reads
// them. For a plain number GDAL's parsers give strtod's value (strtoll's for
// an integer), which one correct conversion of the text equals; simdjson
// 3.0.1's own misreads some long fractions.
GeometryReading ReadOrdinate(std::string_view token, JsonDialect dialect, double& ordinate) {
    const char* const end = token.data() + token.size();
    if (IsPlainNumber(token)) {
        // One conversion: for an integer, too, it is strtoll's value made a
        // double, except for zero (strtoll has no -0) and beyond 64 bits
        // (strtoll saturates), which are read as below. fast_float gives
        // infinity for a value beyond a double: GDAL's to judge.
        const auto real = fast_float::from_chars(token.data(), end, ordinate);
        if (real.ptr == end && real.ec == std::errc{} && std::isfinite(ordinate) &&
            ((ordinate != 0 && std::fabs(ordinate) < 0x1p63) ||
             token.find_first_of(".eE") != std::string_view::npos))
            return GeometryReading::Read;
        std::int64_t integer = 0;
        const auto whole = std::from_chars(token.data(), end, integer);
        const std::size_t digits = token[0] == '-' ? 1 : 0;
        if (whole.ptr == end && whole.ec == std::errc{} &&
            !(token[digits] == '0' && token.size() > digits + 1)) {
            ordinate = static_cast<double>(integer);
            return GeometryReading::Read;
        }
    }
    const JsonNumber read = ReadJsonNumber(token, dialect);
    if (!read.valid) return GeometryReading::InvalidJson;
    if (read.overflows) return GeometryReading::NotFinite;
    ordinate = read.value;
    return GeometryReading::Read;
}

class Pacer {
  public:
    explicit Pacer(const GeometryPace& pace) : pace_(pace) {}
    void reached(const char* at) {
        if (!pace_) return;
        if (last_ == nullptr) last_ = at;
        if (static_cast<std::size_t>(at - last_) < kPaceBytes) return;
        last_ = at;
        pace_(at);
    }

  private:
    const GeometryPace& pace_;
    const char* last_ = nullptr;
};

GeometryReading ReadGeometry(value geometry, JsonDialect dialect, PlanarBounds& bounds,
                             Pacer& pacer);

struct CoordinateWalk {
    int positionLevel = -1;  // none seen yet
    int deepestArray = -1;
    // Bit i: an empty array i arrays deep. Where the type has its positions,
    // GDAL reads one as a position without ordinates, not as an empty part.
    unsigned emptyLevels = 0;
};

// `level` counts the arrays around this one inside "coordinates". An array
// whose first element is a number is a position; any other holds arrays.
GeometryReading WalkCoordinates(value coordinates, JsonDialect dialect, CoordinateWalk& walk,
                                int level, ArrayBounds& arrayBounds, Pacer& pacer) {
    simdjson::ondemand::array array;
    if (coordinates.get_array().get(array) != simdjson::SUCCESS) {
        if (!SkipJsonValue(coordinates, dialect)) return GeometryReading::InvalidJson;
        return GeometryReading::Unreadable;
    }
    walk.deepestArray = std::max(walk.deepestArray, level);
    std::array<double, 2> xy{};
    int ordinates = 0;
    bool isPosition = false;
    bool first = true;
    for (auto element : array) {
        value item;
        if (element.get(item) != simdjson::SUCCESS) return GeometryReading::InvalidJson;
        const std::string_view token = TokenText(item);
        pacer.reached(token.data());
        const bool isNumber = IsNumberToken(token);
        if (first) {
            isPosition = isNumber;
            first = false;
        }
        if (isPosition) {
            if (!isNumber) {
                if (!SkipJsonValue(item, dialect)) return GeometryReading::InvalidJson;
                return GeometryReading::Unreadable;
            }
            if (ordinates == 2) return GeometryReading::ThirdOrdinate;
            double ordinate = 0;
            const GeometryReading number = ReadOrdinate(token, dialect, ordinate);
            if (number != GeometryReading::Read) return number;
            if (ordinates < 2) xy[ordinates] = ordinate;
            ++ordinates;
            continue;
        }
        ArrayBounds child;
        const GeometryReading reading =
            WalkCoordinates(item, dialect, walk, level + 1, child, pacer);
        if (reading != GeometryReading::Read) return reading;
        arrayBounds.addElement(child);
    }
    if (first && level < 32) walk.emptyLevels |= 1u << level;
    if (!isPosition) return GeometryReading::Read;
    if (ordinates < 2) return GeometryReading::Unreadable;
    if (walk.positionLevel != -1 && walk.positionLevel != level) return GeometryReading::Unreadable;
    walk.positionLevel = level;
    arrayBounds.setPosition(xy[0], xy[1]);
    return GeometryReading::Read;
}

GeometryReading ReadCollection(value geometries, JsonDialect dialect, PlanarBounds& bounds,
                               Pacer& pacer) {
    simdjson::ondemand::array array;
    if (geometries.get_array().get(array) != simdjson::SUCCESS) {
        if (!SkipJsonValue(geometries, dialect)) return GeometryReading::InvalidJson;
        return GeometryReading::Unreadable;
    }
    for (auto element : array) {
        value member;
        if (element.get(member) != simdjson::SUCCESS) return GeometryReading::InvalidJson;
        // GDAL passes over a null member.
        if (TokenText(member) == "null") continue;
        const GeometryReading reading = ReadGeometry(member, dialect, bounds, pacer);
        if (reading != GeometryReading::Read) return reading;
    }
    return GeometryReading::Read;
}

}  // namespace

int PositionLevel(std::string_view type) {
    struct Kind {
        std::string_view name;
        int level;
    };
    static constexpr std::array<Kind, 7> kKinds{{{"Point", 0},
                                                 {"LineString", 1},
                                                 {"MultiPoint", 1},
                                                 {"Polygon", 2},
                                                 {"MultiLineString", 2},
                                                 {"MultiPolygon", 3},
                                                 {"GeometryCollection", kCollectionLevel}}};
    for (const Kind& kind : kKinds) {
        if (EqualsIgnoringCase(type, kind.name)) return kind.level;
    }
    return kUnknownTypeLevel;
}

bool IsMultiPointType(std::string_view type) { return EqualsIgnoringCase(type, "MultiPoint"); }

bool SkipJsonValue(value item, JsonDialect dialect) {
    const std::string_view token = TokenText(item);
    if (token.empty()) return false;
    switch (token[0]) {
        case '{': {
            simdjson::ondemand::object object;
            if (item.get_object().get(object) != simdjson::SUCCESS) return false;
            for (auto field : object) {
                std::string_view key;
                value member;
                if (field.unescaped_key().get(key) != simdjson::SUCCESS ||
                    field.value().get(member) != simdjson::SUCCESS ||
                    !SkipJsonValue(member, dialect))
                    return false;
            }
            return true;
        }
        case '[': {
            simdjson::ondemand::array array;
            if (item.get_array().get(array) != simdjson::SUCCESS) return false;
            for (auto element : array) {
                value member;
                if (element.get(member) != simdjson::SUCCESS || !SkipJsonValue(member, dialect))
                    return false;
            }
            return true;
        }
        case '"': {
            std::string_view text;
            return item.get_string().get(text) == simdjson::SUCCESS;
        }
        default:
            return IsLiteral(token) || ReadJsonNumber(token, dialect).valid;
    }
}

namespace {

GeometryReading ReadGeometry(value geometry, JsonDialect dialect, PlanarBounds& bounds,
                             Pacer& pacer) {
    simdjson::ondemand::object object;
    if (geometry.get_object().get(object) != simdjson::SUCCESS) {
        if (!SkipJsonValue(geometry, dialect)) return GeometryReading::InvalidJson;
        return GeometryReading::Unreadable;
    }
    // Members come in any order, so read the coordinates before knowing
    // the type and check that they fit it at the end.
    int expectedLevel = kUnknownTypeLevel;
    bool hasCoordinates = false;
    bool hasGeometries = false;
    CoordinateWalk walk;
    ArrayBounds coordinateBounds;
    bool isMultiPoint = false;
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
            if (TokenText(member).substr(0, 1) != "\"" ||
                member.get_string().get(type) != simdjson::SUCCESS) {
                if (!SkipJsonValue(member, dialect)) return GeometryReading::InvalidJson;
                return GeometryReading::Unreadable;
            }
            expectedLevel = PositionLevel(type);
            isMultiPoint = IsMultiPointType(type);
        } else if (key == "coordinates") {
            hasCoordinates = true;
            walk = CoordinateWalk{};
            coordinateBounds = ArrayBounds{};
            const GeometryReading reading =
                WalkCoordinates(member, dialect, walk, 0, coordinateBounds, pacer);
            if (reading != GeometryReading::Read) return reading;
        } else if (key == "geometries") {
            hasGeometries = true;
            collectionBounds = PlanarBounds{};
            collectionReading = ReadCollection(member, dialect, collectionBounds, pacer);
            if (collectionReading == GeometryReading::InvalidJson) return collectionReading;
        } else if (!SkipJsonValue(member, dialect)) {
            return GeometryReading::InvalidJson;
        }
    }
    if (expectedLevel == kUnknownTypeLevel) return GeometryReading::Unreadable;
    if (expectedLevel == kCollectionLevel) {
        if (!hasGeometries) return GeometryReading::Unreadable;
        if (collectionReading != GeometryReading::Read) return collectionReading;
        bounds.merge(collectionBounds);
        return GeometryReading::Read;
    }
    if (!hasCoordinates || walk.deepestArray > expectedLevel ||
        (walk.positionLevel != -1 && walk.positionLevel != expectedLevel) ||
        (walk.emptyLevels & (1u << expectedLevel)) != 0) {
        return GeometryReading::Unreadable;
    }
    bounds.merge(coordinateBounds.of(isMultiPoint));
    return GeometryReading::Read;
}

}  // namespace

GeometryReading ReadGeometryBounds(value geometry, JsonDialect dialect, PlanarBounds& bounds,
                                   const GeometryPace& pace) {
    Pacer pacer(pace);
    return ReadGeometry(geometry, dialect, bounds, pacer);
}

}  // namespace tarvik
