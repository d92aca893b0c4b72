#pragma once

// What every test that writes its datasets with GDAL needs: the path as GDAL
// wants it, a failure that says what could not be built, and a new vector
// dataset.

#include <gdal_priv.h>

#include <QString>
#include <string>

namespace tarvik::testing {

// The path in the file system's encoding.
std::string LocalPath(const QString& path);

// Throws, with GDAL's last message, so that a broken fixture fails its test
// with the reason rather than as a wrong result.
[[noreturn]] void FailFixture(const std::string& what);

// A new, empty vector dataset of the driver at `path`; GDAL's drivers are
// registered first.
GDALDatasetUniquePtr CreateVectorDataset(const char* driverName, const QString& path);

}  // namespace tarvik::testing
