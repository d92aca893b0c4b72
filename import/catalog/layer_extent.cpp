#include "import/catalog/layer_extent.h"

#include <cpl_string.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/catalog/coordinate_columns.h"
#include "import/catalog/formats.h"
#include "import/catalog/value_ranges_scan.h"
#include "import/failure/catalog_failure.h"
#include "import/flatgeobuf/flatgeobuf_features.h"
#include "import/shapefile/shapefile_records.h"

namespace tarvik::catalog {
namespace {

using Outcome = LayerExtent::Outcome;

// Features between two looks at the clock in a scan.
constexpr GIntBig kScanBatch = 1024;
// Rows per query when a GeoPackage layer is read in FID ranges.
constexpr GIntBig kSqlBatch = 131072;
constexpr double kMaxQueries = 64;

void CheckNoFailure(const GdalErrorCapture& capture, const QString& source) {
    if (capture.failed()) RaiseCannotRead(source, capture.message());
}

// Merges one row's bounds into `extent`; a row of null bounds adds nothing.
void Add(OGREnvelope& extent, bool& found, const OGREnvelope& part) {
    if (!IsUsable(part)) return;
    extent.Merge(part);
    found = true;
}

std::string QuotedIdentifier(const char* name) {
    const std::unique_ptr<char, decltype(&VSIFree)> escaped(CPLEscapeString(name, -1, CPLES_SQLI),
                                                            &VSIFree);
    return "\"" + std::string(escaped.get()) + "\"";
}

struct ResultSetReleaser {
    GDALDataset* dataset;
    void operator()(OGRLayer* layer) const { dataset->ReleaseResultSet(layer); }
};
using ResultSet = std::unique_ptr<OGRLayer, ResultSetReleaser>;

ResultSet Query(GDALDataset& dataset, const std::string& sql, GdalErrorCapture& capture,
                const QString& source) {
    ResultSet result(dataset.ExecuteSQL(sql.c_str(), nullptr, nullptr),
                     ResultSetReleaser{&dataset});
    CheckNoFailure(capture, source);
    if (!result) RaiseCannotRead(source, QStringLiteral("GDAL could not run the query"));
    return result;
}

// The first row of a query, or nothing when it has none.
OGRFeatureUniquePtr FirstRow(GDALDataset& dataset, const std::string& sql,
                             GdalErrorCapture& capture, const QString& source) {
    ResultSet result = Query(dataset, sql, capture, source);
    OGRFeatureUniquePtr row(result->GetNextFeature());
    CheckNoFailure(capture, source);
    return row;
}

bool AllSet(const OGRFeature& row, int fields) {
    for (int i = 0; i < fields; ++i)
        if (!row.IsFieldSetAndNotNull(i)) return false;
    return true;
}

// The range in two columns of a row, when both are set.
std::optional<ValueRange> RowRange(const OGRFeature& row, int first) {
    if (!row.IsFieldSetAndNotNull(first) || !row.IsFieldSetAndNotNull(first + 1))
        return std::nullopt;
    return ValueRange{row.GetFieldAsDouble(first), row.GetFieldAsDouble(first + 1)};
}

// GeoPackage: its SQL functions read the bounds from each geometry blob's
// header, far cheaper than parsing the geometries; gpkg_contents may be stale.
// Read in FID ranges so that progress can be reported between queries. A
// layer that may store Z or M (its type says so, or names no type) has them
// read the same way, from every blob: SQLite gives no range for 2D blobs.
LayerExtent GeopackageExtent(GDALDataset& dataset, OGRLayer& layer, ProgressPacer& pacer,
                             GdalErrorCapture& capture, const QString& source) {
    const std::string table = QuotedIdentifier(layer.GetName());
    const std::string geometry = QuotedIdentifier(layer.GetGeometryColumn());
    const OGRwkbGeometryType type = layer.GetGeomType();
    const bool values = wkbHasZ(type) || wkbHasM(type) || wkbFlatten(type) == wkbUnknown;
    std::string select = "SELECT MIN(ST_MinX(" + geometry + ")), MIN(ST_MinY(" + geometry +
                         ")), MAX(ST_MaxX(" + geometry + ")), MAX(ST_MaxY(" + geometry + "))";
    if (values) {
        select += ", MIN(ST_MinZ(" + geometry + ")), MAX(ST_MaxZ(" + geometry + ")), MIN(ST_MinM(" +
                  geometry + ")), MAX(ST_MaxM(" + geometry + "))";
    }
    select += " FROM " + table;
    LayerExtent result;
    bool found = false;
    auto addRow = [&](const std::string& sql) {
        OGRFeatureUniquePtr row = FirstRow(dataset, sql, capture, source);
        if (row && AllSet(*row, 4)) {
            OGREnvelope part;
            part.MinX = row->GetFieldAsDouble(0);
            part.MinY = row->GetFieldAsDouble(1);
            part.MaxX = row->GetFieldAsDouble(2);
            part.MaxY = row->GetFieldAsDouble(3);
            Add(result.extent, found, part);
            if (values) {
                result.ranges = RangesUnion(result.ranges, {RowRange(*row, 4), RowRange(*row, 6)});
            }
        }
    };

    const char* fidColumn = layer.GetFIDColumn();
    if (fidColumn == nullptr || *fidColumn == '\0') {
        addRow(select);
    } else {
        const std::string fid = QuotedIdentifier(fidColumn);
        // One aggregate each: SQLite answers a lone MIN or MAX of the key
        // from the b-tree's ends, but both in one SELECT scan every row.
        OGRFeatureUniquePtr range = FirstRow(dataset,
                                             "SELECT (SELECT MIN(" + fid + ") FROM " + table +
                                                 "), (SELECT MAX(" + fid + ") FROM " + table + ")",
                                             capture, source);
        if (range && AllSet(*range, 2)) {
            const GIntBig first = range->GetFieldAsInteger64(0);
            const GIntBig last = range->GetFieldAsInteger64(1);
            const double span = double(last) - double(first) + 1.0;
            // Sparse FIDs must not turn into millions of empty ranges.
            const GIntBig batch = std::max<GIntBig>(kSqlBatch, GIntBig(span / kMaxQueries) + 1);
            for (GIntBig low = first; low <= last; low += batch) {
                const GIntBig high = low > last - batch + 1 ? last : low + batch - 1;
                addRow(select + " WHERE " + fid + " BETWEEN " + std::to_string(low) + " AND " +
                       std::to_string(high));
                if (!pacer.report((double(high) - double(first) + 1.0) / span))
                    return {Outcome::Cancelled, {}};
                if (high == last) break;
            }
        }
    }
    result.outcome = found ? Outcome::Found : Outcome::NoGeometries;
    return result;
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

LayerExtent ShapefileExtent(GDALDataset& dataset, OGRLayer& layer, ProgressPacer& pacer,
                            GdalErrorCapture& capture, const QString& source) {
    {
        using Records = ShapefileRecords::Outcome;
        const ShapefileRecords records = ReadLayerShapefileRecords(
            dataset, layer, [&](double share) { return pacer.report(share); });
        switch (records.outcome) {
            case Records::Found:
                return {Outcome::Found, records.extent};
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

LayerExtent FlatGeobufExtent(GDALDataset& dataset, OGRLayer& layer, ProgressPacer& pacer,
                             GdalErrorCapture& capture, const QString& source) {
    {
        using Features = FlatGeobufFeatures::Outcome;
        const FlatGeobufFeatures features = ReadLayerFlatGeobufFeatures(
            dataset, layer, [&](double share) { return pacer.report(share); });
        switch (features.outcome) {
            case Features::Found:
                return {Outcome::Found, features.extent};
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

// Whether the layer's geometry type says it stores Z or M values. The
// shapefile records and FlatGeobuf features readers give only X and Y, and
// no header's Z or M range is trusted: such layers have their geometries
// read (a GeoPackage's blobs give their own).
bool DeclaresZOrM(OGRLayer& layer) {
    const OGRwkbGeometryType type = layer.GetGeomType();
    return wkbHasZ(type) || wkbHasM(type);
}

}  // namespace

bool IsUsable(const OGREnvelope& e) {
    return std::isfinite(e.MinX) && std::isfinite(e.MinY) && std::isfinite(e.MaxX) &&
           std::isfinite(e.MaxY) && e.MinX <= e.MaxX && e.MinY <= e.MaxY;
}

LayerExtent ReadLayerExtent(GDALDataset& dataset, OGRLayer& layer, ProgressPacer& pacer,
                            GdalErrorCapture& capture, const QString& source) {
    const ExtentMethod method = LayerExtentMethod(dataset);
    if (DeclaresZOrM(layer) && method != ExtentMethod::GeopackageBlobs)
        return ScannedExtent(dataset, layer, pacer, capture, source);
    switch (method) {
        case ExtentMethod::FlatGeobufFeatures:
            return FlatGeobufExtent(dataset, layer, pacer, capture, source);
        case ExtentMethod::ShapefileRecords:
            return ShapefileExtent(dataset, layer, pacer, capture, source);
        case ExtentMethod::GeopackageBlobs:
            return GeopackageExtent(dataset, layer, pacer, capture, source);
        case ExtentMethod::FromGeometries:
        case ExtentMethod::RasterCorners:
        case ExtentMethod::GeoJsonText:  // opened in GDAL when not read by path or left to it
            break;
    }
    return ScannedExtent(dataset, layer, pacer, capture, source);
}

}  // namespace tarvik::catalog
