// Z and M through the real window and module: Import and Add read their
// ranges, the panel shows them, and the copied options make the real
// ogr2ogr write every Z and M value onto its grid.

#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis/number_text.h"
#include "tests/import/window_import_fixture.h"
#include "tests/support/fixture_writing.h"
#include "tests/support/ogr2ogr_run.h"

namespace tarvik {
namespace {

using namespace testing;

// Checks Z and M from the source file to the written geodatabase. WriteWells makes small point
// shapefiles once per suite, the tests pick them in the window, read the ranges off the panel and,
// after an Apply, copy the GDAL options. ogr2ogr runs with those options and ReadWells reads the
// result back, to be compared with the source point by point. The order matters: a pick that
// changes the ranges makes the figures stale, and no options can be copied until the next Apply.
struct Vertex {
    double x, y, z, m;
};

// UTM-like points, with Z and M fractions on no grid of 0.0001.
std::vector<Vertex> MakeWells(double deepest, double highest) {
    std::vector<Vertex> wells;
    for (int i = 0; i < 40; ++i) {
        // The first and last point carry the exact ends of the range. Those between are spread
        // evenly and shifted by about 0.202: from -150000 to 8000 the second lies at -150000 +
        // 3950 + 0.202 = -146049.798. The shift stays inside the range as long as that is wider
        // than about 4.04.
        const double z = i == 0    ? deepest
                         : i == 39 ? highest
                                   : deepest + i * (highest - deepest) / 40 + std::sqrt(2.0) / 7;
        // Nine decimals, as a measure along a route keeps them.
        const double m = (123456789 + i * 31654321LL) / 1e9;
        wells.push_back({500000.0 + i * 517.123456789, 4000000.0 + i * 311.987654321, z, m});
    }
    return wells;
}

// Each name serves as both file name and layer name, so the same constant finds the shapefile
// through Wells and the layer through ReadWells, also in the geodatabase.
constexpr char kPointZ[] = "pointz";
constexpr char kPointM[] = "pointm";
constexpr char kFlat[] = "flat";
constexpr char kDeeper[] = "deeper";

// A shapefile of points of `type`, named after it in the test's folder.
QString WriteWells(const QString& folder, const char* name, OGRwkbGeometryType type,
                   const std::vector<Vertex>& wells) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".shp"));
    GDALDatasetUniquePtr dataset = CreateVectorDataset("ESRI Shapefile", path);
    OGRSpatialReference system;
    system.importFromEPSG(25832);
    OGRLayer* layer = dataset->CreateLayer(name, &system, type, nullptr);
    if (layer == nullptr) FailFixture(std::string("create layer ") + name);
    for (const Vertex& well : wells) {
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        auto* point = new OGRPoint(well.x, well.y);
        // Setting Z or M adds that dimension to the point, so it is done only when the layer's
        // type has it.
        if (wkbHasZ(type)) point->setZ(well.z);
        if (wkbHasM(type)) point->setM(well.m);
        // The feature takes ownership of the point, which is why it is never deleted here.
        feature->SetGeometryDirectly(point);
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE) FailFixture("write a well");
    }
    // The dataset closes as the function returns, which flushes the shapefile; it must not be read
    // before that.
    return path;
}

std::vector<Vertex> ReadWells(const QString& gdb, const char* layerName) {
    std::vector<Vertex> wells;
    GDALDatasetUniquePtr dataset(GDALDataset::Open(LocalPath(gdb).c_str(), GDAL_OF_VECTOR));
    // A dataset or layer that is not found gives an empty list, so callers compare sizes before
    // they compare values.
    OGRLayer* layer = dataset ? dataset->GetLayerByName(layerName) : nullptr;
    if (layer == nullptr) return wells;
    for (const OGRFeatureUniquePtr& feature : *layer) {
        // The cast gives null for a missing geometry as well as for another type, and such a
        // feature is left out.
        const auto* point = dynamic_cast<const OGRPoint*>(feature->GetGeometryRef());
        if (point) wells.push_back({point->getX(), point->getY(), point->getZ(), point->getM()});
    }
    return wells;
}

