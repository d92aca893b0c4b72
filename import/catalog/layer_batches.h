#pragma once

// A layer's geometries read in order on one thread, in batches that other
// threads then work on: GDAL's handles are not shared between threads, so
// one reads while the rest transform or check the round before.

#include <ogrsf_frmts.h>

#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

#include "import/catalog/progress_pacer.h"
#include "import/gdal/gdal_error_capture.h"

namespace tarvik::catalog {

// Geometries per batch: enough that handing a batch over costs nothing
// beside it, few enough that the queued batches stay small.
constexpr std::size_t kGeometriesPerBatch = 256;

// Geometries in the order read, with their features' ids for messages.
struct GeometryBatch {
    std::vector<std::unique_ptr<OGRGeometry>> geometries;
    std::vector<GIntBig> fids;
    std::size_t size() const { return geometries.size(); }
};

// Every attribute's name, null-terminated, for SetIgnoredFields: the
// geometries alone are needed, so GDAL skips decoding the rest.
std::vector<const char*> IgnoredFieldNames(OGRLayer& layer);

// Reads `layer` from its first feature, its attributes ignored while the
// reader lives. A feature without a geometry or with an empty one is
// skipped; a failure GDAL reports while reading raises "Cannot read
// <label>: ..." with GDAL's message; the pacer hears the share read every
// so many features, and a cancel there ends the read.
class LayerBatchReader {
  public:
    LayerBatchReader(OGRLayer& layer, const QString& label, ProgressPacer& pacer,
                     GdalErrorCapture& capture);
    ~LayerBatchReader();
    LayerBatchReader(const LayerBatchReader&) = delete;
    LayerBatchReader& operator=(const LayerBatchReader&) = delete;

    // Appends the next batches to `round` until it holds `batches` or the
    // layer ends; false once cancelled. A round left empty is the end.
    bool readRound(std::vector<GeometryBatch>& round, std::size_t batches);
    // The share of the layer's features read so far, or -1 when GDAL does
    // not count them cheaply.
    double share() const;

  private:
    OGRLayer& layer_;
    const QString label_;
    ProgressPacer& pacer_;
    GdalErrorCapture& capture_;
    const GIntBig total_;
    GIntBig read_ = 0;
    bool more_ = true;
    bool cancelled_ = false;
};

}  // namespace tarvik::catalog
