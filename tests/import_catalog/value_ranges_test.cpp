// The Z and M ranges per format: from every value the geometries store,
// never from a header, read by the same scan that gives the extent.

#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "import/catalog/catalog.h"
#include "tests/import_catalog/catalog_test_support.h"
#include "tests/import_catalog/true_extent_fixtures.h"
#include "tests/support/fixture_writing.h"

namespace tarvik {

void PrintTo(const ValueRange& range, std::ostream* out) {
    char text[80];
    std::snprintf(text, sizeof text, "{%.17g, %.17g}", range.min, range.max);
    *out << text;
}

namespace catalog {
namespace {

using namespace tarvik::testing;

// Values every format stores exactly, with the extremes in later features
// and inner vertices, where a reader that looks at the first vertex or the
// first feature misses them.
const std::vector<std::string> kPointsZm = {
    "POINT ZM (1000 2000 -5.5 0.375)",
    "POINT ZM (1100 2100 8000 0)",
    "POINT ZM (1050 2050 -150000 1.25)",
};
const std::vector<std::string> kLinesZ = {
    "LINESTRING Z (1000 2000 -5.5, 1050 2050 -150000, 1100 2100 7)",
    "LINESTRING Z (1200 2200 8000, 1210 2210 0)",
};
const std::vector<std::string> kRingsM = {
    "POLYGON M ((1000 2000 0.375, 1100 2000 1.25, 1100 2100 0, 1000 2000 0.375))",
    "POLYGON M ((1200 2200 1, 1300 2200 0.5, 1300 2300 1, 1200 2200 1))",
};
const std::vector<std::string> kFlatRings = {
    "POLYGON ((1000 2000, 1100 2000, 1100 2100, 1000 2000))",
};

constexpr ValueRange kZ{-150000, 8000};
constexpr ValueRange kM{0, 1.25};

// Where a .shp and .shx header keep the box and the Z and M ranges.
constexpr qsizetype kHeaderBox = 36;
constexpr qsizetype kHeaderZm = 68;

// A header that claims a box and ranges far from what the records hold.
void MakeShapefileHeaderStale(const QString& shp) {
    QString shx = shp;
    shx.replace(shx.size() - 3, 3, QStringLiteral("shx"));
    for (const QString& file : {shp, shx}) {
        QByteArray bytes = ReadBytes(file);
        for (int i = 0; i < 4; ++i) PutLittleEndianDouble(bytes, kHeaderBox + 8 * i, 1 + i % 2);
        for (int i = 0; i < 4; ++i) PutLittleEndianDouble(bytes, kHeaderZm + 8 * i, 0.5 + i % 2);
        WriteBytes(file, bytes);
    }
}

// GDAL's own Z range of every geometry, from its 3D envelopes.
std::optional<ValueRange> GdalZRange(const QString& path) {
    GDALDatasetUniquePtr dataset(GDALDataset::Open(LocalPath(path).c_str(), GDAL_OF_VECTOR));
    if (!dataset) FailFixture("open " + LocalPath(path));
    OGREnvelope3D all;
    bool any = false;
    for (OGRLayer* layer : dataset->GetLayers())
        for (const OGRFeatureUniquePtr& feature : *layer)
            if (const OGRGeometry* geometry = feature->GetGeometryRef();
                geometry != nullptr && !geometry->IsEmpty() && geometry->Is3D()) {
                OGREnvelope3D part;
                geometry->getEnvelope(&part);
                all.Merge(part);
                any = true;
            }
    if (!any) return std::nullopt;
    return ValueRange{all.MinZ, all.MaxZ};
}

struct FormatCase {
    const char* name;
    const char* driver;
    const char* file;
    const std::vector<std::string>* wkts;
    std::initializer_list<const char*> options;
    bool staleShapefileHeader;
    std::optional<ValueRange> z;
    std::optional<ValueRange> m;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

const FormatCase kFormats[] = {
    {"shapefile_points_zm", "ESRI Shapefile", "points.shp", &kPointsZm, {}, true, kZ, kM},
    {"shapefile_lines_z", "ESRI Shapefile", "lines.shp", &kLinesZ, {}, true, kZ, std::nullopt},
    {"shapefile_rings_m", "ESRI Shapefile", "rings.shp", &kRingsM, {}, true, std::nullopt, kM},
    {"geopackage_points_zm", "GPKG", "points.gpkg", &kPointsZm, {}, false, kZ, kM},
    {"geopackage_rings_m", "GPKG", "rings.gpkg", &kRingsM, {}, false, std::nullopt, kM},
    {"flatgeobuf_lines_z", "FlatGeobuf", "lines.fgb", &kLinesZ, {}, false, kZ, std::nullopt},
    // GDAL's default origins cannot hold these values; a power-of-two scale
    // stores them exactly.
    {"file_geodatabase_points_zm",
     "OpenFileGDB",
     "points.gdb",
     &kPointsZm,
     {"ZORIGIN=-1000000", "ZSCALE=1024", "MORIGIN=-1000", "MSCALE=1024"},
     false,
     kZ,
     kM},
    {"geojson_lines_z", "GeoJSON", "lines.json", &kLinesZ, {}, false, kZ, std::nullopt},
    // Read by path, as our own reader would: Z makes it GDAL's to read.
    {"geojson_by_path_lines_z", "GeoJSON", "lines.geojson", &kLinesZ, {}, false, kZ, std::nullopt},
    {"csv_wkt_lines_z", "CSV", "lines.csv", &kLinesZ, {"GEOMETRY=AS_WKT"}, false, kZ, std::nullopt},
    {"csv_wkt_points_zm", "CSV", "points.csv", &kPointsZm, {"GEOMETRY=AS_WKT"}, false, kZ, kM},
    {"csv_wkt_rings_m", "CSV", "rings.csv", &kRingsM, {"GEOMETRY=AS_WKT"}, false, std::nullopt, kM},
    {"shapefile_without_z_or_m",
     "ESRI Shapefile",
     "flat.shp",
     &kFlatRings,
     {},
     true,
     std::nullopt,
     std::nullopt},
    {"geopackage_without_z_or_m",
     "GPKG",
     "flat.gpkg",
     &kFlatRings,
     {},
     false,
     std::nullopt,
     std::nullopt},
};

class ValueRangesPerFormat : public ::testing::TestWithParam<FormatCase> {
  protected:
    QTemporaryDir folder_;
};

TEST_P(ValueRangesPerFormat, ComeFromEveryStoredValueBesideTheTrueExtent) {
    const FormatCase& c = GetParam();
    const QString path = QDir(folder_.path()).filePath(QString::fromLatin1(c.file));
    WriteWktLayer(c.driver, path, *c.wkts, c.options);
    if (c.staleShapefileHeader) MakeShapefileHeaderStale(path);

    const std::optional<DatasetExtent> read = ReadDatasetExtent(path, {});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->extent, GdalGeometriesExtent(path));
    EXPECT_EQ(read->ranges.z, c.z);
    EXPECT_EQ(read->ranges.m, c.m);
    EXPECT_EQ(read->ranges.z, GdalZRange(path));
}

INSTANTIATE_TEST_SUITE_P(Formats, ValueRangesPerFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// A container picked whole: a layer without Z leaves the other's Z range.
TEST(ValueRangesOfAContainer, AreTheUnionOfItsLayers) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("mixed.gpkg"));
    WriteWktLayer("GPKG", path, kLinesZ);
    {
        GDALDatasetUniquePtr dataset(
            GDALDataset::Open(LocalPath(path).c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
        if (!dataset) FailFixture("open " + LocalPath(path));
        OGRSpatialReference system;
        system.importFromEPSG(25832);
        OGRLayer* layer = dataset->CreateLayer("flat", &system, wkbPolygon, nullptr);
        if (layer == nullptr) FailFixture("create layer flat");
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        OGRGeometry* geometry = nullptr;
        OGRGeometryFactory::createFromWkt("POLYGON ((0 0, 5000 0, 5000 5000, 0 0))", nullptr,
                                          &geometry);
        feature->SetGeometryDirectly(geometry);
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE) FailFixture("write flat");
    }
    const std::optional<DatasetExtent> read = ReadDatasetExtent(path, {});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->extent, (Extent{0, 0, 5000, 5000}));
    EXPECT_EQ(read->ranges.z, kZ);
    EXPECT_EQ(read->ranges.m, std::nullopt);
}

// A raster has neither.
TEST(ValueRangesOfARaster, AreNone) {
    const std::optional<DatasetExtent> read = ReadDatasetExtent(SharedFixtures().geotiff, {});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->ranges, ZmRanges{});
}

}  // namespace
}  // namespace catalog
}  // namespace tarvik
