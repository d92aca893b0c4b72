#include "import/catalog/reprojected_extent.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "import/catalog/coordinate_operations.h"
#include "import/catalog/spatial_reference.h"
#include "import/catalog/value_ranges_scan.h"
#include "import/failure/catalog_failure.h"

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

// Transforms batches on worker threads, each with its own copy of the
// transformation (PROJ objects are not shared between threads), the way
// ogr2ogr transforms each geometry (a line across the antimeridian into
// longitudes is cut there, as ogr2ogr writes it), and folds the results
// into one extent.
class BatchTransformer {
  public:
    explicit BatchTransformer(const OGRCoordinateTransformation& prototype)
        : queue_(std::make_shared<Queue>()) {
        const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
        std::vector<Transformation> copies;
        for (unsigned i = 0; i < workers; ++i) {
            Transformation own(prototype.Clone(), &OGRCoordinateTransformation::DestroyCT);
            if (!own) break;
            copies.push_back(std::move(own));
        }
        // Everything the workers read is in place before the first starts.
        queue_->limit = 2 * std::max<std::size_t>(1, copies.size());
        threads_.reserve(copies.size());
        for (Transformation& own : copies) {
            threads_.emplace_back(
                [queue = queue_, own = std::move(own)]() mutable { Work(*queue, *own); });
        }
    }
    // Cancelled: the queued batches are dropped.
    ~BatchTransformer() { stop(true); }
    BatchTransformer(const BatchTransformer&) = delete;
    BatchTransformer& operator=(const BatchTransformer&) = delete;

    bool usable() const { return !threads_.empty(); }

    // Waits while enough batches are queued. False once a feature failed.
    bool submit(Batch&& batch) {
        Queue& queue = *queue_;
        std::unique_lock lock(queue.mutex);
        queue.space.wait(lock, [&] {
            return queue.batches.size() < queue.limit || queue.result.refused.has_value();
        });
        if (queue.result.refused) return false;
        queue.batches.push_back(std::move(batch));
        queue.ready.notify_one();
        return true;
    }

    Transformed finish() {
        stop(false);
        return queue_->result;
    }

  private:
    // What the workers share with the reader, owned by them all.
    struct Queue {
        std::mutex mutex;
        std::condition_variable ready;
        std::condition_variable space;
        std::deque<Batch> batches;
        std::size_t limit = 2;
        bool closed = false;
        Transformed result;
    };

    void stop(bool discard) {
        {
            std::lock_guard lock(queue_->mutex);
            queue_->closed = true;
            if (discard) queue_->batches.clear();
        }
        queue_->ready.notify_all();
        threads_.clear();  // jthreads join here
    }

    static void Work(Queue& queue, OGRCoordinateTransformation& transformation) {
        Transformed mine;
        const OGRGeometryFactory::TransformWithOptionsCache cache;
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(queue.mutex);
                queue.ready.wait(lock, [&] { return !queue.batches.empty() || queue.closed; });
                if (queue.batches.empty()) break;
                batch = std::move(queue.batches.front());
                queue.batches.pop_front();
            }
            queue.space.notify_one();
            transform(transformation, cache, batch, mine);
            if (mine.refused) break;
        }
        std::lock_guard lock(queue.mutex);
        if (mine.found) {
            queue.result.extent.Merge(mine.extent);
            queue.result.ranges = RangesUnion(queue.result.ranges, mine.ranges);
            queue.result.found = true;
        }
        if (mine.refused && !queue.result.refused) queue.result.refused = mine.refused;
        queue.space.notify_all();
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

    std::shared_ptr<Queue> queue_;
    std::vector<std::jthread> threads_;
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
    if (!transformer.usable()) Raise(reprojection, QStringLiteral("GDAL could not copy it"));
    const IgnoredAttributes ignored(layer);
    const GIntBig total =
        layer.TestCapability(OLCFastFeatureCount) ? layer.GetFeatureCount(FALSE) : -1;

    Batch batch;
    PointSample sample;
    bool accepted = true;
    GIntBig read = 0;
    layer.ResetReading();
    while (accepted) {
        OGRFeatureUniquePtr feature(layer.GetNextFeature());
        if (capture.failed()) RaiseCannotRead(reprojection.label, capture.message());
        if (!feature) break;
        if (OGRGeometry* geometry = feature->StealGeometry();
            geometry != nullptr && !geometry->IsEmpty()) {
            sample.offer(*geometry);
            batch.geometries.emplace_back(geometry);
            batch.fids.push_back(feature->GetFID());
        } else {
            delete geometry;
        }
        if (batch.size() >= kBatchGeometries) {
            accepted = transformer.submit(std::move(batch));
            batch = {};
        }
        if (++read % kFeaturesBetweenReports == 0 &&
            !pacer.report(total > 0 ? double(read) / double(total) : -1.0)) {
            return {Outcome::Cancelled, {}};
        }
    }
    if (accepted && batch.size() > 0) transformer.submit(std::move(batch));
    const Transformed transformed = transformer.finish();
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
    return {Outcome::Found, transformed.extent, transformed.ranges,
            OperationsAtPoints(reprojection.source, reprojection.target, sample.points())};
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
