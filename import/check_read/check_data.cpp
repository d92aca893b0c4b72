#include "import/check_read/check_data.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "analysis/failure.h"
#include "import/catalog/catalog_failure.h"
#include "import/catalog/catalog_path.h"
#include "import/catalog/catalog_target.h"
#include "import/catalog/database.h"
#include "import/catalog/gdal_error_capture.h"
#include "import/catalog/gdal_open.h"
#include "import/catalog/progress_pacer.h"
#include "import/catalog/spatial_members.h"
#include "import/catalog/spatial_reference.h"

namespace tarvik::catalog {
namespace {

constexpr std::size_t kBatchGeometries = 256;
constexpr GIntBig kFeaturesBetweenReports = 1024;

struct Batch {
    std::vector<std::unique_ptr<OGRGeometry>> geometries;
    std::vector<GIntBig> fids;
    std::size_t size() const { return geometries.size(); }
};

using Transformation =
    std::unique_ptr<OGRCoordinateTransformation, decltype(&OGRCoordinateTransformation::DestroyCT)>;

// The transformation Import read the layer with, in the traditional GIS
// order; nothing when the layer is read in its own system.
Transformation MakeTransformation(const OGRSpatialReference& from, const OGRSpatialReference& to,
                                  const QString& label) {
    OGRSpatialReference source(from);
    OGRSpatialReference target(to);
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    GdalErrorCapture capture;
    Transformation transformation(OGRCreateCoordinateTransformation(&source, &target),
                                  &OGRCoordinateTransformation::DestroyCT);
    if (!transformation) {
        RaiseCannotRead(label, capture.failed()
                                   ? capture.message()
                                   : QStringLiteral("GDAL knows no transformation into the "
                                                    "analysis's coordinate system"));
    }
    return transformation;
}

// Checks batches of one layer on every core: each worker keeps its own
// tally (and its own copy of the transformation, since PROJ objects are
// not shared between threads), merged when the layer is done.
class CheckWorkers {
  public:
    CheckWorkers(const check::CheckGrid& grid, int worstCount, const QString& label,
                 const OGRCoordinateTransformation* prototype)
        : queue_(std::make_shared<Queue>(grid, worstCount, label)) {
        const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
        queue_->limit = 2 * workers;
        for (unsigned i = 0; i < workers; ++i) {
            Transformation own(prototype ? prototype->Clone() : nullptr,
                               &OGRCoordinateTransformation::DestroyCT);
            if (prototype && !own) break;
            threads_.emplace_back(
                [queue = queue_, own = std::move(own)]() mutable { Work(*queue, own.get()); });
        }
    }
    ~CheckWorkers() { stop(true); }
    CheckWorkers(const CheckWorkers&) = delete;
    CheckWorkers& operator=(const CheckWorkers&) = delete;

    bool usable() const { return !threads_.empty(); }
    // Waits while enough batches are queued; false once a feature failed.
    bool submit(Batch&& batch) {
        Queue& queue = *queue_;
        std::unique_lock lock(queue.mutex);
        queue.space.wait(lock,
                         [&] { return queue.batches.size() < queue.limit || queue.refusedFid; });
        if (queue.refusedFid) return false;
        queue.batches.push_back(std::move(batch));
        queue.ready.notify_one();
        return true;
    }
    // The layer's tally; raises for a feature that could not be reprojected.
    check::CheckTally finish() {
        stop(false);
        if (queue_->refusedFid) {
            RaiseCannotRead(queue_->label,
                            QStringLiteral("feature %1 has a vertex with no place in the "
                                           "analysis's coordinate system")
                                .arg(*queue_->refusedFid));
        }
        return std::move(queue_->tally);
    }

  private:
    struct Queue {
        Queue(const check::CheckGrid& grid, int worstCount, const QString& label)
            : grid(grid), worstCount(worstCount), label(label), tally(grid, worstCount) {}
        const check::CheckGrid& grid;
        int worstCount;
        QString label;
        std::mutex mutex;
        std::condition_variable ready;
        std::condition_variable space;
        std::deque<Batch> batches;
        std::size_t limit = 2;
        bool closed = false;
        std::optional<GIntBig> refusedFid;
        check::CheckTally tally;
    };

    void stop(bool discard) {
        {
            std::lock_guard lock(queue_->mutex);
            queue_->closed = true;
            if (discard) queue_->batches.clear();
        }
        queue_->ready.notify_all();
        threads_.clear();
    }

