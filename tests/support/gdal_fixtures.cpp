/*
 * Writes a folder of small datasets, layer files and damaged copies whose true extents are known
 * beforehand, for tests that read them. MakeGdalFixtures first fills a GdalFixtures with paths,
 * then passes it to one Make function per format; these draw on the Add helpers, which all end in
 * AddFeature. The coordinates come from the same extent constants that a test can compare with.
 * Some files are derived from others, so the order of the calls matters. SharedFixtures runs the
 * whole build once per process and keeps its temporary folder until exit.
 */
#include "tests/support/gdal_fixtures.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture_writing.h"

namespace tarvik::testing {
namespace {

using Point = std::pair<double, double>;

// MakeRasters asks the driver manager for GTiff directly, without CreateVectorDataset and its
// registration, so the public entry points call this first.
void RegisterDrivers() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// Traditional order makes x the longitude and y the latitude. Without it EPSG:4326 would take
// latitude first, and the points of the GeoJSON fixture would be read with their axes swapped.
OGRSpatialReference Srs(int epsg) {
    OGRSpatialReference srs;
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (srs.importFromEPSG(epsg) != OGRERR_NONE) FailFixture("EPSG:" + std::to_string(epsg));
    return srs;
}

// Gives the new layer a text field "name", which AddFeature fills by that name, so a layer made
// another way would need the field too. The returned pointer belongs to the dataset and is dead
// once that closes. A null srs leaves the layer without a coordinate system.
OGRLayer* CreateLayer(GDALDataset& dataset, const char* name, OGRSpatialReference* srs,
                      OGRwkbGeometryType type, std::initializer_list<const char*> options = {}) {
    std::vector<char*> optionList;
    for (const char* option : options) optionList.push_back(const_cast<char*>(option));
    // GDAL reads the options up to a null pointer, so this entry is needed even when there are
    // none.
    optionList.push_back(nullptr);
    OGRLayer* layer = dataset.CreateLayer(name, srs, type, optionList.data());
    if (layer == nullptr) FailFixture(std::string("create layer ") + name);
    OGRFieldDefn nameField("name", OFTString);
    if (layer->CreateField(&nameField) != OGRERR_NONE) FailFixture(std::string("field of ") + name);
    return layer;
}

// SetGeometry stores a copy, so callers may pass a geometry from their own stack and keep
// ownership of it. A null geometry writes a feature that has attributes but no shape.
void AddFeature(OGRLayer& layer, const char* name, OGRGeometry* geometry) {
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer.GetLayerDefn()));
    feature->SetField("name", name);
    if (geometry != nullptr) feature->SetGeometry(geometry);
    if (layer.CreateFeature(feature.get()) != OGRERR_NONE)
        FailFixture(std::string("feature ") + name + " in " + layer.GetName());
}

// Runs clockwise from the lower-left corner, the order shapefiles use for an outer ring, and
// repeats the first point to close it. The corners must be given as lower left and upper right for
// that direction to hold.
void AddRectangle(OGRLayer& layer, const char* name, Point lowerLeft, Point upperRight) {
    const auto [x0, y0] = lowerLeft;
    const auto [x1, y1] = upperRight;
    OGRLinearRing ring;
    ring.addPoint(x0, y0);
    ring.addPoint(x0, y1);
    ring.addPoint(x1, y1);
    ring.addPoint(x1, y0);
    ring.addPoint(x0, y0);
    OGRPolygon polygon;
    polygon.addRing(&ring);
    AddFeature(layer, name, &polygon);
}

void AddLine(OGRLayer& layer, const char* name, std::initializer_list<Point> points) {
    OGRLineString line;
    for (const auto& [x, y] : points) line.addPoint(x, y);
    AddFeature(layer, name, &line);
}

void AddPoint(OGRLayer& layer, const char* name, Point point) {
    OGRPoint geometry(point.first, point.second);
    AddFeature(layer, name, &geometry);
}

// A feature with no geometry and one with an empty geometry: neither may
// pull the extent towards 0,0.
void AddWithoutShape(OGRLayer& layer, OGRwkbGeometryType type) {
    AddFeature(layer, "no geometry", nullptr);
    // createGeometry returns a geometry without coordinates, such as POINT EMPTY for wkbPoint. It
    // is not the same as null: the feature does have a geometry, but one with no bounds.
    OGRGeometryUniquePtr empty(OGRGeometryFactory::createGeometry(type));
    AddFeature(layer, "empty geometry", empty.get());
}

