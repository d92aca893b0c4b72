#pragma once

// Small datasets of every kind the catalog reads, written with GDAL into a
// folder the test owns. Each spatial fixture is built from the extent
// constants below, so a test compares against numbers it can see.

#include <QString>

#include "import/catalog/catalog.h"

namespace tarvik::testing {

struct GdalFixtures {
    QString folder;               // the folder holding all of them
    QString plainFolder;          // an empty subfolder
    QString shapefile;            // "blocks.shp": polygons
    QString nanHeaderShapefile;   // "nan_header.shp": blocks.shp with NaN header bounds
    QString nullShapesShapefile;  // "null_shapes.shp": two features, neither with a shape
    QString emptyShapefile;       // "empty.shp": a polygon layer with no features
    QString geopackage;           // "city.gpkg": layers "parcels" and "roads", table "owners";
                                  // gpkg_contents extents made stale (too small); parcels
                                  // also holds a feature without and one with an empty geometry
    QString fileGeodatabase;      // "city.gdb": feature dataset "Transport" with "roads" and
                                  // "rails", a root table "owners", a root feature class "parks"
    QString geojson;              // "wells.geojson": points, one feature without and one
                                  // with an empty geometry
    QString csv;                  // "stations.csv": points as WKT, with an empty and a
                                  // missing geometry
    QString geotiff;              // "dem.tif": georeferenced, rotated geotransform
    QString misnamedGeotiff;      // "dem_tiff.img": dem.tif under another format's suffix
    QString plainTiff;            // "scan.tif": no georeferencing
    QString lyrx, qlr, lyr;       // "roads.lyrx", "parcels.qlr", "rivers.lyr"
    QString brokenLyrx;           // "broken.lyrx": not JSON
    QString textFile;             // "notes.txt"
    QString truncatedGeopackage;  // "truncated.gpkg": city.gpkg cut in half
    QString emptyGeopackage;      // "tables.gpkg": only the table "notes"
};

// Every fixture above, made once for the process in a folder of its own.
const GdalFixtures& SharedFixtures();

// The layer texts the layer files name themselves by.
inline constexpr char kLyrxLayerText[] = "Main roads";
inline constexpr char kQlrLayerText[] = "Parcels 2024";
inline constexpr char kLyrLayerText[] = "rivers";         // the file name: .lyr is not parsed
inline constexpr char kBrokenLyrxLayerText[] = "broken";  // the file name: parsing failed

// The true extents (minX, minY, maxX, maxY) the fixtures are built with.
// Coordinates are binary fractions, so every bound survives any format exactly.
inline constexpr catalog::Extent kShapefileExtent{1000.25, 2000.5, 1200.0 + 100.75,
                                                  2200.0 + 100.125};
inline constexpr catalog::Extent kParcelsExtent{500000.5, 4000000.25, 500000.5 + 900.25,
                                                4000000.25 + 800.5};
inline constexpr catalog::Extent kRoadsExtent{499000.0 - 0.75, 4000400.0, 500400.5,
                                              4000400.0 + 1200.25};
// Parcels' minimum Y and maximum X, roads' minimum X and maximum Y.
inline constexpr catalog::Extent kGeopackageExtent{kRoadsExtent.minX, kParcelsExtent.minY,
                                                   kParcelsExtent.maxX, kRoadsExtent.maxY};
// What gpkg_contents claims instead: a box well inside each layer.
inline constexpr catalog::Extent kParcelsStaleExtent{500100.0, 4000100.0, 500200.0, 4000200.0};
inline constexpr catalog::Extent kRoadsStaleExtent{499500.0, 4000500.0, 499600.0, 4000600.0};

inline constexpr catalog::Extent kFgdbRoadsExtent{600000.5, 6600000.25, 600000.5 + 2000.0,
                                                  6600000.25 + 1500.5};
inline constexpr catalog::Extent kFgdbRailsExtent{599000.75, 6601000.0, 601000.0,
                                                  6601000.0 + 1000.75};
inline constexpr catalog::Extent kFgdbParksExtent{603000.0, 6598000.5, 603000.0 + 250.25,
                                                  6598000.5 + 125.5};
// Roads' minimum Y and maximum X, rails' minimum X and maximum Y.
inline constexpr catalog::Extent kTransportExtent{kFgdbRailsExtent.minX, kFgdbRoadsExtent.minY,
                                                  kFgdbRoadsExtent.maxX, kFgdbRailsExtent.maxY};
// Transport and parks: parks reaches furthest east and south.
inline constexpr catalog::Extent kFgdbExtent{kFgdbRailsExtent.minX, kFgdbParksExtent.minY,
                                             kFgdbParksExtent.maxX, kFgdbRailsExtent.maxY};

inline constexpr catalog::Extent kGeojsonExtent{10.5, 59.25, 10.5 + 0.75, 59.25 + 0.5};
inline constexpr catalog::Extent kCsvExtent{-120.5, 35.25, -120.5 + 2.5, 35.25 + 1.125};

// dem.tif: 10 columns, 20 rows, origin (500000, 4000000), pixel 10 by -10,
// rotation terms 2 (x per row) and 1 (y per column). Corners:
// (0,0) -> (500000, 4000000)       (10,0)  -> (500100, 4000010)
// (0,20) -> (500040, 3999800)      (10,20) -> (500140, 3999810)
inline constexpr int kGeotiffColumns = 10;
inline constexpr int kGeotiffRows = 20;
inline constexpr double kGeotiffTransform[6] = {500000.0, 10.0, 2.0, 4000000.0, 1.0, -10.0};
inline constexpr catalog::Extent kGeotiffExtent{
    500000.0, 4000000.0 - 20 * 10.0, 500000.0 + 10 * 10.0 + 20 * 2.0, 4000000.0 + 10 * 1.0};

// scan.tif: a grid without georeferencing.
inline constexpr int kPlainTiffColumns = 8;
inline constexpr int kPlainTiffRows = 8;

// Builds every fixture under `folder` (which must exist) and returns their
// paths. Throws std::runtime_error with GDAL's message when GDAL cannot.
GdalFixtures MakeGdalFixtures(const QString& folder);

// A GeoJSON file of `count` points spread over `extent` (its corners
// included), for scans long enough to report progress.
void MakePointsGeojson(const QString& path, int count, const catalog::Extent& extent);

}  // namespace tarvik::testing
