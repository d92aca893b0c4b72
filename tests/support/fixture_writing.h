#pragma once

// What every test that writes its datasets with GDAL needs: the path as GDAL
// wants it, a failure that says what could not be built, and a new vector
// dataset.

#include <gdal_priv.h>

#include <QString>
#include <string>
#include <vector>

namespace tarvik::testing {

// The path in the file system's encoding.
std::string LocalPath(const QString& path);

// Throws, with GDAL's last message, so that a broken fixture fails its test
// with the reason rather than as a wrong result.
[[noreturn]] void FailFixture(const std::string& what);

// A new, empty vector dataset of the driver at `path`; GDAL's drivers are
// registered first.
GDALDatasetUniquePtr CreateVectorDataset(const char* driverName, const QString& path);

// A new dataset of one layer "data" in the system `definition` (a code such
// as "EPSG:4267", or a PROJ string) holding one feature per WKT geometry.
void WriteWktLayer(const char* driverName, const QString& path, const char* definition,
                   const std::vector<std::string>& wkts);

// A ring of `steps` vertices on an ellipse, as polygon WKT: its extremes lie
// between the corners of its box, so a box's transformed corners miss them.
std::string EllipseWkt(double centreX, double centreY, double radiusX, double radiusY, int steps);

}  // namespace tarvik::testing
