#include "import/catalog/gdal_open.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_name_bytes.h"
#include "import/catalog/coordinate_columns.h"
#include "import/catalog/folder_snapshot.h"
#include "import/catalog/formats.h"
#include "import/catalog/source_access.h"
#include "import/catalog/sources_opened_once.h"
#include "import/failure/catalog_failure.h"
#include "import/gdal/gdal_guards.h"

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

thread_local std::size_t datasetOpens = 0;

GDALDatasetUniquePtr Open(const QByteArray& path, unsigned int kinds,
                          const std::vector<const char*>& drivers,
                          const std::vector<std::string>& options = {}) {
    std::vector<const char*> optionList;
    for (const std::string& option : options) optionList.push_back(option.c_str());
    optionList.push_back(nullptr);
    ++datasetOpens;
    return GDALDatasetUniquePtr(GDALDataset::Open(
        path.constData(), kinds | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
        drivers.empty() ? nullptr : drivers.data(), options.empty() ? nullptr : optionList.data()));
}

// The snapshot of a file's folder, or none for what is not a regular file
// on disk.
std::shared_ptr<const FolderSnapshot> FolderOfFile(const QByteArray& path) {
    if (path.startsWith("/vsi")) return nullptr;
    struct stat status {};
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    const qsizetype slash = path.lastIndexOf('/');
    return SnapshotOf(slash < 0 ? QByteArray("./") : path.left(slash + 1));
}

// GDAL lists a file's folder to tell its drivers the file's siblings, and
// in a folder of more than GDAL_READDIR_LIMIT_ON_OPEN names gives up once
// it has read that many: a thousand names read for nothing for each file
// there. Where the folder is known to be that large, GDAL is told not to
// list it, which leaves the drivers as its giving up would.
class NoSiblingListing {
  public:
    explicit NoSiblingListing(const FolderSnapshot* folder) {
        const int limit = std::atoi(CPLGetConfigOption("GDAL_READDIR_LIMIT_ON_OPEN", "1000"));
        // "." and ".." may count in GDAL's listing, never in the snapshot's.
        if (folder == nullptr || limit <= 0 || folder->names <= std::size_t(limit) + 2) return;
        if (const char* set = CPLGetThreadLocalConfigOption(kOption, nullptr)) before_ = set;
        CPLSetThreadLocalConfigOption(kOption, "YES");
        set_ = true;
    }
    ~NoSiblingListing() {
        if (set_) CPLSetThreadLocalConfigOption(kOption, before_ ? before_->c_str() : nullptr);
    }
    NoSiblingListing(const NoSiblingListing&) = delete;
    NoSiblingListing& operator=(const NoSiblingListing&) = delete;

  private:
    static constexpr const char* kOption = "GDAL_DISABLE_READDIR_ON_OPEN";
    bool set_ = false;
    std::optional<std::string> before_;
};

// GDAL's coverage driver asks of any file whether its folder holds a
// coverage: where GDAL lists no siblings, it lists the whole folder for
// each file. A coverage's parts are named *.adf; a folder without one
// holds no coverage.
// Every driver but the coverage driver, null-terminated.
const std::vector<const char*>& DriversButCoverages() {
    static const std::vector<const char*> drivers = [] {
        std::vector<const char*> names;
        GDALDriverManager* manager = GetGDALDriverManager();
        for (int i = 0; i < manager->GetDriverCount(); ++i) {
            const char* name = manager->GetDriver(i)->GetDescription();
            if (!EQUAL(name, "AVCBin")) names.push_back(name);
        }
        names.push_back(nullptr);
        return names;
    }();
    return drivers;
}

// GDAL loads SpatiaLite into each SQLite database and GeoPackage it opens,
// and SpatiaLite makes a PROJ context of its own there, which opens
// proj.db again: once per dataset in a folder of thousands. Nothing here
// calls SpatiaLite's SQL functions, and GDAL reads both formats' geometry
// blobs itself. A setting of the user's own stands.
void LeaveSpatialiteUnloaded() {
    if (CPLGetConfigOption("SPATIALITE_LOAD", nullptr) == nullptr)
        CPLSetConfigOption("SPATIALITE_LOAD", "FALSE");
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
        LeaveSpatialiteUnloaded();
        GDALAllRegister();
        KeepDriversOffline();
        return true;
    }();
    (void)registered;
}

std::size_t GdalOpensOnThread() { return datasetOpens; }

bool GdalRecognizes(const QString& source) {
    RequireReadableSource(source);
    SourcesOpenedOnce* const once = SourcesOpenedOnce::current();
    if (once != nullptr) {
        if (const std::optional<bool> recognized = once->recognized(source)) return *recognized;
    }
    GdalErrorCapture capture;
    EnsureGdalDrivers();
    const QByteArray path = GdalPath(source);
    const std::shared_ptr<const FolderSnapshot> folder = FolderOfFile(path);
    const char* const* drivers =
        folder && !folder->coverageParts ? DriversButCoverages().data() : nullptr;
    const NoSiblingListing noListing(folder.get());
    const bool recognized = GDALIdentifyDriverEx(path.constData(), GDAL_OF_VECTOR | GDAL_OF_RASTER,
                                                 drivers, nullptr) != nullptr;
    if (once != nullptr) once->recognize(source, recognized);
    return recognized;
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

std::shared_ptr<GDALDataset> OpenSharedSource(const QString& source, unsigned int kinds,
                                              GdalErrorCapture& capture) {
    SourcesOpenedOnce* const once = SourcesOpenedOnce::current();
    if (once != nullptr) {
        if (std::shared_ptr<GDALDataset> opened = once->dataset(source, kinds)) return opened;
    }
    std::shared_ptr<GDALDataset> dataset(OpenSource(source, kinds, capture).release(),
                                         [](GDALDataset* opened) { GDALClose(opened); });
    if (once != nullptr) once->keep(source, kinds, dataset);
    return dataset;
}

}  // namespace tarvik::catalog
