// .geojson files read by path with the GeoJSON text reader: what reaches the
// catalog's callers (extent, coordinate system, progress, Cancel, messages).

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/catalog/geojson_file_extent.h"
#include "import/catalog/spatial_reference.h"
#include "tests/import_catalog/gdal_layer_scan.h"
#include "tests/import_catalog/true_extent_fixtures.h"

namespace tarvik::catalog {
namespace {

using namespace tarvik::testing;

// GoogleTest builds a new fixture for each test, so every test and every parameter case has its
// own temporary folder. That is why several tests can write the same name, such as big.geojson,
// without meeting each other's files.
class GeojsonPathTest : public ::testing::Test {
  protected:
    // Returns the full path, which the message tests also need because the expected text contains
    // it. The text is passed on by its length, so bytes that are not UTF-8 are kept as they are.
    QString write(const char* name, const std::string& text) const {
        const QString file = QDir(folder_.path()).filePath(QString::fromUtf8(name));
        WriteBytes(file, QByteArray::fromStdString(text));
        return file;
    }
    QTemporaryDir folder_;
};

// std::to_string writes six decimals, so Point(5, 6) gives [5.000000,6.000000]. Tests that compare
// extents exactly need coordinates that survive this, such as 8.5; 1e-7 would be written as zero.
std::string Point(double x, double y) {
    return R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[)" +
           std::to_string(x) + "," + std::to_string(y) + "]}}";
}

// The description ReadExtent's failure carries, or empty when none.
QString FailureOf(const QString& path) {
    // Only Failure is caught; any other exception leaves the helper and fails the calling test.
    try {
        ReadExtent(path, {});
    } catch (const Failure& failure) {
        return failure.description();
    }
    // Reached whenever nothing was thrown, whether or not ReadExtent had an extent to return, so
    // an empty result shows only that no failure was raised.
    return {};
}

// Read by our own reader, not left to GDAL, the z range reaches the
// dataset's extent as GDAL's scan gives it: -0 first, so kept.
TEST_F(GeojsonPathTest, ZRangeReachesTheDatasetExtent) {
    // The first feature has z -0, the second has no z, and the third has z 0 followed by a fourth
    // number. Together they check that a missing z adds nothing and that a later 0 does not
    // replace an equal -0.
    const std::string features[] = {
        R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[1,2,-0.0]}})",
        R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[3,4]}})",
        R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[5,6,0,1]}})"};
    // The same three features in both layouts: one collection, and one feature per line.
    const QString files[] = {
        write("z.geojson", R"({"type":"FeatureCollection","features":[)" + features[0] + "," +
                               features[1] + "," + features[2] + "]}"),
        write("z.geojsonl", features[0] + "\n" + features[1] + "\n" + features[2] + "\n"),
    };
    for (const QString& file : files) {
        const GeoJsonFileExtent read = ReadGeoJsonFileExtent(file, {});
        // Without this check the test could pass on GDAL's own result, which would say nothing
        // about the text reader.
        ASSERT_FALSE(read.leftToGdal) << file.toStdString();
        ASSERT_TRUE(read.extent);
        EXPECT_EQ(read.extent->extent, (Extent{1, 2, 5, 6}));
        ASSERT_TRUE(read.extent->ranges.z);
        // The sign has to be asked for explicitly, because -0.0 == 0.0 holds and an ordinary
        // comparison would accept either zero.
        EXPECT_TRUE(std::signbit(read.extent->ranges.z->min));
        EXPECT_TRUE(std::signbit(read.extent->ranges.z->max));
        // The fourth number of the last position, 1, must not be taken as an M value.
        EXPECT_EQ(read.extent->ranges.m, std::nullopt);
        const std::optional<DatasetExtent> dataset = ReadDatasetExtent(file, {});
        ASSERT_TRUE(dataset);
        EXPECT_EQ(RangeBits(dataset->ranges.z), RangeBits(read.extent->ranges.z));
    }
}

