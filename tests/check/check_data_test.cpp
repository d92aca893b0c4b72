// Check Data over whole datasets: a shapefile read in ranges on every
// core gives the figures of the same features read in order from a
// GeoPackage; Cancel stops either read; what cannot be read is a message.

#include "import/check_read/check_data.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <string>

#include "analysis/failure.h"
#include "tests/check/gdal_round_trip.h"

namespace tarvik::catalog {
namespace {

// Laid out as 30 rows of 100 triangles, so positions in X repeat with each row.
constexpr int kFeatures = 3000;

// Triangles a little off the steps in X, every seventh a sliver less than
// half a step high, which collapses.
std::vector<std::string> Polygons() {
    std::vector<std::string> wkts;
    for (int i = 0; i < kFeatures; ++i) {
        // Column 1 starts at 1003.0001, a tenth of a step off the 0.001 grid. std::to_string
        // writes six decimals, enough to keep that offset.
        const double x = 1000 + (i % 100) * 3.0001;
        const double y = 2000 + (i / 100) * 3;
        // With y a whole number, a top of y + 0.0004 rounds back to y and the triangle has no
        // height left.
        const double top = i % 7 == 0 ? y + 0.0004 : y + 2;
        wkts.push_back("POLYGON ((" + std::to_string(x) + " " + std::to_string(y) + "," +
                       std::to_string(x + 2) + " " + std::to_string(y) + "," +
                       std::to_string(x + 2) + " " + std::to_string(top) + "," + std::to_string(x) +
                       " " + std::to_string(y) + "))");
    }
    return wkts;
}

class CheckDataTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        GDALAllRegister();
        // Shared by all tests of the suite and owned by this pointer. Deleting it in the teardown
        // removes both datasets.
        folder_ = new QTemporaryDir;
        geopackage_ = folder_->filePath(QStringLiteral("squares.gpkg"));
        shapefile_ = folder_->filePath(QStringLiteral("squares.shp"));
        testing::WriteGeopackageLayer(geopackage_, "squares", Polygons());
        // The same helper writes a shapefile when given that driver's name, so both files hold the
        // same polygons in the same order.
        testing::WriteGeopackageLayer(shapefile_, "squares", Polygons(), "ESRI Shapefile");
    }
    static void TearDownTestSuite() { delete folder_; }

    static CheckRequest Request(const QString& path) {
        CheckRequest request;
        request.catalogPaths = {path};
        // The origin is 0 and 1000 units make up one whole, in line with the accuracy text of
        // 0.001 below.
        request.grid.x = request.grid.y = check::AxisGrid{0, 1000, 0.01};
        request.grid.accuracyText = QStringLiteral("0.001");
        request.worstCount = 5;
        return request;
    }

    static inline QTemporaryDir* folder_ = nullptr;
    static inline QString geopackage_;
    static inline QString shapefile_;
};

TEST_F(CheckDataTest, RangesGiveTheFiguresOfOneReadInOrder) {
    const auto always = [](double) { return true; };
    const std::optional<check::CheckSummary> inOrder = CheckData(Request(geopackage_), always);
    const std::optional<check::CheckSummary> inRanges = CheckData(Request(shapefile_), always);
    ASSERT_TRUE(inOrder && inRanges);
    EXPECT_EQ(inOrder->features, kFeatures);
    // Features 0, 7, 14 and so on collapse, so the count rounds up: (3000 + 6) / 7 = 429 in whole
    // numbers.
    EXPECT_EQ(inOrder->count(check::Outcome::Collapses), (kFeatures + 6) / 7);
    EXPECT_EQ(inRanges->features, inOrder->features);
    EXPECT_EQ(inRanges->vertices, inOrder->vertices);
    EXPECT_EQ(inRanges->movedVertices, inOrder->movedVertices);
    EXPECT_EQ(inRanges->byOutcome, inOrder->byOutcome);
    EXPECT_DOUBLE_EQ(inRanges->maxDisplacement, inOrder->maxDisplacement);
    // Asserted before front() is read. The five entries match worstCount, and a collapsed feature
    // must come first.
    ASSERT_EQ(inRanges->worst.size(), 5u);
    EXPECT_EQ(inRanges->worst.front().check.outcome, check::Outcome::Collapses);
}

TEST_F(CheckDataTest, CancelStopsEitherRead) {
    for (const QString& path : {geopackage_, shapefile_}) {
        SCOPED_TRACE(path.toStdString());
        int reports = 0;
        const auto cancel = [&](double) {
            ++reports;
            return false;
        };
        EXPECT_FALSE(CheckData(Request(path), cancel).has_value());
        // The callback refuses at its first report, so a second one would mean that the read went
        // on after Cancel.
        EXPECT_EQ(reports, 1);
    }
}

TEST_F(CheckDataTest, WhatCannotBeReadIsAMessage) {
    const auto always = [](double) { return true; };
    try {
        // Must throw, as the file was never written. Only the file name is looked for in the
        // message, which leaves its wording free.
        CheckData(Request(folder_->filePath(QStringLiteral("gone.shp"))), always);
        ADD_FAILURE() << "a missing dataset was checked";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.description().contains(QStringLiteral("gone.shp")))
            << failure.description().toStdString();
    }
}

}  // namespace
}  // namespace tarvik::catalog
