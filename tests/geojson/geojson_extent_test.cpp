#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/geojson/geojson_fixtures.h"

namespace tarvik::test {
namespace {

using Status = GeoJsonExtentResult::Status;

class GeoJsonExtentCase : public testing::TestWithParam<GeoJsonCase> {};

TEST_P(GeoJsonExtentCase, ReadsAsExpected) {
    const GeoJsonCase& expected = GetParam();
    const GeoJsonExtentResult result = ReadText(expected.text);
    ASSERT_EQ(result.status, expected.status) << result.message;
    if (expected.status == Status::Extent) {
        EXPECT_EQ(result.minX, expected.minX);
        EXPECT_EQ(result.minY, expected.minY);
        EXPECT_EQ(result.maxX, expected.maxX);
        EXPECT_EQ(result.maxY, expected.maxY);
    }
    if (expected.status == Status::Failed) {
        EXPECT_NE(result.message.find(expected.messagePart), std::string::npos) << result.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GeoJsonExtentCase, testing::ValuesIn(GeoJsonCases()),
                         [](const auto& info) { return info.param.name; });

// -0 and 0 tie; GDAL keeps the first along a line or ring and the later one
// between points, parts and features. Each case as GDAL 3.6 reads it.
TEST(GeoJsonExtent, SignedZeroTiesResolveAsGdalEnvelopes) {
    struct Tie {
        const char* text;
        bool negativeMinX;
    };
    const Tie ties[] = {
        {R"({"type":"LineString","coordinates":[[-0.0,1],[0.0,1]]})", true},
        {R"({"type":"LineString","coordinates":[[0.0,1],[-0.0,1]]})", false},
        {R"({"type":"MultiPoint","coordinates":[[-0.0,1],[0.0,1]]})", false},
        {R"({"type":"MultiPoint","coordinates":[[0.0,1],[-0.0,1]]})", true},
        {R"({"type":"MultiLineString","coordinates":[[[-0.0,1],[1,1]],[[0.0,1],[1,1]]]})", false},
        {R"({"type":"Polygon","coordinates":[[[-0.0,0],[1,0],[1,1],[-0.0,0]],)"
         R"([[0.0,0.5],[0.5,0.5],[0.5,0.6],[0.0,0.5]]]})",
         false},
        {R"({"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[0.0,1]},)"
         R"({"type":"Point","coordinates":[-0.0,1]}]})",
         true},
        {R"({"type":"FeatureCollection","features":[)"
         R"({"type":"Feature","geometry":{"type":"Point","coordinates":[-0.0,1]}},)"
         R"({"type":"Feature","geometry":{"type":"Point","coordinates":[0.0,1]}}]})",
         false},
    };
    for (const Tie& tie : ties) {
        const GeoJsonExtentResult result = ReadText(tie.text);
        ASSERT_EQ(result.status, Status::Extent) << tie.text << result.message;
        EXPECT_EQ(std::signbit(result.minX), tie.negativeMinX) << tie.text;
    }
}

// The file is read into padded blocks; its last byte sits at a page's end,
// where a mapping had to supply the padding.
TEST(GeoJsonExtent, ReadsAFileEndingAtAPageBoundary) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "tarvik_geojson_page_end.geojson";
    std::string text = R"({"type":"Point","coordinates":[1.5,2]})";
    text.insert(text.size() - 1, 4096 - text.size(), ' ');
    std::ofstream(path, std::ios::binary) << text;
    const GeoJsonExtentResult result = ReadGeoJsonExtent(path.string(), nullptr);
    std::filesystem::remove(path);
    ASSERT_EQ(result.status, Status::Extent) << result.message;
    EXPECT_EQ(result.minX, 1.5);
}

TEST(GeoJsonExtent, MissingFileFailsWithReason) {
    const GeoJsonExtentResult result = ReadGeoJsonExtent("/nonexistent/tarvik.geojson", nullptr);
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_NE(result.message.find("No such file"), std::string::npos) << result.message;
}

std::string ManyPoints(int features) {
    std::string text = R"({"type":"FeatureCollection","features":[)";
    for (int i = 0; i < features; ++i) {
        if (i > 0) text += ',';
        text += R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[)" +
                std::to_string(i) + ",1]}}";
    }
    return text + "]}";
}

// The file is cut short or emptied while it is read, from the progress
// callback: the reader finds the end early and says so (a mapping faulted).
TEST(GeoJsonExtent, AFileThatShrinksWhileReadIsRefused) {
    const std::string text = ManyPoints(100000);  // about 8 MB
    // Named by the process: suites of other checkouts may run at the same time.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tarvik_geojson_shrinks_" + std::to_string(::getpid()) + ".geojson");
    for (const std::uintmax_t kept : {std::uintmax_t{0}, std::uintmax_t{text.size() / 2}}) {
        std::ofstream(path, std::ios::binary) << text;
        bool cut = false;
        const GeoJsonExtentResult result = ReadGeoJsonExtent(path.string(), [&](double fraction) {
            if (fraction > 0 && !cut) {
                std::filesystem::resize_file(path, kept);
                cut = true;
            }
            return true;
        });
        std::filesystem::remove(path);
        EXPECT_TRUE(cut) << kept;
        EXPECT_EQ(result.status, Status::Failed) << kept;
        EXPECT_EQ(result.message, "the file changed while it was read") << kept;
    }
}

TEST(GeoJsonExtent, ProgressRisesFromZeroAndCancelStops) {
    const std::string text = ManyPoints(100000);  // about 8 MB
    std::string padded = text + std::string(GeoJsonBufferPadding(), '\0');
    std::vector<double> fractions;
    const GeoJsonExtentResult done =
        ReadGeoJsonExtentFromBuffer(padded.data(), text.size(), [&](double fraction) {
            fractions.push_back(fraction);
            return true;
        });
    ASSERT_EQ(done.status, Status::Extent);
    EXPECT_EQ(done.maxX, 99999);
    ASSERT_GE(fractions.size(), 5u);
    EXPECT_EQ(fractions.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_LE(fractions.back(), 1.0);

    int calls = 0;
    const GeoJsonExtentResult cancelled = ReadGeoJsonExtentFromBuffer(
        padded.data(), text.size(), [&](double) { return ++calls < 3; });
    EXPECT_EQ(cancelled.status, Status::Cancelled);
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace tarvik::test
