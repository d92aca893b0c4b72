// The catalog reads data in GDAL's in-memory files (the dataset fuzz targets
// feed it /vsimem/ and /vsitar//vsimem/ paths) exactly as it reads the same
// data on disk: same pick, details, listing and extent or failure.

#include <cpl_vsi.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <optional>
#include <vector>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "tests/import_catalog/catalog_test_support.h"

namespace tarvik::catalog {
namespace {

using testing::GdalFixtures;
using testing::SharedFixtures;

const QString kMemoryFolder = QStringLiteral("/vsimem/tarvik-virtual-path-test");

// A copy of the fixtures in /vsimem/, removed when the program ends.
class MemoryFixtures : public ::testing::Environment {
  public:
    void SetUp() override {
        const QByteArray from = QFile::encodeName(SharedFixtures().folder) + '/';
        ASSERT_TRUE(VSISync(from.constData(), QFile::encodeName(kMemoryFolder).constData(), nullptr,
                            nullptr, nullptr, nullptr));
    }
    void TearDown() override { VSIRmdirRecursive(QFile::encodeName(kMemoryFolder).constData()); }
};
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new MemoryFixtures);

// What each catalog call answered; a failure by its number and what comes
// before GDAL's own message, whose wording differs between file systems.
struct Answers {
    PickKind pick;
    QString detailsKind, format, geometryType, coordinateSystem;
    std::optional<long long> featureCount;
    std::optional<Extent> cheapExtent, extent;
    bool browsable;
    std::vector<QString> listing;  // names
    std::vector<QString> failures;
};

QString Describe(const Failure& f, const QString& folder) {
    const QString ours = f.description().section(QStringLiteral(": "), 0, 0);
    return QString::number(f.number(), 16) + u' ' +
           QString(ours).replace(folder, QStringLiteral("~"));
}

Answers Ask(const QString& folder, const QString& item) {
    const QString path = folder + u'/' + item;
    Answers a;
    a.pick = Identify(path).kind;
    try {
        const Details d = ReadDetails(path);
        a.detailsKind = d.kind;
        a.format = d.format;
        a.geometryType = d.geometryType;
        a.coordinateSystem = d.coordinateSystem;
        a.featureCount = d.featureCount;
        a.cheapExtent = d.extent;
    } catch (const Failure& f) {
        a.failures.push_back(Describe(f, folder));
    }
    try {
        a.extent = ReadExtent(path, [](double) { return true; });
    } catch (const Failure& f) {
        a.failures.push_back(Describe(f, folder));
    }
    a.browsable = IsBrowsable(path);
    if (a.browsable) {
        try {
            for (const Entry& entry : ListContainer(path)) a.listing.push_back(entry.name);
        } catch (const Failure& f) {
            a.failures.push_back(Describe(f, folder));
        }
    }
    return a;
}

struct VirtualCase {
    const char* name;
    const char* item;  // below the fixtures' folder
    PickKind pick;     // on disk, as a check that the row reads something
};

void PrintTo(const VirtualCase& c, std::ostream* out) { *out << c.name; }

const VirtualCase kCases[] = {
    {"Shapefile", "blocks.shp", PickKind::Dataset},
    {"EmptyShapefile", "empty.shp", PickKind::Dataset},
    {"GeopackageWhole", "city.gpkg", PickKind::Dataset},
    {"GeopackageLayer", "city.gpkg/parcels", PickKind::Dataset},
    {"GeopackageMissingLayer", "city.gpkg/nothing", PickKind::Dataset},
    {"TruncatedGeopackage", "truncated.gpkg", PickKind::Dataset},
    {"FileGeodatabaseWhole", "city.gdb", PickKind::Dataset},
    {"FeatureDataset", "city.gdb/Transport", PickKind::Dataset},
    {"FeatureClassInFeatureDataset", "city.gdb/Transport/roads", PickKind::Dataset},
    {"RootTable", "city.gdb/owners", PickKind::Dataset},
    {"Geojson", "wells.geojson", PickKind::Dataset},
    {"Geotiff", "dem.tif", PickKind::Dataset},
    {"MisnamedGeotiff", "dem_tiff.img", PickKind::Dataset},
    {"LayerFile", "roads.lyrx", PickKind::LayerFile},
    {"TextFile", "notes.txt", PickKind::Other},
};

class VirtualPathTest : public ::testing::TestWithParam<VirtualCase> {};

TEST_P(VirtualPathTest, AnswersAsOnDisk) {
    const VirtualCase& c = GetParam();
    const Answers disk = Ask(SharedFixtures().folder, QString::fromUtf8(c.item));
    const Answers memory = Ask(kMemoryFolder, QString::fromUtf8(c.item));
    ASSERT_EQ(disk.pick, c.pick);
    EXPECT_EQ(memory.pick, disk.pick);
    EXPECT_EQ(memory.detailsKind, disk.detailsKind);
    EXPECT_EQ(memory.format, disk.format);
    EXPECT_EQ(memory.geometryType, disk.geometryType);
    EXPECT_EQ(memory.coordinateSystem, disk.coordinateSystem);
    EXPECT_EQ(memory.featureCount, disk.featureCount);
    // A shapefile's details take its extent from the records, which are read
    // from files on disk only; in memory the pane shows none.
    if (c.pick != PickKind::Dataset ||
        !QString::fromUtf8(c.item).endsWith(QStringLiteral(".shp"))) {
        EXPECT_EQ(memory.cheapExtent, disk.cheapExtent);
    } else {
        EXPECT_FALSE(memory.cheapExtent.has_value());
    }
    EXPECT_EQ(memory.extent, disk.extent);
    EXPECT_EQ(memory.browsable, disk.browsable);
    EXPECT_EQ(memory.listing, disk.listing);
    EXPECT_EQ(memory.failures, disk.failures);
}

INSTANTIATE_TEST_SUITE_P(Items, VirtualPathTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik::catalog
