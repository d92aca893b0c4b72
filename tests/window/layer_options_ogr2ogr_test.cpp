// The copied layer options, given to the real ogr2ogr and OpenFileGDB driver,
// put every coordinate on the domain's grid.

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <QClipboard>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "analysis/number_text.h"
#include "tests/support/ogr2ogr_run.h"
#include "tests/window/analysis_window.h"

namespace tarvik {
namespace {

using namespace testing;

struct Point {
    double x;
    double y;
};

// Points far from the origin, UTM-like, with fractions on no decimal grid.
std::vector<Point> SourcePoints() {
    std::vector<Point> points;
    for (int i = 0; i < 40; ++i) {
        // For i = 1 the x is about 500517.325487, which at an accuracy of 0.001 has to move to a
        // grid line. For i = 0 the x is exactly 500000.
        points.push_back({500000.0 + i * 517.123456789 + std::sqrt(2.0) * i / 7,
                          4000000.0 + i * 311.987654321 + std::sqrt(3.0) * (40 - i) / 11});
    }
    return points;
}

// A failed ASSERT leaves only this helper. The test itself goes on and then runs into the
// incomplete file.
void WriteShapefile(const QString& fileName, const std::vector<Point>& points) {
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    ASSERT_TRUE(driver);
    Dataset dataset(
        GDALCreate(driver, fileName.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(dataset);
    OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), "wells", nullptr, wkbPoint, nullptr);
    ASSERT_TRUE(layer);
    for (const Point& point : points) {
        Feature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
        Geometry geometry(OGR_G_CreateGeometry(wkbPoint));
        OGR_G_SetPoint_2D(geometry.get(), 0, point.x, point.y);
        ASSERT_EQ(OGR_F_SetGeometry(feature.get(), geometry.get()), OGRERR_NONE);
        ASSERT_EQ(OGR_L_CreateFeature(layer, feature.get()), OGRERR_NONE);
    }
}

// A file that does not open, or that has a layer count other than one, gives an empty list, which
// the caller's size check turns into a failure.
std::vector<Point> ReadPoints(const QString& fileName) {
    std::vector<Point> points;
    Dataset dataset(GDALOpenEx(fileName.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                               nullptr, nullptr, nullptr));
    if (!dataset || GDALDatasetGetLayerCount(dataset.get()) != 1) return points;
    OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
    OGR_L_ResetReading(layer);
    // The caller owns what OGR_L_GetNextFeature returns, so each turn holds it in a Feature. Null
    // at the end of the layer ends the loop.
    while (Feature feature{OGR_L_GetNextFeature(layer)}) {
        // The geometry still belongs to the feature, so its coordinates are copied out before the
        // feature goes.
        OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
        if (!geometry) continue;
        points.push_back({OGR_G_GetX(geometry, 0), OGR_G_GetY(geometry, 0)});
    }
    return points;
}

// Points with three decimals, as a survey at millimetres gives them.
std::vector<Point> MillimetrePoints() {
    std::vector<Point> points;
    for (int i = 0; i < 40; ++i) {
        // The sums are whole numbers of millimetres and are divided once, so each value is the
        // double nearest to its three decimals: 421840393 gives 421840.393. Adding fractions step
        // by step would gather rounding errors and spoil the check for unchanged values.
        points.push_back(
            {(421840393 + i * 791903LL) / 1000.0, (5000000123 + i * 357171LL) / 1000.0});
    }
    return points;
}

struct Case {
    const char* name;
    std::vector<Point> (*points)();
    const char* accuracy;  // typed, or nothing for Finest Fit
    bool onTheGrid;        // the source already lies on the accuracy's decimals
};

// GoogleTest prints the parameter through this. Without it a failure would show the bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const Case& row) { return out << row.name; }

class LayerOptionsInOgr2ogr : public AnalysisWindowTest,
                              public ::testing::WithParamInterface<Case> {};

TEST_P(LayerOptionsInOgr2ogr, PutEveryCoordinateOnTheDomainsGrid) {
    // GDALGetDriverByName in WriteShapefile finds no driver until the drivers are registered.
    GDALAllRegister();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("wells.shp"));
    const std::vector<Point> points = GetParam().points();
    WriteShapefile(source, points);

