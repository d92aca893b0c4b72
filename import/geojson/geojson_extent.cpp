#include "import/geojson/geojson_extent.h"

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/parallel/chunked_read.h"
#include "base/parallel/usable_cpus.h"
#include "import/geojson/geojson_geometry.h"
#include "import/geojson/json_number.h"
#include "import/geojson/json_value_scanner.h"
#include "import/geojson/padded_text.h"
#include "import/geojson/plain_geometry.h"
#include "import/geojson/structural_scan.h"

namespace tarvik {

namespace {

using Status = GeoJsonExtentResult::Status;
using Verdict = JsonValueScanner::Verdict;

// GDAL reads a FeatureCollection with a streaming parser and everything else
// with json-c; these are their nesting limits.
constexpr int kCollectionMaxLevel = 1023;
constexpr int kObjectMaxLevel = 32;
// About a millisecond of parsing between two progress calls.
constexpr std::size_t kProgressBytes = std::size_t{1} << 20;
// Longer member names and type strings are none that GDAL knows, escaped or not.
constexpr std::size_t kLongestName = 256;
// A features array shorter than this is read on one thread: starting
// threads would cost more than they save.
constexpr std::size_t kParallelBytes = std::size_t{8} << 20;
// Chunks per thread, so that threads that finish early take more.
constexpr std::size_t kChunksPerThread = 8;
constexpr std::size_t kLargestChunk = std::size_t{16} << 20;

// ASCII only, whatever the locale, as GDAL compares names.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

// GeoJSON's geometry type names, compared as GDAL compares them.
bool IsGeometryType(std::string_view type) {
    static constexpr std::string_view kTypes[] = {
        "Point",           "LineString",   "Polygon",           "MultiPoint",
        "MultiLineString", "MultiPolygon", "GeometryCollection"};
    return std::any_of(std::begin(kTypes), std::end(kTypes),
                       [&](std::string_view known) { return EqualsIgnoringCase(type, known); });
}

// Bytes that only some of GDAL's parsers take between tokens: comments and
// white space beyond JSON's.
bool IsBeyondJson(char c) { return c == '/' || c == '\f' || c == '\v'; }

// The text with raw control characters inside strings made spaces: GDAL's
// parsers take them as they are, simdjson refuses them, and no key or type
// name that GDAL recognises holds one.
std::string WithoutRawControls(const char* data, std::size_t size) {
    std::string copy(data, size);
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = copy[i];
        if (!inString) {
            inString = c == '"';
        } else if (c == '\\') {
            ++i;
        } else if (c == '"') {
            inString = false;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            copy[i] = ' ';
        }
    }
    copy.resize(size + simdjson::SIMDJSON_PADDING, ' ');
    return copy;
}

// Thrown by a pace told to stop inside a long value; the read is Cancelled.
struct ReadCancelled {};

GeoJsonExtentResult Failed(std::string message) {
    GeoJsonExtentResult result;
    result.message = std::move(message);
    return result;
}

GeoJsonExtentResult InvalidJsonAt(std::size_t offset, const std::string& reason) {
    return Failed("The file is not valid JSON at byte " + std::to_string(offset) + ": " + reason);
}

GeoJsonExtentResult LeftToGdal() {
    GeoJsonExtentResult result;
    result.status = Status::LeftToGdal;
    return result;
}

GeoJsonExtentResult Cancelled() {
    GeoJsonExtentResult result;
    result.status = Status::Cancelled;
    return result;
}

GeoJsonExtentResult SpanFailure(const JsonValueScanner::Span& span) {
    if (span.verdict == Verdict::Lenient) return LeftToGdal();
    return InvalidJsonAt(span.errorOffset, span.error);
}

// Where a token should follow and something else stands.
GeoJsonExtentResult UnexpectedAt(char c, std::size_t offset, const std::string& reason) {
    return IsBeyondJson(c) ? LeftToGdal() : InvalidJsonAt(offset, reason);
}

// What one thread read of a stretch of the features array.
struct ChunkReading {
    ElementStart start;        // the first feature that begins in the stretch
    bool ok = false;           // its features read without a failure
    std::size_t next = 0;      // where the feature after its last begins
    std::size_t arrayEnd = 0;  // past the array's ']', when it was reached
    long long features = 0;
    PlanarBounds bounds;
};

class ExtentReader {
  public:
    ExtentReader(PaddedText& text, const GeoJsonProgress& progress,
                 const GeoJsonReadOptions& options)
        : text_(text), size_(text.size()), progress_(progress), options_(options), scanner_(text) {
        scanner_.setPace([this](std::size_t offset) { paceInside(offset); });
    }
    ExtentReader(const ExtentReader&) = delete;
    ExtentReader& operator=(const ExtentReader&) = delete;

    GeoJsonExtentResult read();
    // The features that begin in [start.offset, limit), one after another.
    void readChunk(std::size_t limit, JsonDialect dialect, const ChunkedRead& read,
                   ChunkReading& reading);

  private:
    struct Member {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    // Unknown: no type, or one GDAL does not know.
    enum class Kind { FeatureCollection, Feature, Geometry, Unknown };
    // An object's members as GDAL keeps them: the last "type" and the last
    // "geometry" (null or missing: none).
    struct ObjectWalk {
        Kind kind = Kind::Unknown;
        GeometryReading reading = GeometryReading::Read;
        PlanarBounds bounds;
        std::size_t end = 0;
    };

