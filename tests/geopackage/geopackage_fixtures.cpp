/*
 * Builds GeoPackages through GDAL, changes their rows through plain SQLite, and scans a layer
 * through GDAL to get the answer that tests compare with. WriteGeopackage comes first, as RunSql
 * and PutBlob open only a file that exists; each uses a connection of its own and closes it before
 * returning, so no lock outlasts the call. MakeBlob joins a hand-written header to WKB from GDAL,
 * which lets the two disagree. Setup that goes wrong throws, while a geometry that can't be
 * measured makes ScanWithGdal return Failed.
 */
#include "tests/geopackage/geopackage_fixtures.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "import/catalog/value_ranges_scan.h"

namespace tarvik::testing {
namespace {

// Keeps GDAL's messages off the test output for as long as it lives, also when an exception leaves
// the scope. Errors are still recorded, so CPLGetLastErrorMsg and CPLGetLastErrorType work
// meanwhile.
struct QuietErrors {
    QuietErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietErrors() { CPLPopErrorHandler(); }
};

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// Without SQLITE_OPEN_CREATE a mistyped path is an error instead of a new, empty database.
std::unique_ptr<sqlite3, Closer> OpenForWriting(const std::string& path) {
    sqlite3* raw = nullptr;
    const int status = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // Takes the handle before looking at the status, because SQLite can hand one out even when
    // opening fails, and it must be closed too.
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (status != SQLITE_OK) throw std::runtime_error("cannot open " + path);
    return db;
}

// Writes the low byte first whatever the machine's own order: 1.0 becomes six zero bytes, then F0
// 3F.
void PutDouble(Blob& blob, std::size_t at, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) blob[at + std::size_t(i)] = std::uint8_t(bits >> (8 * i));
}

GdalScan Failed() {
    GdalScan scan;
    scan.outcome = GdalScan::Outcome::Failed;
    return scan;
}

}  // namespace

// The dataset closes on return, which writes out what GDAL still holds, so the file is ready for
// SQLite afterwards. Rows are added in the order of the WKTs, and tests count on fids that start
// at 1.
void WriteGeopackage(const std::string& path, const std::vector<GpkgLayer>& layers) {
    GDALAllRegister();
    const QuietErrors quiet;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDatasetUniquePtr dataset(
        driver == nullptr ? nullptr : driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset)
        throw std::runtime_error("GDAL cannot create " + path + ": " + CPLGetLastErrorMsg());
    OGRSpatialReference srs;
    srs.importFromEPSG(25832);
    // No spatial index: its triggers call GDAL's SQL functions, which plain
    // SQLite, rewriting blobs for a test, does not have.
    const char* options[] = {"SPATIAL_INDEX=NO", nullptr};
    for (const GpkgLayer& wanted : layers) {
        OGRLayer* layer = dataset->CreateLayer(wanted.name.c_str(), &srs, wanted.type,
                                               const_cast<char**>(options));
        OGRFieldDefn name("name", OFTString);
        if (layer == nullptr || layer->CreateField(&name) != OGRERR_NONE)
            throw std::runtime_error("GDAL cannot create layer " + wanted.name);
        for (const std::string& wkt : wanted.wkts) {
            OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
            feature->SetField(0, wkt.c_str());
            // An empty string leaves the geometry unset, which is stored as NULL. "POINT EMPTY"
            // does go through the parser and is stored as an empty geometry.
            if (!wkt.empty()) {
                OGRGeometry* geometry = nullptr;
                if (OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &geometry) !=
                    OGRERR_NONE)
                    throw std::runtime_error("GDAL cannot parse " + wkt);
                // The feature takes ownership of the geometry, so it must not be freed here.
                feature->SetGeometryDirectly(geometry);
            }
            if (layer->CreateFeature(feature.get()) != OGRERR_NONE)
                throw std::runtime_error("GDAL cannot write " + wkt);
        }
    }
}

void RunSql(const std::string& path, const std::string& sql) {
    const auto db = OpenForWriting(path);
    char* message = nullptr;
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied first because sqlite3_free releases the message.
        const std::string text = message != nullptr ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error(sql + ": " + text);
    }
}