    static void Work(Queue& queue, OGRCoordinateTransformation* transformation) {
        check::CheckTally mine(queue.grid, queue.worstCount);
        std::optional<GIntBig> refused;
        const OGRGeometryFactory::TransformWithOptionsCache cache;
        GdalErrorCapture quiet;  // a refused vertex is told once, by the reader
        while (!refused) {
            Batch batch;
            {
                std::unique_lock lock(queue.mutex);
                queue.ready.wait(lock, [&] { return !queue.batches.empty() || queue.closed; });
                if (queue.batches.empty()) break;
                batch = std::move(queue.batches.front());
                queue.batches.pop_front();
            }
            queue.space.notify_one();
            for (std::size_t i = 0; i < batch.size() && !refused; ++i) {
                std::unique_ptr<OGRGeometry> transformed;
                if (transformation) {
                    transformed.reset(OGRGeometryFactory::transformWithOptions(
                        batch.geometries[i].get(), transformation, nullptr, cache));
                    if (!transformed) {
                        refused = batch.fids[i];
                        break;
                    }
                }
                const OGRGeometry& geometry = transformed ? *transformed : *batch.geometries[i];
                check::FeatureCheck result = check::CheckFeature(geometry, queue.grid, false);
                if (mine.wouldKeep(result))
                    result = check::CheckFeature(geometry, queue.grid, true);
                mine.add(queue.label, batch.fids[i], std::move(result));
            }
        }
        std::lock_guard lock(queue.mutex);
        queue.tally.merge(std::move(mine));
        if (refused && !queue.refusedFid) queue.refusedFid = refused;
        queue.space.notify_all();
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

// Reads the layer's features in order and hands them to the workers in
// batches; false when cancelled. This one loop is what a chunked reader
// would replace.
bool CheckLayerFeatures(OGRLayer& layer, const QString& label, CheckWorkers& workers,
                        ProgressPacer& pacer, GdalErrorCapture& capture) {
    const IgnoredAttributes ignored(layer);
    const GIntBig total =
        layer.TestCapability(OLCFastFeatureCount) ? layer.GetFeatureCount(FALSE) : -1;
    Batch batch;
    bool accepted = true;
    GIntBig read = 0;
    layer.ResetReading();
    while (accepted) {
        OGRFeatureUniquePtr feature(layer.GetNextFeature());
        if (capture.failed()) RaiseCannotRead(label, capture.message());
        if (!feature) break;
        if (OGRGeometry* geometry = feature->StealGeometry();
            geometry != nullptr && !geometry->IsEmpty()) {
            batch.geometries.emplace_back(geometry);
            batch.fids.push_back(feature->GetFID());
        } else {
            delete geometry;
        }
        if (batch.size() >= kBatchGeometries) {
            accepted = workers.submit(std::move(batch));
            batch = {};
        }
        if (++read % kFeaturesBetweenReports == 0 &&
            !pacer.report(total > 0 ? double(read) / double(total) : -1)) {
            return false;
        }
    }
    if (accepted && batch.size() > 0) workers.submit(std::move(batch));
    return true;
}

// Formats that open without reading their features and seek to a feature
// by its index cheaply; GeoJSON seeks fast too, but only after each opening
// has read the whole file.
constexpr const char* kRangeDrivers[] = {"ESRI Shapefile", "OpenFileGDB", "FlatGeobuf"};

// Whether a layer is read faster in ranges, each thread seeking to its own
// first feature in its own opening of the dataset.
bool ReadsInRanges(GDALDataset& dataset, OGRLayer& layer) {
    const std::string driver = DriverName(dataset);
    return std::find(std::begin(kRangeDrivers), std::end(kRangeDrivers), driver) !=
               std::end(kRangeDrivers) &&
           layer.TestCapability(OLCFastSetNextByIndex) &&
           layer.TestCapability(OLCFastFeatureCount) &&
           layer.GetFeatureCount(FALSE) > static_cast<GIntBig>(kBatchGeometries);
}

// Checks one layer in ranges of features on every core; false when
// cancelled. Each thread opens the dataset again (GDAL's handles are not
// shared between threads) and keeps its own tally and transformation.
bool CheckLayerInRanges(const SourceItem& parts, const MemberLayer& member,
                        const OGRCoordinateTransformation* prototype, const check::CheckGrid& grid,
                        int worstCount, ProgressPacer& pacer, check::CheckTally& total) {
    const GIntBig count = member.layer->GetFeatureCount(FALSE);
    const std::string layerName = member.layer->GetName();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    // More ranges than threads, so that a slow range does not hold up the end.
    const GIntBig ranges = std::min<GIntBig>(count, GIntBig(threads) * 4);
    std::atomic<GIntBig> nextRange{0};
    std::atomic<GIntBig> done{0};
    std::atomic<bool> stop{false};
    std::atomic<unsigned> finishedWorkers{0};
    bool cancelled = false;
    std::mutex mutex;
    std::optional<QString> failure;
    std::vector<check::CheckTally> tallies;
    tallies.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) tallies.emplace_back(grid, worstCount);
    {
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                struct Finished {
                    std::atomic<unsigned>& count;
                    ~Finished() { ++count; }
                } finished{finishedWorkers};
                const auto fail = [&](const QString& why) {
                    std::lock_guard lock(mutex);
                    if (!failure) failure = why;
                    stop = true;
                };
                try {
                    GdalErrorCapture capture;
                    const CatalogTarget target = OpenCatalogTarget(parts, capture);
                    OGRLayer* layer = target.dataset->GetLayerByName(layerName.c_str());
                    if (layer == nullptr) {
                        fail(QStringLiteral("GDAL could not open it again"));
                        return;
                    }
                    Transformation own(prototype ? prototype->Clone() : nullptr,
                                       &OGRCoordinateTransformation::DestroyCT);
                    const IgnoredAttributes ignored(*layer);
                    const OGRGeometryFactory::TransformWithOptionsCache cache;
                    check::CheckTally& mine = tallies[t];
                    for (GIntBig range = nextRange++; range < ranges && !stop;
                         range = nextRange++) {
                        const GIntBig begin = count * range / ranges;
                        const GIntBig end = count * (range + 1) / ranges;
                        if (layer->SetNextByIndex(begin) != OGRERR_NONE) {
                            fail(capture.failed() ? capture.message()
                                                  : QStringLiteral("GDAL cannot seek in it"));
                            return;
                        }
                        for (GIntBig index = begin; index < end && !stop; ++index) {
                            OGRFeatureUniquePtr feature(layer->GetNextFeature());
                            if (capture.failed()) {
                                fail(capture.message());
                                return;
                            }
                            if (!feature) break;
                            ++done;
                            const OGRGeometry* geometry = feature->GetGeometryRef();
                            if (geometry == nullptr || geometry->IsEmpty()) continue;
                            std::unique_ptr<OGRGeometry> transformed;
                            if (own) {
                                transformed.reset(OGRGeometryFactory::transformWithOptions(
                                    geometry, own.get(), nullptr, cache));
                                if (!transformed) {
                                    fail(QStringLiteral("feature %1 has a vertex with no place in "
                                                        "the analysis's coordinate system")
                                             .arg(feature->GetFID()));
                                    return;
                                }
                                geometry = transformed.get();
                            }
                            check::FeatureCheck result =
                                check::CheckFeature(*geometry, grid, false);
                            if (mine.wouldKeep(result))
                                result = check::CheckFeature(*geometry, grid, true);
                            mine.add(member.label, feature->GetFID(), std::move(result));
                        }
                    }
                } catch (const Failure& error) {
                    fail(error.description());
                }
            });
        }
        // Progress and Cancel from this thread, while the workers read.
        // Asked once at least, however soon the workers are done.
        do {
            if (!cancelled && !pacer.report(double(done.load()) / double(count))) {
                cancelled = true;
                stop = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (finishedWorkers.load() < threads);
    }
    if (failure) RaiseCannotRead(member.label, *failure);
    if (cancelled) return false;
    for (check::CheckTally& tally : tallies) total.merge(std::move(tally));
    return true;
}

}  // namespace

std::optional<check::CheckSummary> CheckData(const CheckRequest& request,
                                             const Progress& progress) {
    const std::optional<OGRSpatialReference> targetReference =
        request.target ? SpatialReferenceFromKey(request.target->key) : std::nullopt;
    check::CheckTally tally(request.grid, request.worstCount);
    ProgressPacer pacer(progress, int(request.catalogPaths.size()));
    for (std::size_t i = 0; i < request.catalogPaths.size(); ++i) {
        const QString& catalogPath = request.catalogPaths[i];
        pacer.beginPart(int(i));
        if (IsDatabasePath(catalogPath)) {
            RaiseCannotRead(catalogPath, QStringLiteral("Check Data reads files only, not the "
                                                        "tables of a database"));
        }
        const SourceItem parts = SplitCatalogPath(catalogPath);
        if (IsPlainFolder(parts))
            RaiseCannotRead(catalogPath, QStringLiteral("a folder is not a dataset"));
        GdalErrorCapture capture;
        CatalogTarget target = OpenCatalogTarget(parts, capture);
        // A raster has no vertices to store.
        const std::vector<MemberLayer> spatial = SpatialMembers(target, catalogPath, capture);
        for (const MemberLayer& member : spatial) {
            capture.forget();
            const bool reprojected =
                targetReference && NeedsReprojection(member.reference, &*targetReference);
            const Transformation transformation =
                reprojected ? MakeTransformation(*member.reference, *targetReference, member.label)
                            : Transformation(nullptr, &OGRCoordinateTransformation::DestroyCT);
            if (ReadsInRanges(*target.dataset, *member.layer)) {
                if (!CheckLayerInRanges(parts, member, transformation.get(), request.grid,
                                        request.worstCount, pacer, tally)) {
                    return std::nullopt;
                }
                continue;
            }
            CheckWorkers workers(request.grid, request.worstCount, member.label,
                                 transformation.get());
            if (!workers.usable()) {
                RaiseCannotRead(member.label,
                                QStringLiteral("GDAL could not copy the transformation"));
            }
            if (!CheckLayerFeatures(*member.layer, member.label, workers, pacer, capture)) {
                return std::nullopt;
            }
            tally.merge(workers.finish());
            CheckLayer(capture, member.label);
        }
    }
    return std::move(tally).summary();
}

}  // namespace tarvik::catalog