    bool reportProgress(std::size_t offset);
    void paceInside(std::size_t offset);
    std::size_t readPlainGeometry(std::size_t begin, std::string_view text, PlanarBounds& bounds);
    enum class Name { Type, Geometry, Features, Crs, Other };
    std::string memberName(std::size_t begin, std::size_t end);
    Name nameOf(std::size_t begin, std::size_t end);
    std::optional<GeoJsonExtentResult> readMemberName(std::size_t& at, int level, int maxLevel,
                                                      JsonDialect dialect, Name& key);
    std::optional<GeoJsonExtentResult> readTopObject(std::size_t begin, std::size_t& end,
                                                     Kind& topKind);
    std::optional<GeoJsonExtentResult> readMemberLayers(const std::vector<Member>& members);
    std::optional<GeoJsonExtentResult> readCollectionMember(std::size_t begin, std::size_t end);
    simdjson::error_code iterate(std::size_t begin, std::size_t end,
                                 simdjson::ondemand::document& document);
    std::size_t offsetOf(std::size_t begin, const char* at) const;
    std::optional<GeoJsonExtentResult> readFeatures(std::size_t begin, std::size_t& end,
                                                    JsonDialect dialect);
    enum class Parallel { Read, NotRead, Cancelled };
    Parallel readFeaturesInParallel(std::size_t first, std::size_t& end, JsonDialect dialect);
    std::optional<GeoJsonExtentResult> walkObject(std::size_t begin, int level, int maxLevel,
                                                  JsonDialect dialect, ObjectWalk& walk);
    std::optional<GeoJsonExtentResult> readGeometry(std::size_t begin, std::size_t end, int level,
                                                    int maxLevel, JsonDialect dialect,
                                                    PlanarBounds& bounds, GeometryReading& reading);
    std::optional<GeoJsonExtentResult> addGeometry(GeometryReading reading,
                                                   const PlanarBounds& bounds,
                                                   const std::string& subject);
    std::optional<GeoJsonExtentResult> readFeature(std::size_t begin, int level, int maxLevel,
                                                   JsonDialect dialect, long long index,
                                                   std::size_t& end);
    std::optional<GeoJsonExtentResult> readWholeGeometry(std::size_t begin, std::size_t end);
    Kind kindOfType(std::size_t begin, std::size_t end);
    GeoJsonExtentResult finish() const;
    std::size_t find(char byte, std::size_t begin, std::size_t end);
    bool containsNewline(std::size_t begin, std::size_t end);
    std::size_t nextRecord(std::size_t end, char separator);