void PutBlob(const std::string& path, const std::string& table, std::int64_t fid,
             const Blob& blob) {
    const auto db = OpenForWriting(path);
    const std::string sql = "UPDATE \"" + table + "\" SET geom = ?1 WHERE rowid = ?2";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.get()));
    sqlite3_bind_blob(statement, 1, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, fid);
    const int status = sqlite3_step(statement);
    sqlite3_finalize(statement);
    // An UPDATE that matches no row still ends in SQLITE_DONE, so the change count is what catches
    // a wrong fid.
    if (status != SQLITE_DONE || sqlite3_changes(db.get()) != 1)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.get()));
}

Blob MakeBlob(const std::string& wkt, OGRwkbByteOrder order, OGRwkbVariant variant,
              std::optional<std::vector<double>> envelope) {
    OGRGeometry* raw = nullptr;
    if (OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &raw) != OGRERR_NONE)
        throw std::runtime_error("GDAL cannot parse " + wkt);
    const std::unique_ptr<OGRGeometry> geometry(raw);
    // The WKB starts right after the header, so the choice here must agree with the envelope flag
    // set below.
    const std::size_t header = envelope ? kBlobHeaderWithEnvelope : kBlobHeader;
    Blob blob(header + std::size_t(geometry->WkbSize()));
    blob[0] = 'G';
    blob[1] = 'P';
    blob[2] = 0;
    // Bit 0 says little-endian and the bits from 1 up hold the kind of envelope, where 1 means x
    // and y only. The byte is 3 with an envelope and 1 without. Bytes 4 to 7, the reference
    // system's id, stay zero.
    blob[3] = std::uint8_t((envelope ? 1 << 1 : 0) | 1);  // little-endian header
    // The order is min x, max x, min y, max y, and the vector must hold at least these four. The
    // values are not checked against the geometry.
    if (envelope)
        for (std::size_t i = 0; i < 4; ++i) PutDouble(blob, 8 + 8 * i, (*envelope)[i]);
    if (geometry->exportToWkb(order, blob.data() + header, variant) != OGRERR_NONE)
        throw std::runtime_error("GDAL cannot write WKB of " + wkt);
    return blob;
}

GdalScan ScanWithGdal(const std::string& path, const std::string& layerName) {
    GDALAllRegister();
    const QuietErrors quiet;
    GDALDatasetUniquePtr dataset(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    OGRLayer* layer = dataset ? dataset->GetLayerByName(layerName.c_str()) : nullptr;
    if (layer == nullptr) throw std::runtime_error("GDAL cannot open " + path + " " + layerName);
    GdalScan scan;
    OGREnvelope all;
    catalog::ValueRangesScan values;
    // Clears errors from earlier calls, which would otherwise count against this scan.
    CPLErrorReset();
    // The loop ends the same way after a read error as after the last feature, so the error state
    // is checked inside it and once more behind it.
    for (const OGRFeatureUniquePtr& feature : *layer) {
        if (CPLGetLastErrorType() >= CE_Failure) return Failed();
        const OGRGeometry* geometry = feature->GetGeometryRef();
        if (geometry == nullptr || geometry->IsEmpty()) continue;
        OGREnvelope part;
        geometry->getEnvelope(&part);
        // Checked before merging, since one infinite bound would spoil the whole extent. A
        // geometry whose values can't be added fails the scan as well.
        if (!std::isfinite(part.MinX) || !std::isfinite(part.MinY) || !std::isfinite(part.MaxX) ||
            !std::isfinite(part.MaxY) || !values.add(*geometry))
            return Failed();
        all.Merge(part);
        scan.outcome = GdalScan::Outcome::Found;
    }
    if (CPLGetLastErrorType() >= CE_Failure) return Failed();
    // If no feature counted, these are just the empty envelope's starting values, so callers must
    // look at the outcome before using them.
    scan.minX = all.MinX;
    scan.minY = all.MinY;
    scan.maxX = all.MaxX;
    scan.maxY = all.MaxY;
    scan.ranges = values.ranges();
    return scan;
}

}  // namespace tarvik::testing
