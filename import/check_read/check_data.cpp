#include "import/check_read/check_data.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/failure.h"
#include "base/parallel/chunked_read.h"
#include "import/catalog/catalog_path.h"
#include "import/catalog/catalog_target.h"
#include "import/catalog/gdal_open.h"
#include "import/catalog/geojson_file_extent.h"
#include "import/catalog/layer_batches.h"
#include "import/catalog/postgis_catalog.h"
#include "import/catalog/progress_pacer.h"
#include "import/catalog/spatial_members.h"
#include "import/catalog/spatial_reference.h"
#include "import/check_read/feature_checking.h"
#include "import/check_read/geojson_check_read.h"
#include "import/check_read/shapefile_check_read.h"
#include "import/failure/catalog_failure.h"
#include "import/gdal/gdal_error_capture.h"
#include "import/postgis/database.h"

namespace tarvik::catalog {
namespace {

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

// Checks rounds of batches of one layer on the CPUs the process may use,
// each thread with its own tally, merged when the layer is done. While a
// round is checked, the reader's thread reads the next one as chunk 0 of
// the chunked read, then helps check.
class BatchChecker {
  public:
    BatchChecker(const check::CheckGrid& grid, int worstCount, const QString& label,
                 const OGRCoordinateTransformation* prototype, std::function<bool()> progress)
        : grid_(grid),
          label_(label),
          read_(ChunkOptions{0, std::move(progress)}),
          copies_(Copies(prototype, read_.threads(), label)),
          tallies_(read_.threads(), check::CheckTally(grid, worstCount)) {}

    std::size_t roundBatches() const { return kBatchesPerThread * read_.threads(); }

    // Checks the round, then drops it, while `lead` runs on this thread;
    // false once the read was cancelled. A feature that cannot be checked
    // raises its failure here.
    bool check(std::vector<GeometryBatch>& round, const std::function<void()>& lead) {
        const ChunkOutcome outcome =
            read_.run(1 + round.size(), [&](std::size_t chunk, unsigned worker) {
                if (chunk == 0) return lead();
                const GeometryBatch& batch = round[chunk - 1];
                GdalErrorCapture quiet;  // a refused vertex is told once, as a failure
                const OGRGeometryFactory::TransformWithOptionsCache cache;
                for (std::size_t i = 0; i < batch.size() && !read_.stopped(); ++i) {
                    CheckOne(*batch.geometries[i], copies_[worker].get(), cache, grid_, label_,
                             batch.fids[i], tallies_[worker]);
                }
            });
        round.clear();
        if (outcome == ChunkOutcome::Failed) std::rethrow_exception(read_.failure());
        return outcome == ChunkOutcome::Done;
    }

    // The layer's tally.
    check::CheckTally finish() {
        check::CheckTally total = std::move(tallies_.front());
        for (std::size_t i = 1; i < tallies_.size(); ++i) total.merge(std::move(tallies_[i]));
        return total;
    }

