#include "import/catalog/gdal_open.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

#include "import/catalog/catalog_failure.h"
#include "import/catalog/formats.h"

namespace tarvik::catalog {
namespace {

// The drivers a name calls for, null-terminated, or none for "any". Letting
// GDAL try all of its two hundred drivers on a file geodatabase costs more
// than reading its extent.
std::vector<const char*> DriversForName(const QFileInfo& source) {
    const Format* format = FormatOfName(source.fileName(), source.isDir());
    if (format == nullptr || format->drivers.size() == 0) return {};
    std::vector<const char*> drivers(format->drivers);
    drivers.push_back(nullptr);
    return drivers;
}

GDALDatasetUniquePtr Open(const QByteArray& path, unsigned int kinds,
                          const std::vector<const char*>& drivers) {
    return GDALDatasetUniquePtr(GDALDataset::Open(path.constData(),
                                                  kinds | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                                  drivers.empty() ? nullptr : drivers.data()));
}

}  // namespace

QByteArray GdalPath(const QString& path) { return QFile::encodeName(path); }

std::string DriverName(GDALDataset& dataset) {
    GDALDriver* driver = dataset.GetDriver();
    return driver != nullptr ? driver->GetDescription() : std::string();
}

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
    const QByteArray path = GdalPath(source);
    const std::vector<const char*> drivers = DriversForName(QFileInfo(source));
    GDALDatasetUniquePtr dataset = Open(path, kinds, drivers);
    if (!dataset && !drivers.empty()) {
        // Named like one format, written in another: let every driver try,
        // but tell the user what the expected driver found wrong.
        const QString expectedDriverSaid = capture.message();
        capture.forget();
        dataset = Open(path, kinds, {});
        if (!dataset && !expectedDriverSaid.isEmpty()) RaiseCannotRead(source, expectedDriverSaid);
    }
    if (!dataset) RaiseCannotRead(source, capture.message());
    capture.forget();
    return dataset;
}

}  // namespace tarvik::catalog
