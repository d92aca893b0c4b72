/*
 * Takes features one at a time from a GDAL layer and groups their geometries into batches, round
 * by round. Each readRound call resumes at the layer's own cursor, so nothing else may read or
 * rewind the layer between calls. The layer must outlive the reader, whose destructor restores its
 * fields.
 */
#include "import/catalog/layer_batches.h"

#include "import/failure/catalog_failure.h"

namespace tarvik::catalog {
namespace {

constexpr GIntBig kFeaturesBetweenReports = 1024;

}  // namespace

std::vector<const char*> IgnoredFieldNames(OGRLayer& layer) {
    const OGRFeatureDefn& definition = *layer.GetLayerDefn();
    std::vector<const char*> names;
    for (int i = 0; i < definition.GetFieldCount(); ++i)
        names.push_back(definition.GetFieldDefn(i)->GetNameRef());
    names.push_back("OGR_STYLE");
    names.push_back(nullptr);
    return names;
}

LayerBatchReader::LayerBatchReader(OGRLayer& layer, const QString& label, ProgressPacer& pacer,
                                   GdalErrorCapture& capture)
    : layer_(layer),
      label_(label),
      pacer_(pacer),
      capture_(capture),
      total_(layer.TestCapability(OLCFastFeatureCount) ? layer.GetFeatureCount(FALSE) : -1) {
    layer_.SetIgnoredFields(IgnoredFieldNames(layer_).data());
    layer_.ResetReading();
}

LayerBatchReader::~LayerBatchReader() { layer_.SetIgnoredFields(nullptr); }

// 1024 features read of 4096 give 0.25; a total of 0 gives -1, which avoids dividing by zero.
double LayerBatchReader::share() const {
    return total_ > 0 ? double(read_) / double(total_) : -1.0;
}

bool LayerBatchReader::readRound(std::vector<GeometryBatch>& round, std::size_t batches) {
    GeometryBatch batch;
    while (more_ && round.size() < batches) {
        OGRFeatureUniquePtr feature(layer_.GetNextFeature());
        // Checked before the null test, since a failed read can also return null and would pass
        // for the layer's end.
        if (capture_.failed()) RaiseCannotRead(label_, capture_.message());
        if (!feature) {
            more_ = false;
            break;
        }
        if (OGRGeometry* geometry = feature->StealGeometry();
            geometry != nullptr && !geometry->IsEmpty()) {
            batch.geometries.emplace_back(geometry);
            batch.fids.push_back(feature->GetFID());
        } else {
            // StealGeometry passed ownership here, so an empty geometry must be freed.
            delete geometry;
        }
        if (batch.size() >= kGeometriesPerBatch) {
            round.push_back(std::move(batch));
            batch = {};
        }
        // Skipped features count too, so long runs without geometries still report and can be
        // cancelled.
        if (++read_ % kFeaturesBetweenReports == 0 && !pacer_.report(share())) {
            cancelled_ = true;
            more_ = false;
        }
    }
    // Only the layer's end or a cancel leaves a partial batch.
    if (batch.size() > 0) round.push_back(std::move(batch));
    return !cancelled_;
}

}  // namespace tarvik::catalog
