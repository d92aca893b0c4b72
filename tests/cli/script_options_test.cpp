// The options a script plans with: --system, which plans in a chosen
// coordinate system as System... does, and --quiet, which leaves standard
// error to the failures.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "tests/cli/program_run.h"
#include "tests/support/gdal_fixtures.h"
#include "tests/support/lock_holder.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::RunTarvik;

// Output that is not JSON gives an empty object here, so the checks on its members fail instead of
// the parsing.
QJsonObject SystemOf(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object().value(u"coordinateSystem"_s).toObject();
}

QJsonObject ExtentOf(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object().value(u"extent"_s).toObject();
}

TEST(CliSystem, DataInTheChosenSystemAreReadAsTheyAre) {
    // blocks.shp is in EPSG:25832: choosing it changes nothing of its extent.
    const QString blocks = testing::SharedFixtures().shapefile;
    // The two runs differ only in --system, so any difference in the extent would come from the
    // choice.
    const auto own = RunTarvik({u"analyze"_s, u"--finest"_s, u"--format=json"_s, blocks});
    const auto chosen = RunTarvik(
        {u"analyze"_s, u"--finest"_s, u"--system"_s, u"EPSG:25832"_s, u"--format=json"_s, blocks});
    ASSERT_TRUE(own.finished && chosen.finished);
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err.toStdString();
    EXPECT_EQ(chosen.err, QByteArray());
    // The numbers are compared exactly: even a rounding error from an unneeded transformation
    // would show.
    EXPECT_EQ(ExtentOf(chosen.out), ExtentOf(own.out));
    EXPECT_EQ(SystemOf(chosen.out).value(u"code"_s).toString(), u"EPSG:25832"_s);
    EXPECT_TRUE(SystemOf(chosen.out).value(u"reprojectedFrom"_s).toArray().isEmpty());
}

TEST(CliSystem, DataInAnotherSystemNeedReproject) {
    // wells.geojson is in EPSG:4326; planned in EPSG:25832 its points are
    // transformed, which only --reproject confirms.
    const QString wells = testing::SharedFixtures().geojson;
    // Both JSON runs share these arguments, which leaves --reproject as the only difference
    // between the refusal and the success.
    const QStringList planned{u"analyze"_s, u"--finest"_s, u"--system=EPSG:25832"_s,
                              u"--format=json"_s, wells};
    const auto refused = RunTarvik(planned);
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, QByteArray());
    EXPECT_TRUE(refused.err.endsWith("--reproject confirms it.\n")) << refused.err.toStdString();

    const auto reprojected = RunTarvik(planned + QStringList{u"--reproject"_s});
    ASSERT_TRUE(reprojected.finished);
    ASSERT_EQ(reprojected.exitCode, 0) << reprojected.err.toStdString();
    const QJsonObject system = SystemOf(reprojected.out);
    EXPECT_EQ(system.value(u"code"_s).toString(), u"EPSG:25832"_s);
    const QJsonArray from = system.value(u"reprojectedFrom"_s).toArray();
    ASSERT_EQ(from.size(), 1);
    EXPECT_EQ(from[0].toObject().value(u"code"_s).toString(), u"EPSG:4326"_s);
    // 10.5..11.25 degrees east, 59.25..59.75 north lie near UTM 32's central
    // meridian (9 degrees east), some 6.5 million metres north.
    const QJsonObject extent = ExtentOf(reprojected.out);
    // Easting 500000 is the central meridian. The western edge lies 1.5 degrees east of it, at
    // some 56 km a degree here, so minX is near 584000. Coordinates left in degrees, such as 10.5,
    // would fail the lower bounds.
    EXPECT_GT(extent.value(u"minX"_s).toDouble(), 500000);
    EXPECT_LT(extent.value(u"maxX"_s).toDouble(), 700000);
    EXPECT_GT(extent.value(u"minY"_s).toDouble(), 6500000);
    EXPECT_LT(extent.value(u"maxY"_s).toDouble(), 6700000);
    // The options write the data in the system planned.
    const auto options = RunTarvik({u"analyze"_s, u"--finest"_s, u"--system=EPSG:25832"_s,
                                    u"--reproject"_s, u"--format=gdal-options"_s, wells});
    EXPECT_TRUE(options.out.startsWith("-t_srs EPSG:25832 -lco XORIGIN="))
        << options.out.toStdString();
}

