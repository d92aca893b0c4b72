/*
 * Finds the bounding box and the raw "crs" text of a GeoJSON text without building a tree: a
 * scanner finds where each value ends, then simdjson parses one value at a time. The entry points
 * wrap a buffer or a mapped file in an ExtentReader, whose read() takes the top object, then any
 * records after it, and ends in finish(). Since "type" may come after "features", features are
 * read at once, and their bounds and non-syntax failures wait until the type says whether they
 * count. An optional that holds a result means stop with it; an empty one means go on.
 */
#include "import/catalog/geojson_extent.h"

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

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

// The sizes are compared first because std::equal is given no end for b and would read past a
// shorter one.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: std::tolower is undefined for a negative char, which a UTF-8
               // byte can be.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsNullToken(simdjson::ondemand::value value) {
    // The raw token may carry the whitespace that follows it, so "null" and "null \n" both count,
    // while "nullx" does not and goes on to be read as a geometry.
    const std::string_view token = value.raw_json_token();
    return token.substr(0, 4) == "null" &&
           (token.size() == 4 ||
            std::string_view(" \t\r\n").find(token[4]) != std::string_view::npos);
}

// GeoJSON's geometry type names, compared as GDAL compares them.
bool IsGeometryType(std::string_view type) {
    static constexpr std::string_view kTypes[] = {
        "Point",           "LineString",   "Polygon",           "MultiPoint",
        "MultiLineString", "MultiPolygon", "GeometryCollection"};
    return std::any_of(std::begin(kTypes), std::end(kTypes),
                       [&](std::string_view known) { return EqualsIgnoringCase(type, known); });
}

// The text with raw control characters inside strings made spaces: GDAL's
// parsers take them as they are, simdjson refuses them, and no key or type
// name that GDAL recognises holds one.
std::string WithoutRawControls(const char* data, std::size_t size) {
    // Each byte is replaced by one byte, so an offset in the copy is also an offset in the value;
    // offsetOf relies on this.
    std::string copy(data, size);
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = copy[i];
        if (!inString) {
            inString = c == '"';
        } else if (c == '\\') {
            // Steps over the escaped character, so that the quote in \" does not end the string.
            ++i;
        } else if (c == '"') {
            inString = false;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            copy[i] = ' ';
        }
    }
    // simdjson reads beyond the end of the text, so the copy carries its own padding; callers must
    // pass the text's length and not the string's.
    copy.resize(size + simdjson::SIMDJSON_PADDING, ' ');
    return copy;
}

// Outside strings, each comma followed by nothing but whitespace and "]".
void BlankTrailingCommas(std::string& text, std::size_t size) {
    // `size` is the text's length without the padding. Like WithoutRawControls, this keeps every
    // byte in its place.
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == ',') {
            // In "[1,2, ]" the second comma is followed by a space and "]" and becomes a space. In
            // "[1,,]" just the last comma goes, and the one left over still makes simdjson refuse
            // the text.
            std::size_t next = i + 1;
            while (next < size &&
                   std::string_view(" \t\r\n").find(text[next]) != std::string_view::npos)
                ++next;
            if (next < size && text[next] == ']') text[i] = ' ';
        }
    }
}

// Sets the message and leaves the status at the default of its type.
GeoJsonExtentResult Failed(std::string message) {
    GeoJsonExtentResult result;
    result.message = std::move(message);
    return result;
}

// The words "not valid JSON" are more than text for the user: readObject and readTopObject search
// messages for them to tell a syntax error from other failures. Changing them here changes which
// values are read again and which failures are held back.
GeoJsonExtentResult InvalidJsonAt(std::size_t offset, const std::string& reason) {
    return Failed("The file is not valid JSON at byte " + std::to_string(offset) + ": " + reason);
}

