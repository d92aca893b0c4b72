// ReadExtent: the true extent of a picked dataset, and its coordinate system.

#include <QStringList>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/catalog/catalog_path.h"
#include "import/catalog/catalog_target.h"
#include "import/catalog/coordinate_columns.h"
#include "import/catalog/coordinate_operations.h"
#include "import/catalog/formats.h"
#include "import/catalog/geojson_file_extent.h"
#include "import/catalog/layer_extent.h"
#include "import/catalog/postgis_catalog.h"
#include "import/catalog/progress_pacer.h"
#include "import/catalog/raster_extent.h"
#include "import/catalog/reprojected_extent.h"
#include "import/catalog/spatial_members.h"
#include "import/catalog/spatial_reference.h"
#include "import/failure/catalog_failure.h"
#include "import/gdal/gdal_error_capture.h"
#include "import/postgis/database.h"

namespace tarvik::catalog {
namespace {

// The systems read into the planned one, each once.
class ReprojectedSystems {
  public:
    void add(const OGRSpatialReference& reference) {
        // Compares by meaning and not by address, since each layer may carry its own object for
        // the same system.
        for (const OGRSpatialReference* seen : seen_) {
            if (SameSpatialReference(*seen, reference)) return;
        }
        // Remembered even if it cannot be described below, so seen_ may hold more entries than
        // systems_.
        seen_.push_back(&reference);
        if (const std::optional<CoordinateSystem> system = DescribeSpatialReference(&reference))
            systems_.push_back(*system);
    }
    std::vector<CoordinateSystem> systems() const { return systems_; }

