// A driver opens more than the path it is given: the sidecars beside a file,
// the files inside a file geodatabase, the sources a VRT names. None of them
// may be a FIFO or a socket, which would block GDAL's open for good; the
// user is told which file it is and why, and nothing waits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "tests/import_catalog/catalog_test_support.h"
#include "tests/support/special_files.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;
using testing::SharedFixtures;

// Every way the dialog and the commands open a picked path.
const std::function<void(const QString&)> kEntrances[] = {
    [](const QString& path) { Identify(path); },
    [](const QString& path) { ReadDetails(path); },
    [](const QString& path) { ReadDatasetExtent(path, {}); },
};

QString FailureOf(const std::function<void(const QString&)>& entrance, const QString& path) {
    try {
        entrance(path);
    } catch (const Failure& failure) {
        return failure.description();
    }
    return u"no failure"_s;
}

// Copies the fixture files whose names begin with `stem`, folders whole.
void CopyFixture(const QString& stem, const QString& to) {
    const QDir from(SharedFixtures().folder);
    for (const QFileInfo& entry : from.entryInfoList({stem + u"*"_s}, QDir::Files | QDir::Dirs)) {
        if (entry.isDir()) {
            QDir(to).mkdir(entry.fileName());
            for (const QFileInfo& inner : QDir(entry.filePath()).entryInfoList(QDir::Files))
                QFile::copy(inner.filePath(),
                            to + u"/"_s + entry.fileName() + u"/"_s + inner.fileName());
        } else {
            QFile::copy(entry.filePath(), to + u"/"_s + entry.fileName());
        }
    }
}

enum class Special { Fifo, Socket };

struct SidecarCase {
    const char* name;
    const char* stem;     // of the fixture copied
    const char* source;   // the picked path, in the copy's folder
    const char* sidecar;  // made (or put in place of the file) as `special`
    Special special;
};

void PrintTo(const SidecarCase& c, std::ostream* out) { *out << c.name; }

const SidecarCase kSidecars[] = {
    {"ShapefileIndex", "blocks", "blocks.shp", "blocks.shx", Special::Fifo},
    {"ShapefileTable", "blocks", "blocks.shp", "blocks.dbf", Special::Fifo},
    {"ShapefileProjection", "blocks", "blocks.shp", "blocks.prj", Special::Fifo},
    {"ShapefileCodePageInCapitals", "blocks", "blocks.shp", "blocks.CPG", Special::Fifo},
    {"ShapefileSpatialIndexSocket", "blocks", "blocks.shp", "blocks.qix", Special::Socket},
    {"ShapefileSpatialIndex", "blocks", "blocks.shp", "BLOCKS.sbn", Special::Fifo},
    {"ShapefileMetadata", "blocks", "blocks.shp", "blocks.shp.xml", Special::Fifo},
    {"RasterAuxXml", "dem", "dem.tif", "dem.tif.aux.xml", Special::Fifo},
    {"RasterOverviews", "dem", "dem.tif", "dem.ovr", Special::Fifo},
    {"RasterAux", "dem", "dem.tif", "dem.aux", Special::Fifo},
    {"RasterWorldFile", "dem", "dem.tif", "dem.tfw", Special::Fifo},
    {"RasterWorldFileShort", "dem", "dem.tif", "dem.wld", Special::Socket},
    {"RasterRpc", "dem", "dem.tif", "dem_rpc.txt", Special::Fifo},
    {"GeopackageJournal", "city.gpkg", "city.gpkg", "city.gpkg-wal", Special::Fifo},
    {"FileGeodatabaseTable", "city.gdb", "city.gdb", "city.gdb/a00000020.gdbtable", Special::Fifo},
};

class SidecarRefusalTest : public ::testing::TestWithParam<SidecarCase> {};

TEST_P(SidecarRefusalTest, NamesTheSidecarBeforeAnythingWaitsOnIt) {
    const SidecarCase& c = GetParam();
    QTemporaryDir folder;
    CopyFixture(QString::fromLatin1(c.stem), folder.path());
    const QString source = folder.filePath(QString::fromLatin1(c.source));
    const QString sidecar = folder.filePath(QString::fromLatin1(c.sidecar));
    ASSERT_TRUE(QFile::exists(source));
    QFile::remove(sidecar);
    std::unique_ptr<testing::FifoWatchdog> watchdog;
    if (c.special == Special::Fifo) {
        testing::MakeFifo(sidecar);
        watchdog = std::make_unique<testing::FifoWatchdog>(sidecar);
    } else {
        testing::MakeSocket(sidecar);
    }
    const QString kind = c.special == Special::Fifo ? u"a named pipe (FIFO)"_s : u"a socket"_s;
    const QString expected =
        u"Cannot read %1: %2 is %3, not a file, and reading it could block for good"_s.arg(
            source, sidecar, kind);

    for (const auto& entrance : kEntrances) EXPECT_EQ(FailureOf(entrance, source), expected);
    if (watchdog) {
        EXPECT_FALSE(watchdog->fired());
    }
}