void MakeShapefiles(const GdalFixtures& f) {
    OGRSpatialReference srs = Srs(25832);
    {
        GDALDatasetUniquePtr dataset = CreateVectorDataset("ESRI Shapefile", f.shapefile);
        OGRLayer* layer = CreateLayer(*dataset, "blocks", &srs, wkbPolygon);
        // The four sides of the extent are spread over three rectangles: the first touches the
        // west and south, the second the east, the third the north. A reader that stops after one
        // feature therefore gets a wrong box.
        const auto& e = kShapefileExtent;
        AddRectangle(*layer, "south-west", {e.minX, e.minY}, {1100.0, 2050.0});
        AddRectangle(*layer, "east", {1200.0, 2100.0}, {e.maxX, 2150.0});
        AddRectangle(*layer, "north", {1050.0, 2200.0}, {1150.0, e.maxY});
    }
    // Two ways to have no extent: this file has a layer with no records at all, while the next has
    // two records whose shapes are null.
    GDALDatasetUniquePtr empty = CreateVectorDataset("ESRI Shapefile", f.emptyShapefile);
    CreateLayer(*empty, "empty", &srs, wkbPolygon);
    GDALDatasetUniquePtr nullShapes = CreateVectorDataset("ESRI Shapefile", f.nullShapesShapefile);
    OGRLayer* layer = CreateLayer(*nullShapes, "null_shapes", &srs, wkbPolygon);
    AddFeature(*layer, "planned", nullptr);
    AddFeature(*layer, "abandoned", nullptr);
}

// A copy of blocks.shp whose header bounds are NaN, as some writers leave them.
void MakeNanHeaderShapefile(const GdalFixtures& f) {
    // Drops the four characters of ".shp" so that each part of the shapefile can be named from the
    // same stem.
    const QString from = f.shapefile.chopped(4);
    const QString to = f.nanHeaderShapefile.chopped(4);
    for (const char* suffix : {".shp", ".shx", ".dbf", ".prj"}) {
        const QString target = to + QLatin1StringView(suffix);
        // QFile::copy refuses to overwrite, so a target left by an earlier run in the same folder
        // has to go first.
        QFile::remove(target);
        if (!QFile::copy(from + QLatin1StringView(suffix), target))
            FailFixture("copy to " + LocalPath(target));
    }
    // Both headers hold Xmin, Ymin, Xmax, Ymax as little-endian doubles at 36.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QByteArray bounds;
    for (int i = 0; i < 4; ++i) {
        // Fixes the byte order in the file whatever the host's: on a little-endian machine the
        // bits stay as they are, on a big-endian one they are swapped.
        const quint64 bits = qToLittleEndian(std::bit_cast<quint64>(nan));
        bounds.append(reinterpret_cast<const char*>(&bits), sizeof bits);
    }
    for (const char* suffix : {".shp", ".shx"}) {
        QFile file(to + QLatin1StringView(suffix));
        // Four doubles of 8 bytes make the 32 expected here, covering bytes 36 to 67. ReadWrite
        // keeps the rest of the file, where WriteOnly alone would truncate it.
        if (!file.open(QIODevice::ReadWrite) || !file.seek(36) || file.write(bounds) != 32)
            FailFixture("patch " + LocalPath(file.fileName()));
    }
}

