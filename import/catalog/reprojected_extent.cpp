#include "import/catalog/reprojected_extent.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/parallel/chunked_read.h"
#include "base/parallel/usable_cpus.h"
#include "import/catalog/coordinate_operations.h"
#include "import/catalog/layer_batches.h"
#include "import/catalog/spatial_reference.h"
#include "import/catalog/value_ranges_scan.h"
#include "import/failure/catalog_failure.h"

namespace tarvik::catalog {
namespace {

using Outcome = LayerExtent::Outcome;

constexpr std::size_t kBatchesPerThread = 8;

// Why a batch could not be transformed, for the first feature that failed.
struct Refusal {
    GIntBig fid = 0;
    // Picks the error raised at the end: true blames the layer's data (cannot read), false the
    // transformation (cannot reproject).
    bool notFinite = false;  // its stored coordinates are no numbers
};

// Serves both as a worker's private total and as the merged result. While found is false, extent
// and ranges hold nothing to use.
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
    // Copies, because setting the axis order changes the object and the caller's systems must stay
    // as they are. Without that order GDAL follows the authority's, which for EPSG:4326 is
    // latitude first, and x and y would be swapped.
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

// Transforms rounds of batches on the CPUs the process may use, the
// reader's thread among them, each thread with its own copy of the
// transformation (PROJ objects are not shared between threads), the way
// ogr2ogr transforms each geometry (a line across the antimeridian into
// longitudes is cut there, as ogr2ogr writes it), and folds the results
// into one extent. While a round is transformed, the reader's thread reads
// the next one as chunk 0 of the chunked read, then helps transform.
class BatchTransformer {
  public:
    BatchTransformer(const OGRCoordinateTransformation& prototype, std::function<bool()> progress)
        : copies_(Copies(prototype)), read_(Options(copies_.size(), std::move(progress))) {}
    BatchTransformer(const BatchTransformer&) = delete;
    BatchTransformer& operator=(const BatchTransformer&) = delete;

    bool usable() const { return !copies_.empty(); }
    // Batches a round holds: eight for each thread, so that threads that
    // finish early take more and the wait for a round's last batch is short.
    std::size_t roundBatches() const { return kBatchesPerThread * copies_.size(); }

    // Transforms the round, then drops it, while `lead` runs on this thread.
    // False once the read was cancelled or a feature failed; a batch's
    // failure is that of its first failing feature, the round's that of its
    // first failing batch.
    bool transform(std::vector<GeometryBatch>& round, const std::function<void()>& lead) {
        std::vector<Transformed> done(round.size());
        const ChunkOutcome outcome =
            read_.run(1 + round.size(), [&](std::size_t chunk, unsigned worker) {
                if (chunk == 0) return lead();
                const OGRGeometryFactory::TransformWithOptionsCache cache;
                transform(*copies_[worker], cache, round[chunk - 1], done[chunk - 1]);
            });
        round.clear();
        if (outcome == ChunkOutcome::Failed) std::rethrow_exception(read_.failure());
        if (outcome == ChunkOutcome::Cancelled) {
            cancelled_ = true;
            return false;
        }
        for (const Transformed& batch : done) {
            if (batch.refused) {
                result_.refused = batch.refused;
                return false;
            }
            if (!batch.found) continue;
            result_.extent.Merge(batch.extent);
            result_.ranges = RangesUnion(result_.ranges, batch.ranges);
            result_.found = true;
        }
        return true;
    }

    bool cancelled() const { return cancelled_; }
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

    static ChunkOptions Options(std::size_t threads, std::function<bool()> progress) {
        ChunkOptions options;
        options.threads = static_cast<unsigned>(std::max<std::size_t>(1, threads));
        options.progress = std::move(progress);
        return options;
    }

    static void transform(OGRCoordinateTransformation& transformation,
                          const OGRGeometryFactory::TransformWithOptionsCache& cache,
                          GeometryBatch& batch, Transformed& mine) {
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
    ChunkedRead read_;
    Transformed result_;
    bool cancelled_ = false;
};

}  // namespace

LayerExtent ReadReprojectedLayerExtent(OGRLayer& layer, const Reprojection& reprojection,
                                       ProgressPacer& pacer, GdalErrorCapture& capture) {
    const Transformation transformation = MakeTransformation(reprojection);
    LayerBatchReader reader(layer, reprojection.label, pacer, capture);
    BatchTransformer transformer(*transformation, [&] { return pacer.report(reader.share()); });
    if (!transformer.usable()) Raise(reprojection, QStringLiteral("GDAL could not copy it"));

    // A round of batches, read on this thread (GDAL's errors are caught per
    // thread), which alone offers to the sample.
    bool cancelled = false;
    PointSample sample;
    const auto readRound = [&](std::vector<GeometryBatch>& round) {
        const std::size_t held = round.size();
        cancelled = !reader.readRound(round, transformer.roundBatches());
        for (std::size_t i = held; i < round.size(); ++i) {
            for (const std::unique_ptr<OGRGeometry>& geometry : round[i].geometries)
                sample.offer(*geometry);
        }
    };
    std::vector<GeometryBatch> current, next;
    readRound(current);
    while (!cancelled && !current.empty() &&
           transformer.transform(current, [&] { readRound(next); }))
        std::swap(current, next);
    if (cancelled || transformer.cancelled()) return {Outcome::Cancelled, {}};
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
    return {Outcome::Found, transformed.extent, transformed.ranges,
            OperationsAtPoints(reprojection.source, reprojection.target, sample.points())};
}

OGREnvelope ReprojectedFootprint(const OGREnvelope& footprint, const Reprojection& reprojection) {
    const Transformation transformation = MakeTransformation(reprojection);
    // A straight edge can become a curve that bulges past its corners, so points along the edges
    // are transformed as well.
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
