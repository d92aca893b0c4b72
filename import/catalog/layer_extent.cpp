#include "import/catalog/layer_extent.h"

#include <QString>
#include <cmath>
#include <optional>
#include <vector>

#include "import/catalog/coordinate_columns.h"
#include "import/catalog/formats.h"
#include "import/catalog/gdal_open.h"
#include "import/catalog/value_ranges_scan.h"
#include "import/csv/csv_layer_extent.h"
#include "import/failure/catalog_failure.h"
#include "import/filegdb/filegdb_extent.h"
#include "import/flatgeobuf/flatgeobuf_features.h"
#include "import/geopackage/geopackage_blobs.h"
#include "import/shapefile/shapefile_records.h"

namespace tarvik::catalog {
namespace {

using Outcome = LayerExtent::Outcome;

// Features between two looks at the clock in a scan.
constexpr GIntBig kScanBatch = 1024;

void CheckNoFailure(const GdalErrorCapture& capture, const QString& source) {
    if (capture.failed()) RaiseCannotRead(source, capture.message());
}

[[noreturn]] void RaiseFeature(const QString& source, GIntBig fid, const QString& what) {
    RaiseCannotRead(source, QStringLiteral("feature %1%2").arg(fid).arg(what));
}

// The attribute field holding the text a geometry was parsed from, or -1:
// when it holds text and the geometry is missing, the text was unreadable.
int GeometryTextField(GDALDataset& dataset, const OGRFeatureDefn& definition) {
    const Format* format = FormatOfDataset(dataset);
    if (format == nullptr || format->columns == nullptr) return -1;
    for (int i = 0; i < definition.GetFieldCount(); ++i)
        if (IsGeometryColumn(*format->columns, definition.GetFieldDefn(i)->GetNameRef())) return i;
    return -1;
}

// Every other format: read every geometry, skipping the attributes. A
// feature GDAL cannot read ends the read, since leaving it out would give a
// wrong extent.
LayerExtent ScannedExtent(GDALDataset& dataset, OGRLayer& layer, ProgressPacer& pacer,
                          GdalErrorCapture& capture, const QString& source) {
    OGRFeatureDefn& definition = *layer.GetLayerDefn();
    const int textField = GeometryTextField(dataset, definition);
    std::vector<const char*> ignored;
    for (int i = 0; i < definition.GetFieldCount(); ++i)
        if (i != textField) ignored.push_back(definition.GetFieldDefn(i)->GetNameRef());
    ignored.push_back("OGR_STYLE");
    ignored.push_back(nullptr);
    layer.SetIgnoredFields(ignored.data());
    struct RestoreFields {
        OGRLayer& layer;
        ~RestoreFields() { layer.SetIgnoredFields(nullptr); }
    } restore{layer};

    const GIntBig total =
        layer.TestCapability(OLCFastFeatureCount) ? layer.GetFeatureCount(FALSE) : -1;
    LayerExtent result;
    ValueRangesScan values;
    bool found = false;
    GIntBig read = 0;
    layer.ResetReading();
    while (OGRFeatureUniquePtr feature{layer.GetNextFeature()}) {
        if (capture.failed())
            RaiseFeature(source, feature->GetFID(), QStringLiteral(": ") + capture.message());
        const OGRGeometry* geometry = feature->GetGeometryRef();
        if (geometry == nullptr && textField >= 0 && feature->IsFieldSetAndNotNull(textField) &&
            *feature->GetFieldAsString(textField) != '\0')
            RaiseFeature(source, feature->GetFID(),
                         QStringLiteral(" has a geometry GDAL cannot read"));
        if (geometry != nullptr && !geometry->IsEmpty()) {
            OGREnvelope part;
            geometry->getEnvelope(&part);
            if (!IsUsable(part) || !values.add(*geometry))
                RaiseFeature(source, feature->GetFID(),
                             QStringLiteral(" has coordinates that are not finite"));
            result.extent.Merge(part);
            found = true;
        }
        if (++read % kScanBatch == 0 &&
            !pacer.report(total > 0 ? double(read) / double(total) : -1.0))
            return {Outcome::Cancelled, {}};
    }
    CheckNoFailure(capture, source);
    result.outcome = found ? Outcome::Found : Outcome::NoGeometries;
    result.ranges = values.ranges();
    return result;
}

std::optional<ValueRange> RangeOf(const MeasureBounds& values) {
    if (!values.any) return std::nullopt;
    return ValueRange{values.min, values.max};
}

LayerExtent ShapefileExtent(GDALDataset& dataset, OGRLayer& layer, ProgressPacer& pacer,
                            GdalErrorCapture& capture, const QString& source) {
    {
        using Records = ShapefileRecords::Outcome;
        const ShapefileRecords records = ReadLayerShapefileRecords(
            dataset, layer, [&](double share) { return pacer.report(share); });
        switch (records.outcome) {
            case Records::Found: {
                // GDAL gives a layer Z or M values by its header and records
                // together; where it declares what the records do not hold,
                // or the other way, its scan says which values count.
                const OGRwkbGeometryType type = layer.GetGeomType();
                if (records.z.any != bool(wkbHasZ(type)) || records.m.any != bool(wkbHasM(type)))
                    break;
                LayerExtent found{Outcome::Found, records.extent};
                found.ranges = {RangeOf(records.z), RangeOf(records.m)};
                return found;
            }
            case Records::NoShapes:
                return {Outcome::NoGeometries, {}};
            case Records::Cancelled:
                return {Outcome::Cancelled, {}};
            case Records::NotFinite:
                RaiseFeature(source, records.feature,
                             QStringLiteral(" has coordinates that are not finite"));
            case Records::Inconsistent:
                break;  // GDAL knows how to read what the records reader refuses
        }
    }
    return ScannedExtent(dataset, layer, pacer, capture, source);
}

// The table reader converts integers as GDAL's own driver does; the
// vendor's driver is left to its scan.
LayerExtent FileGdbExtent(GDALDataset& dataset, OGRLayer& layer, ProgressPacer& pacer,
                          GdalErrorCapture& capture, const QString& source) {
    if (DriverName(dataset) == "OpenFileGDB") {
        using Table = FileGdbTableExtent::Outcome;
        const FileGdbTableExtent table = ReadLayerFileGdbTable(
            dataset, layer, [&](double share) { return pacer.report(share); });
        switch (table.outcome) {
            case Table::Found: {
                LayerExtent found{Outcome::Found, table.extent};
                if (table.z) found.ranges.z = ValueRange{table.z->min, table.z->max};
                if (table.m) found.ranges.m = ValueRange{table.m->min, table.m->max};
                return found;
            }
            case Table::NoShapes:
                return {Outcome::NoGeometries, {}};
            case Table::Cancelled:
                return {Outcome::Cancelled, {}};
            case Table::Inconsistent:
                break;  // GDAL knows how to read what the table reader refuses
        }
    }
    return ScannedExtent(dataset, layer, pacer, capture, source);
}

std::optional<ValueRange> RangeOf(const csv::ValueBounds& values) {
    if (!values.any()) return std::nullopt;
    return ValueRange{values.min, values.max};
}

// CSV: the file's text, read by the columns GDAL was told to take the
// geometry from; GDAL's scan reads what the text reader leaves to it.
LayerExtent CsvExtent(GDALDataset& dataset, OGRLayer& layer, ProgressPacer& pacer,
                      GdalErrorCapture& capture, const QString& source) {
    if (const Format* format = FormatOfDataset(dataset); format && format->columns) {
        const CoordinateColumns& columns = *format->columns;
        const csv::CsvColumnNames names{{columns.x.begin(), columns.x.end()},
                                        {columns.y.begin(), columns.y.end()},
                                        {columns.geometry.begin(), columns.geometry.end()}};
        using Text = csv::CsvTextExtent::Outcome;
        const csv::CsvTextExtent text = csv::ReadLayerCsvExtent(
            dataset, layer, names, [&](double share) { return pacer.report(share); });
        switch (text.outcome) {
            case Text::Found: {
                LayerExtent found{Outcome::Found, {}};
                found.extent.MinX = text.bounds.minX;
                found.extent.MinY = text.bounds.minY;
                found.extent.MaxX = text.bounds.maxX;
                found.extent.MaxY = text.bounds.maxY;
                found.ranges = {RangeOf(text.z), RangeOf(text.m)};
                return found;
            }
            case Text::NoGeometries:
                return {Outcome::NoGeometries, {}};
            case Text::Cancelled:
                return {Outcome::Cancelled, {}};
            case Text::Inconsistent:
                break;
        }
    }
    return ScannedExtent(dataset, layer, pacer, capture, source);
}

// FlatGeobuf: every feature's coordinates, not the header's claim.
LayerExtent FlatGeobufExtent(GDALDataset& dataset, OGRLayer& layer, ProgressPacer& pacer,
                             GdalErrorCapture& capture, const QString& source) {
    {
        using Features = FlatGeobufFeatures::Outcome;
        const FlatGeobufFeatures features = ReadLayerFlatGeobufFeatures(
            dataset, layer, [&](double share) { return pacer.report(share); });
        switch (features.outcome) {
            case Features::Found: {
                LayerExtent found{Outcome::Found, features.extent};
                found.ranges = features.ranges;
                return found;
            }
            case Features::NoShapes:
                return {Outcome::NoGeometries, {}};
            case Features::Cancelled:
                return {Outcome::Cancelled, {}};
            case Features::NotFinite:
                RaiseFeature(source, features.feature,
                             QStringLiteral(" has coordinates that are not finite"));
            case Features::Inconsistent:
                break;  // GDAL knows how to read what the features reader refuses
        }
    }
    return ScannedExtent(dataset, layer, pacer, capture, source);
}

std::optional<ValueRange> RangeOf(const geopackage::AxisBounds& axis) {
    if (!axis.any) return std::nullopt;
    return ValueRange{axis.min, axis.max};
}

// GeoPackage: every geometry blob's WKB, read with SQLite on all cores; the
// blobs' own envelopes and gpkg_contents are claims and may be stale.
LayerExtent GeopackageExtent(GDALDataset& dataset, OGRLayer& layer, ProgressPacer& pacer,
                             GdalErrorCapture& capture, const QString& source) {
    {
        using Blobs = geopackage::GeopackageBlobs::Outcome;
        const geopackage::GeopackageBlobs blobs = geopackage::ReadGeopackageBlobs(
            {dataset.GetDescription(), layer.GetName(), layer.GetGeometryColumn()},
            [&](double share) { return pacer.report(share); });
        switch (blobs.outcome) {
            case Blobs::Found: {
                const geopackage::BlobBounds& b = blobs.bounds;
                LayerExtent found{Outcome::Found, {}};
                found.extent.MinX = b.x.min;
                found.extent.MinY = b.y.min;
                found.extent.MaxX = b.x.max;
                found.extent.MaxY = b.y.max;
                found.ranges = {RangeOf(b.z), RangeOf(b.m)};
                return found;
            }
            case Blobs::NoGeometries:
                return {Outcome::NoGeometries, {}};
            case Blobs::Cancelled:
                return {Outcome::Cancelled, {}};
            case Blobs::NotFinite:
                RaiseFeature(source, blobs.feature,
                             QStringLiteral(" has coordinates that are not finite"));
            case Blobs::Inconsistent:
                break;  // GDAL knows how to read what the blob reader refuses
        }
    }
    return ScannedExtent(dataset, layer, pacer, capture, source);
}

// Whether the layer's geometry type says it stores Z or M values. No
// header's Z or M range is trusted: such layers have their geometries read
// unless the reader gives their ranges from every vertex (the GeoPackage,
// FlatGeobuf, file geodatabase and shapefile readers do; the CSV reader does
// too, for WKT in a layer of no one type).
bool DeclaresZOrM(OGRLayer& layer) {
    const OGRwkbGeometryType type = layer.GetGeomType();
    return wkbHasZ(type) || wkbHasM(type);
}

bool ReadsZAndM(ExtentMethod method) {
    return method == ExtentMethod::GeopackageBlobs || method == ExtentMethod::FlatGeobufFeatures ||
           method == ExtentMethod::FileGdbTables || method == ExtentMethod::ShapefileRecords;
}

}  // namespace

bool IsUsable(const OGREnvelope& e) {
    return std::isfinite(e.MinX) && std::isfinite(e.MinY) && std::isfinite(e.MaxX) &&
           std::isfinite(e.MaxY) && e.MinX <= e.MaxX && e.MinY <= e.MaxY;
}

LayerExtent ReadLayerExtent(GDALDataset& dataset, OGRLayer& layer, ProgressPacer& pacer,
                            GdalErrorCapture& capture, const QString& source) {
    const ExtentMethod method = LayerExtentMethod(dataset);
    if (DeclaresZOrM(layer) && !ReadsZAndM(method))
        return ScannedExtent(dataset, layer, pacer, capture, source);
    switch (method) {
        case ExtentMethod::FlatGeobufFeatures:
            return FlatGeobufExtent(dataset, layer, pacer, capture, source);
        case ExtentMethod::ShapefileRecords:
            return ShapefileExtent(dataset, layer, pacer, capture, source);
        case ExtentMethod::GeopackageBlobs:
            return GeopackageExtent(dataset, layer, pacer, capture, source);
        case ExtentMethod::FileGdbTables:
            return FileGdbExtent(dataset, layer, pacer, capture, source);
        case ExtentMethod::CsvText:
            return CsvExtent(dataset, layer, pacer, capture, source);
        case ExtentMethod::FromGeometries:
        case ExtentMethod::RasterCorners:
        case ExtentMethod::GeoJsonText:  // opened in GDAL when not read by path or left to it
        case ExtentMethod::GeoJsonSequence:
            break;
    }
    return ScannedExtent(dataset, layer, pacer, capture, source);
}

}  // namespace tarvik::catalog
