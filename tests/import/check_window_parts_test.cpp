// The parts of Check Data behind the window: the check on its worker
// through the progress dialog, and the picture of one feature, painted into
// an image.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include "analysis/failure.h"
#include "base/background_work.h"
#include "import/catalog/catalog.h"
#include "import/catalog/gdal_open.h"
#include "import/dialog/catalog_details_pane.h"
#include "import/dialog/check_data_job.h"
#include "import/dialog/extent_progress.h"
#include "import/dialog/feature_picture.h"
#include "tests/check/gdal_round_trip.h"
#include "tests/support/qt_printers.h"

namespace tarvik::import {
namespace {

using namespace Qt::Literals::StringLiterals;

class CheckDataJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        catalog::EnsureGdalDrivers();
        ASSERT_TRUE(folder_.isValid());
        owner_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner_));
        request_.catalogPaths = {folder_.filePath(u"parcels.gpkg"_s) + u"/parcels"_s};
        testing::WriteGeopackageLayer(
            folder_.filePath(u"parcels.gpkg"_s), "parcels",
            {"POLYGON ((1000 2000,1000 2000.0004,1005 2000.0001,1010 2000.0004,1010 2000,1000 "
             "2000))",
             "POLYGON ((1001 2001,1003 2001,1003 2003,1001 2003,1001 2001))"});
        // Steps of 0.001 from a whole origin.
        request_.grid.x = {0, 1000, 0.01};
        request_.grid.y = {0, 1000, 0.01};
        request_.grid.accuracyText = u"0.001"_s;
    }

    QTemporaryDir folder_;
    QWidget owner_;
    catalog::CheckRequest request_;
};

TEST_F(CheckDataJobTest, TheWaitHandsBackTheSummaryOrRethrowsTheFailure) {
    {
        ExtentProgress progress(&owner_, u"parcels"_s);
        CheckDataJob job(request_);
        const std::optional<check::CheckSummary> summary = progress.waitFor(job);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->features, 2);
        EXPECT_EQ(summary->count(check::Outcome::Collapses), 1);
        ASSERT_FALSE(summary->worst.empty());
        EXPECT_EQ(summary->worst[0].featureId, 1);
        EXPECT_FALSE(summary->worst[0].check.parts.empty());
    }
    request_.catalogPaths = {folder_.filePath(u"missing.gpkg"_s)};
    ExtentProgress progress(&owner_, u"missing"_s);
    CheckDataJob job(request_);
    EXPECT_THROW(progress.waitFor(job), Failure);
}

// Cancel in the dialog ends the wait with nothing, whatever the job did
// meanwhile.
TEST_F(CheckDataJobTest, CancelInTheProgressDialogEndsTheWaitWithNothing) {
    ExtentProgress progress(&owner_, u"parcels"_s);
    EXPECT_TRUE(progress.report(0.0));
    QThread::msleep(ExtentProgress::kShowAfterMilliseconds + 100);
    EXPECT_TRUE(progress.report(0.01));
    ASSERT_TRUE(progress.dialog().isVisible());
    auto* cancel = progress.dialog().findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    {
        CheckDataJob job(request_);
        EXPECT_EQ(progress.waitFor(job), std::nullopt);
    }
    // The worker given up ends on its own, before the next test's GDAL calls.
    EXPECT_TRUE(QTest::qWaitFor([] { return RunningBackgroundJobs() == 0; }, 10000));
}