  private:
    static constexpr std::size_t kBatchesPerThread = 8;
    const check::CheckGrid& grid_;
    const QString label_;
    ChunkedRead read_;
    std::vector<Transformation> copies_;
    std::vector<check::CheckTally> tallies_;
};

// Reads rounds of batches with `readRound` (false when cancelled) on this
// thread while the checker checks the round before; false when cancelled.
bool CheckRounds(BatchChecker& checker,
                 const std::function<bool(std::vector<GeometryBatch>&)>& readRound,
                 check::CheckTally& tally) {
    std::vector<GeometryBatch> current, next;
    bool going = readRound(current);
    while (going && !current.empty()) {
        if (!checker.check(current, [&] { going = readRound(next); })) return false;
        std::swap(current, next);
    }
    if (!going) return false;
    tally.merge(checker.finish());
    return true;
}

// Reads the layer's features in order, a round of batches at a time on
// this thread (GDAL's errors are caught per thread), while the checker
// checks the round before; false when cancelled.
bool CheckLayerFeatures(OGRLayer& layer, const QString& label, const check::CheckGrid& grid,
                        int worstCount, const OGRCoordinateTransformation* prototype,
                        ProgressPacer& pacer, GdalErrorCapture& capture, check::CheckTally& tally) {
    LayerBatchReader reader(layer, label, pacer, capture);
    BatchChecker checker(grid, worstCount, label, prototype,
                         [&] { return pacer.report(reader.share()); });
    return CheckRounds(
        checker,
        [&](std::vector<GeometryBatch>& round) {
            return reader.readRound(round, checker.roundBatches());
        },
        tally);
}

// The rows of one database column, read a fetch at a time on this thread
// (the connection is not shared) while the checker checks the round before;
// false when cancelled. The feature id is the table's integer key, else the
// row's number in the order the server gave the rows.
bool CheckDatabaseColumn(DatabaseGeometries& geometries, std::size_t column,
                         const check::CheckGrid& grid, int worstCount,
                         const OGRCoordinateTransformation* prototype, ProgressPacer& pacer,
                         check::CheckTally& tally) {
    const QString& label = geometries.columns()[column].label;
    const Progress paced = [&pacer](double) { return pacer.report(-1); };
    if (!geometries.start(column, paced)) return false;
    BatchChecker checker(grid, worstCount, label, prototype, [&] { return pacer.report(-1); });
    GIntBig row = 0;
    bool more = true;
    const auto readRound = [&](std::vector<GeometryBatch>& round) {
        while (more && round.size() < checker.roundBatches()) {
            const std::optional<std::vector<DatabaseGeometries::Fetched>> fetched =
                geometries.fetch(paced);
            if (!fetched) return false;
            more = !fetched->empty();
            const GdalErrorCapture quiet;  // a geometry GDAL cannot read is told as a failure
            GeometryBatch batch;
            for (const DatabaseGeometries::Fetched& read : *fetched) {
                ++row;
                const GIntBig fid = read.key.value_or(row);
                const QByteArray& wkb = read.wkb;
                if (wkb.isEmpty()) continue;
                OGRGeometry* geometry = nullptr;
                if (OGRGeometryFactory::createFromWkb(wkb.constData(), nullptr, &geometry,
                                                      std::size_t(wkb.size())) != OGRERR_NONE) {
                    delete geometry;
                    RaiseCannotRead(label, QStringLiteral("GDAL cannot read the geometry of "
                                                          "feature %1")
                                               .arg(fid));
                }
                std::unique_ptr<OGRGeometry> owned(geometry);
                if (owned->IsEmpty()) continue;
                batch.geometries.push_back(std::move(owned));
                batch.fids.push_back(fid);
                if (batch.size() >= kGeometriesPerBatch) {
                    round.push_back(std::move(batch));
                    batch = {};
                }
            }
            if (batch.size() > 0) round.push_back(std::move(batch));
        }
        return true;
    };
    return CheckRounds(checker, readRound, tally);
}

// Every column of a table, a schema or a connection, each transformed as
// Import read it: from the system of its SRID when that is not the
// analysis's; false when cancelled.
bool CheckDatabase(const QString& catalogPath,
                   const std::optional<OGRSpatialReference>& targetReference,
                   const CheckRequest& request, ProgressPacer& pacer, check::CheckTally& tally) {
    const Progress paced = [&pacer](double) { return pacer.report(-1); };
    const std::unique_ptr<DatabaseGeometries> geometries =
        DatabaseGeometries::Open(catalogPath, paced);
    if (!geometries) return false;
    for (std::size_t i = 0; i < geometries->columns().size(); ++i) {
        const DatabaseGeometries::Column& column = geometries->columns()[i];
        const OGRSpatialReference* reference = geometries->system(column.srid);
        const bool reprojected =
            targetReference && reference && NeedsReprojection(reference, &*targetReference);
        const Transformation transformation =
            reprojected ? MakeTransformation(*reference, *targetReference, column.label)
                        : Transformation(nullptr, &OGRCoordinateTransformation::DestroyCT);
        if (!CheckDatabaseColumn(*geometries, i, request.grid, request.worstCount,
                                 transformation.get(), pacer, tally))
            return false;
    }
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
           layer.GetFeatureCount(FALSE) > static_cast<GIntBig>(kGeometriesPerBatch);
}

// Checks one layer in ranges of features on the CPUs the process may use;
// false when cancelled. Each thread opens the dataset again (GDAL's handles
// are not shared between threads) and keeps its own tally and transformation.
bool CheckLayerInRanges(const SourceItem& parts, const MemberLayer& member,
                        const OGRCoordinateTransformation* prototype, const check::CheckGrid& grid,
                        int worstCount, ProgressPacer& pacer, check::CheckTally& total) {
    const GIntBig count = member.layer->GetFeatureCount(FALSE);
    const std::string layerName = member.layer->GetName();
    std::atomic<GIntBig> done{0};
    ChunkedRead read(ChunkOptions{0, [&] { return pacer.report(double(done) / double(count)); }});
    // More ranges than threads, so that a slow range does not hold up the end.
    const std::size_t ranges = std::size_t(std::min<GIntBig>(count, GIntBig(read.threads()) * 4));
    struct Opening {
        CatalogTarget target;
        OGRLayer* layer = nullptr;
    };
    std::vector<std::optional<Opening>> openings(read.threads());
    const std::vector<Transformation> copies = Copies(prototype, read.threads(), member.label);
    std::vector<check::CheckTally> tallies(read.threads(), check::CheckTally(grid, worstCount));
    const ChunkOutcome outcome = read.run(ranges, [&](std::size_t chunk, unsigned worker) {
        GdalErrorCapture capture;
        if (!openings[worker]) {
            Opening opening{OpenCatalogTarget(parts, capture)};
            opening.layer = opening.target.dataset->GetLayerByName(layerName.c_str());
            if (opening.layer == nullptr)
                RaiseCannotRead(member.label, QStringLiteral("GDAL could not open it again"));
            opening.layer->SetIgnoredFields(IgnoredFieldNames(*opening.layer).data());
            openings[worker] = std::move(opening);
        }
        OGRLayer& layer = *openings[worker]->layer;
        const ChunkRange range = PartOfRange(std::size_t(count), ranges, chunk);
        if (layer.SetNextByIndex(GIntBig(range.begin)) != OGRERR_NONE) {
            RaiseCannotRead(member.label, capture.failed()
                                              ? capture.message()
                                              : QStringLiteral("GDAL cannot seek in it"));
        }
        const OGRGeometryFactory::TransformWithOptionsCache cache;
        for (std::size_t index = range.begin; index < range.end && !read.stopped(); ++index) {
            OGRFeatureUniquePtr feature(layer.GetNextFeature());
            if (capture.failed()) RaiseCannotRead(member.label, capture.message());
            if (!feature) break;
            ++done;
            const OGRGeometry* geometry = feature->GetGeometryRef();
            if (geometry == nullptr || geometry->IsEmpty()) continue;
            CheckOne(*geometry, copies[worker].get(), cache, grid, member.label, feature->GetFID(),
                     tallies[worker]);
        }
    });
    if (outcome == ChunkOutcome::Failed) std::rethrow_exception(read.failure());
    if (outcome != ChunkOutcome::Done) return false;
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
            if (!CheckDatabase(catalogPath, targetReference, request, pacer, tally))
                return std::nullopt;
            continue;
        }
        const SourceItem parts = SplitCatalogPath(catalogPath);
        // Read in its own system, a GeoJSON file is our own reader's first.
        if (!targetReference && parts.item.isEmpty() && UsesGeoJsonText(parts.source)) {
            const GeoJsonCheck read = CheckGeoJsonFile(parts.source, catalogPath, request.grid,
                                                       request.worstCount, pacer, tally);
            if (read == GeoJsonCheck::Cancelled) return std::nullopt;
            if (read == GeoJsonCheck::Checked) continue;
        }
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
            if (DriverName(*target.dataset) == "ESRI Shapefile") {
                const ShapefileCheck read = CheckShapefileLayer(
                    *target.dataset, *member.layer, member.label, transformation.get(),
                    request.grid, request.worstCount, [&](double s) { return pacer.report(s); },
                    tally);
                if (read == ShapefileCheck::Cancelled) return std::nullopt;
                if (read == ShapefileCheck::Done) continue;
            }
            if (ReadsInRanges(*target.dataset, *member.layer)) {
                if (!CheckLayerInRanges(parts, member, transformation.get(), request.grid,
                                        request.worstCount, pacer, tally)) {
                    return std::nullopt;
                }
                continue;
            }
            if (!CheckLayerFeatures(*member.layer, member.label, request.grid, request.worstCount,
                                    transformation.get(), pacer, capture, tally)) {
                return std::nullopt;
            }
            CheckLayer(capture, member.label);
        }
    }
    return std::move(tally).summary();
}

}  // namespace tarvik::catalog
