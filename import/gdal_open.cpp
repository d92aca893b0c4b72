#include "import/gdal_open.h"

#include <QFile>

#include "import/catalog_failure.h"

namespace tarvik::catalog {

QByteArray GdalPath(const QString& path) { return QFile::encodeName(path); }

void EnsureGdalDrivers() {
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
    GDALDatasetUniquePtr dataset(GDALDataset::Open(
        GdalPath(source).constData(), kinds | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR));
    if (!dataset) RaiseCannotRead(source, capture.message());
    capture.forget();
    return dataset;
}

}  // namespace tarvik::catalog