    // The window gets the points' own bounding box as its extent. front() needs at least one
    // point, and both sources make 40.
    Point min = points.front(), max = points.front();
    for (const Point& point : points) {
        min = {std::min(min.x, point.x), std::min(min.y, point.y)};
        max = {std::max(max.x, point.x), std::max(max.y, point.y)};
    }
    Type(Control::txtMinX, NumberToText(min.x));
    Type(Control::txtMaxX, NumberToText(max.x));
    Type(Control::txtMinY, NumberToText(min.y));
    Type(Control::txtMaxY, NumberToText(max.y));
    if (GetParam().accuracy) {
        Type(Control::cmbAccuracy, QString::fromLatin1(GetParam().accuracy));
        Click(Control::cmdApply);
    } else {
        Click(Control::cmdFinestFit);
    }
    ASSERT_TRUE(queues_.messages.empty());
    ASSERT_TRUE(ChooseFromOutputMenu("Copy GDAL Layer Options"));
    const QString options = QGuiApplication::clipboard()->text();
    const std::map<QString, QString> parsed = ParseOptions(options);
    ASSERT_EQ(parsed.size(), 4u) << options.toStdString();

    const QString target = folder.filePath(QStringLiteral("out.gdb"));
    const Ogr2ogrRun run = RunOgr2ogr(target, source, options);
    ASSERT_TRUE(run.finished) << "ogr2ogr did not finish";
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    // Read back from the window, because with Finest Fit no accuracy was typed.
    const double accuracy = window_->analysisState().dblAccuracy;
    const double scale = TextToNumber(parsed.at(QStringLiteral("XYSCALE")));
    EXPECT_EQ(scale, TextToNumber(window_->caption(Control::lblPrecision)));
    // The geodatabase keeps what it was told: ten steps of tolerance.
    EXPECT_EQ(DefinitionValue(target, "wells", "XYScale"), scale);
    EXPECT_NEAR(DefinitionValue(target, "wells", "XYTolerance"), 10 * accuracy, accuracy * 1e-9);

    const double originX = TextToNumber(parsed.at(QStringLiteral("XORIGIN")));
    const double originY = TextToNumber(parsed.at(QStringLiteral("YORIGIN")));
    const std::vector<Point> written = ReadPoints(target);
    // This has to stop the test: the loop below indexes both lists together, and pairs a written
    // point with its source by position.
    ASSERT_EQ(written.size(), points.size());
    const auto checkAxis = [&](double value, double sourceValue, double origin) {
        EXPECT_GE(value, origin);
        // The domain is 2^31 steps wide. At a scale of 1000 that is 2147483.648 units from the
        // origin.
        EXPECT_LE(value, origin + 2147483648.0 / scale);
        // Whole steps from the origin, up to what a double of this size resolves.
        const double steps = (value - origin) * scale;
        // The gap to the next double, which limits how exactly a step can be met. At y = 4000000
        // it is 2^-31, about 4.7e-10, so at a scale of 1000 the allowance is about 1.9e-6 steps.
        // At x = 500000 the gap is smaller and the floor of 1e-6 applies.
        const double ulp = std::nextafter(std::abs(value), INFINITY) - std::abs(value);
        EXPECT_NEAR(steps, std::round(steps), std::max(1e-6, 4 * scale * ulp)) << value;
        if (GetParam().onTheGrid) {
            EXPECT_NEAR(value, sourceValue, 4 * ulp) << sourceValue;
        } else {
            // Rounding to the nearest grid line moves a value by half a step at most, 0.0005 at an
            // accuracy of 0.001. The small factor allows for rounding in the subtraction.
            EXPECT_LE(std::abs(value - sourceValue), accuracy / 2 * (1 + 1e-9)) << sourceValue;
        }
    };
    int moved = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        checkAxis(written[i].x, points[i].x, originX);
        checkAxis(written[i].y, points[i].y, originY);
        moved += written[i].x != points[i].x;
    }
    // An off-grid fixture proves nothing unless its points did move.
    if (!GetParam().onTheGrid) {
        // Only x is counted. The margin below 40 leaves room for points that happen to lie on the
        // grid already, as the first might.
        EXPECT_GT(moved, 30);
    }
}

// Three decimals are also whole steps of 0.0001, so both millimetre rows expect every point to
// stay where it was. The row names become test names, which may hold only letters, digits and
// underscores, hence 0_001 for 0.001.
INSTANTIATE_TEST_SUITE_P(
    Accuracies, LayerOptionsInOgr2ogr,
    ::testing::Values(Case{"typed_0_001", SourcePoints, "0.001", false},
                      Case{"typed_0_1", SourcePoints, "0.1", false},
                      Case{"finest_fit", SourcePoints, nullptr, false},
                      Case{"millimetres_at_0_001_unchanged", MillimetrePoints, "0.001", true},
                      Case{"millimetres_at_0_0001_unchanged", MillimetrePoints, "0.0001", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik
