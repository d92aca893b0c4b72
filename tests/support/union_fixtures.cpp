/*
 * Writes small vector datasets whose layers each hold a single line, then damages one of them on
 * purpose. MakeUnionFixtures fixes the paths, registers the drivers and builds the datasets one by
 * one through AddLayer. Each dataset is closed before the next step, so that its files are
 * complete on disk. A step that fails ends in FailFixture.
 */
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

#include "tests/support/fixture_writing.h"

namespace tarvik::testing {
namespace {

GDALDatasetUniquePtr OpenForUpdate(const QString& path) {
    GDALDatasetUniquePtr dataset(
        GDALDataset::Open(LocalPath(path).c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    if (!dataset) FailFixture("open " + LocalPath(path));
    return dataset;
}

// An envelope's two corners as a two-point line: the layer's extent is it.
void AddLayer(GDALDataset& dataset, const char* name, int epsg, const catalog::Extent& extent,
              const char* featureDataset = nullptr) {
    OGRSpatialReference srs;
    // Coordinates are given as x then y. EPSG defines 4267 with latitude first, so without this
    // the wells' -74.5, 40.25 would be taken as latitude -74.5.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // Code 0 stands for no coordinate system: the import is skipped and the layer is created with
    // a null one.
    if (epsg != 0 && srs.importFromEPSG(epsg) != OGRERR_NONE)
        FailFixture("EPSG:" + std::to_string(epsg));
    // Kept in a named string because the options array below points into it until the layer is
    // created.
    const std::string option =
        featureDataset ? std::string("FEATURE_DATASET=") + featureDataset : std::string();
    // GDAL reads options up to the first null, so without a feature dataset the list is simply
    // empty.
    const char* options[] = {featureDataset ? option.c_str() : nullptr, nullptr};
    OGRLayer* layer = dataset.CreateLayer(name, epsg != 0 ? &srs : nullptr, wkbLineString,
                                          const_cast<char**>(options));
    if (layer == nullptr) FailFixture(std::string("create layer ") + name);
    OGRLineString line;
    // For kGridExtent the line runs from (530000, 180000.5) to (531000.25, 181000), giving an
    // extent 1000.25 wide and 999.5 high.
    line.addPoint(extent.minX, extent.minY);
    line.addPoint(extent.maxX, extent.maxY);
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
    // SetGeometry copies the line, so the local one may go out of scope afterwards.
    feature->SetGeometry(&line);
    if (layer->CreateFeature(feature.get()) != OGRERR_NONE)
        FailFixture(std::string("feature in ") + name);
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
        // The inner scope closes the dataset, so the listing that follows sees the tables of a
        // finished session.
        GDALDatasetUniquePtr dataset = CreateVectorDataset("OpenFileGDB", path);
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
    // With no new table or with several, the one to cut could not be told apart, so the fixture
    // fails rather than damage the wrong file.
    if (added.size() != 1) FailFixture("find the table of rails");
    QFile table(QDir(path).filePath(*added.begin()));
    if (!table.resize(table.size() / 2)) FailFixture("truncate " + LocalPath(table.fileName()));
}

}  // namespace

UnionFixtures MakeUnionFixtures(const QString& folder) {
    // Has to come before the first dataset is created, since GDAL finds no driver by name until
    // they are registered.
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
        GDALDatasetUniquePtr gpkg = CreateVectorDataset("GPKG", f.mixedGeopackage);
        AddLayer(*gpkg, "tracts", 32618, kTractsExtent);
        AddLayer(*gpkg, "wells", 4267, kWellsExtent);
    }
    {
        GDALDatasetUniquePtr gdb = CreateVectorDataset("OpenFileGDB", f.mixedGeodatabase);
        // A feature dataset holds one system only; the root holds any.
        AddLayer(*gdb, "tracts", 32618, kTractsExtent);
        AddLayer(*gdb, "wells", 4267, kWellsExtent);
    }
    // The dataset is a temporary that lives to the end of the statement, so the shapefile is
    // closed as soon as its layer is in.
    AddLayer(*CreateVectorDataset("ESRI Shapefile", f.britishShapefile), "grid", 27700,
             kGridExtent);
    AddLayer(*CreateVectorDataset("ESRI Shapefile", f.localShapefile), "local", 0, kGridExtent);
    return f;
}

}  // namespace tarvik::testing