    PaddedText& text_;
    std::size_t size_;
    const GeoJsonProgress& progress_;
    const GeoJsonReadOptions options_;
    JsonValueScanner scanner_;
    simdjson::ondemand::parser parser_;
    simdjson::ondemand::parser nameParser_;  // decodes names while a document is open
    PlanarBounds bounds_;
    std::size_t lastProgress_ = 0;
    double lastFraction_ = 0;
    long long features_ = 0;
    std::string crsJson_;
    std::string copy_;              // a value's text without raw controls, while read
    const char* parsed_ = nullptr;  // the text simdjson was last given
    std::vector<Member> topMembers_;
    std::vector<Member> featureArrays_;  // the top-level object's
    std::optional<Member> collectionFeatures_;
};

// simdjson over a value's text, or over a copy without raw controls when
// that is all it refuses.
simdjson::error_code ExtentReader::iterate(std::size_t begin, std::size_t end,
                                           simdjson::ondemand::document& document) {
    copy_.clear();
    parsed_ = text_.span(begin, end);
    const simdjson::padded_string_view view(parsed_, end - begin,
                                            end - begin + simdjson::SIMDJSON_PADDING);
    const simdjson::error_code error = parser_.iterate(view).get(document);
    if (error != simdjson::UNESCAPED_CHARS) return error;
    copy_ = WithoutRawControls(parsed_, end - begin);
    parsed_ = copy_.data();
    return parser_.iterate(simdjson::padded_string_view(copy_.data(), end - begin, copy_.size()))
        .get(document);
}

// The file offset of a location in the text simdjson was given.
std::size_t ExtentReader::offsetOf(std::size_t begin, const char* at) const {
    if (at == nullptr || parsed_ == nullptr || at < parsed_) return begin;
    return begin + static_cast<std::size_t>(at - parsed_);
}

// Never backwards, even when features read on all cores are read again.
bool ExtentReader::reportProgress(std::size_t offset) {
    if (offset - lastProgress_ < kProgressBytes) return true;
    lastProgress_ = offset;
    lastFraction_ =
        std::max(lastFraction_, static_cast<double>(offset) / static_cast<double>(size_));
    return !progress_ || progress_(lastFraction_);
}

// Inside a value, where a read cannot return Cancelled on its way.
void ExtentReader::paceInside(std::size_t offset) {
    if (!reportProgress(offset)) throw ReadCancelled{};
}

// ReadPlainGeometry over `text`, which starts at `begin`, paced.
std::size_t ExtentReader::readPlainGeometry(std::size_t begin, std::string_view text,
                                            PlanarBounds& bounds) {
    return ReadPlainGeometry(text, bounds,
                             [this, begin](std::size_t offset) { paceInside(begin + offset); });
}

// A member name as GDAL compares it: its escapes decoded. A name too long
// to be one GDAL knows, or not decodable, comes back empty.
std::string ExtentReader::memberName(std::size_t begin, std::size_t end) {
    if (end - begin > kLongestName) return {};
    const std::string_view quoted(text_.span(begin, end), end - begin);
    if (quoted.find('\\') == std::string_view::npos)
        return std::string(quoted.substr(1, quoted.size() - 2));
    const simdjson::padded_string padded(quoted);
    simdjson::ondemand::document document;
    std::string_view name;
    if (nameParser_.iterate(padded).get(document) != simdjson::SUCCESS ||
        document.get_string().get(name) != simdjson::SUCCESS)
        return {};
    return std::string(name);
}

// The names the reader acts on, or Other.
ExtentReader::Name ExtentReader::nameOf(std::size_t begin, std::size_t end) {
    static constexpr std::pair<std::string_view, Name> kNames[] = {{"type", Name::Type},
                                                                   {"geometry", Name::Geometry},
                                                                   {"features", Name::Features},
                                                                   {"crs", Name::Crs}};
    if (end - begin > kLongestName) return Name::Other;
    const std::string_view quoted(text_.span(begin, end), end - begin);
    if (quoted.find('\\') == std::string_view::npos) {
        for (const auto& [text, name] : kNames)
            if (quoted.substr(1, quoted.size() - 2) == text) return name;
        return Name::Other;
    }
    const std::string decoded = memberName(begin, end);
    for (const auto& [text, name] : kNames)
        if (decoded == text) return name;
    return Name::Other;
}

// The member name opening at `at` in an object `level` deep, checked as
// `dialect` reads it, and its colon; `at` is moved to where the value starts.
std::optional<GeoJsonExtentResult> ExtentReader::readMemberName(std::size_t& at, int level,
                                                                int maxLevel, JsonDialect dialect,
                                                                Name& key) {
    const JsonValueScanner::Span name = scanner_.checkedSpan(at, level, maxLevel, dialect);
    if (!name.ok) return SpanFailure(name);
    key = nameOf(at, name.end);
    // GDAL finds "type" and "geometry" in any case; a name written in
    // another case is GDAL's to read.
    if (key == Name::Other && name.end - at <= kLongestName) {
        const std::string_view quoted(text_.span(at, name.end), name.end - at);
        const auto inOtherCase = [](std::string_view other) {
            return EqualsIgnoringCase(other, "type") || EqualsIgnoringCase(other, "geometry");
        };
        if (quoted.find('\\') == std::string_view::npos
                ? inOtherCase(quoted.substr(1, quoted.size() - 2))
                : inOtherCase(memberName(at, name.end)))
            return LeftToGdal();
    }
    at = scanner_.skipWhitespace(name.end);
    if (at >= size_) return InvalidJsonAt(size_, "the text ends inside the object");
    if (text_.at(at) != ':') return UnexpectedAt(text_.at(at), at, "expected :");
    at = scanner_.skipWhitespace(at + 1);
    return std::nullopt;
}

// Decodes a "type" member's value.
ExtentReader::Kind ExtentReader::kindOfType(std::size_t begin, std::size_t end) {
    if (text_.at(begin) != '"' || end - begin > kLongestName) return Kind::Unknown;
    const std::string type = memberName(begin, end);
    if (EqualsIgnoringCase(type, "FeatureCollection")) return Kind::FeatureCollection;
    if (EqualsIgnoringCase(type, "Feature")) return Kind::Feature;
    return IsGeometryType(type) ? Kind::Geometry : Kind::Unknown;
}

// Parses the geometry value in [begin, end) with simdjson. Text simdjson
// refuses is checked as GDAL's parser would read it: what only GDAL takes
// goes to GDAL.
std::optional<GeoJsonExtentResult> ExtentReader::readGeometry(std::size_t begin, std::size_t end,
                                                              int level, int maxLevel,
                                                              JsonDialect dialect,
                                                              PlanarBounds& bounds,
                                                              GeometryReading& reading) {
    simdjson::ondemand::document document;
    simdjson::error_code error = iterate(begin, end, document);
    const char* at = nullptr;
    if (error == simdjson::SUCCESS) {
        simdjson::ondemand::value geometry;
        error = document.get_value().get(geometry);
        if (error == simdjson::SUCCESS) {
            reading = ReadGeometryBounds(geometry, dialect, bounds, [&](const char* reached) {
                paceInside(offsetOf(begin, reached));
            });
        }
        if (error != simdjson::SUCCESS || reading == GeometryReading::InvalidJson) {
            if (document.current_location().get(at) != simdjson::SUCCESS) at = nullptr;
            if (error == simdjson::SUCCESS) error = simdjson::TAPE_ERROR;
        }
    }
    if (error == simdjson::SUCCESS) return std::nullopt;
    const std::size_t failedAt = offsetOf(begin, at);
    if (error == simdjson::UTF8_ERROR) return LeftToGdal();
    // Text GDAL's parser may take, or does take where simdjson does not, is
    // GDAL's to read.
    const JsonValueScanner::Span checked = scanner_.checkedSpan(begin, level, maxLevel, dialect);
    if (checked.ok || checked.verdict == Verdict::Lenient) return LeftToGdal();
    return InvalidJsonAt(failedAt, simdjson::error_message(error));
}

std::optional<GeoJsonExtentResult> ExtentReader::addGeometry(GeometryReading reading,
                                                             const PlanarBounds& bounds,
                                                             const std::string& subject) {
    if (reading == GeometryReading::ThirdOrdinate) return LeftToGdal();
    if (reading == GeometryReading::Unreadable)
        return Failed(subject + " has a geometry that cannot be read");
    if (reading == GeometryReading::NotFinite)
        return Failed(subject + " has coordinates that are not finite");
    bounds_.merge(bounds);
    return std::nullopt;
}

// Walks the members of the object opening at `begin`, whose container is
// `level` deep. Only "geometry" is parsed; every other member is checked and
// skipped without being held, whatever its size.
std::optional<GeoJsonExtentResult> ExtentReader::walkObject(std::size_t begin, int level,
                                                            int maxLevel, JsonDialect dialect,
                                                            ObjectWalk& walk) {
    const int objectLevel = level + 1;
    if (objectLevel > maxLevel) {
        return InvalidJsonAt(begin, "arrays and objects are nested more than " +
                                        std::to_string(maxLevel) + " levels deep");
    }
    std::size_t at = scanner_.skipWhitespace(begin + 1);
    if (at < size_ && text_.at(at) == '}') {
        walk.end = at + 1;
        return std::nullopt;
    }
    while (true) {
        if (at >= size_) return InvalidJsonAt(size_, "the text ends inside the object");
        if (text_.at(at) != '"') return LeftToGdal();  // a trailing comma, a bare name, ...
        Name key = Name::Other;
        if (auto failure = readMemberName(at, objectLevel, maxLevel, dialect, key)) return failure;
        if (at >= size_) return InvalidJsonAt(size_, "the text ends inside the object");
        std::size_t valueEnd = 0;
        // Most geometries are plain JSON, read in one pass; the rest, and
        // any that could nest too deep, go through the scanner and simdjson.
        PlanarBounds plainBounds;
        const bool mayBePlain = key == Name::Geometry && text_.at(at) == '{' &&
                                maxLevel - objectLevel >= kPlainGeometryNesting;
        std::size_t seen = 0;  // the bytes the plain reader was given
        std::size_t plainLength = 0;
        if (mayBePlain) {
            const std::string_view window = text_.from(at);
            seen = window.size();
            plainLength = readPlainGeometry(at, window, plainBounds);
        }
        if (plainLength != 0) {
            walk.bounds = plainBounds;
            walk.reading = GeometryReading::Read;
            valueEnd = at + plainLength;
        } else if (key == Name::Geometry && text_.at(at) != 'n') {
            text_.keepFrom(at);
            const JsonValueScanner::Span span = scanner_.valueSpan(at, objectLevel, maxLevel);
            if (!span.ok) {
                text_.keepNothing();
                return SpanFailure(span);
            }
            // A geometry that ran past the window is given to the plain
            // reader again whole, now that the window holds it.
            if (mayBePlain && span.end - at > seen) {
                plainLength = readPlainGeometry(
                    at, std::string_view(text_.span(at, span.end), span.end - at), plainBounds);
            }
            walk.bounds = plainBounds;
            walk.reading = GeometryReading::Read;
            std::optional<GeoJsonExtentResult> failure;
            if (plainLength != span.end - at) {
                walk.bounds = PlanarBounds{};
                failure = readGeometry(at, span.end, objectLevel, maxLevel, dialect, walk.bounds,
                                       walk.reading);
            }
            text_.keepNothing();
            if (failure) return failure;
            valueEnd = span.end;
        } else {
            const JsonValueScanner::Span span =
                scanner_.checkedSpan(at, objectLevel, maxLevel, dialect);
            if (!span.ok) return SpanFailure(span);
            if (key == Name::Geometry) {  // null, or a NaN that is no geometry
                const std::string_view token(text_.span(at, span.end), span.end - at);
                walk.bounds = PlanarBounds{};
                walk.reading =
                    token == "null" ? GeometryReading::Read : GeometryReading::Unreadable;
            } else if (key == Name::Type) {
                walk.kind = kindOfType(at, span.end);
            }
            valueEnd = span.end;
        }
        at = scanner_.skipWhitespace(valueEnd);
        if (at < size_ && text_.at(at) == ',') {
            at = scanner_.skipWhitespace(at + 1);
            continue;
        }
        if (at < size_ && text_.at(at) == '}') {
            walk.end = at + 1;
            return std::nullopt;
        }
        if (at >= size_) return InvalidJsonAt(size_, "the text ends inside the object");
        return UnexpectedAt(text_.at(at), at, "expected , or } after a member");
    }
}

// A Feature: its last geometry member, as GDAL keeps it.
std::optional<GeoJsonExtentResult> ExtentReader::readFeature(std::size_t begin, int level,
                                                             int maxLevel, JsonDialect dialect,
                                                             long long index, std::size_t& end) {
    ObjectWalk walk;
    if (auto failure = walkObject(begin, level, maxLevel, dialect, walk)) return failure;
    end = walk.end;
    return addGeometry(walk.reading, walk.bounds, "feature " + std::to_string(index));
}

// A geometry object as a whole, outside a feature.
std::optional<GeoJsonExtentResult> ExtentReader::readWholeGeometry(std::size_t begin,
                                                                   std::size_t end) {
    PlanarBounds bounds;
    GeometryReading reading = GeometryReading::Read;
    if (auto failure =
            readGeometry(begin, end, 0, kObjectMaxLevel, JsonDialect::JsonC, bounds, reading))
        return failure;
    return addGeometry(reading, bounds, "the geometry");
}

// The elements of a "features" array opening at `begin`; `end` is set past it.
std::optional<GeoJsonExtentResult> ExtentReader::readFeatures(std::size_t begin, std::size_t& end,
                                                              JsonDialect dialect) {
    std::size_t at = scanner_.skipWhitespace(begin + 1);
    if (at < size_ && text_.at(at) == ']') {
        end = at + 1;
        return std::nullopt;
    }
    if (at < size_ && text_.at(at) == '{') {
        switch (readFeaturesInParallel(at, end, dialect)) {
            case Parallel::Read:
                return std::nullopt;
            case Parallel::Cancelled:
                return Cancelled();
            case Parallel::NotRead:
                break;
        }
    }
    while (true) {
        if (!reportProgress(at)) return Cancelled();
        if (at >= size_) return InvalidJsonAt(size_, "the text ends inside the features");
        const char first = text_.at(at);
        if (first != '{') {
            if (first == '[' || first == '"' || std::isalnum(static_cast<unsigned char>(first)) ||
                first == '-') {
                return Failed("feature " + std::to_string(features_) + " is not a JSON object");
            }
            // A trailing comma, a comment, ...
            return first == ']' ? LeftToGdal() : UnexpectedAt(first, at, "unexpected character");
        }
        std::size_t featureEnd = 0;
        if (auto failure = readFeature(at, 2, kCollectionMaxLevel, dialect, features_, featureEnd))
            return failure;
        ++features_;
        at = scanner_.skipWhitespace(featureEnd);
        if (at < size_ && text_.at(at) == ',') {
            at = scanner_.skipWhitespace(at + 1);
            continue;
        }
        if (at < size_ && text_.at(at) == ']') {
            end = at + 1;
            return std::nullopt;
        }
        if (at >= size_) return InvalidJsonAt(size_, "the text ends inside the features");
        return UnexpectedAt(text_.at(at), at, "expected , or ] after a feature");
    }
}

void ExtentReader::readChunk(std::size_t limit, JsonDialect dialect, const ChunkedRead& read,
                             ChunkReading& reading) {
    std::size_t at = reading.start.offset;
    while (!read.stopped()) {
        if (at >= size_ || text_.at(at) != '{') return;
        std::size_t featureEnd = 0;
        if (readFeature(at, 2, kCollectionMaxLevel, dialect, features_, featureEnd)) return;
        ++features_;
        at = scanner_.skipWhitespace(featureEnd);
        if (at < size_ && text_.at(at) == ']') {
            reading.arrayEnd = at + 1;
            break;
        }
        if (at >= size_ || text_.at(at) != ',') return;
        at = scanner_.skipWhitespace(at + 1);
        if (at >= limit) break;
    }
    reading.ok = !read.stopped();
    reading.next = at;
    reading.features = features_;
    reading.bounds = bounds_;
}

// The features array whose first feature begins at `first`, cut into
// chunks whose features are read on all cores, each chunk from where its
// first feature is guessed to begin; where a guess is wrong, each chunk's
// string and nesting state is summed up on all cores, joined in order, and
// the features read again from where they begin. The chunks are joined
// only when each one's first feature is where the one before it left off,
// so each starts where a single thread would be; else the features are
// NotRead, to be read on one.
ExtentReader::Parallel ExtentReader::readFeaturesInParallel(std::size_t first, std::size_t& end,
                                                            JsonDialect dialect) {
    const unsigned threads = options_.threads != 0 ? options_.threads : UsableCpus();
    const std::size_t bytes = size_ - first;
    if (threads < 2 || (options_.chunkBytes == 0 && bytes < kParallelBytes))
        return Parallel::NotRead;
    const std::size_t chunkBytes =
        options_.chunkBytes != 0 ? options_.chunkBytes
                                 : std::clamp<std::size_t>(bytes / (threads * kChunksPerThread),
                                                           kProgressBytes, kLargestChunk);
    std::vector<std::size_t> begins;
    for (std::size_t at = first; at < size_; at += chunkBytes) begins.push_back(at);
    const std::size_t chunks = begins.size();
    if (chunks < 2) return Parallel::NotRead;
    begins.push_back(size_);

    std::vector<std::unique_ptr<PaddedText>> texts;
    for (unsigned i = 0; i < threads; ++i) {
        texts.push_back(text_.sibling());
        if (!texts.back()) return Parallel::NotRead;
    }
    std::atomic<std::size_t> bytesDone{0};
    const auto fraction = [&] {
        return (static_cast<double>(first) +
                static_cast<double>(std::min(bytesDone.load(), bytes))) /
               static_cast<double>(size_);
    };
    ChunkOptions chunking;
    chunking.threads = threads;
    if (progress_) {
        chunking.progress = [&] {
            lastFraction_ = std::max(lastFraction_, fraction());
            return progress_(lastFraction_);
        };
    }
    // All passes share it: what stops one stops the read. A chunk that
    // fails (a failed read or allocation) leaves the features to one thread.
    ChunkedRead read(std::move(chunking));
    const auto onAllThreads = [&](const auto& work) { return read.run(chunks, work); };

    // Inside a long geometry a thread hears that all are to stop, and the
    // caller's thread reports progress.
    const GeoJsonProgress untilStopped = [&read](double) { return read.keepGoing(); };
    std::vector<std::unique_ptr<ExtentReader>> readers;
    const GeoJsonReadOptions oneThread{1, 0, nullptr};
    for (unsigned t = 0; t < threads; ++t)
        readers.push_back(std::make_unique<ExtentReader>(*texts[t], untilStopped, oneThread));
    std::vector<ChunkReading> readings(chunks);
    // The features that begin in each chunk, from where `findStart` says
    // the chunk's first one begins.
    const auto readChunks = [&](const auto& findStart) {
        return onAllThreads([&](std::size_t chunk, unsigned t) {
            ChunkReading& reading = readings[chunk];
            reading = ChunkReading{};
            reading.start = findStart(chunk, *texts[t]);
            if (reading.start.kind == ElementStart::Kind::Object) {
                ExtentReader& reader = *readers[t];
                reader.bounds_ = PlanarBounds{};
                reader.features_ = 0;
                reader.readChunk(begins[chunk + 1], dialect, read, reading);
            }
            bytesDone += begins[chunk + 1] - begins[chunk];
        });
    };
    // Joined in order, from the first feature, which is known: each chunk
    // must start where the one before it left off, so that it was read as
    // a single thread reads it, unless that one read past it.
    enum class Joined { Read, NotRead, WrongStart };
    const auto join = [&] {
        PlanarBounds bounds = bounds_;
        long long features = features_;
        std::size_t expected = first;
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            if (expected >= begins[chunk + 1]) continue;
            const ChunkReading& reading = readings[chunk];
            if (reading.start.kind != ElementStart::Kind::Object ||
                reading.start.offset != expected)
                return Joined::WrongStart;
            if (!reading.ok) return Joined::NotRead;
            bounds.merge(reading.bounds);
            features += reading.features;
            if (reading.arrayEnd != 0) {
                bounds_ = bounds;
                features_ = features;
                end = reading.arrayEnd;
                if (options_.joined != nullptr) *options_.joined = true;
                lastFraction_ =
                    std::max(lastFraction_, static_cast<double>(end) / static_cast<double>(size_));
                return Joined::Read;
            }
            expected = reading.next;
        }
        return Joined::NotRead;
    };

