// A coordinate system written as a PROJ string names files that PROJ opens
// on its own (+nadgrids=, +init=): a FIFO there would block the read for
// good, and a file elsewhere is no grid of PROJ's. Each is refused, wherever
// the file keeps its system and on any thread, with the dataset and the file
// named; a typed definition likewise.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <thread>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/catalog/system_database.h"
#include "tests/import_catalog/catalog_test_support.h"
#include "tests/support/special_files.h"
#include "tests/support/system_places.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;
using testing::SystemPlaceCase;

const QString kRefusal = u"the coordinate system names a file that PROJ may not open: "_s;

QString FailureOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const Failure& failure) {
        return failure.description();
    }
    return u"no failure"_s;
}

void WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The file a system names, made in `folder`, and why it is refused.
struct NamedFile {
    const char* name;
    const char* definition;  // %1 is the file
    const char* file;        // made in the folder
    bool fifo;               // else a regular file holding an init entry
    const char* reason;      // after the file's path
};

void PrintTo(const NamedFile& c, std::ostream* out) { *out << c.name; }

const NamedFile kNamedFiles[] = {
    {"GridFifo", "+proj=longlat +ellps=WGS84 +nadgrids=%1 +no_defs", "grid.gsb", true,
     " is a named pipe (FIFO), not a file, and reading it could block for good"},
    {"GridElsewhere", "+proj=longlat +ellps=WGS84 +nadgrids=%1 +no_defs", "grid.gsb", false,
     " is not in PROJ's grid folders ("},
    {"InitFileElsewhere", "+init=%1:1", "init", false, " is not in PROJ's grid folders ("},
    {"InitFifo", "+init=%1:1", "init", true,
     " is a named pipe (FIFO), not a file, and reading it could block for good"},
};

// Makes the named file and keeps a FIFO's watchdog: should anything open it,
// the test fails instead of hanging.
class NamedFileInFolder {
  public:
    NamedFileInFolder(const NamedFile& named, const QTemporaryDir& folder)
        : path_(folder.filePath(QString::fromLatin1(named.file))) {
        if (named.fifo) {
            testing::MakeFifo(path_);
            watchdog_ = std::make_unique<testing::FifoWatchdog>(path_);
        } else {
            WriteText(path_, "<1> +proj=longlat +ellps=WGS84 +no_defs <>\n");
        }
    }
    const QString& path() const { return path_; }
    bool waitedOn() const { return watchdog_ && watchdog_->fired(); }

  private:
    QString path_;
    std::unique_ptr<testing::FifoWatchdog> watchdog_;
};

class GridRefusalTest : public ::testing::TestWithParam<std::tuple<SystemPlaceCase, NamedFile>> {};

TEST_P(GridRefusalTest, NamesTheDatasetAndTheFileBeforeAnythingOpensIt) {
    const auto& [place, named] = GetParam();
    QTemporaryDir folder;
    const NamedFileInFolder file(named, folder);
    const QString dataset = testing::WriteDatasetInSystem(
        place.place, folder.path(), QString::fromLatin1(named.definition).arg(file.path()));
    const QString expected = u"Cannot read %1: %2%3%4"_s.arg(dataset, kRefusal, file.path(),
                                                             QLatin1StringView(named.reason));

    EXPECT_TRUE(FailureOf([&] { ReadDetails(dataset); }).startsWith(expected));
    EXPECT_TRUE(FailureOf([&] { ReadDatasetExtent(dataset, {}); }).startsWith(expected));
    // The readers' threads make PROJ contexts of their own.
    QString onAnotherThread;
    std::thread([&] {
        onAnotherThread = FailureOf([&] { ReadDatasetExtent(dataset, {}); });
    }).join();
    EXPECT_TRUE(onAnotherThread.startsWith(expected)) << onAnotherThread.toStdString();
    EXPECT_FALSE(file.waitedOn());
}

INSTANTIATE_TEST_SUITE_P(PlacesAndFiles, GridRefusalTest,
                         ::testing::Combine(::testing::ValuesIn(testing::kSystemPlaces),
                                            ::testing::ValuesIn(kNamedFiles)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// An optional grid (@) elsewhere is refused too. PROJ then counts the list
// as looked at for the rest of the process and never asks for it again, so
// only the first read of such a system in a process says so; the later ones
// read the data without the grid, as with a grid that is missing.
TEST(GridRefusal, AnOptionalGridElsewhereIsRefusedAtItsFirstRead) {
    QTemporaryDir folder;
    const NamedFile named{"OptionalGridElsewhere", "", "grid.gsb", false, ""};
    const NamedFileInFolder file(named, folder);
    const QString dataset = testing::WriteDatasetInSystem(
        testing::SystemPlace::CsvPrj, folder.path(),
        u"+proj=longlat +ellps=WGS84 +nadgrids=@%1 +no_defs"_s.arg(file.path()));
    EXPECT_TRUE(FailureOf([&] { ReadDatasetExtent(dataset, {}); })
                    .startsWith(u"Cannot read %1: %2%3 is not in PROJ's grid folders ("_s.arg(
                        dataset, kRefusal, file.path())));
}

// The same system without the file is read as before: a missing optional
// grid leaves the data readable.
TEST(GridRefusal, AMissingOptionalGridIsNoRefusal) {
    QTemporaryDir folder;
    for (const SystemPlaceCase& place : testing::kSystemPlaces) {
        SCOPED_TRACE(place.name);
        const QString dataset = testing::WriteDatasetInSystem(
            place.place, folder.path(),
            u"+proj=longlat +ellps=WGS84 +nadgrids=@%1 +no_defs"_s.arg(
                folder.filePath(u"absent.gsb"_s)));
        const std::optional<DatasetExtent> read = ReadDatasetExtent(dataset, {});
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->extent, (Extent{1, 2, 3, 4}));
    }
}

class TypedGridRefusalTest : public ::testing::TestWithParam<NamedFile> {};

TEST_P(TypedGridRefusalTest, DefinesNoSystemAndSaysWhy) {
    const NamedFile& named = GetParam();
    QTemporaryDir folder;
    const NamedFileInFolder file(named, folder);
    const DefinedSystem defined =
        SystemFromDefinition(QString::fromLatin1(named.definition).arg(file.path()));
    EXPECT_FALSE(defined.system.has_value());
    EXPECT_TRUE(defined.refusal.startsWith(
        u"The coordinate system names a file that PROJ may not "
        u"open: %1%2"_s.arg(file.path(), QLatin1StringView(named.reason))))
        << defined.refusal.toStdString();
    EXPECT_FALSE(file.waitedOn());
}

INSTANTIATE_TEST_SUITE_P(NamedFiles, TypedGridRefusalTest, ::testing::ValuesIn(kNamedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TypedGridRefusal, DefinitionsNamingNoFileStillDefineTheirSystem) {
    for (const char* definition : {"EPSG:4326", "+proj=utm +zone=18 +datum=WGS84 +units=m +no_defs",
                                   "+proj=longlat +ellps=WGS84 +towgs84=1,2,3,0,0,0,0 +no_defs"}) {
        SCOPED_TRACE(definition);
        const DefinedSystem defined = SystemFromDefinition(QString::fromLatin1(definition));
        EXPECT_TRUE(defined.system.has_value());
        EXPECT_EQ(defined.refusal, QString());
    }
}

}  // namespace
}  // namespace tarvik::catalog
