#include "import/catalog/gdal_open.h"

#include <cpl_vsi.h>

#include <QFileInfo>
#include <string>
#include <vector>

#include "import/catalog/catalog_failure.h"
#include "import/catalog/coordinate_columns.h"
#include "import/catalog/file_name_bytes.h"
#include "import/catalog/formats.h"
#include "import/catalog/gdal_guards.h"
#include "import/catalog/source_access.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;

// The drivers a name calls for, null-terminated, or none for "any". Letting
// GDAL try all of its two hundred drivers on a file geodatabase costs more
// than reading its extent.
std::vector<const char*> DriversForName(const QString& path) {
    const Format* format =
        FormatOfName(QFileInfo(path).fileName(), KindOfPath(path) == PathKind::Folder);
    if (format == nullptr || format->drivers.size() == 0) return {};
    std::vector<const char*> drivers(format->drivers);
    drivers.push_back(nullptr);
    return drivers;
}

// The open options a name's format gives its drivers, null-terminated, or
// none.
std::vector<std::string> OptionsForName(const QString& path) {
    const Format* format =
        FormatOfName(QFileInfo(path).fileName(), KindOfPath(path) == PathKind::Folder);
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

QByteArray GdalPath(const QString& path) { return EncodeFileName(path); }

bool MayOpenPath(const QString& path) {
    if (!path.startsWith("/vsi"_L1, Qt::CaseInsensitive)) return true;
    return path.startsWith("/vsimem/"_L1) || path.startsWith("/vsitar//vsimem/"_L1);
}

PathKind KindOfPath(const QString& path) {
    EnsureGdalDrivers();  // the first call of GDAL, often
    VSIStatBufL stat{};
    if (path.isEmpty() || !MayOpenPath(path) ||
        VSIStatExL(GdalPath(path).constData(), &stat,
                   VSI_STAT_EXISTS_FLAG | VSI_STAT_NATURE_FLAG) != 0)
        return PathKind::Missing;
    if (VSI_ISREG(stat.st_mode)) return PathKind::File;
    if (VSI_ISDIR(stat.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

std::string DriverName(GDALDataset& dataset) {
    GDALDriver* driver = dataset.GetDriver();
    return driver != nullptr ? driver->GetDescription() : std::string();
}

void EnsureGdalDrivers() {
    static const bool registered = [] {
        const GdalErrorCapture quiet;  // GDAL tells of each driver it skips
        // Before the drivers: the network drivers are skipped as they register.
        KeepGdalOffline();
        GuardDiskOpens();
        GuardProjFiles();
        GDALAllRegister();
        KeepDriversOffline();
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
    const std::vector<const char*> drivers = DriversForName(source);
    // Only the drivers the name calls for get its options: others would
    // reject them.
    GDALDatasetUniquePtr dataset = Open(path, kinds, drivers, OptionsForName(source));
    if (!dataset && !drivers.empty()) {
        // Named like one format, written in another: let every driver try,
        // but tell the user what the expected driver found wrong.
        const QString expectedDriverSaid = capture.message();
        capture.forget();
        dataset = Open(path, kinds, {});
        // A refusal of the guards is why any driver failed.
        if (!dataset && !capture.refused() && !expectedDriverSaid.isEmpty())
            RaiseCannotRead(source, expectedDriverSaid);
    }
    if (!dataset) RaiseCannotRead(source, capture.message());
    if (const QString refusal = capture.projRefusal(); !refusal.isEmpty())
        RaiseCannotRead(source, refusal);
    capture.forget();
    return dataset;
}

}  // namespace tarvik::catalog