// Overwrites the bounds that a GeoPackage records for a table, leaving its features alone, so the
// recorded extent and the true one differ. The dataset that wrote the layer must be closed before
// this, or its own save could put the true bounds back.
void SetStaleContentsExtent(const QString& path, const char* table, const catalog::Extent& e) {
    GDALDatasetUniquePtr dataset(
        GDALDataset::Open(LocalPath(path).c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    if (!dataset) FailFixture("reopen " + LocalPath(path));
    const std::string sql =
        "UPDATE gpkg_contents SET min_x = " + std::to_string(e.minX) +
        ", min_y = " + std::to_string(e.minY) + ", max_x = " + std::to_string(e.maxX) +
        ", max_y = " + std::to_string(e.maxY) + " WHERE table_name = '" + table + "'";
    // An UPDATE yields no result set, so a null result says nothing about success and the error
    // state has to. Clearing it first keeps an older GDAL error from being taken for a failure of
    // this statement.
    CPLErrorReset();
    OGRLayer* result = dataset->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    if (result != nullptr) dataset->ReleaseResultSet(result);
    if (CPLGetLastErrorType() >= CE_Failure) FailFixture(sql);
}

void MakeGeopackages(const GdalFixtures& f) {
    OGRSpatialReference srs = Srs(32632);
    {
        GDALDatasetUniquePtr dataset = CreateVectorDataset("GPKG", f.geopackage);
        OGRLayer* parcels = CreateLayer(*dataset, "parcels", &srs, wkbPolygon);
        // The first rectangle supplies the minima and the second the maxima, so the true extent
        // needs both. The two features without a shape must leave it unchanged.
        const auto& p = kParcelsExtent;
        AddRectangle(*parcels, "first", {p.minX, p.minY}, {500400.0, 4000300.0});
        AddRectangle(*parcels, "second", {500500.0, 4000400.0}, {p.maxX, p.maxY});
        AddWithoutShape(*parcels, wkbPolygon);
        OGRLayer* roads = CreateLayer(*dataset, "roads", &srs, wkbLineString);
        const auto& r = kRoadsExtent;
        AddLine(*roads, "ring road", {{r.minX, r.minY}, {r.maxX, 4001000.0}});
        AddLine(*roads, "high street", {{499500.0, r.maxY}, {500000.0, 4001200.0}});
        // A table without geometry beside the spatial layers: a reader that lists layers meets one
        // that has no extent.
        OGRLayer* owners = CreateLayer(*dataset, "owners", nullptr, wkbNone);
        AddFeature(*owners, "Jane Roe", nullptr);
    }
    // Runs after the block above has closed the dataset, when the layers and their true bounds are
    // already in the file.
    SetStaleContentsExtent(f.geopackage, "parcels", kParcelsStaleExtent);
    SetStaleContentsExtent(f.geopackage, "roads", kRoadsStaleExtent);

    // A valid GeoPackage whose single table has no geometry, so there is nothing to take an extent
    // from.
    GDALDatasetUniquePtr tables = CreateVectorDataset("GPKG", f.emptyGeopackage);
    OGRLayer* notes = CreateLayer(*tables, "notes", nullptr, wkbNone);
    AddFeature(*notes, "nothing spatial here", nullptr);
}

// Copies the bytes unchanged under another extension, so only the content still tells the format:
// here a GeoTIFF named .img.
void MakeMisnamedCopy(const QString& source, const QString& target) {
    QFile::remove(target);
    if (!QFile::copy(source, target)) FailFixture("copy to " + LocalPath(target));
}

void MakeTruncatedCopy(const QString& source, const QString& target) {
    QFile::remove(target);
    if (!QFile::copy(source, target)) FailFixture("copy to " + LocalPath(target));
    QFile file(target);
    // Keeps the leading half, so the file still starts with its format's signature but lacks later
    // content: 100000 bytes become 50000. The size is read from source, which must be completely
    // written by now.
    if (!file.resize(QFile(source).size() / 2)) FailFixture("truncate " + LocalPath(target));
}

void MakeFileGeodatabase(const GdalFixtures& f) {
    OGRSpatialReference srs = Srs(25833);
    GDALDatasetUniquePtr dataset = CreateVectorDataset("OpenFileGDB", f.fileGeodatabase);
    // The option puts roads and rails inside a feature dataset named Transport, while owners and
    // parks stay at the top level, so both kinds of place in the geodatabase occur.
    OGRLayer* roads =
        CreateLayer(*dataset, "roads", &srs, wkbLineString, {"FEATURE_DATASET=Transport"});
    const auto& r = kFgdbRoadsExtent;
    AddLine(*roads, "E6", {{r.minX, r.minY}, {601000.0, 6600500.0}, {r.maxX, r.maxY}});
    OGRLayer* rails =
        CreateLayer(*dataset, "rails", &srs, wkbLineString, {"FEATURE_DATASET=Transport"});
    const auto& l = kFgdbRailsExtent;
    AddLine(*rails, "main line", {{l.minX, l.minY}, {l.maxX, l.maxY}});
    AddLine(*rails, "branch", {{600000.0, 6601500.0}, {600500.0, 6601200.0}});
    OGRLayer* owners = CreateLayer(*dataset, "owners", nullptr, wkbNone);
    AddFeature(*owners, "John Doe", nullptr);
    OGRLayer* parks = CreateLayer(*dataset, "parks", &srs, wkbPolygon);
    const auto& k = kFgdbParksExtent;
    AddRectangle(*parks, "city park", {k.minX, k.minY}, {k.maxX, k.maxY});
}

void MakeGeojson(const GdalFixtures& f) {
    GDALDatasetUniquePtr dataset = CreateVectorDataset("GeoJSON", f.geojson);
    OGRSpatialReference srs = Srs(4326);
    OGRLayer* wells = CreateLayer(*dataset, "wells", &srs, wkbPoint);
    // West supplies only the smallest x, south only the smallest y, and north-east both maxima, so
    // no single point or pair gives the whole extent.
    const auto& e = kGeojsonExtent;
    AddPoint(*wells, "west", {e.minX, 59.5});
    AddPoint(*wells, "south", {11.0, e.minY});
    AddPoint(*wells, "north-east", {e.maxX, e.maxY});
    AddWithoutShape(*wells, wkbPoint);
}

void MakeCsv(const GdalFixtures& f) {
    GDALDatasetUniquePtr dataset = CreateVectorDataset("CSV", f.csv);
    // AS_WKT stores each point as text in a column of the CSV. With a null srs the layer also has
    // no coordinate system.
    OGRLayer* stations = CreateLayer(*dataset, "stations", nullptr, wkbPoint, {"GEOMETRY=AS_WKT"});
    const auto& e = kCsvExtent;
    // The points are the upper-left and lower-right corners, so the minima and maxima must be
    // taken for x and y separately rather than from a first and last point.
    AddPoint(*stations, "first", {e.minX, e.maxY});
    AddPoint(*stations, "second", {e.maxX, e.minY});
    AddWithoutShape(*stations, wkbPoint);
}

void MakeRasters(const GdalFixtures& f) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (driver == nullptr) FailFixture("no driver GTiff");
    {
        GDALDatasetUniquePtr dem(driver->Create(LocalPath(f.geotiff).c_str(), kGeotiffColumns,
                                                kGeotiffRows, 1, GDT_Byte, nullptr));
        if (!dem) FailFixture("create " + LocalPath(f.geotiff));
        // SetGeoTransform takes six coefficients: origin x, column width, x shift per row, origin
        // y, y shift per column and row height. With no shifts, the right edge is origin x plus
        // columns times column width.
        double transform[6];
        std::copy(std::begin(kGeotiffTransform), std::end(kGeotiffTransform), transform);
        OGRSpatialReference srs = Srs(32632);
        if (dem->SetGeoTransform(transform) != CE_None || dem->SetSpatialRef(&srs) != CE_None)
            FailFixture("georeference " + LocalPath(f.geotiff));
    }
    // Gets neither a transform nor a coordinate system, so it is a readable image with no place on
    // the map.
    GDALDatasetUniquePtr scan(driver->Create(LocalPath(f.plainTiff).c_str(), kPlainTiffColumns,
                                             kPlainTiffRows, 1, GDT_Byte, nullptr));
    if (!scan) FailFixture("create " + LocalPath(f.plainTiff));
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as a failure as well. The exception is thrown directly because GDAL
    // took no part and its last message would mislead.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("Cannot build the GDAL fixtures: write " + LocalPath(path));
}

void MakeLayerFiles(const GdalFixtures& f) {
    // The layer text is spliced into the JSON string as it stands, with no escaping, so the
    // constant must already be valid there. The second layer has a plain name of its own.
    WriteFile(f.lyrx, QByteArray(R"({
  "type" : "CIMLayerDocument",
  "version" : "2.8.0",
  "layers" : ["CIMPATH=map/main_roads.xml"],
  "layerDefinitions" : [
    {"type" : "CIMFeatureLayer", "name" : ")") +
                          kLyrxLayerText + R"(", "uRI" : "CIMPATH=map/main_roads.xml"},
    {"type" : "CIMFeatureLayer", "name" : "Side roads"}
  ]
}
)");
    // The same holds for the text placed in the XML element below. The datasource is a path
    // relative to the folder and names the parcels layer of city.gpkg, which MakeGeopackages
    // writes there.
    WriteFile(f.qlr, QByteArray(R"(<!DOCTYPE qgis-layer-definition>
<qlr>
  <layer-tree-group expanded="1" name="">
    <layer-tree-layer name="parcels" id="parcels_1" providerKey="ogr"/>
  </layer-tree-group>
  <maplayers>
    <maplayer type="vector" geometry="Polygon">
      <id>parcels_1</id>
      <datasource>./city.gpkg|layername=parcels</datasource>
      <layername>)") + kQlrLayerText +
                         R"(</layername>
    </maplayer>
  </maplayers>
</qlr>
)");
    // A binary layer file: a compound-document signature and some bytes.
    WriteFile(f.lyr, QByteArray::fromHex("d0cf11e0a1b11ae1000000000000000000000000000000003e000300"
                                         "feff0900060000000000000000000000"));
    // Stops inside a string with its braces and brackets still open, so a JSON parser must reject
    // it.
    WriteFile(f.brokenLyrx, QByteArray(R"({"layerDefinitions" : [ {"name" : "Cut off)"));
    WriteFile(f.textFile, QByteArray("Survey notes\nNothing spatial in here.\n"));
}

}  // namespace

