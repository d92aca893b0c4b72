#pragma once

#include <gdal_priv.h>

#include <QByteArray>
#include <QString>
#include <string>

#include "import/catalog/gdal_error_capture.h"

namespace tarvik::catalog {

// The path as GDAL wants it (the file system's encoding).
QByteArray GdalPath(const QString& path);

// The short name of the driver that opened `dataset` ("GPKG"), or empty.
std::string DriverName(GDALDataset& dataset);

// Registers GDAL's drivers, once per process.
void EnsureGdalDrivers();

// Whether a GDAL driver recognises the file or folder as data. Reads at most
// the file's header; opens nothing.
bool GdalRecognizes(const QString& source);

// Opens `source` read-only; `kinds` is GDAL_OF_VECTOR and/or GDAL_OF_RASTER.
// Raises "Cannot read" with GDAL's message when it cannot be opened.
GDALDatasetUniquePtr OpenSource(const QString& source, unsigned int kinds,
                                GdalErrorCapture& capture);

}  // namespace tarvik::catalog