// The details of a feature class written by ogr2ogr on a grid of its own
// show that grid; a GeoPackage layer has none and shows no such rows.
TEST_F(CheckDataJobTest, TheDetailsOfAFeatureClassShowItsGrid) {
    const QString gdb = folder_.filePath(u"city.gdb"_s);
    ASSERT_EQ(testing::RunOgr2ogrWords(gdb, folder_.filePath(u"parcels.gpkg"_s), {},
                                       u"-nln roads -lco XORIGIN=-400 -lco YORIGIN=-300 "
                                       u"-lco XYSCALE=1000 -lco XYTOLERANCE=0.01"_s)
                  .exitCode,
              0);
    CatalogDetailsPane pane;
    const auto value = [&](const char* name) {
        auto* label = pane.findChild<QLabel*>(QString::fromLatin1(name));
        return label && !label->isHidden() ? label->text() : u"(hidden)"_s;
    };
    pane.showDetails(catalog::ReadDetails(gdb + u"/roads"_s));
    EXPECT_EQ(value("detailsStorageOrigin"), u"X -400, Y -300"_s);
    EXPECT_EQ(value("detailsStorageResolution"), u"0.001, tolerance 0.01"_s);
    EXPECT_EQ(value("detailsStorageHighPrecision"), u"Yes"_s);
    // The definition holds GDAL's default Z grid even for a class without Z.
    EXPECT_TRUE(value("detailsStorageZ").startsWith(u"origin -100000, resolution "_s))
        << value("detailsStorageZ").toStdString();

    pane.showDetails(catalog::ReadDetails(request_.catalogPaths.front()));
    EXPECT_EQ(value("detailsStorageOrigin"), u"(hidden)"_s);
    EXPECT_EQ(value("detailsStorageHighPrecision"), u"(hidden)"_s);
}

// A square of 300 pixels painted with `drawing`.
QImage Painted(const FeatureDrawing& drawing) {
    QImage image(300, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    PaintFeatureDrawing(painter, image.rect(), drawing);
    return image;
}

QColor At(const QImage& image, const QTransform& toArea, check::Vertex v) {
    return image.pixelColor(toArea.map(QPointF(v.x, v.y)).toPoint());
}

// Whether `colour` lies within a pixel of where `v` is drawn.
bool Near(const QImage& image, const QTransform& toArea, check::Vertex v, const QColor& colour) {
    const QPoint at = toArea.map(QPointF(v.x, v.y)).toPoint();
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (image.pixelColor(at + QPoint(dx, dy)) == colour) return true;
        }
    }
    return false;
}

TEST(FeaturePicture, ASmallFeatureShowsItsVerticesBeforeAndAfterOnItsCells) {
    const FeatureDrawing drawing{{{{{0.3, 0.2}, {2.6, 0.4}, {2.2, 2.7}}, {{0, 0}, {3, 0}, {2, 3}}}},
                                 {0, 1, 0.1},
                                 {0, 1, 0.1},
                                 {2.6, 0.4}};
    const QImage image = Painted(drawing);
    const QTransform toArea = DrawingTransform(QRectF(image.rect()), drawing);
    for (const check::Vertex& v : drawing.parts[0].before) {
        EXPECT_EQ(At(image, toArea, v), kBeforeColour) << v.x << "," << v.y;
    }
    for (const check::Vertex& v : drawing.parts[0].after) {
        EXPECT_EQ(At(image, toArea, v), kAfterColour) << v.x << "," << v.y;
    }
    // A grid line away from the feature, and a cell's middle left white.
    EXPECT_TRUE(Near(image, toArea, {1, 2.5}, kGridColour));
    EXPECT_EQ(At(image, toArea, {0.5, 2.5}), QColor(Qt::white));
}

// A feature of many cells is drawn around its worst vertex, at the scale of
// its cells, so that a move of a fraction of a cell shows.
TEST(FeaturePicture, ALargeFeatureIsDrawnAroundWhereItIsWorst) {
    const FeatureDrawing drawing{
        {{{{0.4, 0.4}, {100.2, 0.1}}, {{0, 0}, {100, 0}}}}, {0, 1, 0.1}, {0, 1, 0.1}, {0.4, 0.4}};
    const QImage image = Painted(drawing);
    const QTransform toArea = DrawingTransform(QRectF(image.rect()), drawing);
    EXPECT_EQ(image.pixelColor(150, 150), kBeforeColour);
    EXPECT_EQ(At(image, toArea, {0, 0}), kAfterColour);
    EXPECT_GT(toArea.map(QPointF(1, 0)).x() - toArea.map(QPointF(0, 0)).x(), 10.0);
}

}  // namespace
}  // namespace tarvik::import