// There is no dataset here, so the extent has to be read in the units of the typed system. The
// definition asks for US survey feet, which sets it apart from the usual UTM zone in metres.
TEST(CliSystem, ATypedExtentIsTakenInATypedDefinition) {
    const auto run =
        RunTarvik({u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--extent"_s,
                   u"400000,6000000,401000,6000500"_s, u"--system"_s,
                   u"+proj=utm +zone=33 +ellps=GRS80 +units=us-ft +no_defs"_s, u"--format=json"_s});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject system = SystemOf(run.out);
    EXPECT_EQ(system.value(u"unit"_s).toString(), u"US survey foot"_s);
    EXPECT_FALSE(system.value(u"angular"_s).toBool());
    // A system of no code: its definition is what a script can use again.
    EXPECT_EQ(system.value(u"code"_s), QJsonValue(QJsonValue::Null));
    EXPECT_TRUE(system.value(u"wkt2"_s).toString().contains(u"CONVERSION[\"UTM zone 33N\""_s))
        << system.value(u"wkt2"_s).toString().toStdString();
    EXPECT_EQ(system.value(u"projjson"_s).toObject().value(u"type"_s).toString(),
              u"ProjectedCRS"_s);
    // The typed numbers come back unconverted: taken as feet and turned into metres, 401000 would
    // be about 122225.
    EXPECT_EQ(ExtentOf(run.out).value(u"maxX"_s).toDouble(), 401000);
    EXPECT_EQ(ExtentOf(run.out).value(u"minY"_s).toDouble(), 6000000);
}

TEST(CliSystem, DefinitionsTheDialogRefusesStopTheCommand) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString grid = folder.filePath(u"local.gsb"_s);
    {
        // The inner scope closes the file, so its bytes are on disk before the program runs. The
        // grid does exist, which means the refusal must come from where it lies and not from its
        // absence.
        QFile file(grid);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("not a grid") > 0);
    }
    struct Case {
        const char* name;
        QString definition;
        // Matched anywhere in the output: the first two cases give the whole line, the last two
        // only the part that names the file.
        QString message;  // what standard error holds
    };
    const Case cases[] = {
        {"unknown code", u"EPSG:99999999"_s,
         u"tarvik: --system EPSG:99999999: No coordinate system matches.\n"_s},
        {"not a definition", u"nowhere at all"_s,
         u"tarvik: --system nowhere at all: No coordinate system matches.\n"_s},
        {"a grid outside PROJ's folders", u"+proj=longlat +ellps=GRS80 +nadgrids="_s + grid,
         u"names a file that PROJ may not open: "_s + grid + u" is not in PROJ's grid folders"_s},
        {"an init file outside PROJ's folders", u"+init=/etc/passwd:1"_s,
         u"names a file that PROJ may not open: /etc/passwd"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Extent and accuracy are valid in each case, so the definition is the only thing left to
        // refuse.
        const auto run = RunTarvik({u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--extent"_s,
                                    u"0,0,10,10"_s, u"--system"_s, c.definition});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, QByteArray());
        EXPECT_TRUE(QString::fromUtf8(run.err).contains(c.message)) << run.err.toStdString();
    }
}

TEST(CliQuiet, AWaitForALockIsNotSaid) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath(u"log.txt"_s);
    {
        QFile file(log);
        // Opening for writing creates the file, and it stays empty, so that the final comparison
        // sees only what the program appended.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    testing::LockHolder holder(testing::LockKind::Flock, log);
    ASSERT_TRUE(holder.locked());
    // The program has to be still running after 1.5 seconds while the lock is held. Without that
    // check, an empty standard error could simply mean that it never had to wait.
    const std::unique_ptr<QProcess> tarvik =
        testing::StartTarvik({u"analyze"_s, u"-q"_s, u"--extent"_s, u"0,0,1000,500"_s,
                              u"--accuracy"_s, u"0.001"_s, u"--append"_s, log});
    // Without -q the wait is said at once (see the locked append cases).
    ASSERT_FALSE(tarvik->waitForFinished(1500));
    ASSERT_TRUE(holder.release());
    ASSERT_TRUE(tarvik->waitForFinished(20000));
    EXPECT_EQ(tarvik->exitCode(), 0);
    EXPECT_EQ(tarvik->readAllStandardError(), QByteArray());
    QFile appended(log);
    ASSERT_TRUE(appended.open(QIODevice::ReadOnly));
    // The log began empty, so it must now hold exactly what went to standard output.
    EXPECT_EQ(appended.readAll(), tarvik->readAllStandardOutput());
}

