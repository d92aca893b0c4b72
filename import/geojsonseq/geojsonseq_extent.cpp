#include "import/geojsonseq/geojsonseq_extent.h"

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/parallel/chunked_read.h"
#include "base/parallel/usable_cpus.h"
#include "import/geojson/geojson_geometry.h"
#include "import/geojson/json_number.h"
#include "import/geojson/json_value_scanner.h"
#include "import/geojson/padded_text.h"
#include "import/geojson/plain_geometry.h"

namespace tarvik {

namespace {

using Status = GeoJsonExtentResult::Status;

constexpr char kRecordSeparator = '\x1e';
// json-c, which GDAL reads each record with, nests this deep at most.
constexpr int kMaxLevel = 32;
// GDAL gives up on a record longer than this (OGR_GEOJSON_MAX_OBJ_SIZE's
// default) and reads no further.
constexpr std::size_t kLargestRecord = std::size_t{200} << 20;
// The longest record whose start the window keeps while its end is found.
constexpr std::size_t kKeptRecord = std::size_t{1} << 20;
// Chunks per thread, so that threads that finish early take more.
constexpr std::size_t kChunksPerThread = 8;
constexpr std::size_t kLeastChunk = std::size_t{1} << 20;
constexpr std::size_t kLargestChunk = std::size_t{16} << 20;

// Thrown where the text is not plain enough for this reader to judge.
struct NotPlain {};
// Thrown by a pace inside a long value once the read has stopped.
struct ReadStopped {};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII only, whatever the locale, as GDAL compares type names.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

GeoJsonExtentResult WithStatus(Status status) {
    GeoJsonExtentResult result;
    result.status = status;
    return result;
}

// What one chunk's records add up to.
struct ChunkReading {
    long long records = 0;  // records that are not blank
    PlanarBounds bounds;
};

// Reads records of one text, on one thread.
class RecordReader {
  public:
    RecordReader(PaddedText& text, char separator, ChunkedRead& read)
        : text_(text), size_(text.size()), separator_(separator), read_(read), scanner_(text) {
        scanner_.setPace([this](std::size_t) { pace(); });
    }

    // The records that begin in [begin, limit).
    void readRecords(std::size_t begin, std::size_t limit, ChunkReading& reading);
    // Where the record after the first separator at or after `from` begins.
    std::size_t nextRecord(std::size_t from) { return find(separator_, from, size_) + 1; }

  private:
    enum class Member { Type, Geometry, Other };
    enum class Kind { Feature, Geometry, Other };

    void pace() {
        if (!read_.keepGoing()) throw ReadStopped{};
    }
    std::size_t find(char byte, std::size_t from, std::size_t to);
    void readRecord(std::size_t begin, std::size_t end, ChunkReading& reading);
    std::size_t readObject(std::size_t begin, Kind& kind, bool& hasGeometry,
                           PlanarBounds& geometry);
    std::size_t readGeometry(std::size_t begin, int level, PlanarBounds& bounds);
    std::string_view plainText(std::size_t begin, std::size_t end) {
        return {text_.span(begin, end), end - begin};
    }
    std::size_t checkedEnd(std::size_t at, int level) {
        const JsonValueScanner::Span span =
            scanner_.checkedSpan(at, level, kMaxLevel, JsonDialect::JsonC);
        if (!span.ok) throw NotPlain{};
        return span.end;
    }
    std::size_t skipWhitespace(std::size_t at) const { return scanner_.skipWhitespace(at); }