TEST_F(GeojsonPathTest, BboxMemberThatLiesIsNotTrusted) {
    // The declared box runs from 0 to 1 on both axes and holds neither point. The expected extent
    // comes from the coordinates alone: x from -7 to 5, y from 6 to 8.5.
    const QString file = write("lies.geojson", R"({"type":"FeatureCollection","bbox":[0,0,1,1],)"
                                               R"("features":[)" +
                                                   Point(5, 6) + "," + Point(-7, 8.5) + "]}");
    EXPECT_EQ(ReadExtent(file, {}), (Extent{-7, 6, 5, 8.5}));
}

// The text is a std::string because one case is joined together with Point(). The name becomes the
// end of the test's name, so it must be unique in the suite and hold only characters GoogleTest
// allows there.
struct MessageCase {
    const char* name;
    std::string text;
    const char* reason;  // after "Cannot read <path>: "
};

// GeojsonPathTest supplies the folder and write(), WithParamInterface supplies GetParam().
class GeojsonMessageTest : public GeojsonPathTest,
                           public ::testing::WithParamInterface<MessageCase> {};

// GDAL would say "At line 1, character N"; the reader names the byte.
TEST_P(GeojsonMessageTest, NamesTheCause) {
    const QString file = write("broken.geojson", GetParam().text);
    // The whole message is compared, so a change to the wording, the byte position or the path
    // fails the case.
    EXPECT_EQ(FailureOf(file), QStringLiteral("Cannot read ") + file + QStringLiteral(": ") +
                                   QString::fromUtf8(GetParam().reason));
}

// In the last case 1e400 is beyond the range of a double. Its feature is the second in the array
// and the message calls it feature 1, so features are counted from 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeojsonMessageTest,
    ::testing::Values(
        // Byte 41: the quote that opens "ty, after {"type":"FeatureCollection"
        // (27 bytes), ,"features": (12) and [{ (2).
        MessageCase{"UnclosedString", R"({"type":"FeatureCollection","features":[{"ty)",
                    "The file is not valid JSON at byte 41: a string is not closed"},
        // Byte 8: the quote of "Point", where the colon should be.
        MessageCase{"MissingColon", R"({"type" "Point"})",
                    "The file is not valid JSON at byte 8: expected :"},
        // Byte 43: the x, after the 42-byte collection and a space.
        MessageCase{"TextAfterCollection", R"({"type":"FeatureCollection","features":[]} x)",
                    "The file is not valid JSON at byte 43: text after the feature collection"},
        MessageCase{"CollectionWithoutFeatures", R"({"type":"FeatureCollection"})",
                    "The FeatureCollection has no features array"},
        MessageCase{
            "NotFinite",
            R"({"type":"FeatureCollection","features":[)" + Point(1, 2) +
                R"(,{"type":"Feature","geometry":{"type":"Point","coordinates":[1e400,2]}}]})",
            "feature 1 has coordinates that are not finite"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeojsonPathTest, MissingFileIsRefusedBeforeReading) {
    const QString file = QDir(folder_.path()).filePath(QStringLiteral("gone.geojson"));
    // The folder exists and only the file is absent. This message has no "Cannot read" prefix,
    // unlike those raised once the content is being read.
    EXPECT_EQ(FailureOf(file), QStringLiteral("There is nothing at ") + file);
}

// Enough features for several progress reports (one per MiB read).
std::string BigCollection(int features) {
    std::string text = R"({"type":"FeatureCollection","features":[)";
    // Each feature takes a little over 100 bytes, so 60000 of them make about 6 MB. The negation
    // is done on an int, so the first point's y is a plain 0 and not -0.
    for (int i = 0; i < features; ++i) text += (i ? "," : "") + Point(i, -i);
    return text + "]}";
}

TEST_F(GeojsonPathTest, ProgressRunsByBytesFromTheFirst) {
    const QString file = write("big.geojson", BigCollection(60000));
    std::vector<double> fractions;
    const std::optional<Extent> extent = ReadExtent(file, [&](double fraction) {
        fractions.push_back(fraction);
        return true;
    });
    ASSERT_TRUE(extent);
    // x runs from 0 up to 59999 while y runs from 0 down to -59999, so the last feature sets two
    // of the bounds and a read that stops early gives a different extent.
    EXPECT_EQ(*extent, (Extent{0, -59999, 59999, 0}));
    // Must stop the test when it fails, since front() on an empty vector is undefined.
    ASSERT_GE(fractions.size(), 3u);
    EXPECT_EQ(fractions.front(), 0.0);
    // Starts at 1 because each fraction is compared with the one before it. Fractions must rise
    // strictly, and 1.0 itself is never reported.
    for (std::size_t i = 1; i < fractions.size(); ++i) {
        EXPECT_GT(fractions[i], fractions[i - 1]) << i;
        EXPECT_LT(fractions[i], 1.0) << i;
    }
}