class WindowValueRangesTest : public WindowImportTest {
  protected:
    // Each test class built on this one is a suite of its own and writes the files again. Suites
    // run one after another, so the one static pointer serves them in turn.
    static void SetUpTestSuite() {
        WindowImportTest::SetUpTestSuite();
        wellsFolder_ = new QTemporaryDir;
        const QString folder = wellsFolder_->path();
        WriteWells(folder, kPointZ, wkbPoint25D, MakeWells(-150000, 8000));
        WriteWells(folder, kPointM, wkbPointM, MakeWells(-150000, 8000));
        WriteWells(folder, kFlat, wkbPoint, MakeWells(0, 0));
        // Inside the others' X and Y, deeper in Z.
        std::vector<Vertex> deeper = MakeWells(-200000, 100);
        // Keeps the first ten points: the deepest, -200000, stays and the highest, 100, is dropped
        // with the rest. X and Y depend on the index alone, so these points share them with the
        // first ten of the other layers.
        deeper.resize(10);
        WriteWells(folder, kDeeper, wkbPoint25D, deeper);
    }
    static void TearDownTestSuite() {
        delete wellsFolder_;
        WindowImportTest::TearDownTestSuite();
    }

    static QString Wells(const char* name) {
        return QDir(wellsFolder_->path())
            .filePath(QString::fromLatin1(name) + QStringLiteral(".shp"));
    }
    void PickWells(Control button, const char* name) { Pick(button, Wells(name)); }

    // The panel's lines after the first, which names the system.
    QStringList RangeLines() const {
        // An empty caption splits into one empty line, which is then removed, so no system and a
        // system without ranges both give an empty list.
        QStringList lines = window_->caption(Control::lblCoordinateSystem).split(u'\n');
        if (!lines.isEmpty()) lines.removeFirst();
        return lines;
    }

    QString CopiedOptions() {
        // Empty when the menu item could not be chosen, which the test of stale figures relies on.
        if (!ChooseFromOutputMenu("Copy GDAL Layer Options")) return {};
        return QGuiApplication::clipboard()->text();
    }

  private:
    static inline QTemporaryDir* wellsFolder_ = nullptr;
};

// The ends MakeWells gives for -150000 to 8000. M starts at 123456789 billionths and ends at
// 123456789 + 39 * 31654321 = 1357975308 billionths.
const QString kZ = QStringLiteral("Z -150000 to 8000");
const QString kM = QStringLiteral("M 0.123456789 to 1.357975308");

struct RangesCase {
    const char* name;
    std::vector<std::pair<Control, const char*>> picks;
    QStringList lines;  // under the system's line
};

void PrintTo(const RangesCase& c, std::ostream* out) { *out << c.name; }

class RangesThroughImportAndAdd : public WindowValueRangesTest,
                                  public ::testing::WithParamInterface<RangesCase> {};

TEST_P(RangesThroughImportAndAdd, ShowUnderTheCoordinateSystem) {
    for (const auto& [button, name] : GetParam().picks) PickWells(button, name);
    // The files share one coordinate system, so no pick has a reason to ask about reprojecting.
    EXPECT_TRUE(queues_.messages.empty());
    EXPECT_EQ(RangeLines(), GetParam().lines);
}

// Import starts the ranges afresh, so Z is gone after importing the M layer, while Add merges. In
// the last row the added points all lie below -150000, so the minimum moves and 8000 stays.
const RangesCase kRangeCases[] = {
    {"import_z", {{Control::cmdImport, kPointZ}}, {kZ}},
    {"import_m", {{Control::cmdImport, kPointM}}, {kM}},
    {"import_neither", {{Control::cmdImport, kFlat}}, {}},
    {"import_replaces_the_ranges",
     {{Control::cmdImport, kPointZ}, {Control::cmdImport, kPointM}},
     {kM}},
    // A layer without Z leaves the Z range of the one that has it.
    {"add_flat_to_z", {{Control::cmdImport, kPointZ}, {Control::cmdAdd, kFlat}}, {kZ}},
    {"add_z_to_flat", {{Control::cmdImport, kFlat}, {Control::cmdAdd, kPointZ}}, {kZ}},
    {"add_m_to_z",
     {{Control::cmdImport, kPointZ}, {Control::cmdAdd, kPointM}},
     {kZ + QStringLiteral(", ") + kM}},
    {"add_widens_z",
     {{Control::cmdAdd, kPointZ}, {Control::cmdAdd, kDeeper}},
     {QStringLiteral("Z -200000 to 8000")}},
};

