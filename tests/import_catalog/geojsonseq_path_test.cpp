// .geojsonl and .geojsons files through the catalog: the sequence reader's
// extent on all cores, the GeoJSON reader's message where it leaves a file,
// and nothing waited on or connected to.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "tests/import_catalog/true_extent_fixtures.h"
#include "tests/support/counting_listener.h"
#include "tests/support/special_files.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

std::string PointLine(double x, double y) {
    return R"({"type":"Feature","properties":{"name":"p"},"geometry":{"type":"Point",)"
           R"("coordinates":[)" +
           std::to_string(x) + "," + std::to_string(y) + "]}}\n";
}

// Some 3 MB of points, so the default chunks are several; the extremes lie
// in the first, a middle and the last of them.
std::string ManyPoints() {
    std::string text;
    for (int i = 0; i < 30000; ++i) {
        const double x = i == 15000 ? -500.5 : i == 0 ? 9000.25 : 10.0 + i % 100;
        const double y = i == 29999 ? 7000.75 : i == 1 ? -300.5 : 20.0 + i % 50;
        text += PointLine(x, y) + std::string(40, ' ') + "\n";
    }
    return text;
}

struct Outcome {
    std::optional<DatasetExtent> extent;
    QString failure;
    Clock::duration took{};
};

Outcome Read(const QString& path) {
    Outcome outcome;
    const Clock::time_point start = Clock::now();
    try {
        outcome.extent = ReadDatasetExtent(path, [](double) { return true; });
    } catch (const Failure& failure) {
        outcome.failure = failure.description();
    }
    outcome.took = Clock::now() - start;
    return outcome;
}

class GeojsonSeqPathTest : public ::testing::Test {
  protected:
    QString write(const QString& name, const std::string& text) const {
        const QString file = QDir(folder_.path()).filePath(name);
        testing::WriteBytes(file, QByteArray::fromStdString(text));
        return file;
    }
    QTemporaryDir folder_;
};

TEST_F(GeojsonSeqPathTest, SequencesGiveEveryRecordsExtentInWgs84) {
    for (const auto& [name, text] :
         {std::pair{u"lines.geojsonl"_s, ManyPoints()},
          std::pair{u"separated.geojsons"_s,
                    "\x1e" + PointLine(1, 2) + "\x1e" + PointLine(-3, 4) + "\x1e"}}) {
        SCOPED_TRACE(name.toStdString());
        const Outcome read = Read(write(name, text));
        ASSERT_TRUE(read.extent.has_value()) << read.failure.toStdString();
        const Extent expected =
            name.endsWith(u'l') ? Extent{-500.5, -300.5, 9000.25, 7000.75} : Extent{-3, 2, 1, 4};
        EXPECT_EQ(read.extent->extent, expected);
        ASSERT_TRUE(read.extent->system.has_value());
        EXPECT_EQ(read.extent->system->authority, u"EPSG:4326"_s);
    }
}

// A record the sequence reader does not judge is the GeoJSON reader's,
// which names the byte where the text breaks.
TEST_F(GeojsonSeqPathTest, ABrokenRecordIsNamedByTheGeojsonReader) {
    const std::string good = PointLine(1, 2);
    const std::string broken = R"({"type":"Feature","geometry":{"type":"Point",)";
    const QString file = write(u"broken.geojsonl"_s, good + broken + "\n" + good);
    const Outcome read = Read(file);
    EXPECT_FALSE(read.extent.has_value());
    EXPECT_TRUE(read.failure.startsWith(u"Cannot read "_s + file +
                                        u": The file is not valid JSON at byte "_s))
        << read.failure.toStdString();
}

// A FIFO in the file's place is refused; one beside it, under a name GDAL
// might look for, is either never opened or refused by name: nothing waits
// on any of them.
TEST_F(GeojsonSeqPathTest, FifosAreNeverWaitedOn) {
    const QString inPlace = QDir(folder_.path()).filePath(u"pipe.geojsonl"_s);
    testing::MakeFifo(inPlace);
    const testing::FifoWatchdog inPlaceWatchdog(inPlace);
    const Outcome refused = Read(inPlace);
    EXPECT_FALSE(refused.extent.has_value());
    EXPECT_TRUE(refused.failure.contains(u"is not a file or folder that holds data"_s))
        << refused.failure.toStdString();
    EXPECT_FALSE(inPlaceWatchdog.fired());

    const QString file = write(u"roads.geojsonl"_s, PointLine(1, 2) + PointLine(3, 4));
    for (const QString& beside :
         {u"roads.prj"_s, u"roads.geojsonl.aux.xml"_s, u"roads.geojsons"_s, u"roads.json"_s}) {
        SCOPED_TRACE(beside.toStdString());
        const QString path = QDir(folder_.path()).filePath(beside);
        testing::MakeFifo(path);
        const testing::FifoWatchdog watchdog(path);
        const Outcome read = Read(file);
        if (read.extent) {
            EXPECT_EQ(read.extent->extent, (Extent{1, 2, 3, 4}));
        } else {
            EXPECT_TRUE(read.failure.contains(path + u" is a named pipe"_s))
                << read.failure.toStdString();
        }
        EXPECT_FALSE(watchdog.fired());
        QFile::remove(path);
    }
}

// A path that names a web address is no file: refused at once, and the
// listener it names is never connected to.
TEST(GeojsonSeqUrl, IsRefusedWithoutAConnection) {
    testing::CountingListener listener;
    for (const QString& form : {u"http://127.0.0.1:%1/roads.geojsonl"_s,
                                u"GeoJSONSeq:http://127.0.0.1:%1/roads.geojsons"_s}) {
        const Outcome read = Read(form.arg(listener.port()));
        EXPECT_FALSE(read.extent.has_value()) << form.toStdString();
        EXPECT_FALSE(read.failure.isEmpty()) << form.toStdString();
        EXPECT_LT(read.took, std::chrono::seconds(2)) << form.toStdString();
    }
    EXPECT_EQ(listener.connections(), 0);
}

}  // namespace
}  // namespace tarvik::catalog