// Reads one text, once: bounds, counters and flags build up during read() and are not reset for a
// second call. The data, with its padding, and the progress function are borrowed and must outlive
// the reader.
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
    // Unknown: no type, or one GDAL does not know.
    enum class Kind { FeatureCollection, Feature, Geometry, Unknown };
    // A member of an object: its raw name and where its value lies.
    struct Span {
        // A view into the file's bytes between the quotes, with escapes left undecoded.
        std::string_view rawKey;
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    bool reportProgress(std::size_t offset);
    std::optional<GeoJsonExtentResult> readTopObject(std::size_t begin, std::size_t& end,
                                                     Kind& topKind);
    std::optional<GeoJsonExtentResult> readMemberLayers(const std::vector<Span>& members);
    std::optional<GeoJsonExtentResult> readCollectionMember(std::size_t begin, std::size_t end);
    simdjson::error_code iterate(std::size_t begin, std::size_t end,
                                 simdjson::ondemand::document& document);
    std::size_t offsetOf(std::size_t begin, const char* at) const;
    std::optional<GeoJsonExtentResult> readFeatures(std::size_t begin, std::size_t& end);
    std::optional<GeoJsonExtentResult> readObject(std::size_t begin, std::size_t end, Kind kind,
                                                  long long featureIndex);
    std::optional<GeoJsonExtentResult> readObjectOnce(std::size_t begin, std::size_t end, Kind kind,
                                                      long long featureIndex);
    std::optional<GeoJsonExtentResult> parseFailure(std::size_t begin, const char* at,
                                                    simdjson::error_code error);
    std::optional<Kind> kindOfType(std::size_t begin, std::size_t end);
    Kind kindOfRecord(std::size_t begin, std::size_t end);
    std::optional<GeoJsonExtentResult> readRecord(std::size_t begin, std::size_t end, Kind kind,
                                                  long long record);
    bool validMember(std::size_t begin, std::size_t end, JsonDialect dialect);
    GeoJsonExtentResult finish() const;

    const char* data_;
    std::size_t size_;
    const GeoJsonProgress& progress_;
    JsonValueScanner scanner_;
    // Shared by all parses: a new iterate() ends the use of the document before it, along with the
    // strings decoded from it.
    simdjson::ondemand::parser parser_;
    // The union over the objects read so far; readObjectOnce adds an object's bounds after the
    // whole object has been read.
    PlanarBounds bounds_;
    std::size_t lastProgress_ = 0;
    // The zero-based index of the next feature, used in failure messages.
    long long features_ = 0;
    bool inCollection_ = false;  // reading a FeatureCollection's features
    // The text of the top object's "crs" member, the last one if it is repeated; empty when there
    // is none or the file is a sequence.
    std::string crsJson_;
    std::string copy_;  // a value's text without raw controls, while read
    // Filled when the top object has no known type, for readMemberLayers.
    std::vector<Span> topMembers_;
    bool blankTrailingCommas_ = false;  // the object members of an untyped top object
};

// simdjson over a value's text, or over a copy without raw controls when
// that is all it refuses.
simdjson::error_code ExtentReader::iterate(std::size_t begin, std::size_t end,
                                           simdjson::ondemand::document& document) {
    // An empty copy_ tells offsetOf that simdjson is reading the file's own bytes. Clearing it
    // also ends the use of any document over the previous copy.
    copy_.clear();
    // The padding promised here is whatever follows the value: more of the file in the middle of
    // the text, and the buffer's own padding at its end.
    const simdjson::padded_string_view view(data_ + begin, end - begin,
                                            end - begin + simdjson::SIMDJSON_PADDING);
    const simdjson::error_code error = parser_.iterate(view).get(document);
    // The plain text is good enough unless it holds raw controls. With blankTrailingCommas_ set
    // the copy is made regardless, because simdjson meets a stray comma later, while the value is
    // walked, and not here.
    if (error != simdjson::UNESCAPED_CHARS && !blankTrailingCommas_) return error;
    copy_ = WithoutRawControls(data_ + begin, end - begin);
    if (blankTrailingCommas_) BlankTrailingCommas(copy_, end - begin);
    // The length is the value's and the capacity is the whole copy, padding included.
    return parser_.iterate(simdjson::padded_string_view(copy_.data(), end - begin, copy_.size()))
        .get(document);
}

