// ReadDetails: what the dialog's details pane shows of a selected item.

#include <ogr_spatialref.h>

#include <QFileInfo>
#include <string>

#include "import/catalog.h"
#include "import/catalog_names.h"
#include "import/catalog_path.h"
#include "import/catalog_target.h"
#include "import/gdal_error_capture.h"
#include "import/gdal_open.h"
#include "import/layer_extent.h"
#include "import/raster_extent.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;

// Reads one of the driver's descriptive texts; a dataset without a driver, or a driver without
// that item, gives an empty text.
QString DriverText(GDALDataset& dataset, const char* item) {
    GDALDriver* driver = dataset.GetDriver();
    const char* text = driver != nullptr ? driver->GetMetadataItem(item) : nullptr;
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

// The description of a GDAL driver is its short name, such as "GPKG", which the kind functions
// below compare against; the long name shown as the format is metadata instead.
QString DriverName(GDALDataset& dataset) {
    GDALDriver* driver = dataset.GetDriver();
    return driver != nullptr ? QString::fromUtf8(driver->GetDescription()) : QString();
}

QString SourceKind(GDALDataset& dataset) {
    const QString driver = DriverName(dataset);
    if (driver == "OpenFileGDB"_L1 || driver == "FileGDB"_L1) return u"File geodatabase"_s;
    if (driver == "GPKG"_L1) return u"GeoPackage"_s;
    if (driver == "SQLite"_L1) return u"SQLite database"_s;
    return u"Vector data source"_s;
}

// Known by its short name, a driver such as "GeoJSON" yields "GeoJSON layer"; only the shapefile
// driver's name is shortened first.
QString SingleLayerKind(GDALDataset& dataset) {
    const QString driver = DriverName(dataset);
    return (driver == "ESRI Shapefile"_L1 ? u"Shapefile"_s : driver) + u" layer"_s;
}

// GetName returns null for a reference that holds no system, so that case and a missing reference
// both end as an empty text.
QString CrsName(const OGRSpatialReference* srs) {
    const char* name = srs != nullptr ? srs->GetName() : nullptr;
    return name != nullptr ? QString::fromUtf8(name) : QString();
}

// Only a header that the format keeps up to date, never a scan.
std::optional<Envelope> CheapExtent(GDALDataset& dataset, OGRLayer& layer,
                                    std::optional<long long> count) {
    // A known count of 0 stops here, while an unknown count turns into -1 and goes on, since the
    // layer may well have features. The layer must also report the fast extent itself, besides the
    // format keeping its header current.
    if (layer.GetLayerDefn()->GetGeomFieldCount() == 0 || count.value_or(-1) == 0 ||
        !HasMaintainedHeaderExtent(dataset) || !layer.TestCapability(OLCFastGetExtent))
        return std::nullopt;
    OGREnvelope e;
    // FALSE forbids GDAL to compute the extent by reading features; it reports an error instead,
    // which leaves the extent unset.
    if (layer.GetExtent(&e, FALSE) != OGRERR_NONE || !IsUsable(e)) return std::nullopt;
    // OGREnvelope declares its members as MinX, MaxX, MinY, MaxY, so the values are named one by
    // one here rather than copied in order.
    return Envelope{e.MinX, e.MinY, e.MaxX, e.MaxY};
}

// The count has to be stored before the extent is asked for, because CheapExtent uses it to rule
// out empty layers.
void DescribeLayer(GDALDataset& dataset, OGRLayer& layer, Details& details) {
    const bool spatial = layer.GetLayerDefn()->GetGeomFieldCount() > 0;
    if (spatial)
        details.geometryType = QString::fromUtf8(OGRGeometryTypeToName(layer.GetGeomType()));
    // With FALSE, GDAL answers -1 when counting would mean a scan; the count then stays unset,
    // which differs from a count of 0.
    if (const GIntBig count = layer.GetFeatureCount(FALSE); count >= 0)
        details.featureCount = count;
    details.coordinateSystem = CrsName(layer.GetSpatialRef());
    details.extent = CheapExtent(dataset, layer, details.featureCount);
}

// Expects a name that IsLayerFileName accepted, as any suffix other than the two tested here is
// reported as an ArcMap file. The suffix is lowered first, so "Roads.LYRX" is an ArcGIS Pro file.
QString LayerFileFormat(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == "lyrx"_L1) return u"ArcGIS Pro layer file"_s;
    if (suffix == "qlr"_L1) return u"QGIS layer definition"_s;
    return u"ArcMap layer file"_s;
}

}  // namespace

// Settles what the path alone can tell before opening anything: plain folders, layer files and
// paths no driver claims return early. Past those, the scope OpenCatalogTarget reports decides
// which fields are filled; fields that do not apply keep their defaults.
Details ReadDetails(const QString& catalogPath) {
    Details details;
    const CatalogLocation location = SplitCatalogPath(catalogPath);
    const QFileInfo source(location.source);
    const PathKind sourceKind = KindOfPath(location.source);
    if (IsPlainFolder(location)) {
        details.kind = u"Folder"_s;
        return details;
    }
    // Tested before GDAL is asked, so a layer file gets its own kind without any driver having to
    // recognize it.
    if (location.inner.isEmpty() && sourceKind == PathKind::File &&
        IsLayerFileName(source.fileName())) {
        details.kind = u"Layer file"_s;
        details.format = LayerFileFormat(source.fileName());
        return details;
    }
    if (sourceKind == PathKind::Missing || !GdalRecognizes(location.source)) {
        details.kind = u"File"_s;
        return details;
    }

    GdalErrorCapture capture;
    // `target` must live to the end of the function: the dataset reference and the layers used
    // below belong to it.
    CatalogTarget target = OpenCatalogTarget(location, capture);
    GDALDataset& dataset = *target.dataset;
    details.format = DriverText(dataset, GDAL_DMD_LONGNAME);
    switch (target.scope) {
        case CatalogTarget::Scope::Source:
            // Without a vector layer the source is described as a raster, from the dataset's own
            // reference.
            if (target.layers.empty()) {
                details.kind = u"Raster"_s;
                details.coordinateSystem = CrsName(dataset.GetSpatialRef());
                details.extent = RasterExtent(dataset);
            } else if (target.layers.size() == 1 &&
                       KindOfFileName(source.fileName()) != EntryKind::Container &&
                       sourceKind == PathKind::File) {
                // One layer in an ordinary file, such as a shapefile, is shown as that layer with
                // its geometry and count. A folder, or a file whose name marks it as a container,
                // gets the general description below even when it holds a single layer.
                details.kind = SingleLayerKind(dataset);
                DescribeLayer(dataset, *target.layers.front(), details);
            } else {
                details.kind = SourceKind(dataset);
            }
            break;
        case CatalogTarget::Scope::FeatureDataset:
            details.kind = u"Feature dataset"_s;
            // The first layer's reference stands for the whole feature dataset, whose feature
            // classes share one. An empty feature dataset shows none.
            if (!target.layers.empty())
                details.coordinateSystem = CrsName(target.layers.front()->GetSpatialRef());
            break;
        case CatalogTarget::Scope::Layer: {
            OGRLayer& layer = *target.layers.front();
            // The geometry field count decides, so a layer that stores attributes only is called a
            // table.
            details.kind =
                layer.GetLayerDefn()->GetGeomFieldCount() > 0 ? u"Feature class"_s : u"Table"_s;
            DescribeLayer(dataset, layer, details);
            break;
        }
    }
    return details;
}

}  // namespace tarvik::catalog
