#include "import/catalog/geojson_extent.h"

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "import/catalog/gdal_json_number.h"
#include "import/catalog/geojson_geometry.h"
#include "import/catalog/json_value_scanner.h"
#include "import/catalog/padded_file_mapping.h"

namespace tarvik {

namespace {

using Status = GeoJsonExtentResult::Status;

// GDAL reads a FeatureCollection with a streaming parser and everything else
// with json-c; these are their nesting limits.
constexpr int kCollectionMaxLevel = 1023;
constexpr int kObjectMaxLevel = 32;
// About a millisecond of parsing between two progress calls.
constexpr std::size_t kProgressBytes = std::size_t{1} << 20;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsNullToken(simdjson::ondemand::value value) {
    const std::string_view token = value.raw_json_token();
    return token.substr(0, 4) == "null" &&
           (token.size() == 4 ||
            std::string_view(" \t\r\n").find(token[4]) != std::string_view::npos);
}

GeoJsonExtentResult Failed(std::string message) {
    GeoJsonExtentResult result;
    result.message = std::move(message);
    return result;
}

GeoJsonExtentResult InvalidJsonAt(std::size_t offset, const std::string& reason) {
    return Failed("The file is not valid JSON at byte " + std::to_string(offset) + ": " + reason);
}

class ExtentReader {
  public:
    ExtentReader(const char* data, std::size_t size, const GeoJsonProgress& progress)
        : data_(data), size_(size), progress_(progress), scanner_(data, size) {}

    GeoJsonExtentResult read();

  private:
    struct Member {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    enum class Kind { FeatureCollection, Feature, Geometry };

    bool reportProgress(std::size_t offset);
    std::optional<GeoJsonExtentResult> readTopObject(std::size_t begin, std::size_t& end,
                                                     bool& isCollection);
    std::optional<GeoJsonExtentResult> readFeatures(std::size_t begin, std::size_t& end);
    std::optional<GeoJsonExtentResult> readObject(std::size_t begin, std::size_t end, Kind kind,
                                                  long long featureIndex);
    std::optional<GeoJsonExtentResult> parseFailure(std::size_t begin, const char* at,
                                                    simdjson::error_code error);
    std::optional<Kind> kindOfType(std::size_t begin, std::size_t end);
    bool validMember(std::size_t begin, std::size_t end);
    std::string crsNameOf(std::size_t begin, std::size_t end);
    GeoJsonExtentResult finish() const;

