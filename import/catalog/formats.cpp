/*
 * Answers what a name calls for and what an opened dataset is from one constant table, kFormats.
 * Names are looked up by suffix and datasets by the driver that opened them; both searches run
 * from the top and stop at the first match, so the order of the rows matters. The other functions
 * build on these two lookups and fall back to a general answer when no row fits. The rows live as
 * long as the program, so callers may keep the pointers they get.
 */
#include "import/catalog/formats.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "import/catalog/gdal_open.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;
using enum EntryKind;
using enum ExtentMethod;

// As users name them; the driver compares without regard to case.
const CoordinateColumns kCsvColumns{
    {"x", "lon", "long", "lng", "longitude", "easting", "x_coord", "xcoord", "point_x"},
    {"y", "lat", "latitude", "northing", "y_coord", "ycoord", "point_y"},
    {"wkt", "geom", "geometry", "the_geom", "wkt_geom"},
};

// A suffix and a driver each belong to the first row that lists them.
const Format kFormats[] = {
    // suffixes, folder, kind, drivers, name, extent
    {{"gdb"_L1}, true, Container, {"OpenFileGDB", "FileGDB"}, "File geodatabase"_L1, FileGdbTables},
    {{"lyrx"_L1}, false, LayerFile, {}, "Layer file (.lyrx)"_L1, FromGeometries},
    {{"qlr"_L1}, false, LayerFile, {}, "QGIS layer definition"_L1, FromGeometries},
    {{"lyr"_L1}, false, LayerFile, {}, "Layer file (.lyr)"_L1, FromGeometries},
    {{"gpkg"_L1}, false, Container, {"GPKG"}, "GeoPackage"_L1, GeopackageBlobs},
    {{"sqlite"_L1}, false, Container, {"GPKG", "SQLite"}, "SQLite"_L1, FromGeometries},
    {{"spatialite"_L1, "mdb"_L1}, false, Container, {}, {}, FromGeometries},
    {{"shp"_L1, "dbf"_L1}, false, Layer, {"ESRI Shapefile"}, "Shapefile"_L1, ShapefileRecords},
    {{"geojson"_L1}, false, Layer, {"GeoJSON"}, {}, GeoJsonText},
    {{"geojsonl"_L1, "geojsons"_L1},
     false,
     Layer,
     {"GeoJSONSeq"},
     "GeoJSON sequence"_L1,
     GeoJsonSequence},
    {{"json"_L1},
     false,
     Layer,
     {"GeoJSON", "ESRIJSON", "TopoJSON"},
     {},
     FromGeometries,
     nullptr,
     true},
    {{"csv"_L1}, false, Layer, {"CSV"}, {}, CsvText, &kCsvColumns, true},
    {{"tsv"_L1}, false, Layer, {}, {}, FromGeometries, nullptr, true},
    {{"kml"_L1}, false, Layer, {"LIBKML", "KML"}, "KML"_L1, FromGeometries},
    {{"gml"_L1}, false, Layer, {"GML"}, {}, FromGeometries},
    {{"gpx"_L1}, false, Layer, {"GPX"}, {}, FromGeometries},
    {{"tab"_L1, "mif"_L1},
     false,
     Layer,
     {"MapInfo File"},
     "MapInfo"_L1,
     FromGeometries,
     nullptr,
     true},
    {{"fgb"_L1}, false, Layer, {"FlatGeobuf"}, {}, FlatGeobufFeatures},
    {{"topojson"_L1, "kmz"_L1, "dxf"_L1, "dgn"_L1, "e00"_L1}, false, Layer, {}, {}, FromGeometries},
    {{"tif"_L1, "tiff"_L1}, false, Raster, {"GTiff"}, "GeoTIFF"_L1, RasterCorners},
    {{"img"_L1}, false, Raster, {"HFA"}, "Erdas Imagine"_L1, RasterCorners},
    {{"asc"_L1}, false, Raster, {"AAIGrid"}, "ASCII grid"_L1, RasterCorners, nullptr, true},
    {{"jp2"_L1}, false, Raster, {"JP2OpenJPEG"}, "JPEG 2000"_L1, RasterCorners},
    {{"j2k"_L1, "vrt"_L1, "ecw"_L1, "sid"_L1, "dem"_L1, "dt0"_L1, "dt1"_L1, "dt2"_L1, "nc"_L1,
      "bil"_L1, "grd"_L1, "hgt"_L1},
     false,
     Raster,
     {},
     {},
     RasterCorners},
};

// The part after the last dot, lower case; empty when there is none.
QString Suffix(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in front only hides a name and starts no suffix: ".gdb" gives nothing, "Roads.SHP"
    // gives "shp", and "a.shp.xml" gives "xml". A name ending in a dot gives an empty suffix too.
    return dot <= 0 ? QString() : name.mid(dot + 1).toLower();
}