TEST_F(GeojsonPathTest, CancelStopsTheRead) {
    const QString file = write("big.geojson", BigCollection(60000));
    for (const int answersBeforeCancel : {0, 1}) {
        int calls = 0;
        // With 0 the first report already answers false; with 1 the first answers true and the
        // second false. The file must be large enough to bring that second report.
        const std::optional<Extent> extent =
            ReadExtent(file, [&](double) { return calls++ < answersBeforeCancel; });
        EXPECT_FALSE(extent) << answersBeforeCancel;
        // Exactly one call answers false, so no report may follow the cancel. The cancelled read
        // returns no extent and throws nothing.
        EXPECT_EQ(calls, answersBeforeCancel + 1);
    }
}

// Emptied once the read is under way (at its first report, once the file
// is open and its first block read): a message, not a crash.
TEST_F(GeojsonPathTest, AFileEmptiedWhileReadNamesTheChange) {
    // The file has to be several MiB long so that much of it is still unread when the first report
    // arrives.
    const QString file = write("shrinks.geojson", BigCollection(60000));
    bool cut = false;
    QString failure;
    try {
        ReadExtent(file, [&](double) {
            // The flag limits the cut to one successful resize, and later reports leave the file
            // alone.
            if (!cut) cut = QFile::resize(file, 0);
            return true;
        });
    } catch (const Failure& caught) {
        failure = caught.description();
    }
    // Checked apart from the message, so that a resize that never succeeded is not mistaken for a
    // reader that missed the change.
    EXPECT_TRUE(cut);
    EXPECT_EQ(failure, QStringLiteral("Cannot read ") + file +
                           QStringLiteral(": the file changed while it was read"));
}

struct GdalTextCase {
    const char* name;
    std::string text;
};

class GeojsonGdalTextTest : public GeojsonPathTest,
                            public ::testing::WithParamInterface<GdalTextCase> {};

// Text beyond JSON that GDAL's parsers take is read by GDAL's driver: the
// extent is GDAL's, not a refusal.
TEST_P(GeojsonGdalTextTest, ReadsAsGdal) {
    const QString file = write("gdal.geojson", GetParam().text);
    QString failure;
    std::optional<Extent> extent;
    // Catching the failure lets the check below print its description when a case is refused.
    try {
        extent = ReadExtent(file, {});
    } catch (const Failure& caught) {
        failure = caught.description();
    }
    EXPECT_EQ(failure, QString());
    // Every case holds the same two positions, (5, 6) and (-7, 8.5), so one expected extent serves
    // them all. An empty optional never equals it.
    EXPECT_EQ(extent, (Extent{-7, 6, 5, 8.5}));
}

// Two features joined by a comma without the enclosing brackets, ready to be placed inside a
// features array.
const std::string kPoints = Point(5, 6) + "," + Point(-7, 8.5);

// Strict JSON allows no comments, trailing commas or form feeds between tokens, and a lone E9 byte
// is not valid UTF-8. The feature with the trailing comma has a null geometry, so it adds nothing
// to the extent.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeojsonGdalTextTest,
    ::testing::Values(
        GdalTextCase{"CommentInLoneFeature",
                     R"({"type":"Feature",/* c */"properties":{},"geometry":)"
                     R"({"type":"MultiPoint","coordinates":[[5,6],[-7,8.5]]}})"},
        GdalTextCase{"TrailingCommaInProperties",
                     R"({"type":"FeatureCollection","features":[)"
                     R"({"type":"Feature","properties":{"a":1,},"geometry":null},)" +
                         kPoints + "]}"},
        GdalTextCase{"FormFeedBetweenMembers",
                     "{\"type\":\"FeatureCollection\",\f\"features\":[" + kPoints + "]}"},
        GdalTextCase{"Latin1InsideGeometry",
                     R"({"type":"Feature","properties":{},"geometry":{"type":"MultiPoint",)"
                     R"("name":")" +
                         std::string("caf\xE9") + R"(","coordinates":[[5,6],[-7,8.5]]}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// What GDAL then refuses ends in its message, naming the file.