    PaddedText& text_;
    const std::size_t size_;
    const char separator_;
    ChunkedRead& read_;
    JsonValueScanner scanner_;
    simdjson::ondemand::parser parser_;
};

// The first `byte` in [from, to), or `to`.
std::size_t RecordReader::find(char byte, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to;) {
        const std::string_view window = text_.from(at);
        const std::size_t length = std::min(window.size(), to - at);
        if (const void* found = std::memchr(window.data(), byte, length))
            return at + static_cast<std::size_t>(static_cast<const char*>(found) - window.data());
        at += length;
    }
    return to;
}

void RecordReader::readRecords(std::size_t begin, std::size_t limit, ChunkReading& reading) {
    std::size_t paced = begin;
    for (std::size_t at = begin; at < limit && at < size_;) {
        // A record that crosses the window's end starts the next window, so
        // that its bytes are not read from the file twice; a longer one
        // than kKeptRecord lets the window move on, so memory stays small.
        const std::size_t kept = std::min(size_, at + kKeptRecord);
        text_.keepFrom(at);
        std::size_t end = find(separator_, at, kept);
        text_.keepNothing();
        if (end == kept) end = find(separator_, kept, size_);
        readRecord(at, end, reading);
        at = end + 1;
        if (at - paced >= kPaceBytes) {
            paced = at;
            pace();
        }
    }
}

// One record, [begin, end) up to its separator.
void RecordReader::readRecord(std::size_t begin, std::size_t end, ChunkReading& reading) {
    // GDAL drops the line ends before the separator and skips what is left
    // empty.
    std::size_t last = end;
    while (last > begin && (text_.at(last - 1) == '\n' || text_.at(last - 1) == '\r')) --last;
    if (last == begin) return;
    if (end - begin > kLargestRecord) throw NotPlain{};
    // GDAL hands json-c the record as a C string, which a zero byte ends.
    if (find('\0', begin, last) != last) throw NotPlain{};
    const std::size_t at = skipWhitespace(begin);
    if (at >= last || text_.at(at) != '{') throw NotPlain{};
    Kind kind = Kind::Other;
    bool hasGeometry = false;
    PlanarBounds geometry;
    const std::size_t objectEnd = readObject(at, kind, hasGeometry, geometry);
    // json-c reads the first value of a record; what follows it is GDAL's
    // reader's to ignore, not ours to judge.
    if (objectEnd > last || skipWhitespace(objectEnd) < last) throw NotPlain{};
    ++reading.records;
    switch (kind) {
        case Kind::Feature:
            if (hasGeometry) reading.bounds.merge(geometry);
            return;
        case Kind::Geometry: {
            PlanarBounds bounds;
            if (readGeometry(at, 0, bounds) != objectEnd) throw NotPlain{};
            reading.bounds.merge(bounds);
            return;
        }
        case Kind::Other:  // a FeatureCollection, or no type GDAL knows
            throw NotPlain{};
    }
}

// The members of the object opening at `begin`; returns its end.
std::size_t RecordReader::readObject(std::size_t begin, Kind& kind, bool& hasGeometry,
                                     PlanarBounds& geometry) {
    std::size_t at = skipWhitespace(begin + 1);
    bool seenType = false;
    bool seenGeometry = false;
    while (true) {
        if (at >= size_ || text_.at(at) != '"') throw NotPlain{};
        const std::size_t nameEnd = checkedEnd(at, 1);
        const std::string_view name = plainText(at + 1, nameEnd - 1);
        if (name.find('\\') != std::string_view::npos) throw NotPlain{};
        // GDAL finds members by name in any case, the first "type" and the
        // last "geometry" but for a null one anywhere: a name in another case,
        // or twice, is not plain.
        const Member member = EqualsIgnoringCase(name, "type")       ? Member::Type
                              : EqualsIgnoringCase(name, "geometry") ? Member::Geometry
                                                                     : Member::Other;
        if (member != Member::Other) {
            bool& seen = member == Member::Type ? seenType : seenGeometry;
            if (seen || (name != "type" && name != "geometry")) throw NotPlain{};
            seen = true;
        }
        at = skipWhitespace(nameEnd);
        if (at >= size_ || text_.at(at) != ':') throw NotPlain{};
        at = skipWhitespace(at + 1);
        if (at >= size_) throw NotPlain{};
        std::size_t valueEnd = 0;
        if (member == Member::Geometry && text_.at(at) == '{') {
            geometry = PlanarBounds{};
            valueEnd = readGeometry(at, 1, geometry);
            hasGeometry = true;
        } else {
            valueEnd = checkedEnd(at, 1);
            const std::string_view value = plainText(at, valueEnd);
            if (member == Member::Geometry) {
                if (value != "null") throw NotPlain{};
                hasGeometry = false;
            } else if (member == Member::Type) {
                if (value.size() < 2 || value.front() != '"' ||
                    value.find('\\') != std::string_view::npos)
                    throw NotPlain{};
                const std::string_view type = value.substr(1, value.size() - 2);
                kind = EqualsIgnoringCase(type, "Feature")        ? Kind::Feature
                       : PositionLevel(type) != kUnknownTypeLevel ? Kind::Geometry
                                                                  : Kind::Other;
            }
        }
        at = skipWhitespace(valueEnd);
        if (at < size_ && text_.at(at) == ',') {
            at = skipWhitespace(at + 1);
            continue;
        }
        if (at < size_ && text_.at(at) == '}') return at + 1;
        throw NotPlain{};
    }
}

// The geometry object opening at `begin` inside a container `level` deep:
// in one pass when it is plain, else with simdjson as the GeoJSON reader
// reads it. Returns its end.
std::size_t RecordReader::readGeometry(std::size_t begin, int level, PlanarBounds& bounds) {
    const ReadPace readPace = [this](std::size_t) { pace(); };
    const std::string_view window = text_.from(begin);
    if (const std::size_t length = ReadPlainGeometry(window, bounds, readPace))
        return begin + length;
    text_.keepFrom(begin);
    const JsonValueScanner::Span span = scanner_.valueSpan(begin, level, kMaxLevel);
    if (!span.ok) {
        text_.keepNothing();
        throw NotPlain{};
    }
    const std::size_t length = span.end - begin;
    const char* data = text_.span(begin, span.end);
    text_.keepNothing();
    // A geometry that ran past the window is given to the one-pass reader
    // again whole.
    if (length > window.size() &&
        ReadPlainGeometry(std::string_view(data, length), bounds, readPace) == length)
        return span.end;
    simdjson::ondemand::document document;
    simdjson::ondemand::value value;
    const simdjson::padded_string_view view(data, length, length + simdjson::SIMDJSON_PADDING);
    if (parser_.iterate(view).get(document) != simdjson::SUCCESS ||
        document.get_value().get(value) != simdjson::SUCCESS)
        throw NotPlain{};
    PlanarBounds read;
    if (ReadGeometryBounds(value, JsonDialect::JsonC, read, [this](const char*) { pace(); }) !=
        GeometryReading::Read)
        throw NotPlain{};
    bounds = read;
    return span.end;
}

GeoJsonExtentResult ReadSequence(PaddedText& text, const GeoJsonProgress& progress,
                                 const GeoJsonSeqReadOptions& options) {
    if (progress && !progress(0.0)) return WithStatus(Status::Cancelled);
    const std::size_t size = text.size();
    if (size == 0) return WithStatus(Status::LeftToGdal);
    // GDAL reads RS-separated records when the very first byte is RS.
    const bool rsSeparated = text.at(0) == kRecordSeparator;
    const char separator = rsSeparated ? kRecordSeparator : '\n';
    const std::size_t first = rsSeparated ? 1 : 0;

    const unsigned cpus = options.threads != 0 ? options.threads : UsableCpus();
    const std::size_t chunkBytes =
        options.chunkBytes != 0
            ? options.chunkBytes
            : std::clamp<std::size_t>(size / (std::size_t{cpus} * kChunksPerThread), kLeastChunk,
                                      kLargestChunk);
    std::vector<std::size_t> begins;
    for (std::size_t at = first; at < size; at += chunkBytes) begins.push_back(at);
    if (begins.empty()) return WithStatus(Status::LeftToGdal);
    const std::size_t chunks = begins.size();
    begins.push_back(size);
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(cpus, chunks));