INSTANTIATE_TEST_SUITE_P(Picks, RangesThroughImportAndAdd, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowValueRangesTest, ClearAllForgetsThemAndTypingAddsNone) {
    PickWells(Control::cmdImport, kPointZ);
    ASSERT_EQ(RangeLines(), QStringList{kZ});
    Click(Control::cmdClearAll);
    EXPECT_EQ(window_->caption(Control::lblCoordinateSystem), QString());
    TypeExtent("0", "10", "0", "10", "0.001");
    Click(Control::cmdApply);
    ASSERT_TRUE(queues_.messages.empty());
    EXPECT_FALSE(CopiedOptions().contains(u"ZORIGIN"));
    // Had Clear All merely hidden the old Z range, it could come back with this layer, which has
    // none of its own.
    PickWells(Control::cmdImport, kFlat);
    EXPECT_EQ(RangeLines(), QStringList());
}

// An Add that changes only the Z range still changes what Copy GDAL Layer
// Options gives: the figures are stale until the next Apply.
TEST_F(WindowValueRangesTest, ANewZRangeMakesTheFiguresStale) {
    PickWells(Control::cmdImport, kPointZ);
    Type(Control::cmbAccuracy, QStringLiteral("0.001"));
    Click(Control::cmdApply);
    const QString before = CopiedOptions();
    ASSERT_TRUE(before.contains(u"ZORIGIN"));
    const QStringList boxes = {Text(Control::txtMinX), Text(Control::txtMaxX),
                               Text(Control::txtMinY), Text(Control::txtMaxY)};

    PickWells(Control::cmdAdd, kDeeper);
    // Equal boxes show that Z is the one thing that changed, so the stale mark below cannot come
    // from X or Y.
    ASSERT_EQ(QStringList({Text(Control::txtMinX), Text(Control::txtMaxX), Text(Control::txtMinY),
                           Text(Control::txtMaxY)}),
              boxes);
    EXPECT_TRUE(W(Control::lblStale)->isVisible());
    EXPECT_EQ(CopiedOptions(), QString());

    Click(Control::cmdApply);
    EXPECT_FALSE(W(Control::lblStale)->isVisible());
    const QString after = CopiedOptions();
    EXPECT_NE(after, before);
    // Grid steps count upward from the origin, so it has to lie at or below the new lowest value.
    EXPECT_LE(TextToNumber(ParseOptions(after).at(QStringLiteral("ZORIGIN"))), -200000);
}