    const char* data_;
    std::size_t size_;
    const GeoJsonProgress& progress_;
    JsonValueScanner scanner_;
    simdjson::ondemand::parser parser_;
    PlanarBounds bounds_;
    std::size_t lastProgress_ = 0;
    long long features_ = 0;
    bool inCollection_ = false;  // reading a FeatureCollection's features
    std::string crsName_;
};

bool ExtentReader::reportProgress(std::size_t offset) {
    if (offset - lastProgress_ < kProgressBytes) return true;
    lastProgress_ = offset;
    return !progress_ || progress_(static_cast<double>(offset) / static_cast<double>(size_));
}

std::optional<GeoJsonExtentResult> ExtentReader::parseFailure(std::size_t begin, const char* at,
                                                              simdjson::error_code error) {
    std::size_t offset = begin;
    if (at != nullptr && at >= data_ && at <= data_ + size_) offset = at - data_;
    return InvalidJsonAt(offset, simdjson::error_message(error));
}

// Decodes a "type" member's string value.
std::optional<ExtentReader::Kind> ExtentReader::kindOfType(std::size_t begin, std::size_t end) {
    const simdjson::padded_string_view view(data_ + begin, end - begin,
                                            end - begin + simdjson::SIMDJSON_PADDING);
    auto document = parser_.iterate(view);
    std::string_view type;
    if (document.get_string().get(type) != simdjson::SUCCESS) return std::nullopt;
    if (EqualsIgnoringCase(type, "FeatureCollection")) return Kind::FeatureCollection;
    if (EqualsIgnoringCase(type, "Feature")) return Kind::Feature;
    return Kind::Geometry;
}

// A FeatureCollection's member other than its type and features, as GDAL's
// streaming parser takes it.
bool ExtentReader::validMember(std::size_t begin, std::size_t end) {
    const std::string_view text(data_ + begin, end - begin);
    if (text[0] != '"' && text[0] != '[' && text[0] != '{') {
        return text == "true" || text == "false" || text == "null" ||
               ReadJsonNumber(text, JsonDialect::Streaming).valid;
    }
    const simdjson::padded_string_view view(data_ + begin, end - begin,
                                            end - begin + simdjson::SIMDJSON_PADDING);
    simdjson::ondemand::document document;
    if (parser_.iterate(view).get(document) != simdjson::SUCCESS) return false;
    if (text[0] == '"') {
        std::string_view ignored;
        return document.get_string().get(ignored) == simdjson::SUCCESS;
    }
    simdjson::ondemand::value value;
    return document.get_value().get(value) == simdjson::SUCCESS &&
           SkipJsonValue(value, JsonDialect::Streaming);
}

std::string ExtentReader::crsNameOf(std::size_t begin, std::size_t end) {
    if (data_[begin] != '{') return {};
    const simdjson::padded_string_view view(data_ + begin, end - begin,
                                            end - begin + simdjson::SIMDJSON_PADDING);
    simdjson::ondemand::document document;
    std::string_view name;
    if (parser_.iterate(view).get(document) != simdjson::SUCCESS ||
        document.find_field_unordered("properties")
                .find_field_unordered("name")
                .get_string()
                .get(name) != simdjson::SUCCESS) {
        return {};
    }
    return std::string(name);
}

// Parses one feature or geometry object with simdjson and adds its bounds.
std::optional<GeoJsonExtentResult> ExtentReader::readObject(std::size_t begin, std::size_t end,
                                                            Kind kind, long long featureIndex) {
    const simdjson::padded_string_view view(data_ + begin, end - begin,
                                            end - begin + simdjson::SIMDJSON_PADDING);
    simdjson::ondemand::document document;
    simdjson::error_code error = parser_.iterate(view).get(document);
    if (error != simdjson::SUCCESS) return parseFailure(begin, nullptr, error);
    const std::string subject =
        featureIndex < 0 ? std::string("The geometry") : "Feature " + std::to_string(featureIndex);
    const JsonDialect dialect =
        featureIndex >= 0 && inCollection_ ? JsonDialect::Streaming : JsonDialect::JsonC;
    PlanarBounds bounds;
    GeometryReading reading = GeometryReading::Read;
    if (kind == Kind::Geometry) {
        simdjson::ondemand::value geometry;
        error = document.get_value().get(geometry);
        if (error == simdjson::SUCCESS) reading = ReadGeometryBounds(geometry, dialect, bounds);
    } else {
        simdjson::ondemand::object object;
        error = document.get_object().get(object);
        for (auto field : object) {
            if (error != simdjson::SUCCESS) break;
            std::string_view key;
            simdjson::ondemand::value member;
            if ((error = field.unescaped_key().get(key)) != simdjson::SUCCESS ||
                (error = field.value().get(member)) != simdjson::SUCCESS) {
                break;
            }
            if (key == "geometry") {
                if (IsNullToken(member)) continue;
                reading = ReadGeometryBounds(member, dialect, bounds);
                if (reading != GeometryReading::Read) break;
            } else if (!SkipJsonValue(member, dialect)) {
                reading = GeometryReading::InvalidJson;
                break;
            }
        }
    }
    if (error != simdjson::SUCCESS || reading == GeometryReading::InvalidJson) {
        const char* at = nullptr;
        if (document.current_location().get(at) != simdjson::SUCCESS) at = nullptr;
        return parseFailure(begin, at, error != simdjson::SUCCESS ? error : simdjson::TAPE_ERROR);
    }
    if (reading == GeometryReading::Unreadable)
        return Failed(subject + " has a geometry that cannot be read");
    if (reading == GeometryReading::NotFinite)
        return Failed(subject + " has a coordinate that is not a finite number");
    bounds_.merge(bounds);
    return std::nullopt;
}

// The elements of a "features" array opening at `begin`; `end` is set past it.
std::optional<GeoJsonExtentResult> ExtentReader::readFeatures(std::size_t begin, std::size_t& end) {
    std::size_t at = scanner_.skipWhitespace(begin + 1);
    if (at < size_ && data_[at] == ']') {
        end = at + 1;
        return std::nullopt;
    }
    while (true) {
        if (!reportProgress(at)) {
            GeoJsonExtentResult cancelled;
            cancelled.status = Status::Cancelled;
            return cancelled;
        }
        if (at >= size_) return InvalidJsonAt(size_, "the text ends inside the features");
        if (data_[at] != '{') {
            if (data_[at] == '[' || data_[at] == '"' ||
                std::isalnum(static_cast<unsigned char>(data_[at])) || data_[at] == '-') {
                return Failed("Feature " + std::to_string(features_) + " is not a JSON object");
            }
            return InvalidJsonAt(at, "unexpected character");
        }
        JsonValueScanner::Span span = scanner_.valueSpan(at, 2, kCollectionMaxLevel);
        if (!span.ok) return InvalidJsonAt(span.errorOffset, span.error);
        if (auto failure = readObject(at, span.end, Kind::Feature, features_)) return failure;
        ++features_;
        at = scanner_.skipWhitespace(span.end);
        if (at < size_ && data_[at] == ',') {
            at = scanner_.skipWhitespace(at + 1);
            continue;
        }
        if (at < size_ && data_[at] == ']') {
            end = at + 1;
            return std::nullopt;
        }
        return InvalidJsonAt(at, at < size_ ? "expected , or ] after a feature"
                                            : "the text ends inside the features");
    }
}

// Walks the members of the top-level object, reading a "features" array on
// the way, then reads the object as what its "type" says.
std::optional<GeoJsonExtentResult> ExtentReader::readTopObject(std::size_t begin, std::size_t& end,
                                                               bool& isCollection) {
    std::optional<Kind> kind;
    bool typeIsString = false;
    std::optional<GeoJsonExtentResult> featureFailure;
    int deepest = 1;
    std::size_t at = scanner_.skipWhitespace(begin + 1);
    if (at < size_ && data_[at] == '}') {
        end = at + 1;
        return Failed("The file is not GeoJSON: its object has no type");
    }
    while (true) {
        if (at >= size_) return InvalidJsonAt(size_, "the text ends inside the object");
        if (data_[at] != '"') return InvalidJsonAt(at, "expected a member name");
        const std::size_t keyEnd = scanner_.stringEnd(at);
        if (keyEnd == 0) return InvalidJsonAt(at, "a string is not closed");
        const std::string_view rawKey(data_ + at + 1, keyEnd - at - 2);
        at = scanner_.skipWhitespace(keyEnd);
        if (at >= size_ || data_[at] != ':') return InvalidJsonAt(at, "expected :");
        at = scanner_.skipWhitespace(at + 1);
        std::size_t valueEnd = 0;
        if (rawKey == "features" && at < size_ && data_[at] == '[' && !featureFailure) {
            inCollection_ = true;
            featureFailure = readFeatures(at, valueEnd);
            inCollection_ = false;
            if (featureFailure && featureFailure->status == Status::Cancelled)
                return featureFailure;
            if (featureFailure &&
                featureFailure->message.find("not valid JSON") != std::string::npos)
                return featureFailure;
            if (featureFailure) {
                // Judged once the type is known; find the end of the array.
                JsonValueScanner::Span span = scanner_.valueSpan(at, 1, kCollectionMaxLevel);
                if (!span.ok) return InvalidJsonAt(span.errorOffset, span.error);
                valueEnd = span.end;
            }
            deepest = std::max(deepest, 3);
        } else {
            JsonValueScanner::Span span = scanner_.valueSpan(at, 1, kCollectionMaxLevel);
            if (!span.ok) return InvalidJsonAt(span.errorOffset, span.error);
            deepest = std::max(deepest, span.deepestLevel);
            valueEnd = span.end;
            if (rawKey == "type") {
                kind = kindOfType(at, valueEnd);
                typeIsString = kind.has_value();
            } else {
                if (rawKey == "crs") crsName_ = crsNameOf(at, valueEnd);
                // Validate members the features do not cover, as GDAL does.
                if (!validMember(at, valueEnd))
                    return InvalidJsonAt(at, "a value that is not valid JSON");
            }
        }
        at = scanner_.skipWhitespace(valueEnd);
        if (at < size_ && data_[at] == ',') {
            at = scanner_.skipWhitespace(at + 1);
            continue;
        }
        if (at < size_ && data_[at] == '}') break;
        return InvalidJsonAt(
            at, at < size_ ? "expected , or } after a member" : "the text ends inside the object");
    }
    end = at + 1;
    if (!typeIsString) return Failed("The file is not GeoJSON: its object has no type");
    isCollection = *kind == Kind::FeatureCollection;
    if (isCollection) {
        return featureFailure;
    }
    // A Feature or a geometry: read as a whole, as json-c does, once the
    // features read on the way are known not to count.
    bounds_ = PlanarBounds{};
    features_ = 0;
    if (deepest > kObjectMaxLevel) {
        return Failed("The file nests arrays and objects more than " +
                      std::to_string(kObjectMaxLevel) + " levels deep");
    }
    return readObject(begin, end, *kind, *kind == Kind::Feature ? 0 : -1);
}

GeoJsonExtentResult ExtentReader::finish() const {
    GeoJsonExtentResult result;
    if (bounds_.isEmpty()) {
        result.status = Status::NoGeometry;
        return result;
    }
    result.status = Status::Extent;
    result.minX = bounds_.minX;
    result.minY = bounds_.minY;
    result.maxX = bounds_.maxX;
    result.maxY = bounds_.maxY;
    result.crsName = crsName_;
    return result;
}

GeoJsonExtentResult ExtentReader::read() {
    if (progress_ && !progress_(0.0)) {
        GeoJsonExtentResult cancelled;
        cancelled.status = Status::Cancelled;
        return cancelled;
    }
    std::size_t at = 0;
    if (size_ >= 3 && std::string_view(data_, 3) == "\xEF\xBB\xBF") at = 3;
    at = scanner_.skipWhitespace(at, true);
    if (at >= size_) return Failed("The file is empty");
    if (data_[at] != '{') {
        if (data_[at] == '[' || data_[at] == '"' ||
            std::isalnum(static_cast<unsigned char>(data_[at])) || data_[at] == '-')
            return Failed("The file is not GeoJSON: it holds no JSON object");
        return InvalidJsonAt(at, "unexpected character");
    }
    std::size_t end = 0;
    bool isCollection = false;
    if (auto failure = readTopObject(at, end, isCollection)) return *failure;
    at = scanner_.skipWhitespace(end, true);
    if (at < size_ && isCollection) return InvalidJsonAt(at, "text after the feature collection");
    // A text sequence: one Feature or geometry after another.
    long long record = 1;
    while (at < size_) {
        if (!reportProgress(at)) {
            GeoJsonExtentResult cancelled;
            cancelled.status = Status::Cancelled;
            return cancelled;
        }
        if (data_[at] != '{') return InvalidJsonAt(at, "expected a JSON object in the sequence");
        JsonValueScanner::Span span = scanner_.valueSpan(at, 0, kObjectMaxLevel);
        if (!span.ok) return InvalidJsonAt(span.errorOffset, span.error);
        // Its type decides how it is read; Feature unless it says otherwise.
        const simdjson::padded_string_view view(data_ + at, span.end - at,
                                                span.end - at + simdjson::SIMDJSON_PADDING);
        Kind kind = Kind::Feature;
        {
            simdjson::ondemand::document document;
            std::string_view type;
            if (parser_.iterate(view).get(document) == simdjson::SUCCESS &&
                document.find_field_unordered("type").get_string().get(type) == simdjson::SUCCESS &&
                !EqualsIgnoringCase(type, "Feature")) {
                kind = EqualsIgnoringCase(type, "FeatureCollection") ? Kind::FeatureCollection
                                                                     : Kind::Geometry;
            }
        }
        if (kind == Kind::FeatureCollection)
            return Failed("Record " + std::to_string(record) +
                          " of the sequence is a FeatureCollection");
        if (auto failure = readObject(at, span.end, kind, kind == Kind::Feature ? record : -1))
            return *failure;
        ++record;
        at = scanner_.skipWhitespace(span.end, true);
    }
    return finish();
}

}  // namespace

std::size_t GeoJsonBufferPadding() { return simdjson::SIMDJSON_PADDING; }

GeoJsonExtentResult ReadGeoJsonExtentFromBuffer(const char* data, std::size_t size,
                                                const GeoJsonProgress& progress) {
    ExtentReader reader(data, size, progress);
    return reader.read();
}

GeoJsonExtentResult ReadGeoJsonExtent(const std::string& path, const GeoJsonProgress& progress) {
    const PaddedFileMapping file(path, GeoJsonBufferPadding());
    if (!file.isOpen()) return Failed(file.error());
    return ReadGeoJsonExtentFromBuffer(file.data(), file.size(), progress);
}

}  // namespace tarvik