// The paths are all set before anything is written, since the Make functions read both their
// sources and their targets from f. An exception from any step leaves the files made so far in the
// folder.
GdalFixtures MakeGdalFixtures(const QString& folder) {
    RegisterDrivers();
    const QDir dir(folder);
    GdalFixtures f;
    f.folder = folder;
    f.plainFolder = dir.filePath(QStringLiteral("plain folder"));
    f.shapefile = dir.filePath(QStringLiteral("blocks.shp"));
    f.nanHeaderShapefile = dir.filePath(QStringLiteral("nan_header.shp"));
    f.nullShapesShapefile = dir.filePath(QStringLiteral("null_shapes.shp"));
    f.emptyShapefile = dir.filePath(QStringLiteral("empty.shp"));
    f.geopackage = dir.filePath(QStringLiteral("city.gpkg"));
    f.fileGeodatabase = dir.filePath(QStringLiteral("city.gdb"));
    f.geojson = dir.filePath(QStringLiteral("wells.geojson"));
    f.csv = dir.filePath(QStringLiteral("stations.csv"));
    f.geotiff = dir.filePath(QStringLiteral("dem.tif"));
    f.misnamedGeotiff = dir.filePath(QStringLiteral("dem_tiff.img"));
    f.plainTiff = dir.filePath(QStringLiteral("scan.tif"));
    f.lyrx = dir.filePath(QStringLiteral("roads.lyrx"));
    f.qlr = dir.filePath(QStringLiteral("parcels.qlr"));
    f.lyr = dir.filePath(QStringLiteral("rivers.lyr"));
    f.brokenLyrx = dir.filePath(QStringLiteral("broken.lyrx"));
    f.textFile = dir.filePath(QStringLiteral("notes.txt"));
    f.truncatedGeopackage = dir.filePath(QStringLiteral("truncated.gpkg"));
    f.emptyGeopackage = dir.filePath(QStringLiteral("tables.gpkg"));

    if (!dir.mkpath(f.plainFolder))
        throw std::runtime_error("Cannot build the GDAL fixtures: mkdir " +
                                 LocalPath(f.plainFolder));
    // Copies come after their sources: the NaN header needs blocks.shp, the truncated file
    // city.gpkg and the misnamed one dem.tif. Each Make function closes its datasets on return, so
    // the bytes to copy are on disk by then.
    MakeShapefiles(f);
    MakeNanHeaderShapefile(f);
    MakeGeopackages(f);
    MakeTruncatedCopy(f.geopackage, f.truncatedGeopackage);
    MakeFileGeodatabase(f);
    MakeGeojson(f);
    MakeCsv(f);
    MakeRasters(f);
    MakeMisnamedCopy(f.geotiff, f.misnamedGeotiff);
    MakeLayerFiles(f);
    return f;
}

