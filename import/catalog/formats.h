#pragma once

// The one table of the formats the catalog knows. Adding or changing a
// format is a row in formats.cpp; a new way of reading an extent is one
// ExtentMethod value and its reader in layer_extent.cpp.

#include <gdal_priv.h>

#include <QLatin1StringView>
#include <QString>
#include <initializer_list>

#include "import/catalog/catalog.h"

namespace tarvik::catalog {

// How the true extent of a format's data is read.
enum class ExtentMethod {
    ShapefileRecords,  // every record's vertices, through the .shx; the
                       // geometries when the files disagree
    GeopackageBlobs,   // every geometry blob's WKB, read with SQLite
    FileGdbTables,     // every row's vertices in the class's .gdbtable; the
                       // geometries when the table is GDAL's to judge
    FromGeometries,    // every geometry read
    RasterCorners,     // the bounding box of the raster's four corners
    GeoJsonText,       // the file's text read by path, not opened in GDAL,
                       // whose open parses the whole file; every geometry
                       // read in GDAL when the text is GDAL's to judge
    GeoJsonSequence,   // the same, its records first read on all cores
    CsvText,           // the text of the layer's file, once GDAL's layer is
                       // seen to match it; the geometries when it does not
    // Every FlatGeobuf feature's coordinates, found by their size prefixes;
    // the geometries when the file disagrees.
    FlatGeobufFeatures,
};

// The column names a text format's driver is told to take coordinates from,
// in the order tried.
struct CoordinateColumns {
    std::initializer_list<const char*> x;
    std::initializer_list<const char*> y;
    std::initializer_list<const char*> geometry;  // well-known text
};

struct Format {
    std::initializer_list<QLatin1StringView> suffixes;  // lower case, without the dot
    bool folder;                                        // a folder (x.gdb), not a file
    EntryKind kind;
    // The GDAL drivers tried first, in order, on a name with one of the
    // suffixes; none: every driver.
    std::initializer_list<const char*> drivers;
    // The format's name in an item's kind (see KindOfItem), or the format of
    // a layer file; empty: GDAL's short name of the driver that opened it.
    QLatin1StringView name;
    ExtentMethod extent;
    // For text formats: where the coordinates may be; null: the driver knows.
    const CoordinateColumns* columns = nullptr;
    // Plain files share the suffix (package.json, a tab-separated .tab, a
    // signature's .asc): one that no driver claims is no broken dataset.
    bool sharedSuffix = false;
};

// The format a file or folder name calls for, or null.
const Format* FormatOfName(const QString& name, bool folder);

// The format of an opened dataset, by the driver that opened it: the first
// row that lists the driver, or null.
const Format* FormatOfDataset(GDALDataset& dataset);

// Whether a file of this name that no GDAL driver can read is a broken
// dataset: its suffix is a format's, and plain files do not share it.
bool NameIsOnlyData(const QString& name);

// The type of a file or folder in a folder listing, by its name alone.
ItemType ItemTypeOfName(const QString& name, bool folder);

// What an item of `dataset` is, in the one vocabulary of the details pane
// and the inventory: the format's name, then "layer" or "raster"; a
// container by the name alone, a file of several layers of a format that is
// no container as its "data source": "GeoPackage", "GeoPackage layer",
// "Shapefile layer", "GeoTIFF raster", "PNG raster", "KML data source".
// `kind` is Container, Layer or Raster.
QString KindOfItem(GDALDataset& dataset, EntryKind kind);

// How the extent of a vector layer of `dataset` is read.
ExtentMethod LayerExtentMethod(GDALDataset& dataset);

}  // namespace tarvik::catalog