    std::vector<std::unique_ptr<PaddedText>> texts;
    for (unsigned i = 0; i < threads; ++i) {
        texts.push_back(text.sibling());
        if (!texts.back()) return WithStatus(Status::LeftToGdal);
    }
    std::atomic<std::size_t> bytesDone{0};
    ChunkOptions chunking;
    chunking.threads = threads;
    if (progress) {
        chunking.progress = [&] {
            return progress(static_cast<double>(bytesDone.load()) / static_cast<double>(size));
        };
    }
    ChunkedRead read(std::move(chunking));
    std::vector<std::unique_ptr<RecordReader>> readers;
    for (unsigned t = 0; t < threads; ++t)
        readers.push_back(std::make_unique<RecordReader>(*texts[t], separator, read));
    std::vector<ChunkReading> readings(chunks);
    const ChunkOutcome outcome = read.run(chunks, [&](std::size_t chunk, unsigned worker) {
        RecordReader& reader = *readers[worker];
        // A chunk's records are those that begin in it.
        const std::size_t begin = chunk == 0 ? first : reader.nextRecord(begins[chunk] - 1);
        reader.readRecords(begin, begins[chunk + 1], readings[chunk]);
        bytesDone += begins[chunk + 1] - begins[chunk];
    });
    switch (outcome) {
        case ChunkOutcome::Done:
            break;
        case ChunkOutcome::Cancelled:
            return WithStatus(Status::Cancelled);
        case ChunkOutcome::Stopped:
            return WithStatus(Status::LeftToGdal);
        case ChunkOutcome::Failed:
            try {
                std::rethrow_exception(read.failure());
            } catch (const TextReadFailure& failure) {
                GeoJsonExtentResult result;
                result.message = failure.what();
                return result;
            } catch (const NotPlain&) {
            } catch (const ReadStopped&) {
            }
            return WithStatus(Status::LeftToGdal);
    }
    // Joined in the file's order: among equal bounds GDAL keeps the later.
    ChunkReading total;
    for (const ChunkReading& reading : readings) {
        total.records += reading.records;
        total.bounds.merge(reading.bounds);
    }
    // A single line is a lone Feature or geometry to GDAL, whose "crs" counts.
    if (total.records == 0 || (!rsSeparated && total.records < 2))
        return WithStatus(Status::LeftToGdal);
    if (total.bounds.isEmpty()) return WithStatus(Status::NoGeometry);
    GeoJsonExtentResult result = WithStatus(Status::Extent);
    result.minX = total.bounds.minX;
    result.minY = total.bounds.minY;
    result.maxX = total.bounds.maxX;
    result.maxY = total.bounds.maxY;
    SetZRange(total.bounds, result);
    return result;
}

}  // namespace

GeoJsonExtentResult ReadGeoJsonSeqExtentFromBuffer(const char* data, std::size_t size,
                                                   const GeoJsonProgress& progress,
                                                   const GeoJsonSeqReadOptions& options) {
    PaddedText text(data, size);
    return ReadSequence(text, progress, options);
}

GeoJsonExtentResult ReadGeoJsonSeqExtent(const std::string& path, const GeoJsonProgress& progress,
                                         const GeoJsonSeqReadOptions& options) {
    PaddedText text(path, GeoJsonBufferPadding(), options.blockBytes);
    if (!text.isOpen()) {
        GeoJsonExtentResult result;
        result.message = text.error();
        return result;
    }
    try {
        return ReadSequence(text, progress, options);
    } catch (const TextReadFailure& failure) {
        GeoJsonExtentResult result;
        result.message = failure.what();
        return result;
    }
}

}  // namespace tarvik