void MakePointsGeojson(const QString& path, int count, const catalog::Extent& extent) {
    RegisterDrivers();
    GDALDatasetUniquePtr dataset = CreateVectorDataset("GeoJSON", path);
    OGRLayer* layer = CreateLayer(*dataset, "points", nullptr, wkbPoint);
    for (int i = 0; i < count; ++i) {
        // Scatter by the golden ratio inside the extent; the first point is
        // the lower-left corner and the last the upper-right one.
        const double u = std::fmod(i * 0.6180339887498949, 1.0);
        // A second factor, unlike the first, keeps the points off a common diagonal. For i = 1 and
        // an extent from 0 to 100 on both axes the point is about (61.8, 75.5); for i = 2 the
        // fractions wrap to about 0.236 and 0.510.
        const double v = std::fmod(i * 0.7548776662466927, 1.0);
        // With a count of 1 the only point stays at the lower-left corner, because i > 0 fails; a
        // count of 2 gives just the two corners.
        const bool last = i == count - 1 && i > 0;
        const double x = last ? extent.maxX : extent.minX + u * (extent.maxX - extent.minX);
        const double y = last ? extent.maxY : extent.minY + v * (extent.maxY - extent.minY);
        AddPoint(*layer, "p", {x, y});
    }
}

// Built on the first call, and concurrent first callers wait for it. If the build throws, fixtures
// stays uninitialised and the next call tries again in the same folder. The files are shared by
// every caller in the process, so a test that needs to alter one should work on a copy.
const GdalFixtures& SharedFixtures() {
    // Declared before fixtures, so the folder outlives them; its destructor removes the files at
    // exit.
    static const auto folder = std::make_unique<QTemporaryDir>();
    static const GdalFixtures fixtures = [] {
        if (!folder->isValid()) throw std::runtime_error("no temporary folder");
        return MakeGdalFixtures(folder->path());
    }();
    return fixtures;
}

}  // namespace tarvik::testing