struct RoundTripCase {
    const char* name;
    std::vector<std::pair<Control, const char*>> picks;
    const char* written;  // the layer given to ogr2ogr
    bool z;
    bool m;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class ZAndMInOgr2ogr : public WindowValueRangesTest,
                       public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(ZAndMInOgr2ogr, WriteEveryValueWithinHalfAStep) {
    const RoundTripCase& c = GetParam();
    for (const auto& [button, name] : c.picks) PickWells(button, name);
    Type(Control::cmbAccuracy, QStringLiteral("0.001"));
    Click(Control::cmdApply);
    ASSERT_TRUE(queues_.messages.empty());
    const QString options = CopiedOptions();
    const std::map<QString, QString> parsed = ParseOptions(options);
    // Four options for X and Y, and three more for each of Z and M when the data have it: seven
    // for point_z.
    ASSERT_EQ(parsed.size(), 4u + (c.z ? 3 : 0) + (c.m ? 3 : 0)) << options.toStdString();

    const QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("out.gdb"));
    const Ogr2ogrRun run = RunOgr2ogr(target, Wells(c.written), options);
    ASSERT_TRUE(run.finished) << "ogr2ogr did not finish";
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    // The source is read back from the shapefile, not taken from MakeWells, so both sides have
    // been through a file. Points are compared by index, which needs equal sizes.
    const std::vector<Vertex> source = ReadWells(Wells(c.written), c.written);
    const std::vector<Vertex> written = ReadWells(target, c.written);
    ASSERT_EQ(written.size(), source.size());
    struct Axis {
        const char* name;
        double Vertex::*value;
        const char* origin;
        const char* scale;
        const char* tolerance;
    };
    const Axis axes[] = {{"Z", &Vertex::z, "ZOrigin", "ZScale", "ZTolerance"},
                         {"M", &Vertex::m, "MOrigin", "MScale", "MTolerance"}};
    for (const Axis& axis : axes) {
        if (!(axis.name[0] == 'Z' ? c.z : c.m)) continue;
        SCOPED_TRACE(axis.name);
        const QString prefix = QString::fromLatin1(axis.name);
        const double origin = TextToNumber(parsed.at(prefix + QStringLiteral("ORIGIN")));
        const double scale = TextToNumber(parsed.at(prefix + QStringLiteral("SCALE")));
        // The geodatabase keeps the grid it was given, and ten steps of tolerance.
        EXPECT_EQ(DefinitionValue(target, c.written, axis.origin), origin);
        EXPECT_EQ(DefinitionValue(target, c.written, axis.scale), scale);
        // With a scale of 10000, for example, a step is 0.0001 and the tolerance 0.001.
        EXPECT_NEAR(DefinitionValue(target, c.written, axis.tolerance), 10 / scale, 1e-12);
        int moved = 0;
        for (std::size_t i = 0; i < source.size(); ++i) {
            const double from = source[i].*axis.value;
            const double to = written[i].*axis.value;
            // Rounding to the nearest step moves a value by half a step at most, 0.00005 at a
            // scale of 10000; the factor leaves room for floating-point error.
            EXPECT_LE(std::abs(to - from), 0.5 / scale * (1 + 1e-6)) << i << ": " << from;
            const double steps = (to - origin) * scale;
            EXPECT_NEAR(steps, std::round(steps), 1e-3) << i << ": " << to;
            moved += to != from;
        }
        // Values already on the grid would prove nothing.
        EXPECT_GT(moved, 20);
    }
}

// In the mixed cases the Z layer is the one written, since the flat one has no heights to compare;
// the picks come in both orders to show that the order does not matter.
const RoundTripCase kRoundTrips[] = {
    {"point_z", {{Control::cmdImport, kPointZ}}, kPointZ, true, false},
    {"point_m", {{Control::cmdImport, kPointM}}, kPointM, false, true},
    // A mixed extent: the layer without Z takes nothing from the range.
    {"flat_then_z",
     {{Control::cmdImport, kFlat}, {Control::cmdAdd, kPointZ}},
     kPointZ,
     true,
     false},
    {"z_then_flat",
     {{Control::cmdImport, kPointZ}, {Control::cmdAdd, kFlat}},
     kPointZ,
     true,
     false},
};

INSTANTIATE_TEST_SUITE_P(Layers, ZAndMInOgr2ogr, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// What the copied options replace: GDAL's default Z origin of -100000.
TEST_F(WindowValueRangesTest, GdalsDefaultZGridCannotWriteTheFixture) {
    PickWells(Control::cmdImport, kPointZ);
    Type(Control::cmbAccuracy, QStringLiteral("0.001"));
    Click(Control::cmdApply);
    const std::map<QString, QString> parsed = ParseOptions(CopiedOptions());
    // Keeps the X and Y options and leaves out those for Z, so that GDAL falls back on its own Z
    // grid.
    QStringList xyOnly;
    for (const char* name : {"XORIGIN", "YORIGIN", "XYSCALE", "XYTOLERANCE"}) {
        xyOnly << QStringLiteral("-lco %1=%2")
                      .arg(QLatin1String(name), parsed.at(QString::fromLatin1(name)));
    }
    const QTemporaryDir folder;
    const Ogr2ogrRun run =
        RunOgr2ogr(folder.filePath(QStringLiteral("out.gdb")), Wells(kPointZ), xyOnly.join(u' '));
    ASSERT_TRUE(run.finished);
    // The deepest point, -150000, lies 50000 below that default origin, and a grid cannot hold a
    // value below its origin.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("Cannot encode Z value"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace tarvik
