// For every kind of item the catalog offers: what Identify says it is, and
// the extent or the failure ReadExtent gives.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>
#include <string>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "tests/import_catalog/catalog_test_support.h"

namespace tarvik::catalog {
namespace {

using testing::GdalFixtures;
using testing::SharedFixtures;

constexpr std::int32_t kExceptionOnDataset = tarvik::failure_number::kExceptionOnDataset;
// The literal does not fit a signed 32-bit number, hence the cast from unsigned: 0x80040002
// becomes -2147221502, and 0x80040003 below becomes -2147221501.
constexpr std::int32_t kNoFeatures = static_cast<std::int32_t>(0x80040002u);
constexpr std::int32_t kCannotRead = static_cast<std::int32_t>(0x80040003u);

struct ExpectedFailure {
    std::int32_t number;
    const char* description;  // with %1 for the fixture's path
};

// A Dataset row sets exactly one of extent and failure. Rows of the other kinds leave both empty,
// because their path is never given to ReadExtent.
struct ExtentCase {
    const char* name;
    QString GdalFixtures::*fixture;
    const char* inner;  // appended as "/inner" when not empty
    PickKind pick;
    // Compared for every row, so a Dataset or Other row, which leaves it empty, also checks that
    // Identify gives no layer text.
    const char* layerText = "";
    std::optional<Extent> extent = std::nullopt;
    std::optional<ExpectedFailure> failure = std::nullopt;
};

void PrintTo(const ExtentCase& c, std::ostream* out) { *out << c.name; }

using namespace testing;

// Failures fall into three groups: nothing that could have an extent (a plain table, a TIFF
// without georeferencing), a geometry layer with no usable features, and a source or layer that
// cannot be read. "Transport/parks" belongs to the last: parks exists at the root, as its own row
// shows, so the feature dataset named in the path has to be respected.
const ExtentCase kCases[] = {
    {"Shapefile", &GdalFixtures::shapefile, "", PickKind::Dataset, "", kShapefileExtent},
    {"ShapefileWithNanHeaderScanned", &GdalFixtures::nanHeaderShapefile, "", PickKind::Dataset, "",
     kShapefileExtent},
    {"GeopackageLayerFromGeometriesNotStaleContents", &GdalFixtures::geopackage, "parcels",
     PickKind::Dataset, "", kParcelsExtent},
    {"GeopackageLineLayer", &GdalFixtures::geopackage, "roads", PickKind::Dataset, "",
     kRoadsExtent},
    {"GeopackageWholeIsUnionOfLayers", &GdalFixtures::geopackage, "", PickKind::Dataset, "",
     kGeopackageExtent},
    {"GeopackageTableWithoutGeometry", &GdalFixtures::geopackage, "owners", PickKind::Dataset, "",
     std::nullopt, ExpectedFailure{kExceptionOnDataset, "Exception on dataset"}},
    {"GeopackageMissingLayer", &GdalFixtures::geopackage, "nothing", PickKind::Dataset, "",
     std::nullopt,
     ExpectedFailure{kCannotRead, "Cannot read %1: it holds no layer named \"nothing\""}},
    {"FgdbFeatureClassInFeatureDataset", &GdalFixtures::fileGeodatabase, "Transport/roads",
     PickKind::Dataset, "", kFgdbRoadsExtent},
    {"FgdbSecondFeatureClassInFeatureDataset", &GdalFixtures::fileGeodatabase, "Transport/rails",
     PickKind::Dataset, "", kFgdbRailsExtent},
    {"FgdbRootFeatureClass", &GdalFixtures::fileGeodatabase, "parks", PickKind::Dataset, "",
     kFgdbParksExtent},
    {"FgdbFeatureDatasetWholeIsUnion", &GdalFixtures::fileGeodatabase, "Transport",
     PickKind::Dataset, "", kTransportExtent},
    {"FgdbWholeIsUnionOfAllFeatureClasses", &GdalFixtures::fileGeodatabase, "", PickKind::Dataset,
     "", kFgdbExtent},
    {"FgdbRootTable", &GdalFixtures::fileGeodatabase, "owners", PickKind::Dataset, "", std::nullopt,
     ExpectedFailure{kExceptionOnDataset, "Exception on dataset"}},
    {"FgdbLayerInWrongFeatureDataset", &GdalFixtures::fileGeodatabase, "Transport/parks",
     PickKind::Dataset, "", std::nullopt,
     ExpectedFailure{kCannotRead, "Cannot read %1: it holds no layer named \"Transport/parks\""}},
    {"GeojsonScanned", &GdalFixtures::geojson, "", PickKind::Dataset, "", kGeojsonExtent},
    {"CsvScannedSkippingEmptyGeometry", &GdalFixtures::csv, "", PickKind::Dataset, "", kCsvExtent},
    {"GeotiffBoundingBoxOfRotatedCorners", &GdalFixtures::geotiff, "", PickKind::Dataset, "",
     kGeotiffExtent},
    {"GeotiffNamedLikeAnotherFormat", &GdalFixtures::misnamedGeotiff, "", PickKind::Dataset, "",
     kGeotiffExtent},
    {"TiffWithoutGeoreferencing", &GdalFixtures::plainTiff, "", PickKind::Dataset, "", std::nullopt,
     ExpectedFailure{kExceptionOnDataset, "Exception on dataset"}},
    {"EmptyShapefile", &GdalFixtures::emptyShapefile, "", PickKind::Dataset, "", std::nullopt,
     ExpectedFailure{kNoFeatures, "empty has no features, so it has no extent"}},
    {"ShapefileOfNullShapes", &GdalFixtures::nullShapesShapefile, "", PickKind::Dataset, "",
     std::nullopt,
     ExpectedFailure{kNoFeatures, "null_shapes has no features, so it has no extent"}},
    {"GeopackageWithOnlyATable", &GdalFixtures::emptyGeopackage, "", PickKind::Dataset, "",
     std::nullopt, ExpectedFailure{kExceptionOnDataset, "Exception on dataset"}},
    {"TruncatedGeopackageGivesGdalMessage", &GdalFixtures::truncatedGeopackage, "",
     PickKind::Dataset, "", std::nullopt,
     ExpectedFailure{kCannotRead, "Cannot read %1: database disk image is malformed"}},
    {"LyrxNamesItsFirstLayerDefinition", &GdalFixtures::lyrx, "", PickKind::LayerFile,
     kLyrxLayerText},
    {"QlrNamesItsFirstMapLayer", &GdalFixtures::qlr, "", PickKind::LayerFile, kQlrLayerText},
    {"LyrByFileName", &GdalFixtures::lyr, "", PickKind::LayerFile, kLyrLayerText},
    {"BrokenLyrxByFileName", &GdalFixtures::brokenLyrx, "", PickKind::LayerFile,
     kBrokenLyrxLayerText},
    {"TextFile", &GdalFixtures::textFile, "", PickKind::Other},
    {"PlainFolder", &GdalFixtures::plainFolder, "", PickKind::Other},
};

// An item inside a container is written as the container's path, a slash and the inner name, for
// example the geodatabase's path followed by "/Transport/roads".
QString PathOf(const ExtentCase& c) {
    const QString base = SharedFixtures().*c.fixture;
    // Looks at the first character, so inner may be empty but not null. No slash is added for an
    // empty one, as the path is later compared with catalogText character by character.
    return *c.inner ? base + u'/' + QString::fromUtf8(c.inner) : base;
}

class ExtentTest : public ::testing::TestWithParam<ExtentCase> {};

// Identify is checked for every row, then ReadExtent for datasets only. The outcome of the read
// picks the branch: a returned value is held against the row's extent, a thrown Failure against
// the row's failure.
TEST_P(ExtentTest, IdentifiesAndReadsEnvelope) {
    const ExtentCase& c = GetParam();
    const QString path = PathOf(c);

    const Pick pick = Identify(path);
    EXPECT_EQ(pick.kind, c.pick);
    EXPECT_EQ(pick.catalogText, path);
    EXPECT_EQ(pick.layerText, QString::fromUtf8(c.layerText));
    // Layer files and other items end here; their rows have no expected extent or failure to
    // compare with.
    if (c.pick != PickKind::Dataset) return;

    try {
        const std::optional<Extent> envelope = ReadExtent(path, {});
        // Catches a row that expects a failure when the read succeeded.
        ASSERT_TRUE(c.extent.has_value()) << "no failure raised";
        EXPECT_EQ(envelope, c.extent);
    } catch (const Failure& failure) {
        // The reverse case: the row expects an extent, and the message shows why the read failed.
        ASSERT_TRUE(c.failure.has_value()) << failure.what();
        const QString source = SharedFixtures().*c.fixture;
        // The marker stands for the fixture's own path, without the inner name: a missing layer is
        // reported as "Cannot read", the GeoPackage's path, then the layer's name. Using replace
        // leaves descriptions without a marker unchanged.
        const QString expected =
            QString::fromUtf8(c.failure->description).replace(QStringLiteral("%1"), source);
        EXPECT_EQ(failure.description(), expected);
        EXPECT_EQ(failure.number(), c.failure->number);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ExtentTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A layer GDAL scans (a .json name; .geojson is read by path) long enough
// to report progress.
class ProgressTest : public ::testing::Test {
  protected:
    // Runs once for the suite, so the large file is written a single time; the tests only read it
    // and can share it.
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        path_ = QDir(folder_->path()).filePath(QStringLiteral("many.json"));
        testing::MakePointsGeojson(path_, kPoints, kExtent);
    }
    // Deleting the QTemporaryDir also removes the folder and the file in it.
    static void TearDownTestSuite() { delete folder_; }

    // Must be larger than one batch of 1024, or no report would come before the end. 5000 holds
    // four whole batches and a rest of 904.
    static constexpr int kPoints = 5000;
    // All four are multiples of a quarter, which a double holds exactly, so the extent can be
    // compared for equality after its trip through JSON text.
    static constexpr Extent kExtent{-10.5, -20.25, 30.5, 40.75};
    static inline QTemporaryDir* folder_ = nullptr;
    static inline QString path_;
};

// A cancelled read returns an empty optional and does not throw; a Failure here would escape the
// body and fail the test.
TEST_F(ProgressTest, CancelStopsTheScan) {
    int calls = 0;
    const std::optional<Extent> envelope = ReadExtent(path_, [&](double) {
        ++calls;
        // False asks the scan to stop, at the very first report.
        return false;
    });
    EXPECT_EQ(envelope, std::nullopt);
    EXPECT_EQ(calls, 1) << "the scan went on after the cancel";
}

TEST_F(ProgressTest, ReportsShareOfFeaturesWhileScanning) {
    std::vector<double> shares;
    const std::optional<Extent> envelope = ReadExtent(path_, [&](double share) {
        shares.push_back(share);
        // True lets the scan go on, so the full extent is expected below.
        return true;
    });
    EXPECT_EQ(envelope, kExtent);
    // Has to be an ASSERT, since front() and back() are undefined on an empty vector. The first
    // share should be 1024 / 5000 = 0.2048.
    ASSERT_FALSE(shares.empty());
    // The first report comes after the first batch of 1024 features.
    EXPECT_DOUBLE_EQ(shares.front(), 1024.0 / kPoints);
    // Equal neighbours are allowed; only a step backwards fails.
    for (std::size_t i = 1; i < shares.size(); ++i) EXPECT_GE(shares[i], shares[i - 1]);
    // The last report need not be exactly 1, but must not pass it.
    EXPECT_LE(shares.back(), 1.0);
}

}  // namespace
}  // namespace tarvik::catalog