// Formats with an icon of their own; every other format looks like its kind.
struct OwnType {
    QLatin1StringView suffix;
    ItemType type;
};
// ItemTypeOfName looks here only after kFormats has a row for the name, so a suffix needs a row
// there as well. "dbf" shares the shapefile's row but is shown as a table.
constexpr OwnType kOwnTypes[] = {
    {"gdb"_L1, ItemType::FileGeodatabase}, {"gpkg"_L1, ItemType::GeoPackage},
    {"shp"_L1, ItemType::Shapefile},       {"dbf"_L1, ItemType::Table},
    {"geojson"_L1, ItemType::GeoJson},     {"json"_L1, ItemType::GeoJson},
};

// The switch has no default, so that a compiler can warn of a kind left out. File leaves it for
// the return below.
ItemType TypeOfKind(EntryKind kind) {
    switch (kind) {
        case Folder:
            return ItemType::Folder;
        case Container:
            return ItemType::OtherContainer;
        case FeatureDataset:
            return ItemType::FeatureDataset;
        case Layer:
            return ItemType::OtherLayer;
        case Raster:
            return ItemType::Raster;
        case LayerFile:
            return ItemType::LayerFile;
        case File:
            break;
    }
    return ItemType::File;
}

// Takes a test instead of a value because the drivers are C strings, which == between two pointers
// would compare by address. An empty list gives false, so a row without drivers is never the
// format of a dataset.
template <typename T, typename Equal>
bool Lists(std::initializer_list<T> values, Equal equal) {
    return std::any_of(values.begin(), values.end(), equal);
}

}  // namespace

const Format* FormatOfName(const QString& name, bool folder) {
    const QString suffix = Suffix(name);
    if (suffix.isEmpty()) return nullptr;
    const auto row = std::find_if(std::begin(kFormats), std::end(kFormats), [&](const Format& f) {
        // The suffix alone is not enough: a plain file "x.gdb" and a folder "x.shp" both find no
        // row.
        return f.folder == folder &&
               Lists(f.suffixes, [&](QLatin1StringView s) { return s == suffix; });
    });
    return row == std::end(kFormats) ? nullptr : row;
}

const Format* FormatOfDataset(GDALDataset& dataset) {
    // GPKG stands in the "gpkg" row and again in the "sqlite" row below it. The upper one wins, so
    // a .sqlite file that GPKG opened is a GeoPackage here, whatever its name says. A dataset
    // without a driver has an empty name and matches no row.
    const std::string driver = DriverName(dataset);
    const auto row = std::find_if(std::begin(kFormats), std::end(kFormats), [&](const Format& f) {
        return Lists(f.drivers, [&](const char* d) { return driver == d; });
    });
    return row == std::end(kFormats) ? nullptr : row;
}

bool NameIsOnlyData(const QString& name) {
    const Format* format = FormatOfName(name, false);
    return format != nullptr && !format->sharedSuffix;
}

ItemType ItemTypeOfName(const QString& name, bool folder) {
    const Format* format = FormatOfName(name, folder);
    if (format == nullptr) return folder ? ItemType::Folder : ItemType::File;
    const QString suffix = Suffix(name);
    const auto own = std::find_if(std::begin(kOwnTypes), std::end(kOwnTypes),
                                  [&](const OwnType& t) { return t.suffix == suffix; });
    // The suffix's own type goes before that of the row's kind: "a.gpkg" becomes GeoPackage, while
    // "a.sqlite", also a Container, becomes OtherContainer.
    return own != std::end(kOwnTypes) ? own->type : TypeOfKind(format->kind);
}

QString KindOfItem(GDALDataset& dataset, EntryKind kind) {
    const Format* format = FormatOfDataset(dataset);
    // The CSV row has no name, so its layers are called by GDAL's driver name, "CSV layer"; so are
    // those of a driver that has no row.
    const QString name = format != nullptr && !format->name.isEmpty()
                             ? QString(format->name)
                             : QString::fromStdString(DriverName(dataset));
    switch (kind) {
        case Container:
            // `kind` tells what this item is, format->kind what its format is as a rule. They
            // differ for a KML file opened as a container: its row says Layer, so "data source" is
            // added.
            return format != nullptr && format->kind == Container ? name : name + u" data source"_s;
        case Raster:
            return name + u" raster"_s;
        default:
            return name + u" layer"_s;
    }
}

ExtentMethod LayerExtentMethod(GDALDataset& dataset) {
    const Format* format = FormatOfDataset(dataset);
    // A raster format's vector layers, if any, have only their geometries.
    if (format == nullptr || format->extent == RasterCorners) return FromGeometries;
    // Goes by the driver, not the suffix: a .json file opened by GeoJSON gets GeoJsonText from the
    // "geojson" row, though the "json" row says FromGeometries. That one holds for ESRIJSON and
    // TopoJSON, which no earlier row lists.
    return format->extent;
}

}  // namespace tarvik::catalog