// What the program wrote to standard error on a terminal of its own.
QByteArray ErrorOnATerminal(const QStringList& arguments) {
    int master = -1;
    int slave = -1;
    // The texts in angle brackets stand for a failed set-up. They hold no program message, so a
    // test that expects one fails and prints the reason.
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "<no terminal>";
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // QProcess runs the modifier after connecting its own pipes, so dup2 replaces the standard
    // error pipe with the terminal while standard output stays a pipe. The parent then closes its
    // copy of the slave end, which only the child needs.
    const std::unique_ptr<QProcess> tarvik =
        testing::StartTarvik(arguments, [slave] { ::dup2(slave, STDERR_FILENO); });
    ::close(slave);
    QByteArray said;
    // Reads until nothing is waiting. The master end is non-blocking, so read then returns -1
    // instead of holding up the loop.
    const auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    };
    // Draining between waits of 20 ms keeps the terminal's buffer from filling up, which would
    // block the child on its next write.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!tarvik->waitForFinished(20) && std::chrono::steady_clock::now() < end) drain();
    // Fetches what was written between the last drain and the program's end; it has to come before
    // the master end is closed.
    drain();
    ::close(master);
    if (tarvik->state() != QProcess::NotRunning) {
        tarvik->kill();
        tarvik->waitForFinished(5000);
        return "<did not end>";
    }
    return said;
}

TEST(CliQuiet, InventoryShowsNoProgressOnATerminal) {
    const QString folder = testing::SharedFixtures().folder;
    const QByteArray progress = "tarvik: inventory: ";
    // The run without -q is the control: it proves that progress does appear on such a terminal,
    // so its absence below is the work of the flag.
    const QByteArray shown = ErrorOnATerminal({u"inventory"_s, folder});
    EXPECT_TRUE(shown.contains(progress)) << shown.toStdString();
    const QByteArray quiet = ErrorOnATerminal({u"inventory"_s, u"-q"_s, folder});
    EXPECT_FALSE(quiet.contains(progress)) << quiet.toStdString();
    // The fixtures that cannot be read are still said.
    EXPECT_TRUE(quiet.contains("tarvik: ")) << quiet.toStdString();
}

TEST(CliQuiet, FailuresAreStillSaid) {
    const testing::GdalFixtures& f = testing::SharedFixtures();
    struct Case {
        const char* name;
        // The cases use both spellings of the flag, and cover exit code 1 for data that do not fit
        // as well as 2 for bad input. An accuracy of 0.000001 over 100000 units asks for
        // 100000000000 steps along each side, whereas the lock test's 0.001 over 1000 units needs
        // 1000000 and succeeds.
        QStringList arguments;
        int exitCode;
        QByteArray err;  // what standard error begins with
    };
    const Case cases[] = {
        {"missing dataset",
         {u"analyze"_s, u"--quiet"_s, u"--finest"_s, f.folder + u"/gone.shp"_s},
         2,
         "tarvik: There is nothing at "},
        {"does not fit",
         {u"analyze"_s, u"-q"_s, u"--accuracy"_s, u"0.000001"_s, u"--extent"_s,
          u"0,0,100000,100000"_s},
         1,
         "tarvik: Warning: Insufficient Domain Space!"},
        {"inventory of a missing folder",
         {u"inventory"_s, u"-q"_s, f.folder + u"/gone"_s},
         2,
         "tarvik: "},
        {"a value given to the flag",
         {u"analyze"_s, u"--quiet=yes"_s},
         2,
         "tarvik: analyze: --quiet takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunTarvik(c.arguments);
        // A failed ASSERT leaves the whole test, so the cases after a run that did not finish are
        // not tried.
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Only the beginning is compared, since what follows can hold the fixtures' own paths. It
        // also means that nothing may be printed ahead of the failure.
        EXPECT_TRUE(run.err.startsWith(c.err)) << run.err.toStdString();
    }
}

}  // namespace
}  // namespace tarvik
