/*
 * Turns a path into a read-only GDAL dataset, or raises an error carrying GDAL's own message.
 * OpenSource registers the drivers, picks the likely ones from the name and from what stands on
 * disk, and tries all of them when those fail. The caller's capture supplies the error text of
 * each attempt and is emptied on success.
 */
#include "import/gdal_open.h"

#include <cpl_vsi.h>

#include <QFile>
#include <QFileInfo>
#include <QLatin1StringView>
#include <initializer_list>
#include <vector>

#include "import/catalog_failure.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;

// The drivers a name calls for, null-terminated, or none for "any". Letting
// GDAL try all of its two hundred drivers on a file geodatabase costs more
// than reading its extent.
std::vector<const char*> DriversForName(const QString& path) {
    const QFileInfo source(path);
    if (KindOfPath(path) == PathKind::Folder) {
        if (source.fileName().endsWith(".gdb"_L1, Qt::CaseInsensitive))
            return {"OpenFileGDB", "FileGDB", nullptr};
        // A folder with another name, such as one full of shapefiles, gets the empty list, so GDAL
        // may try every driver.
        return {};
    }
    struct Suffix {
        QLatin1StringView suffix;
        std::initializer_list<const char*> drivers;
    };
    static const Suffix kSuffixes[] = {
        {"shp"_L1, {"ESRI Shapefile"}},
        {"dbf"_L1, {"ESRI Shapefile"}},
        {"gpkg"_L1, {"GPKG"}},
        {"sqlite"_L1, {"GPKG", "SQLite"}},
        {"geojson"_L1, {"GeoJSON"}},
        {"json"_L1, {"GeoJSON", "ESRIJSON", "TopoJSON"}},
        {"csv"_L1, {"CSV"}},
        {"kml"_L1, {"LIBKML", "KML"}},
        {"gml"_L1, {"GML"}},
        {"gpx"_L1, {"GPX"}},
        {"tab"_L1, {"MapInfo File"}},
        {"mif"_L1, {"MapInfo File"}},
        {"fgb"_L1, {"FlatGeobuf"}},
        {"tif"_L1, {"GTiff"}},
        {"tiff"_L1, {"GTiff"}},
        {"img"_L1, {"HFA"}},
        {"asc"_L1, {"AAIGrid"}},
        {"jp2"_L1, {"JP2OpenJPEG"}},
    };
    // Only the part after the last dot counts, in any case: "Roads.SHP" finds "shp", while
    // "roads.shp.zip" gives "zip", which has no entry and so means any driver.
    const QString suffix = source.suffix().toLower();
    for (const Suffix& entry : kSuffixes) {
        if (entry.suffix != suffix) continue;
        std::vector<const char*> drivers(entry.drivers);
        drivers.push_back(nullptr);
        return drivers;
    }
    return {};
}

GDALDatasetUniquePtr Open(const QByteArray& path, unsigned int kinds,
                          const std::vector<const char*>& drivers) {
    // An empty list becomes a null pointer, which GDAL takes as no restriction. The verbose flag
    // makes a failed open report an error, which OpenSource needs for its message.
    return GDALDatasetUniquePtr(GDALDataset::Open(path.constData(),
                                                  kinds | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                                  drivers.empty() ? nullptr : drivers.data()));
}

}  // namespace

QByteArray GdalPath(const QString& path) { return QFile::encodeName(path); }

PathKind KindOfPath(const QString& path) {
    VSIStatBufL stat{};
    // GDAL's own stat also understands its virtual paths, such as those under /vsizip/, which Qt's
    // file classes do not.
    if (path.isEmpty() || VSIStatExL(GdalPath(path).constData(), &stat,
                                     VSI_STAT_EXISTS_FLAG | VSI_STAT_NATURE_FLAG) != 0)
        return PathKind::Missing;
    if (VSI_ISREG(stat.st_mode)) return PathKind::File;
    if (VSI_ISDIR(stat.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

void EnsureGdalDrivers() {
    // A local static is initialized once, even when several threads arrive together, so later
    // calls cost next to nothing.
    static const bool registered = [] {
        GDALAllRegister();
        return true;
    }();
    (void)registered;
}

bool GdalRecognizes(const QString& source) {
    GdalErrorCapture capture;
    EnsureGdalDrivers();
    return GDALIdentifyDriverEx(GdalPath(source).constData(), GDAL_OF_VECTOR | GDAL_OF_RASTER,
                                nullptr, nullptr) != nullptr;
}

GDALDatasetUniquePtr OpenSource(const QString& source, unsigned int kinds,
                                GdalErrorCapture& capture) {
    EnsureGdalDrivers();
    const QByteArray path = GdalPath(source);
    const std::vector<const char*> drivers = DriversForName(source);
    GDALDatasetUniquePtr dataset = Open(path, kinds, drivers);
    if (!dataset && !drivers.empty()) {
        // Named like one format, written in another: let every driver try,
        // but tell the user what the expected driver found wrong.
        const QString expectedDriverSaid = capture.message();
        // Emptied before the second attempt so that the two attempts' errors do not mix; the first
        // message is already copied.
        capture.forget();
        dataset = Open(path, kinds, {});
        if (!dataset && !expectedDriverSaid.isEmpty()) RaiseCannotRead(source, expectedDriverSaid);
    }
    // Reached without a dataset when the name called for no driver, or when the expected driver
    // failed without a message.
    if (!dataset) RaiseCannotRead(source, capture.message());
    // A file that opened only on the second attempt may have left errors from drivers that refused
    // it; the caller gets the capture without them.
    capture.forget();
    return dataset;
}

}  // namespace tarvik::catalog