// The file offset of a location in the text simdjson was given.
std::size_t ExtentReader::offsetOf(std::size_t begin, const char* at) const {
    // Without a location the error is placed at the start of the value.
    if (at == nullptr) return begin;
    // For a value at byte 100, a location 7 bytes into the copy is byte 107 of the file.
    if (!copy_.empty() && at >= copy_.data() && at <= copy_.data() + copy_.size())
        return begin + static_cast<std::size_t>(at - copy_.data());
    if (at >= data_ && at <= data_ + size_) return static_cast<std::size_t>(at - data_);
    return begin;
}

bool ExtentReader::reportProgress(std::size_t offset) {
    // Reports once at least 1 MiB has passed since the last report. The subtraction is unsigned,
    // so an offset behind the last one, as when a member layer is read after a later features
    // array, wraps to a huge number and reports too.
    if (offset - lastProgress_ < kProgressBytes) return true;
    lastProgress_ = offset;
    // False from the callback asks for cancellation; callers turn it into a Cancelled result. With
    // no callback the reading goes on.
    return !progress_ || progress_(static_cast<double>(offset) / static_cast<double>(size_));
}

std::optional<GeoJsonExtentResult> ExtentReader::parseFailure(std::size_t begin, const char* at,
                                                              simdjson::error_code error) {
    return InvalidJsonAt(offsetOf(begin, at), simdjson::error_message(error));
}

// Decodes a "type" member's string value.
std::optional<ExtentReader::Kind> ExtentReader::kindOfType(std::size_t begin, std::size_t end) {
    // Empty when the value is not a string that simdjson can decode, which readTopObject later
    // treats as Unknown.
    simdjson::ondemand::document document;
    std::string_view type;
    if (iterate(begin, end, document) != simdjson::SUCCESS ||
        document.get_string().get(type) != simdjson::SUCCESS)
        return std::nullopt;
    if (EqualsIgnoringCase(type, "FeatureCollection")) return Kind::FeatureCollection;
    if (EqualsIgnoringCase(type, "Feature")) return Kind::Feature;
    return IsGeometryType(type) ? Kind::Geometry : Kind::Unknown;
}

// A FeatureCollection's member other than its type and features, as GDAL's
// streaming parser takes it.
bool ExtentReader::validMember(std::size_t begin, std::size_t end, JsonDialect dialect) {
    const std::string_view text(data_ + begin, end - begin);
    // Scalars are judged from their text alone; strings, arrays and objects go through simdjson.
    if (text[0] != '"' && text[0] != '[' && text[0] != '{') {
        return text == "true" || text == "false" || text == "null" ||
               ReadJsonNumber(text, dialect).valid;
    }
    simdjson::ondemand::document document;
    if (iterate(begin, end, document) != simdjson::SUCCESS) return false;
    if (text[0] == '"') {
        std::string_view ignored;
        // Decoding the string is what checks its escapes; iterate() does not.
        return document.get_string().get(ignored) == simdjson::SUCCESS;
    }
    simdjson::ondemand::value value;
    // simdjson parses on demand, so a successful iterate() says little about the inside of an
    // array or object. Walking it to the end finds the errors.
    return document.get_value().get(value) == simdjson::SUCCESS && SkipJsonValue(value, dialect);
}

