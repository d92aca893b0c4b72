// ReadDetails: what the dialog's details pane shows of a selected item.

#include <ogr_spatialref.h>

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <string>

#include "import/catalog/catalog.h"
#include "import/catalog/catalog_names.h"
#include "import/catalog/catalog_path.h"
#include "import/catalog/catalog_target.h"
#include "import/catalog/feature_class_grid.h"
#include "import/catalog/formats.h"
#include "import/catalog/gdal_open.h"
#include "import/catalog/layer_extent.h"
#include "import/catalog/postgis_catalog.h"
#include "import/catalog/raster_extent.h"
#include "import/catalog/source_access.h"
#include "import/catalog/spatial_reference.h"
#include "import/failure/catalog_failure.h"
#include "import/flatgeobuf/flatgeobuf_features.h"
#include "import/gdal/gdal_error_capture.h"
#include "import/postgis/database.h"
#include "import/shapefile/shapefile_records.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;

QString DriverText(GDALDataset& dataset, const char* item) {
    GDALDriver* driver = dataset.GetDriver();
    const char* text = driver != nullptr ? driver->GetMetadataItem(item) : nullptr;
    // A dataset without a driver and a driver without that item both give an empty string.
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

QString Utf8(const char* text) { return text != nullptr ? QString::fromUtf8(text) : QString(); }

void DescribeCrs(const OGRSpatialReference* srs, Details& details) {
    // Without a system the three fields keep their defaults.
    if (srs == nullptr) return;
    details.coordinateSystem = SpatialReferenceName(*srs);
    const QString authority = Utf8(srs->GetAuthorityName(nullptr));
    const QString code = Utf8(srs->GetAuthorityCode(nullptr));
    // Both halves are needed: "EPSG" and "25832" give "EPSG:25832", while a system without an
    // authority keeps its name only.
    if (!authority.isEmpty() && !code.isEmpty())
        details.coordinateSystemCode = authority + u':' + code;
    // GDAL points this at a string owned by the reference, so it is copied into a QString and not
    // freed. Geographic systems have an angular unit such as degrees, the others a linear one.
    const char* unit = nullptr;
    if (srs->IsGeographic())
        srs->GetAngularUnits(&unit);
    else
        srs->GetLinearUnits(&unit);
    details.coordinateSystemUnit = Utf8(unit);
}

// A cell's sides are the lengths of the geotransform's column and row steps,
// so a rotated raster shows its true cell size.
RasterGrid Grid(GDALDataset& raster) {
    // The cell size stays 0 by 0 when the raster has no geotransform.
    RasterGrid grid{raster.GetRasterXSize(), raster.GetRasterYSize(), 0, 0};
    double t[6];
    if (raster.GetGeoTransform(t) == CE_None) {
        // With t[1] = 6 and t[4] = 8 a cell is 10 wide. For a north-up raster t[4] and t[2] are 0,
        // and hypot also drops the minus sign that t[5] usually has.
        grid.cellWidth = std::hypot(t[1], t[4]);
        grid.cellHeight = std::hypot(t[2], t[5]);
    }
    return grid;
}

// Only the vertices of a shapefile's records or of a FlatGeobuf file's
// features, or a stored extent said to be one; never a scan through GDAL's
// features.
void ReadCheapExtent(GDALDataset& dataset, OGRLayer& layer, Details& details) {
    const ExtentMethod method = LayerExtentMethod(dataset);
    // A layer known to be empty has no extent to show. An unknown count turns into -1 here and
    // goes on, so DescribeLayer has to fill in the count before it calls this.
    if (layer.GetLayerDefn()->GetGeomFieldCount() == 0 || details.featureCount.value_or(-1) == 0)
        return;
    if (method == ExtentMethod::ShapefileRecords) {
        const ShapefileRecords records =
            ReadLayerShapefileRecords(dataset, layer, [](double) { return true; });
        // Any other outcome leaves the extent unset; there is no fallback to the extent GDAL would
        // report.
        if (records.outcome != ShapefileRecords::Outcome::Found) return;
        const OGREnvelope& e = records.extent;
        details.extent = Extent{e.MinX, e.MinY, e.MaxX, e.MaxY};
        return;
    }
    if (method == ExtentMethod::FlatGeobufFeatures) {
        const FlatGeobufFeatures features =
            ReadLayerFlatGeobufFeatures(dataset, layer, [](double) { return true; });
        if (features.outcome != FlatGeobufFeatures::Outcome::Found) return;
        const OGREnvelope& e = features.extent;
        details.extent = Extent{e.MinX, e.MinY, e.MaxX, e.MaxY};
        return;
    }
    // A file geodatabase keeps each feature class's extent in its header,
    // which edits may have left too large: shown, said to be the file's own.
    const bool geodatabaseHeader =
        method == ExtentMethod::FileGdbTables && DriverName(dataset) == "OpenFileGDB";
    // Other methods get no extent in the details. The capability test keeps out layers for which
    // GDAL could not answer quickly.
    if ((method != ExtentMethod::GeopackageBlobs && !geodatabaseHeader) ||
        !layer.TestCapability(OLCFastGetExtent))
        return;
    OGREnvelope e;
    // FALSE tells GDAL not to force a scan; it may then return an error, and the extent stays
    // unset.
    if (layer.GetExtent(&e, FALSE) != OGRERR_NONE || !IsUsable(e)) return;
    details.extent = Extent{e.MinX, e.MinY, e.MaxX, e.MaxY};
    // Extents computed from records or features have returned above without this flag, so it marks
    // the ones taken from what the file has stored.
    details.extentAsStored = method == ExtentMethod::GeopackageBlobs || geodatabaseHeader;
}

void DescribeLayer(GDALDataset& dataset, OGRLayer& layer, Details& details) {
    const bool spatial = layer.GetLayerDefn()->GetGeomFieldCount() > 0;
    details.noGeometry = !spatial;
    if (spatial)
        details.geometryType = QString::fromUtf8(OGRGeometryTypeToName(layer.GetGeomType()));
    // FALSE again avoids a full scan. GDAL answers -1 when it does not know the count cheaply, and
    // the field then stays empty.
    if (const GIntBig count = layer.GetFeatureCount(FALSE); count >= 0)
        details.featureCount = count;
    DescribeCrs(layer.GetSpatialRef(), details);
    ReadCheapExtent(dataset, layer, details);
}

}  // namespace

