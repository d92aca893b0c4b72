#pragma once

// A FlatGeobuf file's extent from every vertex its features store: the
// features are found by their size prefixes, never by the header's count,
// and read on several threads, each feature's flatbuffer checked before
// anything in it is followed. The header's extent and the index's boxes are
// written by whoever wrote the file and are not trusted. A file GDAL might
// read another way is Inconsistent, so that GDAL's own scan decides. A
// layer whose header says it has Z or M gives their ranges from every
// vertex too.

#include <gdal_priv.h>
#include <ogr_core.h>
#include <ogrsf_frmts.h>

#include <QString>
#include <cstdint>
#include <functional>
#include <span>

#include "analysis/value_ranges.h"

namespace tarvik::catalog {

struct FlatGeobufFeatures {
    enum class Outcome {
        Found,         // extent holds the features' vertices' bounds
        NoShapes,      // no features, or only null and empty geometries
        NotFinite,     // feature `feature` has an infinite coordinate
        Inconsistent,  // the file disagrees with itself or with the format
        Cancelled,
    };
    Outcome outcome = Outcome::NoShapes;
    OGREnvelope extent;
    std::int64_t feature = -1;  // the feature's index, as GDAL numbers features
    ZmRanges ranges = {};       // when Found, of a layer with Z or M
};

// `share` gets the share of the file read (0 to 1) now and then; false
// cancels.
FlatGeobufFeatures ReadFlatGeobufFeatures(std::span<const std::uint8_t> file,
                                          const std::function<bool(double)>& share);

// The same from the file at `path`, read a block at a time; Inconsistent
// when it is not a regular file that can be opened (a pipe is never waited
// on) or when it changes under the reader.
FlatGeobufFeatures ReadFlatGeobufFile(const QString& path,
                                      const std::function<bool(double)>& share);

// The same for a layer of a FlatGeobuf dataset (a file, or a folder of
// them); Inconsistent when GDAL does not read it from a plain file.
FlatGeobufFeatures ReadLayerFlatGeobufFeatures(GDALDataset& dataset, OGRLayer& layer,
                                               const std::function<bool(double)>& share);

}  // namespace tarvik::catalog