// json-c, which reads everything but a FeatureCollection's features, takes
// a comma before an array's closing bracket; so a value simdjson refuses is
// read again with those commas blanked.
std::optional<GeoJsonExtentResult> ExtentReader::readObject(std::size_t begin, std::size_t end,
                                                            Kind kind, long long featureIndex) {
    std::optional<GeoJsonExtentResult> failure = readObjectOnce(begin, end, kind, featureIndex);
    // False for the features of a collection at the top level, which get no second reading; true
    // for lone objects, sequence records and the members of an untyped object.
    const bool jsonC = !(featureIndex >= 0 && inCollection_);
    // Failures that are not about syntax, such as coordinates that are not finite, would come out
    // the same and are returned at once.
    if (!failure || !jsonC || failure->message.find("not valid JSON") == std::string::npos)
        return failure;
    blankTrailingCommas_ = true;
    std::optional<GeoJsonExtentResult> again = readObjectOnce(begin, end, kind, featureIndex);
    blankTrailingCommas_ = false;
    // If the second reading fails as well, the first failure is the one returned, since it
    // describes the text as written. The first attempt added no bounds, so nothing is counted
    // twice.
    if (!again) return again;
    return failure;
}

// Parses one feature or geometry object with simdjson and adds its bounds.
std::optional<GeoJsonExtentResult> ExtentReader::readObjectOnce(std::size_t begin, std::size_t end,
                                                                Kind kind, long long featureIndex) {
    simdjson::ondemand::document document;
    simdjson::error_code error = iterate(begin, end, document);
    if (error != simdjson::SUCCESS) return parseFailure(begin, nullptr, error);
    const std::string subject =
        featureIndex < 0 ? std::string("the geometry") : "feature " + std::to_string(featureIndex);
    const JsonDialect dialect =
        featureIndex >= 0 && inCollection_ ? JsonDialect::Streaming : JsonDialect::JsonC;
    // Collected locally and merged at the very end, so an object that fails halfway leaves bounds_
    // untouched.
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
                // A null geometry is a valid feature that adds nothing to the bounds.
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
        // The location must be asked for before the next iterate(). If simdjson cannot give one,
        // null makes offsetOf fall back to the start of the object.
        const char* at = nullptr;
        if (document.current_location().get(at) != simdjson::SUCCESS) at = nullptr;
        // When the geometry or member walk refuses the text without a simdjson error of its own,
        // TAPE_ERROR supplies the wording.
        return parseFailure(begin, at, error != simdjson::SUCCESS ? error : simdjson::TAPE_ERROR);
    }
    if (reading == GeometryReading::Unreadable)
        return Failed(subject + " has a geometry that cannot be read");
    if (reading == GeometryReading::NotFinite)
        return Failed(subject + " has coordinates that are not finite");
    bounds_.merge(bounds);
    return std::nullopt;
}

// The elements of a "features" array opening at `begin`; `end` is set past it.
// A sequence's record is read by its type; one without a type GDAL knows is
// a feature without geometry.
ExtentReader::Kind ExtentReader::kindOfRecord(std::size_t begin, std::size_t end) {
    // The type is found wherever it stands among the members. A record that does not parse is
    // Unknown as well; its error is reported by readRecord, which parses it again.
    simdjson::ondemand::document document;
    std::string_view type;
    if (iterate(begin, end, document) != simdjson::SUCCESS ||
        document.find_field_unordered("type").get_string().get(type) != simdjson::SUCCESS)
        return Kind::Unknown;
    if (EqualsIgnoringCase(type, "FeatureCollection")) return Kind::FeatureCollection;
    if (EqualsIgnoringCase(type, "Feature")) return Kind::Feature;
    return IsGeometryType(type) ? Kind::Geometry : Kind::Unknown;
}

std::optional<GeoJsonExtentResult> ExtentReader::readRecord(std::size_t begin, std::size_t end,
                                                            Kind kind, long long record) {
    // A Feature is named by its record number in messages ("feature 3"); -1 makes the message say
    // "the geometry".
    if (kind != Kind::Unknown)
        return readObject(begin, end, kind, kind == Kind::Feature ? record : -1);
    simdjson::ondemand::document document;
    simdjson::ondemand::value value;
    simdjson::error_code error = iterate(begin, end, document);
    if (error != simdjson::SUCCESS) return parseFailure(begin, nullptr, error);
    // An Unknown record adds no bounds, but it is still walked to its end, so a syntax error
    // inside it fails the file.
    error = document.get_value().get(value);
    if (error == simdjson::SUCCESS && !SkipJsonValue(value, JsonDialect::JsonC))
        error = simdjson::TAPE_ERROR;
    if (error == simdjson::SUCCESS) return std::nullopt;
    const char* at = nullptr;
    if (document.current_location().get(at) != simdjson::SUCCESS) at = nullptr;
    return parseFailure(begin, at, error);
}

