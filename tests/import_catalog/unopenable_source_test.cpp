// What cannot be opened is refused before GDAL sees it, with the real cause:
// a FIFO, socket or device (which opening could block on for good), an item
// gone since it was listed, one the user may not read.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "tests/import_catalog/catalog_test_support.h"
#include "tests/output/dropped_file_access_override.h"
#include "tests/support/special_files.h"

namespace tarvik::catalog {
namespace {

using testing::SharedFixtures;

// Sends paths that cannot be opened through four catalog calls and compares the message each
// raises with the expected one. Rows of RefusalCase drive two parameterised suites, which take
// their files from Refusal and check them with FailureOf and Expected. The first suite runs under
// a watchdog, so that a blocked open is noticed. The second gives up root's file access override
// before it calls anything, and skips where the mode bits do not bind.
struct Entrance {
    const char* name;
    // Returns nothing, so that calls with different results and parameters fit one table.
    std::function<void(const QString&)> call;
};

// Every way the dialog and the commands reach a typed or picked path.
const Entrance kEntrances[] = {
    {"Identify", [](const QString& path) { Identify(path); }},
    {"ReadDetails", [](const QString& path) { ReadDetails(path); }},
    {"ReadExtent", [](const QString& path) { ReadExtent(path, {}); }},
    {"ListContainer", [](const QString& path) { ListContainer(path); }},
};

// The description of the Failure `call` raised, or what happened instead.
QString FailureOf(const Entrance& entrance, const QString& path) {
    try {
        entrance.call(path);
    } catch (const Failure& failure) {
        // Another number is put into the text, which then cannot equal an expected message.
        // Comparing one string thus checks the number as well.
        if (failure.number() != failure_number::kCannotRead)
            return QStringLiteral("Failure %1: %2")
                .arg(failure.number())
                .arg(failure.description());
        return failure.description();
    }
    // Returned as text rather than raised, so a failed comparison shows what happened instead.
    return QStringLiteral("no failure");
}

// For a layer inside a container, path and source differ: "pipe.gpkg/parcels" is asked for, but
// the message names "pipe.gpkg".
struct RefusalCase {
    const char* name;
    const char* path;    // relative to the test's folder, unless absolute
    const char* source;  // the part the message names
    const char* message;
};

// gtest finds this by argument-dependent lookup; without it a row would be printed as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// In all three messages %1 stands for the full path of the source, filled in by Expected.
constexpr char kNotData[] = "%1 is not a file or folder that holds data";
constexpr char kNothing[] = "There is nothing at %1";
constexpr char kDenied[] = "Cannot read %1: Permission denied";

class Refusal : public ::testing::TestWithParam<RefusalCase> {
  protected:
    // Runs once for each suite derived from this class, so each gets a fresh folder.
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        const QDir dir(folder_->path());
        testing::MakeFifo(dir.filePath(QStringLiteral("pipe.geojson")));
        testing::MakeFifo(dir.filePath(QStringLiteral("pipe.gpkg")));
        testing::MakeFifo(dir.filePath(QStringLiteral("pipe.lyrx")));
        // The link ends in .shp while its target is a FIFO, so neither the name nor the link
        // itself tells what opening it would reach.
        QFile::link(dir.filePath(QStringLiteral("pipe.geojson")),
                    dir.filePath(QStringLiteral("link.shp")));
        testing::MakeSocket(dir.filePath(QStringLiteral("socket.gpkg")));
        // Listed once, then removed.
        QFile::copy(SharedFixtures().geojson, dir.filePath(QStringLiteral("gone.geojson")));
        QFile::remove(dir.filePath(QStringLiteral("gone.geojson")));

        QFile::copy(SharedFixtures().geojson, dir.filePath(QStringLiteral("locked.geojson")));
        QFile::copy(SharedFixtures().geopackage, dir.filePath(QStringLiteral("locked.gpkg")));
        dir.mkdir(QStringLiteral("locked.gdb"));
        dir.mkdir(QStringLiteral("closed"));
        QFile::copy(SharedFixtures().geojson, dir.filePath(QStringLiteral("closed/wells.geojson")));
        // Modes are cleared last: an ordinary user could no longer write closed/wells.geojson into
        // a folder of mode 0. That file is not changed itself; only its folder bars the way.
        for (const char* locked : {"locked.geojson", "locked.gpkg", "locked.gdb", "closed"})
            ::chmod(QFile::encodeName(dir.filePath(QString::fromLatin1(locked))).constData(), 0);
    }
    // The two folders get their mode back so that their contents can be listed and removed. The
    // locked files need no such step, since deleting a file depends on its folder's permissions.
    static void TearDownTestSuite() {
        for (const char* locked : {"locked.gdb", "closed"})
            ::chmod(QFile::encodeName(At(locked)).constData(), 0700);
        delete folder_;
    }

