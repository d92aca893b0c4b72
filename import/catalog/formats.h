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
    FromHeader,        // the header's extent, which the format's writers
                       // write once from the features; the geometries when
                       // the header has none
    ShapefileRecords,  // every record's vertices, through the .shx; the
                       // geometries when the files disagree
    GeopackageBlobs,   // the bounds in each geometry blob's header, by SQL
    FromGeometries,    // every geometry read
    RasterCorners,     // the bounding box of the raster's four corners
    GeoJsonText,       // the file's text read by path, not opened in GDAL,
                       // whose open parses the whole file; every geometry
                       // read in GDAL when the text is GDAL's to judge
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
    // The details pane's kind for a container or a single layer, or the
    // format of a layer file; empty: made from GDAL's driver name.
    QLatin1StringView label;
    ExtentMethod extent;
    // For text formats: where the coordinates may be; null: the driver knows.
    const CoordinateColumns* columns = nullptr;
};

// The format a file or folder name calls for, or null.
const Format* FormatOfName(const QString& name, bool folder);

// The format of an opened dataset, by the driver that opened it: the first
// row that lists the driver, or null.
const Format* FormatOfDataset(GDALDataset& dataset);

// The type of a file or folder in a folder listing, by its name alone.
ItemType ItemTypeOfName(const QString& name, bool folder);

// How the extent of a vector layer of `dataset` is read.
ExtentMethod LayerExtentMethod(GDALDataset& dataset);

}  // namespace tarvik::catalog