std::optional<GeoJsonExtentResult> ExtentReader::readFeatures(std::size_t begin, std::size_t& end) {
    // `begin` is the opening bracket. `end` is set on success alone; after a failure the caller
    // has to find the end of the array itself.
    std::size_t at = scanner_.skipWhitespace(begin + 1);
    if (at < size_ && data_[at] == ']') {
        end = at + 1;
        return std::nullopt;
    }
    while (true) {
        // Asked before each feature, so a cancellation takes effect between features and not
        // within one.
        if (!reportProgress(at)) {
            GeoJsonExtentResult cancelled;
            cancelled.status = Status::Cancelled;
            return cancelled;
        }
        if (at >= size_) return InvalidJsonAt(size_, "the text ends inside the features");
        if (data_[at] != '{') {
            // An element such as 12 or "a" starts a proper JSON value that is merely not a
            // feature. Its message leaves out "not valid JSON", so readTopObject can forgive it
            // when the object turns out not to be a FeatureCollection.
            if (data_[at] == '[' || data_[at] == '"' ||
                std::isalnum(static_cast<unsigned char>(data_[at])) || data_[at] == '-') {
                return Failed("feature " + std::to_string(features_) + " is not a JSON object");
            }
            return InvalidJsonAt(at, "unexpected character");
        }
        // The 2 counts the levels already open around a feature: the collection object and its
        // features array.
        JsonValueScanner::Span span = scanner_.valueSpan(at, 2, kCollectionMaxLevel);
        if (!span.ok) return InvalidJsonAt(span.errorOffset, span.error);
        if (auto failure = readObject(at, span.end, Kind::Feature, features_)) return failure;
        ++features_;
        at = scanner_.skipWhitespace(span.end);
        if (at < size_ && data_[at] == ',') {
            // The next turn expects "{", so the "]" in "[{...},]" is refused as an unexpected
            // character.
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
                                                               Kind& topKind) {
    std::optional<Kind> kind;
    bool hasFeatureArray = false;
    std::optional<GeoJsonExtentResult> streamingFailure;
    std::vector<Span> objectMembers;
    std::optional<GeoJsonExtentResult> featureFailure;
    int deepest = 1;
    std::size_t at = scanner_.skipWhitespace(begin + 1);
    // Running out of text enters the loop, so that it is reported there. An empty object skips the
    // loop, and a comma before the closing brace is accepted because the condition is tested again
    // after it.
    while (at >= size_ || data_[at] != '}') {
        if (at >= size_) return InvalidJsonAt(size_, "the text ends inside the object");
        if (data_[at] != '"') return InvalidJsonAt(at, "expected a member name");
        const std::size_t keyEnd = scanner_.stringEnd(at);
        if (keyEnd == 0) return InvalidJsonAt(at, "a string is not closed");
        // keyEnd lies past the closing quote: "crs" at byte 10 gives keyEnd 15 and a length of 15
        // - 10 - 2 = 3.
        const std::string_view rawKey(data_ + at + 1, keyEnd - at - 2);
        at = scanner_.skipWhitespace(keyEnd);
        if (at >= size_ || data_[at] != ':') return InvalidJsonAt(at, "expected :");
        at = scanner_.skipWhitespace(at + 1);
        std::size_t valueEnd = 0;
        // The array is read before the type may be known, which spares a collection a second pass.
        // After a failure, further "features" arrays are just scanned like other members.
        if (rawKey == "features" && at < size_ && data_[at] == '[' && !featureFailure) {
            hasFeatureArray = true;
            // Makes readObject use the streaming dialect and skip its second reading; it must be
            // off again before anything else is read.
            inCollection_ = true;
            featureFailure = readFeatures(at, valueEnd);
            inCollection_ = false;
            if (featureFailure && featureFailure->status == Status::Cancelled)
                return featureFailure;
            // A syntax error ends the reading whatever the type turns out to be.
            if (featureFailure &&
                featureFailure->message.find("not valid JSON") != std::string::npos)
                return featureFailure;
            // readFeatures stopped partway and left valueEnd unset, so the whole array is scanned
            // again from its bracket.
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
            // Just object values can be layers of their own, so no others are remembered.
            if (data_[at] == '{') objectMembers.push_back({rawKey, at, valueEnd});
            if (rawKey == "type") {
                // A repeated "type" replaces the earlier one, even when the later value is not a
                // string.
                kind = kindOfType(at, valueEnd);
            } else {
                if (rawKey == "crs") crsJson_.assign(data_ + at, valueEnd - at);
                // GDAL's streaming parser validates the members a collection's
                // features do not cover; json-c reads anything else as a
                // whole, so what only it takes counts once the type is known.
                if (!validMember(at, valueEnd, JsonDialect::Streaming)) {
                    // With a member such as "tags":[1,2,] the streaming check fails and this one
                    // passes: an error in a FeatureCollection, but not in a Feature.
                    blankTrailingCommas_ = true;
                    const bool jsonC = validMember(at, valueEnd, JsonDialect::JsonC);
                    blankTrailingCommas_ = false;
                    if (!jsonC) return InvalidJsonAt(at, "a value that is not valid JSON");
                    // Keeps the first such failure, the one nearest the start of the file.
                    if (!streamingFailure)
                        streamingFailure = InvalidJsonAt(at, "a value that is not valid JSON");
                }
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
    topKind = kind.value_or(Kind::Unknown);
    if (topKind == Kind::FeatureCollection) {
        // The failures held back count from here on. An empty featureFailure is success, with the
        // bounds already gathered in bounds_.
        if (streamingFailure) return streamingFailure;
        if (!hasFeatureArray) return Failed("The FeatureCollection has no features array");
        return featureFailure;
    }
    // A Feature or a geometry: read as a whole, as json-c does, once the
    // features read on the way are known not to count.
    bounds_ = PlanarBounds{};
    features_ = 0;
    // The members were scanned with the collection's larger limit because the type was not known
    // then. A value reaching level 33 is refused here; 32 is still accepted.
    if (deepest > kObjectMaxLevel) {
        return Failed("The file nests arrays and objects more than " +
                      std::to_string(kObjectMaxLevel) + " levels deep");
    }
    // GDAL reads a first record without a type as a Feature when a
    // sequence follows, so its reading waits until that is known.
    if (topKind == Kind::Unknown) {
        topMembers_ = std::move(objectMembers);
        return std::nullopt;
    }
    return readObject(begin, end, topKind, topKind == Kind::Feature ? 0 : -1);
}

// An object without a known type, as GDAL reads it: each member that is a
// FeatureCollection, Feature or geometry is a layer of its own; with no
// such member, GDAL refuses the file.
std::optional<GeoJsonExtentResult> ExtentReader::readMemberLayers(
    const std::vector<Span>& members) {
    bool anyLayer = false;
    for (const Span& member : members) {
        simdjson::ondemand::document document;
        std::string_view type;
        // A member without a string "type" is not a layer and is passed over without an error.
        if (iterate(member.begin, member.end, document) != simdjson::SUCCESS ||
            document.find_field_unordered("type").get_string().get(type) != simdjson::SUCCESS)
            continue;
        std::optional<GeoJsonExtentResult> failure;
        // Feature numbers in messages start at 0 in each layer, while the bounds of all the layers
        // merge into one box.
        features_ = 0;
        if (EqualsIgnoringCase(type, "FeatureCollection"))
            failure = readCollectionMember(member.begin, member.end);
        else if (EqualsIgnoringCase(type, "Feature"))
            failure = readObject(member.begin, member.end, Kind::Feature, 0);
        else if (IsGeometryType(type))
            failure = readObject(member.begin, member.end, Kind::Geometry, -1);
        else
            continue;
        if (failure) return failure;
        anyLayer = true;
    }
    if (!anyLayer)
        return Failed("The file is not GeoJSON: its object has no type, nor does any member");
    return std::nullopt;
}

// A FeatureCollection inside another object: its features array, if any.
std::optional<GeoJsonExtentResult> ExtentReader::readCollectionMember(std::size_t begin,
                                                                      std::size_t end) {
    std::size_t at = scanner_.skipWhitespace(begin + 1);
    while (at < end && data_[at] == '"') {
        const std::size_t keyEnd = scanner_.stringEnd(at);
        if (keyEnd == 0) break;
        const std::string_view rawKey(data_ + at + 1, keyEnd - at - 2);
        // From the end of the key, the inner skip reaches the colon, + 1 passes it, and the outer
        // skip reaches the value.
        at = scanner_.skipWhitespace(scanner_.skipWhitespace(keyEnd) + 1);
        if (rawKey == "features" && data_[at] == '[') {
            // inCollection_ is off here, so these features are read in json-c's dialect and may
            // have a second reading.
            std::size_t ignored = 0;
            return readFeatures(at, ignored);
        }
        if (rawKey == "features") break;
        // Two levels are already open: the outer object and this collection.
        const JsonValueScanner::Span span = scanner_.valueSpan(at, 2, kObjectMaxLevel);
        if (!span.ok) break;
        at = scanner_.skipWhitespace(span.end);
        if (at < end && data_[at] == ',') at = scanner_.skipWhitespace(at + 1);
    }
    return Failed("A FeatureCollection in the file has no features array");
}

GeoJsonExtentResult ExtentReader::finish() const {
    GeoJsonExtentResult result;
    // Empty bounds are not a failure: an empty features array, or features whose geometry is null,
    // end up here.
    if (bounds_.isEmpty()) {
        result.status = Status::NoGeometry;
        return result;
    }
    result.status = Status::Extent;
    result.minX = bounds_.minX;
    result.minY = bounds_.minY;
    result.maxX = bounds_.maxX;
    result.maxY = bounds_.maxY;
    result.crsJson = crsJson_;
    return result;
}

GeoJsonExtentResult ExtentReader::read() {
    // Asked before any work, so a caller that has already cancelled gets its answer without a byte
    // being read.
    if (progress_ && !progress_(0.0)) {
        GeoJsonExtentResult cancelled;
        cancelled.status = Status::Cancelled;
        return cancelled;
    }
    std::size_t at = 0;
    // Skips a UTF-8 byte order mark.
    if (size_ >= 3 && std::string_view(data_, 3) == "\xEF\xBB\xBF") at = 3;
    // RS before the first record makes the file a sequence of records.
    const bool rsSequence =
        scanner_.skipWhitespace(at) < size_ && data_[scanner_.skipWhitespace(at)] == '\x1e';
    at = scanner_.skipWhitespace(at, true);
    // A file of nothing but whitespace, or just a byte order mark, counts as empty too.
    if (at >= size_) return Failed("The file is empty");
    if (data_[at] != '{') {
        if (data_[at] == '[' || data_[at] == '"' ||
            std::isalnum(static_cast<unsigned char>(data_[at])) || data_[at] == '-')
            return Failed("The file is not GeoJSON: it holds no JSON object");
        return InvalidJsonAt(at, "unexpected character");
    }
    std::size_t end = 0;
    Kind topKind = Kind::Unknown;
    const std::size_t top = at;
    // On success `end` lies past the closing brace. A FeatureCollection, Feature or geometry has
    // been counted by then; an Unknown object has not been judged yet.
    if (auto failure = readTopObject(at, end, topKind)) return *failure;
    at = scanner_.skipWhitespace(end, true);
    if (at < size_ && topKind == Kind::FeatureCollection)
        return InvalidJsonAt(at, "text after the feature collection");
    // json-c, which reads a lone Feature or geometry, stops after the first
    // value and GDAL looks no further.
    if (!rsSequence && at < size_ && data_[at] != '{') at = size_;
    // Without a leading RS, another "{" after the first object is what makes a sequence.
    const bool sequence = rsSequence || at < size_;
    if (topKind == Kind::Unknown) {
        // The same untyped object is a feature without geometry at the head of a sequence, but a
        // holder of layers when it stands alone.
        auto failure =
            sequence ? readRecord(top, end, Kind::Unknown, 0) : readMemberLayers(topMembers_);
        if (failure) return *failure;
    }
    // A text sequence: one Feature or geometry after another.
    if (sequence) crsJson_.clear();
    // The top object was record 0.
    long long record = 1;
    while (at < size_) {
        if (!reportProgress(at)) {
            GeoJsonExtentResult cancelled;
            cancelled.status = Status::Cancelled;
            return cancelled;
        }
        if (data_[at] != '{') return InvalidJsonAt(at, "expected a JSON object in the sequence");
        // No level is open around a record, so its own brace is level 1 of the 32 allowed.
        JsonValueScanner::Span span = scanner_.valueSpan(at, 0, kObjectMaxLevel);
        if (!span.ok) return InvalidJsonAt(span.errorOffset, span.error);
        const Kind kind = kindOfRecord(at, span.end);
        if (kind == Kind::FeatureCollection)
            return Failed("Record " + std::to_string(record) +
                          " of the sequence is a FeatureCollection");
        if (auto failure = readRecord(at, span.end, kind, record)) return *failure;
        ++record;
        at = scanner_.skipWhitespace(span.end, true);
    }
    return finish();
}

}  // namespace

// How many bytes past the text must be readable in a buffer given to ReadGeoJsonExtentFromBuffer.
std::size_t GeoJsonBufferPadding() { return simdjson::SIMDJSON_PADDING; }

GeoJsonExtentResult ReadGeoJsonExtentFromBuffer(const char* data, std::size_t size,
                                                const GeoJsonProgress& progress) {
    // The buffer must stay readable for `size` bytes plus GeoJsonBufferPadding() during the call;
    // a value at the end of the text is parsed in place.
    ExtentReader reader(data, size, progress);
    return reader.read();
}

GeoJsonExtentResult ReadGeoJsonExtent(const std::string& path, const GeoJsonProgress& progress) {
    // The mapping is made with the padding the parser needs, and has to live until the reading is
    // over.
    PaddedFileMapping file(path, GeoJsonBufferPadding());
    if (!file.isOpen()) return Failed(file.error());
    // What lies a few MiB behind the reader is done with: the resident set
    // stays small for any size. (A lone Feature read again as a whole reads
    // its pages back in.)
    constexpr double kKeptBytes = 4.0 * (1 << 20);
    const double size = static_cast<double>(file.size());
    const GeoJsonProgress releasing = [&](double fraction) {
        // For a file of 100,000,000 bytes at fraction 0.1, 10,000,000 - 4,194,304 leaves 5,805,696
        // bytes to release. Near the start the result is negative and nothing is released.
        const double behind = fraction * size - kKeptBytes;
        if (behind > 0) file.release(static_cast<std::size_t>(behind));
        // Pages are released even when the caller passed no progress function, which is why a
        // callback is handed to the reader in every case.
        return !progress || progress(fraction);
    };
    return ReadGeoJsonExtentFromBuffer(file.data(), file.size(), releasing);
}

}  // namespace tarvik