    // The tables are initialised before the folder exists, so they hold relative paths that are
    // completed here during the run. "/dev/zero" starts with a slash and stays as it is.
    static QString At(const char* path) {
        const QString text = QString::fromUtf8(path);
        return text.startsWith(u'/') ? text : folder_->path() + u'/' + text;
    }
    static QString Expected(const RefusalCase& c) {
        return QString::fromLatin1(c.message).arg(At(c.source));
    }

  private:
    static inline QTemporaryDir* folder_ = nullptr;
};

// An empty class, but a suite of its own to gtest, with its own rows and its own setup.
class RefusedBeforeOpening : public Refusal {};

const RefusalCase kRefusedCases[] = {
    {"FifoNamedLikeAGeojsonFile", "pipe.geojson", "pipe.geojson", kNotData},
    {"FifoNamedLikeAContainer", "pipe.gpkg", "pipe.gpkg", kNotData},
    {"FifoAsTheContainerOfALayer", "pipe.gpkg/parcels", "pipe.gpkg", kNotData},
    {"FifoNamedLikeALayerFile", "pipe.lyrx", "pipe.lyrx", kNotData},
    {"SymbolicLinkToAFifo", "link.shp", "link.shp", kNotData},
    {"Socket", "socket.gpkg", "socket.gpkg", kNotData},
    {"CharacterDevice", "/dev/zero", "/dev/zero", kNotData},
    {"FileRemovedSinceItWasListed", "gone.geojson", "gone.geojson", kNothing},
    {"LayerOfARemovedContainer", "gone.gpkg/parcels", "gone.gpkg/parcels", kNothing},
};

TEST_P(RefusedBeforeOpening, EveryEntranceRaisesTheCauseWithoutBlocking) {
    const RefusalCase& c = GetParam();
    // One deadline for all: after it, every further open is let go at once.
    const testing::FifoWatchdog watchdog(At(c.source));
    // The checks are not fatal, so all four entrances are tried even when one gives the wrong
    // message.
    for (const Entrance& entrance : kEntrances) {
        SCOPED_TRACE(entrance.name);
        EXPECT_EQ(FailureOf(entrance, At(c.path)), Expected(c));
    }
    // Asked after the loop, so one check covers all four calls.
    EXPECT_FALSE(watchdog.fired()) << "blocked opening " << c.source;
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Catalog, RefusedBeforeOpening, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RefusedUnreadable : public Refusal {};

// The source is the item whose mode was cleared, two levels up for "locked.gdb/Transport/roads".
// In the last row it is the file asked for, although the closed folder is what denies access.
const RefusalCase kUnreadableCases[] = {
    {"File", "locked.geojson", "locked.geojson", kDenied},
    {"ContainerOfALayer", "locked.gpkg/parcels", "locked.gpkg", kDenied},
    {"FileGeodatabaseFolder", "locked.gdb/Transport/roads", "locked.gdb", kDenied},
    {"FileInAFolderWithoutSearchPermission", "closed/wells.geojson", "closed/wells.geojson",
     kDenied},
};

TEST_P(RefusedUnreadable, EveryEntranceSaysPermissionDenied) {
    const RefusalCase& c = GetParam();
    // Root reads anything unless it gives up the override (tests run as root in CI).
    std::optional<testing::DroppedFileAccessOverride> dropped;
    // The optional is declared outside the try block, so the dropped override lasts through the
    // checks below.
    try {
        dropped.emplace();
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << "cannot give up the file access override: " << error.what();
    }
    // Probed only after the override is gone, since root could open the file before that. Without
    // the skip, a file system that ignores modes would fail every row.
    if (QFile probe(At("locked.geojson")); probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "this file system lets the test read a file of mode 000";
    for (const Entrance& entrance : kEntrances) {
        SCOPED_TRACE(entrance.name);
        EXPECT_EQ(FailureOf(entrance, At(c.path)), Expected(c));
    }
}

INSTANTIATE_TEST_SUITE_P(Catalog, RefusedUnreadable, ::testing::ValuesIn(kUnreadableCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik::catalog
