#pragma once

// What the catalog dialog and the Import and Add commands need to know of
// the data on disk. Listing a folder is cheap (names only); everything else
// opens the data with GDAL, and only when the user selects, opens or picks
// an item.
//
// A catalog path names an item the way the location field accepts it: a file
// or folder path, and for an item inside a container the container's path,
// "/", the feature dataset if any and "/", the layer name, for example
// "/data/city.gdb/Transport/roads" or "/data/parcels.gpkg/parcels".

#include <QDateTime>
#include <QString>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/coordinate_system.h"
#include "check/check_grid.h"

namespace tarvik::catalog {

enum class EntryKind {
    Folder,          // a plain folder: navigated, never opened as data
    Container,       // a file geodatabase folder, GeoPackage, SpatiaLite, other multi-layer source
    FeatureDataset,  // a group of layers inside a file geodatabase
    Layer,           // a vector layer (with or without a geometry field)
    Raster,          // a raster file
    LayerFile,       // .lyrx, .qlr, .lyr: points at data, holds none
    File,            // any other file; what it is shows only when GDAL opens it
};

// What an item is, finer than its kind, for its icon and its Kind column.
// A layer's geometry shows only inside a container, where GDAL knows it
// without reading features; a file in a folder shows by its format.
enum class ItemType {
    Folder,
    FileGeodatabase,
    GeoPackage,
    OtherContainer,
    FeatureDataset,
    Schema,  // of a database
    Shapefile,
    GeoJson,
    OtherLayer,
    PointFeatureClass,
    LineFeatureClass,
    PolygonFeatureClass,
    FeatureClass,  // a geometry that is none of the three, or unknown
    Table,         // no geometry field
    Raster,
    LayerFile,
    File,
};

// A file's time as the directory gives it. Qt 6.4 converts every QFileInfo
// time to local time, which costs more than the rest of a listing; only the
// rows a view paints need that.
struct FileTime {
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    qint64 msecsSinceEpoch = kNone;  // UTC

    bool isValid() const { return msecsSinceEpoch != kNone; }
    QDateTime toLocalTime() const {
        return isValid() ? QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch) : QDateTime();
    }
    auto operator<=>(const FileTime&) const = default;
};

struct Entry {
    QString name;         // as listed
    QString catalogPath;  // full catalog path
    EntryKind kind;
    ItemType type;
    bool listedFirst;            // a folder on disk or a feature dataset
    std::optional<qint64> size;  // of a file on disk; none for folders and items in containers
    FileTime modified;           // of a file or folder on disk; invalid in containers
};

struct Extent {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    bool operator==(const Extent&) const = default;
};

// A folder's items, told apart by name and cheap identification only:
// folders first, then files, each sorted by name (case-insensitive), with
// the size and time the directory listing gives.
// Raises a Failure when the folder cannot be read.
std::vector<Entry> ListFolder(const QString& folderPath);

// Raises ListFolder's Failure for a folder it cannot list, without reading it.
void RequireListableFolder(const QString& folderPath);

// ListFolder's items in successive parts, each continuing ListFolder's order,
// for a view that shows the first items before the rest. The first part
// comes once the names are read (no order is known sooner) and is every
// item of a small folder; the sizes and times of the rest are read part by
// part. `deliver` returning false ends the listing. Raises as ListFolder.
using ListingPart = std::function<bool(std::vector<Entry>&& part)>;
void ListFolderInParts(const QString& folderPath, const ListingPart& deliver);

// The feature datasets and layers directly inside a container, or the
// layers of a feature dataset. Raises a Failure with GDAL's message when
// the data cannot be opened.
std::vector<Entry> ListContainer(const QString& catalogPath);

// Whether a catalog path is something the dialog opens (a folder, a
// container or a feature dataset) rather than picks.
bool IsBrowsable(const QString& catalogPath);

struct RasterGrid {
    int columns = 0;
    int rows = 0;
    double cellWidth = 0;  // along a row, in the coordinate system's unit
    double cellHeight = 0;
    bool operator==(const RasterGrid&) const = default;
};

struct Details {
    QString kind;          // "Shapefile layer", "File geodatabase", "Raster", "Layer file", ...
    QString format;        // GDAL driver's long name
    QString geometryType;  // "Polygon", "Point", ... or empty
    std::optional<long long> featureCount;
    QString coordinateSystem;      // name of the CRS, or empty
    QString coordinateSystemCode;  // "EPSG:25832", or empty
    QString coordinateSystemUnit;  // "metre", "degree", ..., or empty
    std::optional<RasterGrid> grid;
    std::optional<Extent> extent;  // as cheap as GDAL gives it (never a scan)
    // The extent is the one the file stores for the layer, which its
    // writers may have left stale, not one read from the geometries.
    bool extentAsStored = false;
    // A file geodatabase feature class's grid, from its definition.
    std::optional<check::CheckGrid> storageGrid;
};

// For the dialog's details pane. Raises a Failure with GDAL's message, or
// the reason the item cannot be opened at all (see Identify).
Details ReadDetails(const QString& catalogPath);

enum class PickKind { LayerFile, Dataset, Other };

struct Pick {
    PickKind kind = PickKind::Other;
    QString layerText;    // for a layer file: the text the layer names itself by
    QString catalogText;  // the full catalog path
};

// What a picked catalog path is. A file GDAL cannot open as data, a plain
// document or a plain folder is Other; a dataset without a spatial extent
// is still a Dataset (ReadExtent then raises "Exception on dataset").
// Raises "There is nothing at <path>" for an item gone since it was listed,
// "Cannot read <path>: <reason>" for one the user may not read, and refuses
// a FIFO, socket or device before anything opens it, which could block.
Pick Identify(const QString& catalogPath);

// Called now and then during a long read with the share done (0 to 1);
// returning false cancels the read.
using Progress = std::function<bool(double fraction)>;

// The data's true extent: for a layer, from its geometries wherever a
// header may be stale; for a container or a feature dataset picked whole,
// the union of its spatial layers; for a raster, the bounding box of its
// four corners. Raises the 0x80040001 "Exception on dataset" failure for a
// dataset without a spatial extent, a Failure whose description says so for
// a layer with no features, and a Failure with GDAL's message for a broken
// file. Returns nothing when the progress callback cancelled the read.
std::optional<Extent> ReadExtent(const QString& catalogPath, const Progress& progress);

struct DatasetExtent {
    Extent extent;
    std::optional<CoordinateSystem> system;  // the extent's; nothing when the data has none
    // The data's own systems that were transformed into `system`, each once.
    std::vector<CoordinateSystem> reprojectedFrom = {};
    // Of every Z and M value the geometries store, read as the extent is;
    // a raster has none.
    ZmRanges ranges = {};
    bool operator==(const DatasetExtent&) const = default;
};

// ReadExtent with the extent's coordinate system and the Z and M ranges:
// `target` when given, else the data's own (a container's first spatial
// layer's). Every layer in another system is read vertex by vertex, each
// vertex transformed into it, and a raster's footprint with densified
// edges; layers without a system are taken as in it. A vertex that cannot
// be transformed raises "Cannot reproject ..." naming the data and both
// systems; any layer that cannot be read raises with GDAL's reason. Nothing
// partial is ever returned.
std::optional<DatasetExtent> ReadDatasetExtent(
    const QString& catalogPath, const Progress& progress,
    const std::optional<CoordinateSystem>& target = std::nullopt);

// Whether two systems' keys describe the same system, as GDAL judges it;
// the axis order a dataset uses does not count.
bool SameCoordinateSystem(const QString& key, const QString& otherKey);

}  // namespace tarvik::catalog