  private:
    // Borrowed pointers: the dataset that owns the references must stay open as long as add is
    // called.
    std::vector<const OGRSpatialReference*> seen_;
    std::vector<CoordinateSystem> systems_;
};

}  // namespace

std::optional<Extent> ReadExtent(const QString& catalogPath, const Progress& progress) {
    const std::optional<DatasetExtent> read = ReadDatasetExtent(catalogPath, progress);
    // No result, as after a cancelled read, is passed on as no extent.
    if (!read) return std::nullopt;
    return read->extent;
}

// Tries the sources in turn: a database, a GeoJSON file read by our own reader, a raster, and last
// the spatial layers, whose extents are merged in one system. That system is `planIn` when given,
// otherwise the first one found among the layers. A cancelled layer read returns nothing; other
// failures raise.
std::optional<DatasetExtent> ReadDatasetExtent(const QString& catalogPath, const Progress& progress,
                                               const std::optional<CoordinateSystem>& planIn) {
    if (IsDatabasePath(catalogPath)) return ReadDatabaseExtent(catalogPath, progress, planIn);
    const SourceItem parts = SplitCatalogPath(catalogPath);
    if (IsPlainFolder(parts))
        RaiseCannotRead(catalogPath, QStringLiteral("a folder is not a dataset"));
    const std::optional<OGRSpatialReference> targetReference =
        planIn ? SpatialReferenceFromKey(planIn->key) : std::nullopt;
    // A plan that GDAL cannot read stops here; going on would give coordinates in the source's
    // system under the plan's name.
    if (planIn && !targetReference) {
        RaiseCannotRead(catalogPath, QStringLiteral("GDAL cannot read the coordinate system %1")
                                         .arg(CoordinateSystemName(*planIn)));
    }
    if (parts.item.isEmpty() && UsesGeoJsonText(parts.source)) {
        GeoJsonFileExtent read = ReadGeoJsonFileExtent(parts.source, progress);
        std::optional<DatasetExtent>& extent = read.extent;
        // Our own reader gives the stored coordinates; another system goes
        // through GDAL, vertex by vertex.
        const bool inPlannedSystem = !extent || !planIn || !extent->system ||
                                     SameCoordinateSystem(extent->system->key, planIn->key);
        // If our reader left the file to GDAL, or its system differs from the plan, the result is
        // dropped and the file is read again below.
        if (!read.leftToGdal && inPlannedSystem) {
            // The caller gets its own plan back, also where the file named no system.
            if (extent && planIn) extent->system = planIn;
            // `extent` is a reference into `read`, so without the move it would be copied.
            return std::move(extent);
        }
    }
    GdalErrorCapture capture;
    CatalogTarget target = OpenCatalogTarget(parts, capture);
    GDALDataset& dataset = *target.dataset;

    // No layers in a whole source means a raster; its extent comes from the footprint, not from
    // features.
    if (target.scope == CatalogTarget::Scope::Source && target.layers.empty()) {
        if (const std::optional<Extent> raster = RasterExtent(dataset)) {
            const OGRSpatialReference* reference = dataset.GetSpatialRef();
            // Asked right after the system is read and before it is compared, so that a system
            // PROJ failed to load does not decide about reprojection.
            CheckSystemRead(capture, parts.source);
            // The code below dereferences both references, so this must answer false when either
            // is null.
            if (!NeedsReprojection(reference, targetReference ? &*targetReference : nullptr))
                return DatasetExtent{
                    *raster, planIn ? planIn : DescribeSpatialReference(reference), {}};
            // A new OGREnvelope is empty, so merging two opposite corners gives exactly the
            // raster's box.
            OGREnvelope box;
            box.Merge(raster->minX, raster->minY);
            box.Merge(raster->maxX, raster->maxY);
            const OGREnvelope bounds =
                ReprojectedFootprint(box, Reprojection{*reference, *targetReference, parts.source});
            ReprojectedSystems from;
            from.add(*reference);
            // GridPoints gives 21 x 21 = 441 points, and OperationsAtPoints asks PROJ about at
            // most one in each of its 16 x 16 = 256 cells.
            return DatasetExtent{Extent{bounds.MinX, bounds.MinY, bounds.MaxX, bounds.MaxY},
                                 planIn,
                                 from.systems(),
                                 {},
                                 OperationsAtPoints(*reference, *targetReference, GridPoints(box))};
        }
        RaiseExceptionOnDataset();
    }
    const QString& source = parts.source;
    const std::vector<MemberLayer> spatial = SpatialMembers(target, source, capture);
    if (spatial.empty()) {
        // For a text format whose coordinates come from columns, the error names the columns that
        // were looked for.
        if (const Format* format = FormatOfDataset(dataset); format && format->columns)
            RaiseNoCoordinateColumns(parts.source, *format->columns);
        RaiseExceptionOnDataset();
    }
    // Without a plan the first reference found sets the system, and layers in another one are
    // reprojected into it.
    const OGRSpatialReference* planned =
        targetReference ? &*targetReference : FirstReference(spatial);

    ProgressPacer pacer(progress, int(spatial.size()));
    OGREnvelope extent;
    ZmRanges ranges;
    bool found = false;
    ReprojectedSystems from;
    std::vector<CoordinateOperation> operations;
    for (std::size_t i = 0; i < spatial.size(); ++i) {
        pacer.beginPart(int(i));
        // Drops messages of earlier layers, so that CheckLayer below blames the right one.
        capture.forget();
        const MemberLayer& member = spatial[i];
        const bool reprojected = NeedsReprojection(member.reference, planned);
        const LayerExtent layer =
            reprojected
                ? ReadReprojectedLayerExtent(
                      *member.layer, Reprojection{*member.reference, *planned, member.label}, pacer,
                      capture)
                : ReadLayerExtent(dataset, *member.layer, pacer, capture, member.label);
        if (reprojected) from.add(*member.reference);
        // Tested before CheckLayer, so a cancelled read ends quietly without raising.
        if (layer.outcome == LayerExtent::Outcome::Cancelled) return std::nullopt;
        CheckLayer(capture, spatial[i].label);
        // An empty layer adds nothing but does not fail the read. Layers spanning x 0 to 10 and 5
        // to 20 merge to 0 to 20.
        if (layer.outcome == LayerExtent::Outcome::Found) {
            extent.Merge(layer.extent);
            ranges = RangesUnion(ranges, layer.ranges);
            AddOperations(operations, layer.operations);
            found = true;
        }
    }
    // Raised only when no layer at all had an extent; a single layer is named itself, several by
    // the target's name.
    if (!found)
        RaiseNoFeatures(spatial.size() == 1 ? LayerName(*spatial.front().layer) : target.name);
    return DatasetExtent{Extent{extent.MinX, extent.MinY, extent.MaxX, extent.MaxY},
                         planIn ? planIn : DescribeSpatialReference(planned), from.systems(),
                         ranges, operations};
}

}  // namespace tarvik::catalog