    // First from starts guessed from each chunk's own bytes, which saves a
    // pass over them; only when a guess proves wrong are the chunks' string
    // and nesting states found and the features read again.
    const ChunkOutcome guessed = readChunks([&](std::size_t chunk, PaddedText& text) {
        return chunk == 0 ? ElementStart{ElementStart::Kind::Object, first}
                          : GuessElementStart(text, begins[chunk], begins[chunk + 1]);
    });
    if (guessed != ChunkOutcome::Done)
        return guessed == ChunkOutcome::Cancelled ? Parallel::Cancelled : Parallel::NotRead;
    const Joined fromGuesses = join();
    if (options_.fromGuessedStarts != nullptr)
        *options_.fromGuessedStarts = fromGuesses == Joined::Read;
    switch (fromGuesses) {
        case Joined::Read:
            return Parallel::Read;
        case Joined::NotRead:
            return Parallel::NotRead;
        case Joined::WrongStart:
            break;
    }

    // Each chunk's effect on the state, whatever it starts in.
    std::vector<StretchSummary> summaries(chunks);
    std::vector<char> escapedFirst(chunks, 0);
    const ChunkOutcome summed = onAllThreads([&](std::size_t chunk, unsigned t) {
        bool known = true;
        escapedFirst[chunk] = chunk > 0 && EscapedAt(*texts[t], begins[chunk], first, known);
        if (!known) read.stop();
        summaries[chunk] =
            SummarizeStretch(*texts[t], begins[chunk], begins[chunk + 1], escapedFirst[chunk]);
    });
    if (summed != ChunkOutcome::Done)
        return summed == ChunkOutcome::Cancelled ? Parallel::Cancelled : Parallel::NotRead;
    std::vector<TextState> states(chunks);
    states[0].depth = 1;  // inside the array
    for (std::size_t chunk = 0; chunk + 1 < chunks; ++chunk)
        states[chunk + 1] = After(states[chunk], summaries[chunk]);
    for (std::size_t chunk = 0; chunk < chunks; ++chunk)
        states[chunk].escaped = escapedFirst[chunk] != 0;
    const ChunkOutcome found = readChunks([&](std::size_t chunk, PaddedText& text) {
        return states[chunk].depth >= 1
                   ? FindElementStart(text, begins[chunk], begins[chunk + 1], states[chunk])
                   : ElementStart{};
    });
    if (found != ChunkOutcome::Done)
        return found == ChunkOutcome::Cancelled ? Parallel::Cancelled : Parallel::NotRead;
    return join() == Joined::Read ? Parallel::Read : Parallel::NotRead;
}

// Walks the members of the top-level object, reading a "features" array on
// the way, then reads the object as what its "type" says.
std::optional<GeoJsonExtentResult> ExtentReader::readTopObject(std::size_t begin, std::size_t& end,
                                                               Kind& topKind) {
    std::optional<Kind> kind;
    bool hasFeatureArray = false;
    std::optional<GeoJsonExtentResult> streamingFailure;
    std::vector<Member> objectMembers;
    std::optional<GeoJsonExtentResult> featureFailure;
    int deepest = 1;
    std::size_t at = scanner_.skipWhitespace(begin + 1);
    while (at >= size_ || text_.at(at) != '}') {
        if (at >= size_) return InvalidJsonAt(size_, "the text ends inside the object");
        if (text_.at(at) != '"') {
            // A comma before the closing brace is GDAL's to judge.
            return text_.at(at) == '}' || IsBeyondJson(text_.at(at))
                       ? LeftToGdal()
                       : InvalidJsonAt(at, "expected a member name");
        }
        Name key = Name::Other;
        if (auto failure = readMemberName(at, 1, kCollectionMaxLevel, JsonDialect::Streaming, key))
            return failure;
        std::size_t valueEnd = 0;
        if (key == Name::Features && at < size_ && text_.at(at) == '[' && !featureFailure) {
            hasFeatureArray = true;
            const std::size_t arrayBegin = at;
            featureFailure = readFeatures(at, valueEnd, JsonDialect::Streaming);
            featureArrays_.push_back({arrayBegin, valueEnd});
            if (featureFailure && (featureFailure->status == Status::Cancelled ||
                                   featureFailure->status == Status::LeftToGdal))
                return featureFailure;
            if (featureFailure &&
                featureFailure->message.find("not valid JSON") != std::string::npos)
                return featureFailure;
            if (featureFailure) {
                // Judged once the type is known; find the end of the array.
                JsonValueScanner::Span span = scanner_.valueSpan(at, 1, kCollectionMaxLevel);
                if (!span.ok) return SpanFailure(span);
                valueEnd = span.end;
            }
            deepest = std::max(deepest, 3);
        } else {
            // GDAL's streaming parser checks the members a collection's
            // features do not cover; json-c reads anything else as a whole,
            // so what only it takes counts once the type is known.
            JsonValueScanner::Span span =
                scanner_.checkedSpan(at, 1, kCollectionMaxLevel, JsonDialect::Streaming);
            if (!span.ok && span.verdict == Verdict::Broken) {
                const JsonValueScanner::Span jsonC =
                    scanner_.checkedSpan(at, 1, kCollectionMaxLevel, JsonDialect::JsonC);
                if (!jsonC.ok) return SpanFailure(jsonC);
                if (!streamingFailure)
                    streamingFailure = InvalidJsonAt(at, "a value that is not valid JSON");
                span = jsonC;
            }
            if (!span.ok) return SpanFailure(span);
            deepest = std::max(deepest, span.deepestLevel);
            valueEnd = span.end;
            if (text_.at(at) == '{') objectMembers.push_back({at, valueEnd});
            if (key == Name::Type) {
                kind = kindOfType(at, valueEnd);
            } else if (key == Name::Crs) {
                crsJson_.assign(text_.span(at, valueEnd), valueEnd - at);
            }
        }
        at = scanner_.skipWhitespace(valueEnd);
        if (at < size_ && text_.at(at) == ',') {
            at = scanner_.skipWhitespace(at + 1);
            continue;
        }
        if (at < size_ && text_.at(at) == '}') break;
        if (at >= size_) return InvalidJsonAt(size_, "the text ends inside the object");
        return UnexpectedAt(text_.at(at), at, "expected , or } after a member");
    }
    end = at + 1;
    topKind = kind.value_or(Kind::Unknown);
    if (topKind == Kind::FeatureCollection) {
        if (streamingFailure) return streamingFailure;
        if (!hasFeatureArray) return Failed("The FeatureCollection has no features array");
        if (!featureFailure && featureArrays_.size() == 1) collectionFeatures_ = featureArrays_[0];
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
    // GDAL reads a first record without a type as a Feature when a
    // sequence follows, so its reading waits until that is known.
    if (topKind == Kind::Unknown) {
        topMembers_ = std::move(objectMembers);
        return std::nullopt;
    }
    if (topKind == Kind::Geometry) return readWholeGeometry(begin, end);
    std::size_t ignored = 0;
    return readFeature(begin, 0, kObjectMaxLevel, JsonDialect::JsonC, 0, ignored);
}

// An object without a known type, as GDAL reads it: each member that is a
// FeatureCollection, Feature or geometry is a layer of its own; with no
// such member, GDAL refuses the file.
std::optional<GeoJsonExtentResult> ExtentReader::readMemberLayers(
    const std::vector<Member>& members) {
    bool anyLayer = false;
    for (const Member& member : members) {
        ObjectWalk walk;
        if (auto failure = walkObject(member.begin, 1, kObjectMaxLevel, JsonDialect::JsonC, walk))
            return failure;
        std::optional<GeoJsonExtentResult> failure;
        features_ = 0;
        switch (walk.kind) {
            case Kind::FeatureCollection:
                failure = readCollectionMember(member.begin, member.end);
                break;
            case Kind::Feature:
                failure = addGeometry(walk.reading, walk.bounds, "feature 0");
                break;
            case Kind::Geometry:
                failure = readWholeGeometry(member.begin, member.end);
                break;
            case Kind::Unknown:
                continue;
        }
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
    while (at < end && text_.at(at) == '"') {
        const std::size_t keyEnd = scanner_.stringEnd(at);
        if (keyEnd == 0) break;
        const Name key = nameOf(at, keyEnd);
        at = scanner_.skipWhitespace(scanner_.skipWhitespace(keyEnd) + 1);
        if (at >= end) break;
        if (key == Name::Features && text_.at(at) == '[') {
            std::size_t ignored = 0;
            return readFeatures(at, ignored, JsonDialect::JsonC);
        }
        if (key == Name::Features) break;
        const JsonValueScanner::Span span = scanner_.valueSpan(at, 2, kObjectMaxLevel);
        if (!span.ok) break;
        at = scanner_.skipWhitespace(span.end);
        if (at < end && text_.at(at) == ',') at = scanner_.skipWhitespace(at + 1);
    }
    return Failed("A FeatureCollection in the file has no features array");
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
    SetZRange(bounds_, result);
    result.crsJson = crsJson_;
    if (collectionFeatures_) {
        result.featuresBegin = collectionFeatures_->begin;
        result.featuresEnd = collectionFeatures_->end;
    }
    return result;
}

// The first byte of [begin, end) that is `byte`, or end.
std::size_t ExtentReader::find(char byte, std::size_t begin, std::size_t end) {
    for (std::size_t at = begin; at < end;) {
        const std::string_view window = text_.from(at);
        const std::size_t length = std::min(window.size(), end - at);
        if (const void* found = std::memchr(window.data(), byte, length))
            return at + static_cast<std::size_t>(static_cast<const char*>(found) - window.data());
        at += length;
    }
    return end;
}

bool ExtentReader::containsNewline(std::size_t begin, std::size_t end) {
    return find('\n', begin, end) < end;
}

// Where the record after the separator that follows `end` starts.
std::size_t ExtentReader::nextRecord(std::size_t end, char separator) {
    const std::size_t at = find(separator, end, size_);
    return at >= size_ ? size_ : scanner_.skipWhitespace(at + 1, true);
}

GeoJsonExtentResult ExtentReader::read() {
    if (progress_ && !progress_(0.0)) return Cancelled();
    std::size_t at = 0;
    const bool byteOrderMark =
        size_ >= 3 && text_.at(0) == '\xEF' && text_.at(1) == '\xBB' && text_.at(2) == '\xBF';
    if (byteOrderMark) at = 3;
    // RS before the first record makes the file a sequence of records.
    const std::size_t first = scanner_.skipWhitespace(at);
    const bool rsSequence = first < size_ && text_.at(first) == '\x1e';
    // GDAL looks for the RS at the very start, after no mark or space.
    if (rsSequence && text_.at(0) != '\x1e') return LeftToGdal();
    at = scanner_.skipWhitespace(at, true);
    if (at >= size_) return Failed("The file is empty");
    const char opening = text_.at(at);
    if (opening != '{') {
        if (opening == '[' || opening == '"' || std::isalnum(static_cast<unsigned char>(opening)) ||
            opening == '-')
            return Failed("The file is not GeoJSON: it holds no JSON object");
        return UnexpectedAt(opening, at, "unexpected character");
    }
    std::size_t end = 0;
    Kind topKind = Kind::Unknown;
    const std::size_t top = at;
    if (auto failure = readTopObject(at, end, topKind)) return *failure;
    at = scanner_.skipWhitespace(end, true);
    if (at < size_ && IsBeyondJson(text_.at(at))) return LeftToGdal();
    if (at < size_ && topKind == Kind::FeatureCollection)
        return InvalidJsonAt(at, "text after the feature collection");
    // json-c, which reads a lone Feature or geometry, stops after the first
    // value, and GDAL takes the file for a sequence only when the next
    // object starts on a later line and no byte order mark comes first.
    if (!rsSequence && at < size_) {
        bool lineEnd = false;
        for (std::size_t i = end; i < at && !lineEnd; ++i) lineEnd = text_.at(i) == '\n';
        if (text_.at(at) != '{' || !lineEnd || byteOrderMark) at = size_;
    }
    const bool sequence = rsSequence || at < size_;
    // GDAL cuts a newline sequence into lines: a record over several is not
    // one it reads. Every record's text runs to the next separator.
    if (sequence && !rsSequence && containsNewline(top, end)) return LeftToGdal();
    // GDAL hands json-c each record as a C string, which a zero byte ends.
    if (sequence && find('\0', 0, size_) < size_) return LeftToGdal();
    if (rsSequence) at = nextRecord(end, '\x1e');
    if (topKind == Kind::Unknown) {
        if (sequence) {
            // Read as json-c reads a record: a feature without geometry.
            ObjectWalk walk;
            if (auto failure = walkObject(top, 0, kObjectMaxLevel, JsonDialect::JsonC, walk))
                return *failure;
        } else if (auto failure = readMemberLayers(topMembers_)) {
            return *failure;
        }
    }
    // A text sequence: one Feature or geometry after another.
    if (sequence) crsJson_.clear();
    long long record = 1;
    while (at < size_) {
        if (!reportProgress(at)) return Cancelled();
        if (text_.at(at) != '{')
            return UnexpectedAt(text_.at(at), at, "expected a JSON object in the sequence");
        ObjectWalk walk;
        if (auto failure = walkObject(at, 0, kObjectMaxLevel, JsonDialect::JsonC, walk))
            return *failure;
        if (!rsSequence && containsNewline(at, walk.end)) return LeftToGdal();
        std::optional<GeoJsonExtentResult> failure;
        switch (walk.kind) {
            case Kind::FeatureCollection:
                return Failed("Record " + std::to_string(record) +
                              " of the sequence is a FeatureCollection");
            case Kind::Geometry:
                failure = readWholeGeometry(at, walk.end);
                break;
            case Kind::Feature:
                failure =
                    addGeometry(walk.reading, walk.bounds, "feature " + std::to_string(record));
                break;
            case Kind::Unknown:  // a feature without geometry
                break;
        }
        if (failure) return *failure;
        ++record;
        // json-c reads a record's first value and GDAL ignores what follows
        // it up to the separator, another object included.
        at = nextRecord(walk.end, rsSequence ? '\x1e' : '\n');
    }
    return finish();
}

}  // namespace

std::size_t GeoJsonBufferPadding() { return simdjson::SIMDJSON_PADDING; }

GeoJsonExtentResult ReadGeoJsonExtentFromBuffer(const char* data, std::size_t size,
                                                const GeoJsonProgress& progress,
                                                const GeoJsonReadOptions& options) {
    PaddedText text(data, size);
    try {
        ExtentReader reader(text, progress, options);
        return reader.read();
    } catch (const ReadCancelled&) {
        return Cancelled();
    }
}

void SetZRange(const PlanarBounds& bounds, GeoJsonExtentResult& result) {
    result.hasZ = bounds.hasZ();
    if (!result.hasZ) return;
    result.minZ = bounds.minZ;
    result.maxZ = bounds.maxZ;
}

GeoJsonExtentResult ReadGeoJsonExtent(const std::string& path, const GeoJsonProgress& progress,
                                      const GeoJsonReadOptions& options) {
    PaddedText text(path, GeoJsonBufferPadding(), options.blockBytes);
    if (!text.isOpen()) return Failed(text.error());
    try {
        ExtentReader reader(text, progress, options);
        return reader.read();
    } catch (const TextReadFailure& failure) {
        return Failed(failure.what());
    } catch (const ReadCancelled&) {
        return Cancelled();
    }
}

}  // namespace tarvik
