#include "import/catalog/reprojected_extent.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/parallel/chunked_read.h"
#include "base/parallel/usable_cpus.h"
#include "import/catalog/catalog_failure.h"
#include "import/catalog/spatial_reference.h"
#include "import/catalog/value_ranges_scan.h"

namespace tarvik::catalog {
namespace {

using Outcome = LayerExtent::Outcome;

// Geometries per batch: enough that handing a batch over costs nothing
// beside it, few enough that the queued batches stay small.
constexpr std::size_t kBatchGeometries = 256;
constexpr GIntBig kFeaturesBetweenReports = 1024;

// Geometries in the order read, with their features' ids for messages.
struct Batch {
    std::vector<std::unique_ptr<OGRGeometry>> geometries;
    std::vector<GIntBig> fids;
    std::size_t size() const { return geometries.size(); }
};

// Why a batch could not be transformed, for the first feature that failed.
struct Refusal {
    GIntBig fid = 0;
    bool notFinite = false;  // its stored coordinates are no numbers
};

struct Transformed {
    OGREnvelope extent;
    ZmRanges ranges;  // of the transformed geometries
    bool found = false;
    std::optional<Refusal> refused;
};

QString SystemText(const OGRSpatialReference& reference) {
    const std::optional<CoordinateSystem> system = DescribeSpatialReference(&reference);
    return system ? CoordinateSystemName(*system) : QStringLiteral("an unnamed system");
}

[[noreturn]] void Raise(const Reprojection& reprojection, const QString& why) {
    RaiseCannotReproject(reprojection.label, SystemText(reprojection.source),
                         SystemText(reprojection.target), why);
}

using Transformation =
    std::unique_ptr<OGRCoordinateTransformation, decltype(&OGRCoordinateTransformation::DestroyCT)>;

// Both systems in the traditional GIS order: x is easting or longitude, as
// the data store it and as the extent boxes show it.
Transformation MakeTransformation(const Reprojection& reprojection) {
    OGRSpatialReference source(reprojection.source);
    OGRSpatialReference target(reprojection.target);
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    GdalErrorCapture capture;
    Transformation transformation(OGRCreateCoordinateTransformation(&source, &target),
                                  &OGRCoordinateTransformation::DestroyCT);
    if (!transformation) {
        Raise(reprojection, capture.failed()
                                ? capture.message()
                                : QStringLiteral("GDAL knows no transformation between them"));
    }
    return transformation;
}

// Transforms batches as the reader hands them over, each chunk of the read
// with its own copy of the transformation (PROJ objects are not shared
// between threads), the way ogr2ogr transforms each geometry (a line across
// the antimeridian into longitudes is cut there, as ogr2ogr writes it), and
// folds the results into one extent. Copy 0 is the reader's: it transforms
// a batch itself when the queue is full, and helps drain the queue once
// every feature is read, so one thread alone reads and transforms it all.
class BatchTransformer {
  public:
    explicit BatchTransformer(const OGRCoordinateTransformation& prototype)
        : copies_(Copies(prototype)), limit_(2 * std::max<std::size_t>(1, copies_.size())) {}
    BatchTransformer(const BatchTransformer&) = delete;
    BatchTransformer& operator=(const BatchTransformer&) = delete;

    // The copies of the transformation: the reader's and one for each chunk
    // that drains the queue.
    std::size_t copies() const { return copies_.size(); }

    // From the reader. False once a feature failed.
    bool submit(Batch&& batch) {
        {
            const std::lock_guard lock(mutex_);
            if (result_.refused) return false;
            if (batches_.size() < limit_) {
                batches_.push_back(std::move(batch));
                ready_.notify_one();
                return true;
            }
        }
        transform(*copies_[0], readerCache_, batch, readers_);
        return !readers_.refused;
    }

    // Ends the queue; with `discard` (Cancel, a failure) its batches are
    // dropped. Then the reader drains what is left with its own copy.
    void close(bool discard) {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
            if (discard) batches_.clear();
        }
        ready_.notify_all();
    }

    // Transforms queued batches with copy `copy` until the queue is closed
    // and empty or a feature failed; copy 0 adds the reader's own share.
    void drain(std::size_t copy) {
        Transformed mine;
        if (copy == 0) mine = std::move(readers_);
        const OGRGeometryFactory::TransformWithOptionsCache cache;
        while (!mine.refused) {
            Batch batch;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !batches_.empty() || closed_; });
                if (batches_.empty() || result_.refused) break;
                batch = std::move(batches_.front());
                batches_.pop_front();
            }
            transform(*copies_[copy], cache, batch, mine);
        }
        const std::lock_guard lock(mutex_);
        if (mine.found) {
            result_.extent.Merge(mine.extent);
            result_.ranges = RangesUnion(result_.ranges, mine.ranges);
            result_.found = true;
        }
        if (mine.refused && !result_.refused) result_.refused = mine.refused;
    }

    // Once every chunk has returned.
    const Transformed& result() const { return result_; }

  private:
    static std::vector<Transformation> Copies(const OGRCoordinateTransformation& prototype) {
        std::vector<Transformation> copies;
        for (unsigned i = 0; i < UsableCpus(); ++i) {
            Transformation own(prototype.Clone(), &OGRCoordinateTransformation::DestroyCT);
            if (!own) break;
            copies.push_back(std::move(own));
        }
        return copies;
    }

    static void transform(OGRCoordinateTransformation& transformation,
                          const OGRGeometryFactory::TransformWithOptionsCache& cache, Batch& batch,
                          Transformed& mine) {
        GdalErrorCapture quiet;  // a refused vertex is told once, below
        ValueRangesScan values;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const OGRGeometry& geometry = *batch.geometries[i];
            OGREnvelope stored;
            geometry.getEnvelope(&stored);
            if (!IsUsable(stored)) {
                mine.refused = Refusal{batch.fids[i], true};
                return;
            }
            const std::unique_ptr<OGRGeometry> transformed(OGRGeometryFactory::transformWithOptions(
                &geometry, &transformation, nullptr, cache));
            OGREnvelope part;
            if (transformed) transformed->getEnvelope(&part);
            if (!transformed || !IsUsable(part)) {
                mine.refused = Refusal{batch.fids[i], false};
                return;
            }
            if (!values.add(*transformed)) {
                mine.refused = Refusal{batch.fids[i], true};
                return;
            }
            mine.extent.Merge(part);
            mine.found = true;
        }
        mine.ranges = RangesUnion(mine.ranges, values.ranges());
    }

    const std::vector<Transformation> copies_;
    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Batch> batches_;
    bool closed_ = false;
    Transformed result_;
    // The reader's share, transformed on its thread.
    const OGRGeometryFactory::TransformWithOptionsCache readerCache_;
    Transformed readers_;
};