// Goes from the cheapest answer to the dearest: database paths, plain folders, layer files and
// unrecognized files are settled before anything is opened through OpenCatalogTarget. What remains
// is described by the scope the path names: the whole source, a feature dataset or one layer.
Details ReadDetails(const QString& catalogPath) {
    if (IsDatabasePath(catalogPath)) return ReadDatabaseDetails(catalogPath);
    Details details;
    const SourceItem parts = SplitCatalogPath(catalogPath);
    const QFileInfo source(parts.source);
    const PathKind sourceKind = KindOfPath(parts.source);
    if (IsPlainFolder(parts)) {
        details.kind = u"Folder"_s;
        return details;
    }
    // Comes after the folder case and before every step that looks into the file.
    RequireReadableSource(parts.source);
    if (parts.item.isEmpty() && sourceKind == PathKind::File &&
        IsLayerFileName(source.fileName())) {
        details.kind = u"Layer file"_s;
        // The pointer is used unchecked, which relies on FormatOfName knowing every name that
        // IsLayerFileName accepts.
        details.format = FormatOfName(source.fileName(), false)->name;
        return details;
    }
    // A file that no driver claims is shown as a plain file and raises nothing.
    if (!GdalRecognizes(parts.source)) {
        details.kind = u"File"_s;
        return details;
    }

    // Must exist before the dataset is opened and live through the switch, because the check for a
    // PROJ refusal at the end covers the coordinate systems read in between.
    GdalErrorCapture capture;
    CatalogTarget target = OpenCatalogTarget(parts, capture);
    GDALDataset& dataset = *target.dataset;
    details.format = DriverText(dataset, GDAL_DMD_LONGNAME);
    switch (target.scope) {
        case CatalogTarget::Scope::Source:
            // A source without layers is described as a raster.
            if (target.layers.empty()) {
                details.kind = KindOfItem(dataset, EntryKind::Raster);
                DescribeCrs(dataset.GetSpatialRef(), details);
                details.grid = Grid(dataset);
                details.extent = RasterExtent(dataset);
                double transform[6];
                // For a raster this flag means that it has no geotransform, so nothing places it
                // on the map.
                details.noGeometry = dataset.GetGeoTransform(transform) != CE_None;
            } else if (target.layers.size() == 1 &&
                       KindOfFileName(source.fileName()) != EntryKind::Container &&
                       sourceKind == PathKind::File) {
                // A plain file with one layer, such as a shapefile, is described as that layer. A
                // container format stays a container even with a single layer inside, and so does
                // a folder source.
                details.kind = KindOfItem(dataset, EntryKind::Layer);
                DescribeLayer(dataset, *target.layers.front(), details);
            } else {
                details.kind = KindOfItem(dataset, EntryKind::Container);
                // One layer with a geometry field is enough to clear the flag.
                details.noGeometry = std::none_of(
                    target.layers.begin(), target.layers.end(),
                    [](OGRLayer* layer) { return layer->GetLayerDefn()->GetGeomFieldCount() > 0; });
            }
            break;
        case CatalogTarget::Scope::FeatureDataset:
            details.kind = u"Feature dataset"_s;
            // The feature classes of a feature dataset share one coordinate system, so the first
            // layer speaks for all. An empty feature dataset shows none.
            if (!target.layers.empty())
                DescribeCrs(target.layers.front()->GetSpatialRef(), details);
            break;
        case CatalogTarget::Scope::Layer: {
            OGRLayer& layer = *target.layers.front();
            details.kind = KindOfItem(dataset, EntryKind::Layer);
            DescribeLayer(dataset, layer, details);
            if (DriverName(dataset) == "OpenFileGDB" &&
                layer.GetLayerDefn()->GetGeomFieldCount() > 0) {
                // Tables have no grid, and the definition is fetched with a statement that the
                // OpenFileGDB driver understands.
                details.storageGrid = GridOfFeatureClass(dataset, LayerName(layer));
            }
            break;
        }
    }
    // A system read without the file it names would be shown wrong.
    if (const QString refusal = capture.projRefusal(); !refusal.isEmpty())
        RaiseCannotRead(parts.source, refusal);
    return details;
}

}  // namespace tarvik::catalog
