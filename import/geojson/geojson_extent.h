#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tarvik {

// The true extent of a GeoJSON file's geometries, read as GDAL's GeoJSON and
// GeoJSONSeq drivers read them:
//  - a FeatureCollection (read one feature at a time, so memory stays small
//    for any size), a Feature, a bare geometry, or a text sequence of
//    Features and geometries (RS- or newline-separated);
//  - x and y make the extent, and z (a position's third ordinate) a range
//    of its own, as GDAL's 3D geometries hold it; a fourth ordinate is
//    dropped, as GDAL drops it; "bbox" members are ignored;
//  - a null or missing geometry adds nothing; empty geometries add nothing.
// Refused with a message: broken JSON (with its byte offset), nesting deeper
// than GDAL allows (1023 levels in a FeatureCollection, 32 elsewhere), a
// geometry that cannot be read and a coordinate that overflows a double; the
// last two name the feature by its index from 0, as GDAL numbers them.
// What only GDAL's own parsers know how to take is left to GDAL: comments,
// trailing commas, white space beyond JSON's, unknown escapes, bare words,
// and geometry text that is not UTF-8.
struct GeoJsonExtentResult {
    // LeftToGdal: read the file with GDAL's driver instead; no message.
    enum class Status { Extent, NoGeometry, Cancelled, Failed, LeftToGdal };
    Status status = Status::Failed;
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    // When Extent, of every geometry with Z values; hasZ false without one.
    bool hasZ = false;
    double minZ = 0;
    double maxZ = 0;
    std::string message;  // why, when Failed
    // The top-level "crs" member's JSON text, as in the file; empty without
    // one and in a text sequence, whose records' members GDAL ignores.
    std::string crsJson;
    // A FeatureCollection's features array, from its '[' to past its ']',
    // when the file is one collection with one such array; both 0 otherwise.
    std::size_t featuresBegin = 0;
    std::size_t featuresEnd = 0;
};

struct PlanarBounds;
// The z range of bounds read, into a result: one rule for both readers.
void SetZRange(const PlanarBounds& bounds, GeoJsonExtentResult& result);

// Called with the fraction of bytes consumed, from 0 to 1, at least every
// few milliseconds of work; returning false cancels the read.
using GeoJsonProgress = std::function<bool(double fraction)>;

// How a FeatureCollection's features are read: a fast pass over the bytes
// finds where features begin, then they are read on several threads, and
// joined in order, so the answer is the one a single thread gives, bit for
// bit; whatever the threads do not agree on is read again on one.
struct GeoJsonReadOptions {
    unsigned threads = 0;        // 0: one for each CPU the process may run on
    std::size_t chunkBytes = 0;  // the bytes each thread takes at a time; 0: chosen by size
    // When set, told whether features were read on several threads and
    // joined, rather than on one (for tests and benchmarks).
    bool* joined = nullptr;
    std::size_t blockBytes = 0;  // the bytes read from a file at a time; 0: 1 MiB
    // When set, told whether the features were joined from where each
    // chunk's first one was guessed to begin, with no pass to find the
    // chunks' states (for tests).
    bool* fromGuessedStarts = nullptr;
};

// `path` is UTF-8 bytes. The file is read a block at a time, so memory stays
// a few MiB, or up to twice the largest geometry when that is longer than a
// block, and about 1 MiB more for each thread; a file that shrinks
// meanwhile is Failed with "the file changed while it was read".
GeoJsonExtentResult ReadGeoJsonExtent(const std::string& path, const GeoJsonProgress& progress,
                                      const GeoJsonReadOptions& options = {});

// The same from memory: `data` must be followed by at least
// GeoJsonBufferPadding() readable bytes after `size`.
GeoJsonExtentResult ReadGeoJsonExtentFromBuffer(const char* data, std::size_t size,
                                                const GeoJsonProgress& progress,
                                                const GeoJsonReadOptions& options = {});
std::size_t GeoJsonBufferPadding();

}  // namespace tarvik
