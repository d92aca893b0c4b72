/*
 * Builds small vector datasets through GDAL and turns a failed step into an exception that carries
 * GDAL's last message. WriteWktLayer opens its dataset with CreateVectorDataset, then adds one
 * feature per WKT string. The layer belongs to the dataset, whose unique pointer saves and closes
 * it when the function returns.
 */
#include "tests/support/fixture_writing.h"

#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QFile>
#include <cmath>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace tarvik::testing {

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

void FailFixture(const std::string& what) {
    throw std::runtime_error("Cannot build a test dataset: " + what + ": " + CPLGetLastErrorMsg());
}

GDALDatasetUniquePtr CreateVectorDataset(const char* driverName, const QString& path) {
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    if (driver == nullptr) FailFixture(std::string("no driver ") + driverName);
    GDALDatasetUniquePtr dataset(
        driver->Create(LocalPath(path).c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset) FailFixture("create " + LocalPath(path));
    return dataset;
}

void WriteWktLayer(const char* driverName, const QString& path, const char* definition,
                   const std::vector<std::string>& wkts) {
    GDALDatasetUniquePtr dataset = CreateVectorDataset(driverName, path);
    OGRSpatialReference srs;
    // Keeps x as longitude and y as latitude in the WKT, even where the authority puts latitude
    // first, as for EPSG:4267.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (srs.SetFromUserInput(definition) != OGRERR_NONE)
        FailFixture(std::string("system ") + definition);
    OGRLayer* layer = dataset->CreateLayer("data", &srs, wkbUnknown, nullptr);
    if (layer == nullptr) FailFixture("layer in " + LocalPath(path));
    for (const std::string& wkt : wkts) {
        OGRGeometry* geometry = nullptr;
        if (OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &geometry) != OGRERR_NONE)
            FailFixture("WKT " + wkt);
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        // The feature takes ownership of geometry here, so nothing else may delete it.
        feature->SetGeometryDirectly(geometry);
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE) FailFixture("feature");
    }
}

std::string EllipseWkt(double centreX, double centreY, double radiusX, double radiusY, int steps) {
    std::string wkt = "POLYGON((";
    for (int i = 0; i <= steps; ++i) {
        // i % steps brings the last vertex back to angle 0, so its text equals the first and the
        // ring closes exactly: with 4 steps, i = 4 gives the same angle as i = 0. steps is a
        // divisor and must be at least 1.
        const double angle = 2 * std::numbers::pi * (i % steps) / steps;
        wkt += std::to_string(centreX + radiusX * std::cos(angle)) + " " +
               std::to_string(centreY + radiusY * std::sin(angle)) + (i < steps ? "," : "");
    }
    return wkt + "))";
}

}  // namespace tarvik::testing
