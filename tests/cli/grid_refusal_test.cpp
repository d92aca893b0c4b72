// A coordinate system that names a grid: tarvik analyze and tarvik inventory
// refuse a FIFO or standard input in its place, naming the dataset and the
// grid, and read with the grids of the user's own PROJ folders.

#include <cpl_string.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/cli/program_run.h"
#include "tests/support/special_files.h"
#include "tests/support/system_places.h"

namespace tarvik {
namespace {

using namespace Qt::StringLiterals;
using testing::RunTarvik;

// Followed in the message by the path of the grid; the tests compare it word for word.
const QString kRefusal = u"the coordinate system names a file that PROJ may not open: "_s;
const QString kFifoReason =
    u" is a named pipe (FIFO), not a file, and reading it could block for good"_s;
const QString kWgs84Wkt =
    uR"(GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],)"
    uR"(PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]])"_s;

// The grid may be a full path or a bare name. PROJ looks for a bare name in its search folders,
// which the tests with a user's folder depend on.
QString GridSystem(const QString& grid) {
    return u"+proj=longlat +ellps=WGS84 +nadgrids=%1 +no_defs"_s.arg(grid);
}

TEST(CliGridRefusal, AnalyzeAndInventoryRefuseAGridFifoInEveryPlace) {
    QTemporaryDir grids, data;
    const QString fifo = grids.filePath(u"grid.gsb"_s);
    testing::MakeFifo(fifo);
    // Lives until the end of the test, so the expectation on the last line covers the runs of
    // analyze as well as the inventory.
    const testing::FifoWatchdog watchdog(fifo);
    // All datasets go into one folder, so that a single inventory meets every way of naming the
    // system.
    std::vector<QString> datasets;
    for (const testing::SystemPlaceCase& place : testing::kSystemPlaces)
        datasets.push_back(
            testing::WriteDatasetInSystem(place.place, data.path(), GridSystem(fifo)));

    for (const QString& dataset : datasets) {
        SCOPED_TRACE(dataset.toStdString());
        const auto run = RunTarvik({u"analyze"_s, u"--finest"_s, dataset});
        // A program that blocked on the FIFO would not finish, so this comes before any look at
        // its status or output.
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2);
        // The whole of standard error is compared: one line, with the dataset first and then the
        // grid, and nothing from GDAL or PROJ around it.
        EXPECT_EQ(QString::fromUtf8(run.err),
                  u"tarvik: Cannot read %1: %2%3%4\n"_s.arg(dataset, kRefusal, fifo, kFifoReason));
    }
    const auto inventory = RunTarvik({u"inventory"_s, data.path()});
    ASSERT_TRUE(inventory.finished);
    EXPECT_EQ(inventory.exitCode, 2);
    // The inventory must go on after a refusal: each dataset has its own line with the reason,
    // although the run as a whole ends with 2.
    const QStringList lines = QString::fromUtf8(inventory.out).split(u'\n');
    for (const QString& dataset : datasets) {
        SCOPED_TRACE(dataset.toStdString());
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
            // The path is the first column, and the comma after it keeps a path from matching a
            // longer one that begins alike.
            return l.startsWith(dataset + u',');
        });
        ASSERT_NE(line, lines.end());
        EXPECT_TRUE(line->contains(kRefusal + fifo + kFifoReason)) << line->toStdString();
    }
    EXPECT_FALSE(watchdog.fired());
}

TEST(CliGridRefusal, StandardInputIsNoGrid) {
    QTemporaryDir data;
    // /proc/self is resolved by the process that opens it, so the path means the standard input of
    // tarvik and not of the test.
    const QString dataset = testing::WriteDatasetInSystem(testing::SystemPlace::CsvPrj, data.path(),
                                                          GridSystem(u"/proc/self/fd/0"_s));
    // The program's standard input is a pipe that nobody writes to.
    const auto run = RunTarvik({u"analyze"_s, u"--finest"_s, dataset});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    // Only the beginning is held, up to the word before the description of what the path turned
    // out to be.
    EXPECT_TRUE(QString::fromUtf8(run.err).startsWith(
        u"tarvik: Cannot read %1: %2/proc/self/fd/0 is "_s.arg(dataset, kRefusal)))
        << run.err.toStdString();
}

