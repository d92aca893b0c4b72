// ReadDetails: what the dialog's details pane shows of a selected item.

#include <ogr_spatialref.h>

#include <QFileInfo>
#include <string>

#include "import/catalog/catalog.h"
#include "import/catalog/catalog_names.h"
#include "import/catalog/catalog_path.h"
#include "import/catalog/catalog_target.h"
#include "import/catalog/formats.h"
#include "import/catalog/gdal_error_capture.h"
#include "import/catalog/gdal_open.h"
#include "import/catalog/layer_extent.h"
#include "import/catalog/raster_extent.h"
#include "import/catalog/shapefile_records.h"
#include "import/catalog/source_access.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;

QString DriverText(GDALDataset& dataset, const char* item) {
    GDALDriver* driver = dataset.GetDriver();
    const char* text = driver != nullptr ? driver->GetMetadataItem(item) : nullptr;
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

// The kind of a whole source: a container's label, or a generic one.
QString SourceKind(GDALDataset& dataset) {
    const Format* format = FormatOfDataset(dataset);
    if (format != nullptr && format->kind == EntryKind::Container && !format->label.isEmpty())
        return format->label;
    return u"Vector data source"_s;
}

// The kind of a file's one layer: its format's label, or the driver's name.
QString SingleLayerKind(GDALDataset& dataset) {
    const Format* format = FormatOfDataset(dataset);
    if (format != nullptr && format->kind == EntryKind::Layer && !format->label.isEmpty())
        return format->label;
    return QString::fromStdString(DriverName(dataset)) + u" layer"_s;
}

QString CrsName(const OGRSpatialReference* srs) {
    const char* name = srs != nullptr ? srs->GetName() : nullptr;
    return name != nullptr ? QString::fromUtf8(name) : QString();
}

// Only a header that the format keeps up to date or a shapefile's record
// boxes, never a scan.
std::optional<Extent> CheapExtent(GDALDataset& dataset, OGRLayer& layer,
                                  std::optional<long long> count) {
    if (layer.GetLayerDefn()->GetGeomFieldCount() == 0 || count.value_or(-1) == 0)
        return std::nullopt;
    if (LayerExtentMethod(dataset) == ExtentMethod::ShapefileRecords) {
        const ShapefileRecords records =
            ReadLayerShapefileRecords(dataset, layer, [](double) { return true; });
        if (records.outcome != ShapefileRecords::Outcome::Found) return std::nullopt;
        const OGREnvelope& e = records.extent;
        return Extent{e.MinX, e.MinY, e.MaxX, e.MaxY};
    }
    if (LayerExtentMethod(dataset) != ExtentMethod::FromHeader ||
        !layer.TestCapability(OLCFastGetExtent))
        return std::nullopt;
    OGREnvelope e;
    if (layer.GetExtent(&e, FALSE) != OGRERR_NONE || !IsUsable(e)) return std::nullopt;
    return Extent{e.MinX, e.MinY, e.MaxX, e.MaxY};
}

void DescribeLayer(GDALDataset& dataset, OGRLayer& layer, Details& details) {
    const bool spatial = layer.GetLayerDefn()->GetGeomFieldCount() > 0;
    if (spatial)
        details.geometryType = QString::fromUtf8(OGRGeometryTypeToName(layer.GetGeomType()));
    if (const GIntBig count = layer.GetFeatureCount(FALSE); count >= 0)
        details.featureCount = count;
    details.coordinateSystem = CrsName(layer.GetSpatialRef());
    details.extent = CheapExtent(dataset, layer, details.featureCount);
}

}  // namespace

Details ReadDetails(const QString& catalogPath) {
    Details details;
    const SourceItem parts = SplitCatalogPath(catalogPath);
    const QFileInfo source(parts.source);
    const PathKind sourceKind = KindOfPath(parts.source);
    if (IsPlainFolder(parts)) {
        details.kind = u"Folder"_s;
        return details;
    }
    RequireReadableSource(parts.source);
    if (parts.item.isEmpty() && sourceKind == PathKind::File &&
        IsLayerFileName(source.fileName())) {
        details.kind = u"Layer file"_s;
        details.format = FormatOfName(source.fileName(), false)->label;
        return details;
    }
    if (!GdalRecognizes(parts.source)) {
        details.kind = u"File"_s;
        return details;
    }

    GdalErrorCapture capture;
    CatalogTarget target = OpenCatalogTarget(parts, capture);
    GDALDataset& dataset = *target.dataset;
    details.format = DriverText(dataset, GDAL_DMD_LONGNAME);
    switch (target.scope) {
        case CatalogTarget::Scope::Source:
            if (target.layers.empty()) {
                details.kind = u"Raster"_s;
                details.coordinateSystem = CrsName(dataset.GetSpatialRef());
                details.extent = RasterExtent(dataset);
            } else if (target.layers.size() == 1 &&
                       KindOfFileName(source.fileName()) != EntryKind::Container &&
                       sourceKind == PathKind::File) {
                details.kind = SingleLayerKind(dataset);
                DescribeLayer(dataset, *target.layers.front(), details);
            } else {
                details.kind = SourceKind(dataset);
            }
            break;
        case CatalogTarget::Scope::FeatureDataset:
            details.kind = u"Feature dataset"_s;
            if (!target.layers.empty())
                details.coordinateSystem = CrsName(target.layers.front()->GetSpatialRef());
            break;
        case CatalogTarget::Scope::Layer: {
            OGRLayer& layer = *target.layers.front();
            details.kind =
                layer.GetLayerDefn()->GetGeomFieldCount() > 0 ? u"Feature class"_s : u"Table"_s;
            DescribeLayer(dataset, layer, details);
            break;
        }
    }
    return details;
}

}  // namespace tarvik::catalog
