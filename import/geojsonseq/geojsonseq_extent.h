#pragma once

// The true extent of a GeoJSON text sequence, read on all cores: the file is
// cut at its separators (newlines, or RS bytes when the first byte is RS,
// as GDAL's GeoJSONSeq driver cuts it), and each record is read where it
// lies with the GeoJSON reader's scanner, one-pass geometry reader and
// number conversion, so a record gives the bounds that reader gives it.
//
// This reader answers only where the answer is plain: each record one
// JSON object, a Feature (its geometry an object or null) or a bare
// geometry, nothing after it but white space up to its separator, at least
// two records when they are lines (one line is a lone Feature to GDAL),
// no byte order mark. Anything else (broken or lenient text, a zero byte,
// "type" or "geometry" twice or in another case, a FeatureCollection, an
// object of no known type, Z values, a coordinate that is not finite, a
// record longer than GDAL takes) is LeftToGdal: the
// GeoJSON reader then judges the file on one thread, naming the record that
// fails, or leaves it to GDAL in turn.

#include <cstddef>
#include <string>

#include "import/geojson/geojson_extent.h"

namespace tarvik {

struct GeoJsonSeqReadOptions {
    unsigned threads = 0;        // 0: one for each CPU the process may run on
    std::size_t chunkBytes = 0;  // the bytes each chunk starts records in; 0: chosen by size
    std::size_t blockBytes = 0;  // the bytes read from a file at a time; 0: 1 MiB
};

// `path` is UTF-8 bytes; a FIFO or device is refused without waiting on it.
// Status is Extent, NoGeometry, Cancelled, LeftToGdal, or Failed when the
// file cannot be read (its message says why); crsJson stays empty, since
// GDAL ignores a sequence's "crs" members.
GeoJsonExtentResult ReadGeoJsonSeqExtent(const std::string& path, const GeoJsonProgress& progress,
                                         const GeoJsonSeqReadOptions& options = {});

// The same from memory: `data` must be followed by at least
// GeoJsonBufferPadding() readable bytes after `size`.
GeoJsonExtentResult ReadGeoJsonSeqExtentFromBuffer(const char* data, std::size_t size,
                                                   const GeoJsonProgress& progress,
                                                   const GeoJsonSeqReadOptions& options = {});

}  // namespace tarvik
