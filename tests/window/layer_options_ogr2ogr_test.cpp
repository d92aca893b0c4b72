// The copied layer options, given to the real ogr2ogr and OpenFileGDB driver,
// put every coordinate on the domain's grid.

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <QClipboard>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/number_text.h"
#include "tests/window/analysis_window.h"

namespace tarvik {
namespace {

using testing::AnalysisWindowTest;

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, DatasetCloser>;
struct FeatureDestroyer {
    void operator()(OGRFeatureH feature) const { OGR_F_Destroy(feature); }
};
using Feature = std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, FeatureDestroyer>;
struct GeometryDestroyer {
    void operator()(OGRGeometryH geometry) const { OGR_G_DestroyGeometry(geometry); }
};
using Geometry = std::unique_ptr<std::remove_pointer_t<OGRGeometryH>, GeometryDestroyer>;

struct Point {
    double x;
    double y;
};

// Points far from the origin, UTM-like, with fractions on no decimal grid.
std::vector<Point> SourcePoints() {
    std::vector<Point> points;
    for (int i = 0; i < 40; ++i) {
        points.push_back({500000.0 + i * 517.123456789 + std::sqrt(2.0) * i / 7,
                          4000000.0 + i * 311.987654321 + std::sqrt(3.0) * (40 - i) / 11});
    }
    return points;
}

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

std::vector<Point> ReadPoints(const QString& fileName) {
    std::vector<Point> points;
    Dataset dataset(GDALOpenEx(fileName.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                               nullptr, nullptr, nullptr));
    if (!dataset || GDALDatasetGetLayerCount(dataset.get()) != 1) return points;
    OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
    OGR_L_ResetReading(layer);
    while (Feature feature{OGR_L_GetNextFeature(layer)}) {
        OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
        if (!geometry) continue;
        points.push_back({OGR_G_GetX(geometry, 0), OGR_G_GetY(geometry, 0)});
    }
    return points;
}

struct Case {
    const char* name;
    const char* accuracy;  // typed, or nothing for Finest Fit
};

std::ostream& operator<<(std::ostream& out, const Case& row) { return out << row.name; }

class LayerOptionsInOgr2ogr : public AnalysisWindowTest,
                              public ::testing::WithParamInterface<Case> {
  protected:
    double Caption(Control label) const { return TextToNumber(window_->caption(label)); }
};

TEST_P(LayerOptionsInOgr2ogr, PutEveryCoordinateOnTheDomainsGrid) {
    GDALAllRegister();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("wells.shp"));
    const std::vector<Point> points = SourcePoints();
    WriteShapefile(source, points);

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
    ASSERT_TRUE(options.startsWith(QStringLiteral("-lco XORIGIN="))) << options.toStdString();

    const QString target = folder.filePath(QStringLiteral("out.gdb"));
    QProcess ogr2ogr;
    ogr2ogr.start(QStringLiteral("ogr2ogr"),
                  QStringList{QStringLiteral("-f"), QStringLiteral("OpenFileGDB"), target, source} +
                      options.split(QLatin1Char(' ')));
    ASSERT_TRUE(ogr2ogr.waitForFinished(20000)) << "ogr2ogr did not finish";
    ASSERT_EQ(ogr2ogr.exitCode(), 0) << ogr2ogr.readAllStandardError().toStdString();

    const double originX = Caption(Control::lblMinXDomain);
    const double originY = Caption(Control::lblMinYDomain);
    const double scale = Caption(Control::lblPrecision);
    const double accuracy = window_->analysisState().dblAccuracy;
    const std::vector<Point> written = ReadPoints(target);
    ASSERT_EQ(written.size(), points.size());
    const auto checkAxis = [&](double value, double sourceValue, double origin, double domainMax) {
        EXPECT_GE(value, origin);
        EXPECT_LE(value, domainMax);
        // Whole steps from the origin, up to what a double of this size resolves.
        const double steps = (value - origin) * scale;
        const double resolution = std::max(
            1e-6, 4 * scale * (std::nextafter(std::abs(value), INFINITY) - std::abs(value)));
        EXPECT_NEAR(steps, std::round(steps), resolution) << value;
        EXPECT_LE(std::abs(value - sourceValue), accuracy / 2 * (1 + 1e-9)) << sourceValue;
    };
    int offGridSources = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        checkAxis(written[i].x, points[i].x, originX, Caption(Control::lblMaxXDomain));
        checkAxis(written[i].y, points[i].y, originY, Caption(Control::lblMaxYDomain));
        offGridSources += written[i].x != points[i].x;
    }
    // The fixture would prove nothing if its points already lay on the grid.
    EXPECT_GT(offGridSources, 30);
}

INSTANTIATE_TEST_SUITE_P(Accuracies, LayerOptionsInOgr2ogr,
                         ::testing::Values(Case{"typed_0_001", "0.001"}, Case{"typed_0_1", "0.1"},
                                           Case{"finest_fit", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik
