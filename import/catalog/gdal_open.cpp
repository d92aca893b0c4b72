#include "import/catalog/gdal_open.h"

#include <QFile>
#include <QFileInfo>
#include <string>
#include <vector>

#include "import/catalog/catalog_failure.h"
#include "import/catalog/coordinate_columns.h"
#include "import/catalog/formats.h"
#include "import/catalog/source_access.h"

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

// The open options a name's format gives its drivers, null-terminated, or
// none.
std::vector<std::string> OptionsForName(const QFileInfo& source) {
    const Format* format = FormatOfName(source.fileName(), source.isDir());
    if (format == nullptr || format->columns == nullptr) return {};
    return CoordinateOpenOptions(*format->columns);
}

GDALDatasetUniquePtr Open(const QByteArray& path, unsigned int kinds,
                          const std::vector<const char*>& drivers,
                          const std::vector<std::string>& options = {}) {
    std::vector<const char*> optionList;
    for (const std::string& option : options) optionList.push_back(option.c_str());
    optionList.push_back(nullptr);
    return GDALDatasetUniquePtr(GDALDataset::Open(
        path.constData(), kinds | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
        drivers.empty() ? nullptr : drivers.data(), options.empty() ? nullptr : optionList.data()));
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
    RequireReadableSource(source);
    GdalErrorCapture capture;
    EnsureGdalDrivers();
    return GDALIdentifyDriverEx(GdalPath(source).constData(), GDAL_OF_VECTOR | GDAL_OF_RASTER,
                                nullptr, nullptr) != nullptr;
}

GDALDatasetUniquePtr OpenSource(const QString& source, unsigned int kinds,
                                GdalErrorCapture& capture) {
    RequireReadableSource(source);
    EnsureGdalDrivers();
    const QByteArray path = GdalPath(source);
    const QFileInfo info(source);
    const std::vector<const char*> drivers = DriversForName(info);
    // Only the drivers the name calls for get its options: others would
    // reject them.
    GDALDatasetUniquePtr dataset = Open(path, kinds, drivers, OptionsForName(info));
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