// The user's grid folder, first in PROJ_DATA before PROJ's own, holds a grid
// that shifts latitudes by one degree, and a FIFO.
class CliUserGridFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::WriteLatitudeShiftGrid(grids_.filePath(u"shift.gsb"_s), 1);
        testing::MakeFifo(grids_.filePath(u"pipe.gsb"_s));
        // PROJ takes the first folder that has the file, so the user's folder leads. The others
        // stay in the list because PROJ still needs its own database and files.
        QStringList folders{grids_.path()};
        // The list ends with a null pointer and belongs to the caller, which is why CSLDestroy
        // follows the loop.
        char** paths = OSRGetPROJSearchPaths();
        for (char** path = paths; path != nullptr && *path != nullptr; ++path)
            folders << QString::fromUtf8(*path);
        CSLDestroy(paths);
        // A copy: the changes reach the programs started with it and leave the test's own
        // environment as it was.
        environment_ = QProcessEnvironment::systemEnvironment();
        // Without these the program can't lean on a display or on a chosen Qt platform.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment_.remove(QString::fromLatin1(name));
        environment_.insert(u"PROJ_DATA"_s, folders.join(u':'));
        // The anchor is in plain WGS 84 and needs no grid. Put first on the command line, it gives
        // the system that the other dataset is brought into.
        anchor_ = testing::WriteDatasetInSystem(testing::SystemPlace::CsvPrj, anchorFolder_.path(),
                                                kWgs84Wkt);
    }

    QTemporaryDir grids_, anchorFolder_;
    QProcessEnvironment environment_;
    QString anchor_;  // X 1..3, Y 2..4 in WGS 84
};

TEST_F(CliUserGridFolder, ItsGridShiftsTheDataOfEveryPlace) {
    for (const testing::SystemPlaceCase& place : testing::kSystemPlaces) {
        SCOPED_TRACE(place.name);
        QTemporaryDir data;
        const QString dataset =
            testing::WriteDatasetInSystem(place.place, data.path(), GridSystem(u"shift.gsb"_s));
        // The extent is that of both datasets together. The grid moves the second one from Y 2..4
        // to 3..5, so with the anchor's 2..4 the union is 2..5, and X stays 1..3. Were the grid
        // ignored, maxY would be 4.
        const auto run = RunTarvik({u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--reproject"_s,
                                    u"--format"_s, u"json"_s, anchor_, dataset},
                                   QString(), environment_);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject extent =
            QJsonDocument::fromJson(run.out).object().value(u"extent"_s).toObject();
        // Near and not equal, since the coordinates have gone through a transformation.
        EXPECT_NEAR(extent.value(u"minX"_s).toDouble(), 1, 1e-6);
        EXPECT_NEAR(extent.value(u"maxX"_s).toDouble(), 3, 1e-6);
        EXPECT_NEAR(extent.value(u"minY"_s).toDouble(), 2, 1e-6);
        EXPECT_NEAR(extent.value(u"maxY"_s).toDouble(), 5, 1e-6);
    }
}

TEST_F(CliUserGridFolder, AFifoInItIsStillNoGrid) {
    const QString fifo = grids_.filePath(u"pipe.gsb"_s);
    const testing::FifoWatchdog watchdog(fifo);
    QTemporaryDir data;
    // The system holds just the bare name, yet the message must give the full path, which shows
    // that the grid was looked up in the user's folder before it was refused.
    const QString dataset = testing::WriteDatasetInSystem(testing::SystemPlace::GeoJsonCrsName,
                                                          data.path(), GridSystem(u"pipe.gsb"_s));
    const auto run = RunTarvik({u"analyze"_s, u"--finest"_s, dataset}, QString(), environment_);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(QString::fromUtf8(run.err),
              u"tarvik: Cannot read %1: %2%3%4\n"_s.arg(dataset, kRefusal, fifo, kFifoReason));
    EXPECT_FALSE(watchdog.fired());
}

}  // namespace
}  // namespace tarvik