INSTANTIATE_TEST_SUITE_P(Sidecars, SidecarRefusalTest, ::testing::ValuesIn(kSidecars),
                         [](const auto& info) { return std::string(info.param.name); });

// Only what shares the stem counts: a FIFO named like another dataset's
// sidecar, or with a longer stem, leaves the shapefile readable.
TEST(SidecarRefusal, OtherStemsDoNotCount) {
    QTemporaryDir folder;
    CopyFixture(u"blocks"_s, folder.path());
    std::vector<std::unique_ptr<testing::FifoWatchdog>> watchdogs;
    for (const char* name : {"block.dbf", "blocks2.dbf", "blocksdbf", "other.shx"}) {
        testing::MakeFifo(folder.filePath(QString::fromLatin1(name)));
        watchdogs.push_back(
            std::make_unique<testing::FifoWatchdog>(folder.filePath(QString::fromLatin1(name))));
    }
    const std::optional<DatasetExtent> extent =
        ReadDatasetExtent(folder.filePath(u"blocks.shp"_s), {});
    ASSERT_TRUE(extent.has_value());
    EXPECT_EQ(extent->extent, testing::kShapefileExtent);
    for (const auto& watchdog : watchdogs) EXPECT_FALSE(watchdog->fired());
}

// A folder's listing is kept while the folder is unchanged: a FIFO made in
// a folder already read, long unchanged before, is still found.
TEST(SidecarRefusal, FifoMadeAfterTheFolderWasReadIsFound) {
    QTemporaryDir folder;
    CopyFixture(u"blocks"_s, folder.path());
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder.path()).constData(), anHourAgo, 0), 0);
    const QString source = folder.filePath(u"blocks.shp"_s);
    ASSERT_TRUE(ReadDatasetExtent(source, {}).has_value());

    const QString sidecar = folder.filePath(u"blocks.dbf"_s);
    QFile::remove(sidecar);
    testing::MakeFifo(sidecar);
    const testing::FifoWatchdog watchdog(sidecar);
    EXPECT_EQ(FailureOf(kEntrances[2], source),
              u"Cannot read %1: %2 is a named pipe (FIFO), not a file, and reading it could "
              u"block for good"_s.arg(source, sidecar));
    EXPECT_FALSE(watchdog.fired());
}

// A source named inside a file, anywhere on disk: GDAL itself refuses to
// open it, at once, and the user reads why.
TEST(SidecarRefusal, FifoNamedInsideAFileIsNeverOpened) {
    QTemporaryDir folder;
    const QString fifo = folder.filePath(u"elsewhere/source.tif"_s);
    QDir(folder.path()).mkdir(u"elsewhere"_s);
    testing::MakeFifo(fifo);
    const testing::FifoWatchdog watchdog(fifo, std::chrono::seconds(5));
    const QString vrt = folder.filePath(u"warped.vrt"_s);
    {
        QFile file(vrt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(
                       R"(<VRTDataset rasterXSize="10" rasterYSize="10" subClass="VRTWarpedDataset">
  <SRS>EPSG:4326</SRS><GeoTransform>0,1,0,10,0,-1</GeoTransform>
  <VRTRasterBand dataType="Byte" band="1" subClass="VRTWarpedRasterBand"/>
  <GDALWarpOptions><WorkingDataType>Byte</WorkingDataType>
    <SourceDataset relativeToVRT="0">%1</SourceDataset></GDALWarpOptions></VRTDataset>)")
                       .arg(fifo)
                       .toUtf8());
    }
    const QString expected =
        u"Cannot read %1: %2 is a named pipe (FIFO), not a file, and reading it could block for good"_s
            .arg(vrt, fifo);
    EXPECT_EQ(FailureOf(kEntrances[1], vrt), expected);
    EXPECT_EQ(FailureOf(kEntrances[2], vrt), expected);
    EXPECT_FALSE(watchdog.fired());
}

}  // namespace
}  // namespace tarvik::catalog