TEST_F(GeojsonPathTest, TextGdalRefusesEndsInItsMessage) {
    const QString file = write("comment.geojson", R"({"type":"FeatureCollection",/* c */)"
                                                  R"("features":[)" +
                                                      Point(1, 2) + "]}");
    const QString failure = FailureOf(file);
    // Only the start is compared, because the rest of the message is GDAL's wording.
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Cannot read ") + file + QStringLiteral(": ")))
        << failure.toStdString();
}

struct SystemCase {
    const char* name;
    const char* crsMember;  // empty: none
};

class GeojsonSystemTest : public GeojsonPathTest,
                          public ::testing::WithParamInterface<SystemCase> {};

// The system GDAL gives the layer when it opens the same file.
std::optional<CoordinateSystem> GdalSystem(const QString& file) {
    // Drivers must be registered before Open can recognise the file; repeating the call for each
    // case does no harm.
    GDALAllRegister();
    const GDALDatasetUniquePtr dataset(
        GDALDataset::Open(QFile::encodeName(file).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!dataset || dataset->GetLayerCount() != 1) return std::nullopt;
    // The spatial reference belongs to the layer, so it is described here, before the dataset
    // closes on return.
    return DescribeSpatialReference(dataset->GetLayer(0)->GetSpatialRef());
}

TEST_P(GeojsonSystemTest, IsWhatGdalDescribes) {
    const std::string crs = GetParam().crsMember;
    // The crs text is inserted as raw JSON, so each case must supply a complete JSON value.
    const QString file =
        write("system.geojson", R"({"type":"FeatureCollection",)" +
                                    (crs.empty() ? std::string() : R"("crs":)" + crs + ",") +
                                    R"("features":[)" + Point(1, 2) + "]}");
    const std::optional<DatasetExtent> read = ReadDatasetExtent(file, {});
    ASSERT_TRUE(read);
    const std::optional<CoordinateSystem> gdal = GdalSystem(file);
    // Needed before the comparison: two empty optionals would compare equal, and the test would
    // pass with no system from either side.
    ASSERT_TRUE(gdal);
    EXPECT_EQ(read->system, gdal);
}

INSTANTIATE_TEST_SUITE_P(
    Members, GeojsonSystemTest,
    ::testing::Values(
        SystemCase{"None", ""},
        SystemCase{"UrnName",
                   R"({"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::3857"}})"},
        SystemCase{"ShortName", R"({"type":"name","properties":{"name":"EPSG:32618"}})"},
        SystemCase{"Crs84",
                   R"({"type":"name","properties":{"name":"urn:ogc:def:crs:OGC:1.3:CRS84"}})"},
        SystemCase{"EpsgCode", R"({"type":"EPSG","properties":{"code":2193}})"},
        SystemCase{"UnknownName", R"({"type":"name","properties":{"name":"no such system"}})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeojsonSystem, WithoutCrsMemberIsWgs84) {
    const std::optional<CoordinateSystem> system = GeoJsonCoordinateSystem("");
    ASSERT_TRUE(system);
    EXPECT_EQ(system->name, QStringLiteral("WGS 84"));
    EXPECT_EQ(system->authority, QStringLiteral("EPSG:4326"));
}

TEST(GeojsonSystem, UrnNameIsThatSystem) {
    // Takes the value of the crs member alone, without its key. These last tests need no file, and
    // they hold the result against fixed codes instead of GDAL's answer.
    const std::optional<CoordinateSystem> system =
        GeoJsonCoordinateSystem(R"({"type":"name","properties":{"name":"EPSG:3857"}})");
    ASSERT_TRUE(system);
    EXPECT_EQ(system->authority, QStringLiteral("EPSG:3857"));
}

}  // namespace
}  // namespace tarvik::catalog
