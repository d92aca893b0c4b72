// ReadExtent: the true extent of a picked dataset, and its coordinate system.

#include <QStringList>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/catalog/catalog_failure.h"
#include "import/catalog/catalog_path.h"
#include "import/catalog/catalog_target.h"
#include "import/catalog/coordinate_columns.h"
#include "import/catalog/formats.h"
#include "import/catalog/gdal_error_capture.h"
#include "import/catalog/geojson_file_extent.h"
#include "import/catalog/layer_extent.h"
#include "import/catalog/progress_pacer.h"
#include "import/catalog/raster_extent.h"
#include "import/catalog/spatial_reference.h"

namespace tarvik::catalog {
namespace {

struct MemberLayer {
    OGRLayer* layer;
    QString label;  // names the layer in messages
    const OGRSpatialReference* reference;
};

// A union must not lose a layer quietly: whatever GDAL failed at while a
// layer was looked at ends the read.
void CheckLayer(const GdalErrorCapture& capture, const QString& label) {
    if (capture.failed()) RaiseCannotRead(label, capture.message());
}

// A single layer, or the one layer of a file, keeps the source's name in
// messages; a member of a union is named by itself.
QString LayerLabel(const CatalogTarget& target, const QString& source, OGRLayer& layer) {
    if (target.scope == CatalogTarget::Scope::Layer || target.layers.size() == 1) return source;
    return QStringLiteral("%1 in %2").arg(LayerName(layer), source);
}

// The layers with a geometry field, their definitions and systems read.
std::vector<MemberLayer> SpatialMembers(const CatalogTarget& target, const QString& source,
                                        GdalErrorCapture& capture) {
    std::vector<MemberLayer> members;
    for (OGRLayer* layer : target.layers) {
        const QString label = LayerLabel(target, source, *layer);
        capture.forget();
        const OGRFeatureDefn* definition = layer->GetLayerDefn();
        CheckLayer(capture, label);
        if (definition == nullptr || definition->GetGeomFieldCount() == 0) continue;
        const OGRSpatialReference* reference = layer->GetSpatialRef();
        CheckLayer(capture, label);
        members.push_back({layer, label, reference});
    }
    return members;
}

QString SystemText(const OGRSpatialReference* reference) {
    const std::optional<CoordinateSystem> system = DescribeSpatialReference(reference);
    return system ? CoordinateSystemName(*system) : QStringLiteral("no coordinate system");
}

// The one system of all members that have one; a union of two raises.
const OGRSpatialReference* CommonReference(const std::vector<MemberLayer>& members,
                                           const QString& name) {
    const OGRSpatialReference* common = nullptr;
    bool mixed = false;
    for (const MemberLayer& member : members) {
        if (member.reference == nullptr || member.reference->IsEmpty()) continue;
        if (common == nullptr)
            common = member.reference;
        else if (!SameSpatialReference(*common, *member.reference))
            mixed = true;
    }
    if (!mixed) return common;
    QStringList layers;
    for (const MemberLayer& member : members)
        layers << QStringLiteral("%1 (%2)").arg(LayerName(*member.layer),
                                                SystemText(member.reference));
    RaiseMixedSystems(name, layers.join(QStringLiteral(", ")));
}

}  // namespace

std::optional<Extent> ReadExtent(const QString& catalogPath, const Progress& progress) {
    const std::optional<DatasetExtent> read = ReadDatasetExtent(catalogPath, progress);
    if (!read) return std::nullopt;
    return read->extent;
}

std::optional<DatasetExtent> ReadDatasetExtent(const QString& catalogPath,
                                               const Progress& progress) {
    const SourceItem parts = SplitCatalogPath(catalogPath);
    if (IsPlainFolder(parts))
        RaiseCannotRead(catalogPath, QStringLiteral("a folder is not a dataset"));
    if (parts.item.isEmpty() && UsesGeoJsonText(parts.source))
        return ReadGeoJsonFileExtent(parts.source, progress);
    GdalErrorCapture capture;
    CatalogTarget target = OpenCatalogTarget(parts, capture);
    GDALDataset& dataset = *target.dataset;

    if (target.scope == CatalogTarget::Scope::Source && target.layers.empty()) {
        if (const std::optional<Extent> raster = RasterExtent(dataset))
            return DatasetExtent{*raster, DescribeSpatialReference(dataset.GetSpatialRef())};
        raiseExceptionOnDataset();
    }
    const QString& source = parts.source;
    const std::vector<MemberLayer> spatial = SpatialMembers(target, source, capture);
    if (spatial.empty()) {
        if (const Format* format = FormatOfDataset(dataset); format && format->columns)
            RaiseNoCoordinateColumns(parts.source, *format->columns);
        raiseExceptionOnDataset();
    }
    const OGRSpatialReference* reference = CommonReference(spatial, target.name);

    ProgressPacer pacer(progress, int(spatial.size()));
    OGREnvelope extent;
    ZmRanges ranges;
    bool found = false;
    for (std::size_t i = 0; i < spatial.size(); ++i) {
        pacer.beginPart(int(i));
        capture.forget();
        const LayerExtent layer =
            ReadLayerExtent(dataset, *spatial[i].layer, pacer, capture, spatial[i].label);
        if (layer.outcome == LayerExtent::Outcome::Cancelled) return std::nullopt;
        CheckLayer(capture, spatial[i].label);
        if (layer.outcome == LayerExtent::Outcome::Found) {
            extent.Merge(layer.extent);
            ranges = RangesUnion(ranges, layer.ranges);
            found = true;
        }
    }
    if (!found)
        RaiseNoFeatures(spatial.size() == 1 ? LayerName(*spatial.front().layer) : target.name);
    return DatasetExtent{Extent{extent.MinX, extent.MinY, extent.MaxX, extent.MaxY},
                         DescribeSpatialReference(reference), ranges};
}

}  // namespace tarvik::catalog