// Attributes are never needed: GDAL skips decoding them.
struct IgnoredAttributes {
    explicit IgnoredAttributes(OGRLayer& layer) : layer(layer) {
        const OGRFeatureDefn& definition = *layer.GetLayerDefn();
        std::vector<const char*> names;
        for (int i = 0; i < definition.GetFieldCount(); ++i)
            names.push_back(definition.GetFieldDefn(i)->GetNameRef());
        names.push_back("OGR_STYLE");
        names.push_back(nullptr);
        layer.SetIgnoredFields(names.data());
    }
    ~IgnoredAttributes() { layer.SetIgnoredFields(nullptr); }
    OGRLayer& layer;
};

}  // namespace

LayerExtent ReadReprojectedLayerExtent(OGRLayer& layer, const Reprojection& reprojection,
                                       ProgressPacer& pacer, GdalErrorCapture& capture) {
    const Transformation transformation = MakeTransformation(reprojection);
    BatchTransformer transformer(*transformation);
    if (transformer.copies() == 0) Raise(reprojection, QStringLiteral("GDAL could not copy it"));
    const IgnoredAttributes ignored(layer);
    const GIntBig total =
        layer.TestCapability(OLCFastFeatureCount) ? layer.GetFeatureCount(FALSE) : -1;
    GIntBig read = 0;
    const auto share = [&] { return total > 0 ? double(read) / double(total) : -1.0; };

    ChunkOptions options;
    options.threads = static_cast<unsigned>(transformer.copies());
    options.progress = [&] { return pacer.report(share()); };
    ChunkedRead reading(std::move(options));
    bool cancelled = false;
    // Chunk 0, on this thread, reads the features; each other chunk drains
    // the queue with its own copy of the transformation.
    const ChunkOutcome outcome =
        reading.run(transformer.copies(), [&](std::size_t chunk, unsigned) {
            if (chunk != 0) return transformer.drain(chunk);
            // However the reading ends, the other chunks are let go.
            struct Closed {
                BatchTransformer& transformer;
                ~Closed() { transformer.close(true); }
            } closed{transformer};
            Batch batch;
            bool accepted = true;
            layer.ResetReading();
            while (accepted && !reading.stopped()) {
                OGRFeatureUniquePtr feature(layer.GetNextFeature());
                if (capture.failed()) RaiseCannotRead(reprojection.label, capture.message());
                if (!feature) break;
                if (OGRGeometry* geometry = feature->StealGeometry();
                    geometry != nullptr && !geometry->IsEmpty()) {
                    batch.geometries.emplace_back(geometry);
                    batch.fids.push_back(feature->GetFID());
                } else {
                    delete geometry;
                }
                if (batch.size() >= kBatchGeometries) {
                    accepted = transformer.submit(std::move(batch));
                    batch = {};
                }
                if (++read % kFeaturesBetweenReports == 0 && !pacer.report(share())) {
                    cancelled = true;
                    return;
                }
            }
            if (accepted && batch.size() > 0) transformer.submit(std::move(batch));
            transformer.close(false);
            transformer.drain(0);
        });
    if (outcome == ChunkOutcome::Failed) std::rethrow_exception(reading.failure());
    if (cancelled || outcome != ChunkOutcome::Done) return {Outcome::Cancelled, {}};
    const Transformed& transformed = transformer.result();
    if (const std::optional<Refusal>& refused = transformed.refused) {
        if (refused->notFinite) {
            RaiseCannotRead(
                reprojection.label,
                QStringLiteral("feature %1 has coordinates that are not finite").arg(refused->fid));
        }
        Raise(reprojection,
              QStringLiteral("feature %1 has a vertex with no place in the target system")
                  .arg(refused->fid));
    }
    if (!transformed.found) return {Outcome::NoGeometries, {}};
    return {Outcome::Found, transformed.extent, transformed.ranges};
}

OGREnvelope ReprojectedFootprint(const OGREnvelope& footprint, const Reprojection& reprojection) {
    const Transformation transformation = MakeTransformation(reprojection);
    constexpr int kPointsPerEdge = 21;
    OGREnvelope bounds;
    GdalErrorCapture capture;
    if (!transformation->TransformBounds(footprint.MinX, footprint.MinY, footprint.MaxX,
                                         footprint.MaxY, &bounds.MinX, &bounds.MinY, &bounds.MaxX,
                                         &bounds.MaxY, kPointsPerEdge) ||
        !IsUsable(bounds)) {
        Raise(reprojection, capture.failed()
                                ? capture.message()
                                : QStringLiteral("its edges have no place in the target system"));
    }
    return bounds;
}

}  // namespace tarvik::catalog
