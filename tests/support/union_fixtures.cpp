#include "tests/support/union_fixtures.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <stdexcept>
#include <string>

namespace tarvik::testing {
namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("Cannot build the union fixtures: " + what + ": " +
                             CPLGetLastErrorMsg());
}

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

GDALDatasetUniquePtr Create(const char* driverName, const QString& path) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    if (driver == nullptr) Fail(std::string("no driver ") + driverName);
    GDALDatasetUniquePtr dataset(
        driver->Create(Local(path).c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset) Fail("create " + Local(path));
    return dataset;
}

GDALDatasetUniquePtr OpenForUpdate(const QString& path) {
    GDALDatasetUniquePtr dataset(
        GDALDataset::Open(Local(path).c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    if (!dataset) Fail("open " + Local(path));
    return dataset;
}

// An envelope's two corners as a two-point line: the layer's extent is it.
void AddLayer(GDALDataset& dataset, const char* name, int epsg, const catalog::Extent& extent,
              const char* featureDataset = nullptr) {
    OGRSpatialReference srs;
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (epsg != 0 && srs.importFromEPSG(epsg) != OGRERR_NONE) Fail("EPSG:" + std::to_string(epsg));
    const std::string option =
        featureDataset ? std::string("FEATURE_DATASET=") + featureDataset : std::string();
    const char* options[] = {featureDataset ? option.c_str() : nullptr, nullptr};
    OGRLayer* layer = dataset.CreateLayer(name, epsg != 0 ? &srs : nullptr, wkbLineString,
                                          const_cast<char**>(options));
    if (layer == nullptr) Fail(std::string("create layer ") + name);
    OGRLineString line;
    line.addPoint(extent.minX, extent.minY);
    line.addPoint(extent.maxX, extent.maxY);
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
    feature->SetGeometry(&line);
    if (layer->CreateFeature(feature.get()) != OGRERR_NONE) Fail(std::string("feature in ") + name);
}

QSet<QString> Tables(const QString& geodatabase) {
    const QStringList names =
        QDir(geodatabase).entryList({QStringLiteral("*.gdbtable")}, QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

// rails is added in a second session, so that the one table that session
// adds is known to be its; cutting it short leaves its header readable.
void MakeDamagedGeodatabase(const QString& path) {
    {
        GDALDatasetUniquePtr dataset = Create("OpenFileGDB", path);
        AddLayer(*dataset, "roads", 25833, {600000.5, 6600000.25, 602000.5, 6601500.75},
                 "Transport");
    }
    const QSet<QString> before = Tables(path);
    {
        GDALDatasetUniquePtr dataset = OpenForUpdate(path);
        AddLayer(*dataset, "rails", 25833, {599000.75, 6601000.0, 601000.0, 6602000.75},
                 "Transport");
    }
    const QSet<QString> added = Tables(path) - before;
    if (added.size() != 1) Fail("find the table of rails");
    QFile table(QDir(path).filePath(*added.begin()));
    if (!table.resize(table.size() / 2)) Fail("truncate " + Local(table.fileName()));
}

}  // namespace

UnionFixtures MakeUnionFixtures(const QString& folder) {
    GDALAllRegister();
    const QDir dir(folder);
    UnionFixtures f;
    f.damagedGeodatabase = dir.filePath(QStringLiteral("damaged.gdb"));
    f.mixedGeopackage = dir.filePath(QStringLiteral("mixed.gpkg"));
    f.mixedGeodatabase = dir.filePath(QStringLiteral("mixed.gdb"));
    f.britishShapefile = dir.filePath(QStringLiteral("grid.shp"));
    f.localShapefile = dir.filePath(QStringLiteral("local.shp"));

    MakeDamagedGeodatabase(f.damagedGeodatabase);
    {
        GDALDatasetUniquePtr gpkg = Create("GPKG", f.mixedGeopackage);
        AddLayer(*gpkg, "tracts", 32618, kTractsExtent);
        AddLayer(*gpkg, "wells", 4267, kWellsExtent);
    }
    {
        GDALDatasetUniquePtr gdb = Create("OpenFileGDB", f.mixedGeodatabase);
        // A feature dataset holds one system only; the root holds any.
        AddLayer(*gdb, "tracts", 32618, kTractsExtent);
        AddLayer(*gdb, "wells", 4267, kWellsExtent);
    }
    AddLayer(*Create("ESRI Shapefile", f.britishShapefile), "grid", 27700, kGridExtent);
    AddLayer(*Create("ESRI Shapefile", f.localShapefile), "local", 0, kGridExtent);
    return f;
}

}  // namespace tarvik::testing
