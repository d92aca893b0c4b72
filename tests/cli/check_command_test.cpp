// tarvik analyze --check and --grid-of through the real program, against
// what the real ogr2ogr writes with the options it copies and GDAL reads
// back: every stored vertex as predicted, bit for bit, and the counts of
// collapsed and invalid features as GDAL's areas and IsValid give them.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "import/catalog/catalog.h"
#include "import/catalog/feature_class_grid.h"
#include "tests/check/gdal_round_trip.h"
#include "tests/cli/program_run.h"
#include "tests/support/ogr2ogr_run.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::RunTarvik;

// The grid the copied options give GDAL, as the test reads them itself.
check::CheckGrid GridOfOptions(const QString& options) {
    const std::map<QString, QString> values = testing::ParseOptions(options);
    // A missing option comes back as an empty optional, not as 0, so the caller can tell an origin
    // of 0 from an option that was not given.
    const auto value = [&](const char* name) {
        const auto found = values.find(QString::fromLatin1(name));
        return found == values.end() ? std::optional<double>() : found->second.toDouble();
    };
    check::CheckGrid grid;
    // X and Y have no defaults here: XORIGIN, YORIGIN, XYSCALE and XYTOLERANCE must be among the
    // options. Scale and tolerance are shared, so the two axes differ in their origin alone.
    grid.x = {*value("XORIGIN"), *value("XYSCALE"), *value("XYTOLERANCE")};
    grid.y = {*value("YORIGIN"), *value("XYSCALE"), *value("XYTOLERANCE")};
    // What GDAL gives an axis it is given no options for.
    grid.z = check::AxisGrid{value("ZORIGIN").value_or(-100000), value("ZSCALE").value_or(10000),
                             value("ZTOLERANCE").value_or(0.001)};
    grid.m = check::AxisGrid{value("MORIGIN").value_or(-100000), value("MSCALE").value_or(10000),
                             value("MTOLERANCE").value_or(0.001)};
    return grid;
}

QJsonObject JsonOf(const testing::ProgramRun& run) {
    // The failed parse is recorded with EXPECT because ASSERT can't return from a function that
    // has a result. The document is then null and its object empty, so the caller's comparisons go
    // on with default values.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    return document.object();
}

// The size that tells whether a feature collapsed: area for surfaces, length for the rest.
// wkbFlatten drops Z and M from the type, so a polygon with heights is still taken as a surface,
// and the multipolygon is named apart because it is a collection and not a surface type. A point
// has length 0 before and after, so it can't count as collapsed. The cast is there because the C
// functions take a handle that is not const.
double Measure(const OGRGeometry& geometry) {
    OGRGeometryH handle = OGRGeometry::ToHandle(const_cast<OGRGeometry*>(&geometry));
    return OGR_GT_IsSurface(wkbFlatten(geometry.getGeometryType())) ||
                   wkbFlatten(geometry.getGeometryType()) == wkbMultiPolygon
               ? OGR_G_Area(handle)
               : OGR_G_Length(handle);
}

bool QuietlyValid(const OGRGeometry& geometry) {
    // IsValid reports the reason for an invalid geometry through GDAL's error handler, which would
    // fill the test's output. The handlers form a stack, so the push needs its pop before
    // returning.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const bool valid = geometry.IsValid();
    CPLPopErrorHandler();
    return valid;
}

// What GDAL's areas and IsValid say of a layer written from `source`.
struct GdalCounts {
    // Features whose source geometry is missing or empty are left out, and so are those stored
    // without a geometry.
    long long features = 0;
    long long collapsed = 0;
    // Disjoint from collapsed: a feature that has shrunk to nothing is not counted here as well,
    // even if GDAL also calls it invalid.
    long long becomeInvalid = 0;
};

// Counts features of `read` and `written`, in the same order; with a
// grid, also holds every stored vertex to the predicted one.
GdalCounts CountWritten(OGRLayer& read, OGRLayer& written, const check::CheckGrid* grid) {
    GdalCounts counts;
    // Counts the features with a wrong vertex over the whole layer, while only the first three are
    // printed.
    long long differing = 0;
    for (;;) {
        // Features are paired by position, not by FID, so both cursors move on together in each
        // round, before anything can skip the pair. GetNextFeature hands over ownership, hence the
        // unique_ptr.
        std::unique_ptr<OGRFeature> original(read.GetNextFeature());
        std::unique_ptr<OGRFeature> stored(written.GetNextFeature());
        // Both layers must end in the same round. If one is shorter, this records the failure and
        // the next line ends the loop, since there is nothing left to pair.
        EXPECT_EQ(!original, !stored) << "as many features written as read";
        if (!original || !stored) break;
        const OGRGeometry* before = original->GetGeometryRef();
        const OGRGeometry* after = stored->GetGeometryRef();
        if (before == nullptr || before->IsEmpty()) continue;
        // A geometry that was there and is gone is a failure of its own. The feature is skipped
        // because there is nothing to measure.
        if (after == nullptr) {
            ADD_FAILURE() << "feature " << original->GetFID() << " written without its geometry";
            continue;
        }
        ++counts.features;
        if (grid) {
            // Both sides are compared as whole lists of vertices. The stored ones are sorted
            // first, so the comparison does not hang on the order in which the geometry is read
            // back.
            const auto predicted = testing::PredictedVertices(*before, *grid);
            const auto actual = testing::SortedVertices(*after);
            // The increment runs only when the bits differ, because && stops at the first false
            // side. The fourth differing feature raises the count to 4 and prints nothing, and the
            // expectation after the loop still reports the total.
            if (!testing::SameBits(predicted, actual) && ++differing <= 3) {
                ADD_FAILURE() << "feature " << original->GetFID() << "\npredicted "
                              << testing::VerticesText(predicted) << "\nstored    "
                              << testing::VerticesText(actual);
            }
        }
        // The test is for exactly 0, as vertices that land on one line of the grid give no area at
        // all. A feature that measured 0 before being written had nothing to lose and is not
        // counted.
        if (Measure(*after) == 0 && Measure(*before) != 0) {
            ++counts.collapsed;
        } else if (QuietlyValid(*before) && !QuietlyValid(*after)) {
            ++counts.becomeInvalid;
        }
    }
    // Without a grid no vertex is compared and this holds trivially.
    EXPECT_EQ(differing, 0);
    return counts;
}

struct RealDataset {
    const char* name;
    const char* path;  // as the Debian packages install it
    // Kept as text because the same words go to --accuracy, name the geodatabase and label the
    // trace, with no rounding or reformatting on the way.
    std::vector<const char*> accuracies;
};

// googletest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of RealDataset. Without it a failing case would show the bytes of the struct.
void PrintTo(const RealDataset& dataset, std::ostream* out) { *out << dataset.name; }

// Each entry becomes one test case, and its accuracies run from coarse to fine within that case.
// Together they cover polygons and storm tracks, the latter with Z and with Z and M.
const RealDataset kRealDatasets[] = {
    {"nc_counties", "/usr/lib/R/site-library/sf/shape/nc.shp", {"0.1", "0.01", "0.0001"}},
    {"ny8_tracts",
     "/usr/lib/R/site-library/spData/shapes/NY8_utm18.shp",
     {"1000", "100", "1", "0.001"}},
    {"storms_xyz", "/usr/lib/R/site-library/sf/shape/storms_xyz.shp", {"10", "1", "0.1", "0.001"}},
    {"storms_xyzm", "/usr/lib/R/site-library/sf/shape/storms_xyzm.shp", {"1", "0.1", "0.001"}},
};

class CliCheckRealData : public ::testing::TestWithParam<RealDataset> {};

// The options are the link between the two sides: the program prints them, ogr2ogr writes with
// them, and the test derives its own grid from the same text. The program's counts are then
// compared with those taken from the written geodatabase.
TEST_P(CliCheckRealData, PredictsWhatGdalStores) {
    const RealDataset& dataset = GetParam();
    const QString source = QString::fromUtf8(dataset.path);
    // A missing dataset fails the case and does not skip it, so an incomplete installation can't
    // pass for a success.
    ASSERT_TRUE(QFileInfo::exists(source)) << dataset.path << " comes with Debian's r-cran-sf "
                                           << "and r-cran-spdata (scripts/build.sh test)";
    // The test opens datasets in its own process, apart from the program it runs, so it needs the
    // drivers registered here too.
    GDALAllRegister();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* accuracy : dataset.accuracies) {
        SCOPED_TRACE(accuracy);
        const auto run = RunTarvik({u"analyze"_s, u"--accuracy"_s, QString::fromUtf8(accuracy),
                                    u"--check"_s, u"--format"_s, u"json"_s, source});
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject analysis = JsonOf(run);
        const QString options = analysis.value(u"gdalLayerOptions"_s).toString();
        const QJsonObject check = analysis.value(u"check"_s).toObject();
        const check::CheckGrid grid = GridOfOptions(options);

        // One geodatabase for each accuracy, such as 0.1.gdb, so that no run writes into the class
        // of the one before.
        const QString target =
            folder.filePath(QStringLiteral("%1.gdb").arg(QLatin1String(accuracy)));
        const testing::Ogr2ogrResult written =
            testing::RunOgr2ogrWords(target, source, {}, options);
        ASSERT_EQ(written.exitCode, 0) << written.errors;
        testing::DatasetHolder read = testing::OpenVector(source);
        testing::DatasetHolder stored = testing::OpenVector(target);
        ASSERT_TRUE(read && stored);
        // The layers belong to their datasets, so read and stored must outlive these pointers. The
        // target was just written from one source, which makes its first layer the one to compare.
        OGRLayer* from = read->GetLayer(0);
        OGRLayer* back = stored->GetLayer(0);
        // The class's definition gives the grid the options asked for.
        const check::CheckGrid defined =
            catalog::ReadFeatureClassGrid(target + u'/' + QString::fromUtf8(back->GetName()));
        EXPECT_EQ(defined.x, grid.x);
        EXPECT_EQ(defined.y, grid.y);
        EXPECT_TRUE(defined.highPrecision);

        const GdalCounts counts = CountWritten(*from, *back, &grid);
        // toInteger gives 0 for a member that is not there, so a check missing from the JSON would
        // slip past the comparisons with 0. The number of features is what shows that it ran.
        EXPECT_EQ(check.value(u"features"_s).toInteger(), counts.features);
        EXPECT_EQ(check.value(u"outsideDomain"_s).toInteger(), 0);
        EXPECT_EQ(check.value(u"collapsed"_s).toInteger(), counts.collapsed);
        EXPECT_EQ(check.value(u"becomeInvalid"_s).toInteger(), counts.becomeInvalid);
    }
}

// The dataset's name becomes the end of the test's name, which lets a filter pick one. googletest
// accepts letters, digits and underscores there and needs the names to be unique.
INSTANTIATE_TEST_SUITE_P(Debian, CliCheckRealData, ::testing::ValuesIn(kRealDatasets),
                         [](const auto& info) { return std::string(info.param.name); });

// With --reproject the check reads North Carolina's counties into NY8's
// system as Import did; what ogr2ogr writes with the copied options, which
// begin with -t_srs, collapses and turns invalid where the check says.
TEST(CliCheckReprojected, CountsWhatOgr2ogrWritesInTheFirstSystem) {
    const QString ny8 = u"/usr/lib/R/site-library/spData/shapes/NY8_utm18.shp"_s;
    const QString nc = u"/usr/lib/R/site-library/sf/shape/nc.shp"_s;
    ASSERT_TRUE(QFileInfo::exists(ny8) && QFileInfo::exists(nc));
    GDALAllRegister();
    QTemporaryDir folder;
    // The order of the two paths matters: NY8 comes first and so gives the system that the
    // counties are read into.
    const auto run = RunTarvik({u"analyze"_s, u"--accuracy"_s, u"1000"_s, u"--reproject"_s,
                                u"--check"_s, u"--format"_s, u"json"_s, ny8, nc});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject analysis = JsonOf(run);
    const QString options = analysis.value(u"gdalLayerOptions"_s).toString();
    ASSERT_TRUE(options.startsWith(u"-t_srs "_s));
    // The program reports one check over both datasets, while ogr2ogr writes them one at a time,
    // so the counts are summed before they are compared.
    GdalCounts total;
    for (const QString& source : {ny8, nc}) {
        const QString target = folder.filePath(QFileInfo(source).baseName() + u".gdb"_s);
        // The options hold a quoted WKT: a shell reads them, as a user's does.
        QProcess ogr2ogr;
        // With sh -c the words after the script become $0, $1 and $2. The target and source are
        // saved first because set -- replaces the positional parameters with the words of the
        // options. eval makes the shell honour the quotes around the WKT, and exec puts ogr2ogr in
        // the shell's place, so the exit code is its own.
        ogr2ogr.start(u"sh"_s, {u"-c"_s,
                                u"t=$0; s=$1; eval \"set -- $2\"; exec ogr2ogr -f OpenFileGDB "
                                u"\"$t\" \"$s\" \"$@\""_s,
                                target, source, options});
        // False when the shell could not start or a minute has passed; the exit code means
        // something only after this.
        ASSERT_TRUE(ogr2ogr.waitForFinished(60000));
        ASSERT_EQ(ogr2ogr.exitCode(), 0) << ogr2ogr.readAllStandardError().toStdString();
        testing::DatasetHolder read = testing::OpenVector(source);
        testing::DatasetHolder stored = testing::OpenVector(target);
        ASSERT_TRUE(read && stored);
        // No grid is passed, so only the counts are taken: the stored vertices are in the first
        // dataset's system and can't be compared with those of a source in another one.
        const GdalCounts counts = CountWritten(*read->GetLayer(0), *stored->GetLayer(0), nullptr);
        total.features += counts.features;
        total.collapsed += counts.collapsed;
        total.becomeInvalid += counts.becomeInvalid;
    }
    const QJsonObject check = analysis.value(u"check"_s).toObject();
    EXPECT_EQ(check.value(u"features"_s).toInteger(), total.features);
    EXPECT_EQ(check.value(u"collapsed"_s).toInteger(), total.collapsed);
    EXPECT_EQ(check.value(u"becomeInvalid"_s).toInteger(), total.becomeInvalid);
    // Guards against an empty success: if nothing collapsed, equal counts of 0 would prove little.
    EXPECT_GT(total.collapsed, 0);
}

class CliCheck : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test's body from running, so the tests can use the folder
    // without asking again.
    void SetUp() override {
        GDALAllRegister();
        ASSERT_TRUE(folder_.isValid());
    }
    QString path(const char* name) const { return folder_.filePath(QString::fromUtf8(name)); }
    // Made anew for each test and removed with its contents afterwards, so the same file names can
    // be used in several tests.
    QTemporaryDir folder_;
};

// A sliver whose offsets are less than half a step collapses, a square
// already on the steps stays; the report before the check is the one
// without it, byte for byte.
TEST_F(CliCheck, TextAndJsonTellWhatHappens) {
    const QString data = path("parcels.gpkg");
    // The first polygon rises at most 0.0004 above y = 2000, less than half of 0.001, so all its y
    // values round to 2000. Its area of 0.0025 (two trapezoids, each 5 wide with a mean height of
    // 0.00025) becomes 0. The square has whole coordinates and does not move.
    testing::WriteGeopackageLayer(
        data, "parcels",
        {"POLYGON ((1000 2000,1000 2000.0004,1005 2000.0001,1010 2000.0004,1010 2000,1000 2000))",
         "POLYGON ((1001 2001,1003 2001,1003 2003,1001 2003,1001 2001))"});
    const auto plain = RunTarvik({u"analyze"_s, u"--accuracy"_s, u"0.001"_s, data});
    const auto checked = RunTarvik({u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--check"_s, data});
    ASSERT_TRUE(plain.finished && checked.finished);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(checked.exitCode, 0) << checked.err.toStdString();
    EXPECT_TRUE(checked.out.startsWith(plain.out));
    EXPECT_TRUE(checked.out.contains(
        "At 0.001: 1 of 2 features collapses, every vertex inside the domain\r\n"))
        << checked.out.toStdString();

    // --format=json is written as one word here and as two elsewhere, so both spellings are
    // exercised. --worst 1 limits the list to a single feature.
    const auto json = RunTarvik({u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--check"_s,
                                 u"--worst"_s, u"1"_s, u"--format=json"_s, data});
    ASSERT_TRUE(json.finished);
    const QJsonObject check = JsonOf(json).value(u"check"_s).toObject();
    EXPECT_EQ(check.value(u"features"_s).toInteger(), 2);
    EXPECT_EQ(check.value(u"collapsed"_s).toInteger(), 1);
    EXPECT_EQ(check.value(u"unchanged"_s).toInteger(), 1);
    const QJsonArray worst = check.value(u"worst"_s).toArray();
    // Fatal, because the lines after it index the first element.
    ASSERT_EQ(worst.size(), 1);
    EXPECT_EQ(worst[0].toObject().value(u"outcome"_s).toString(), u"collapses"_s);
    // The sliver was written first, and a GeoPackage numbers its features from 1.
    EXPECT_EQ(worst[0].toObject().value(u"featureId"_s).toInteger(), 1);
}

// On an existing class's grid: a feature below its origin is told, with
// exit status 1, before ogr2ogr would abort on it; the copied options are
// the class's, and an append with them lands every vertex where the check
// said.
TEST_F(CliCheck, GridOfAnExistingClass) {
    const QString first = path("first.gpkg");
    testing::WriteGeopackageLayer(first, "roads", {"LINESTRING (100 100,200 200)"});
    const QString gdb = path("city.gdb");
    // The class gets a grid with origin 0 and 1000 steps to the unit, so a step is 0.001. The rest
    // of the test depends on these values.
    ASSERT_EQ(testing::RunOgr2ogrWords(gdb, first, {},
                                       u"-lco XORIGIN=0 -lco YORIGIN=0 -lco XYSCALE=1000 "
                                       u"-lco XYTOLERANCE=0.01"_s)
                  .exitCode,
              0);
    const QString roads = gdb + u"/roads"_s;

    const QString below = path("below.gpkg");
    // Of the four vertices only the one at x = -5 lies below the origin 0, hence one vertex in one
    // of two features.
    testing::WriteGeopackageLayer(below, "roads",
                                  {"LINESTRING (150 150,160 160)", "LINESTRING (-5 150,10 160)"});
    const auto refused =
        RunTarvik({u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--grid-of"_s, roads, below});
    ASSERT_TRUE(refused.finished);
    // Status 1 says that the check found something, which sets it apart from the 2 that stands for
    // a command that could not be carried out.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(
        refused.out.contains("On the grid of roads: 1 vertex outside the domain in 1 of 2 "
                             "features, 1 of which GDAL refuses"))
        << refused.out.toStdString();
    // This really runs against the geodatabase, and the first line of below.gpkg may already be in
    // the class when it fails. Later steps therefore can't assume that the class holds one
    // feature.
    EXPECT_NE(testing::RunOgr2ogrWords(gdb, below, {}, u"-append -nln roads"_s).exitCode, 0)
        << "GDAL refuses what the check found below the origin";

    const QString more = path("more.gpkg");
    // The coordinates lie off the 0.001 steps on purpose: 150.0004 has to go down to 150.000 and
    // 150.0006 up to 150.001, so an append that kept the values as they are would be noticed.
    testing::WriteGeopackageLayer(more, "roads", {"LINESTRING (150.0004 150.0006,160.0015 160)"});
    // The accuracy asked for is 0.01, yet the options must carry the class's XYSCALE=1000: the
    // existing grid wins over the one that the accuracy would give.
    const auto options = RunTarvik({u"analyze"_s, u"--accuracy"_s, u"0.01"_s, u"--grid-of"_s, roads,
                                    u"--format"_s, u"gdal-options"_s, more});
    ASSERT_TRUE(options.finished);
    ASSERT_EQ(options.exitCode, 0) << options.err.toStdString();
    const QString copied = QString::fromUtf8(options.out).trimmed();
    EXPECT_TRUE(copied.startsWith(u"-lco XORIGIN=0 -lco YORIGIN=0 -lco XYSCALE=1000 "_s))
        << copied.toStdString();
    const testing::Ogr2ogrResult appended =
        testing::RunOgr2ogrWords(gdb, more, {}, u"-nln roads "_s + copied, true);
    ASSERT_EQ(appended.exitCode, 0) << appended.errors;
    // Read after the append, so this shows that the class kept its grid and was not made anew.
    EXPECT_EQ(testing::DefinitionValue(gdb, "roads", "XYScale"), 1000);
    EXPECT_EQ(testing::DefinitionValue(gdb, "roads", "XOrigin"), 0);

    const check::CheckGrid grid = catalog::ReadFeatureClassGrid(roads);
    EXPECT_EQ(grid.x, (check::AxisGrid{0, 1000, 0.01}));
    EXPECT_TRUE(grid.highPrecision);
    // The catalog's details show the same grid.
    EXPECT_EQ(catalog::ReadDetails(roads).storageGrid, grid);
    testing::DatasetHolder stored = testing::OpenVector(gdb);
    testing::DatasetHolder read = testing::OpenVector(more);
    ASSERT_TRUE(stored && read);
    std::unique_ptr<OGRFeature> original(read->GetLayer(0)->GetNextFeature());
    // The last feature: the refused append above kept what it wrote before.
    OGRLayer* layer = stored->GetLayerByName("roads");
    // Taking the count as the FID relies on the numbers running from 1 without a gap, so that the
    // last feature is the appended one.
    std::unique_ptr<OGRFeature> appendedFeature(layer->GetFeature(layer->GetFeatureCount()));
    ASSERT_TRUE(original && appendedFeature);
    const auto predicted = testing::PredictedVertices(*original->GetGeometryRef(), grid);
    const auto actual = testing::SortedVertices(*appendedFeature->GetGeometryRef());
    EXPECT_TRUE(testing::SameBits(predicted, actual)) << testing::VerticesText(predicted) << "\n"
                                                      << testing::VerticesText(actual);
}

TEST_F(CliCheck, RefusesWhatItCannotCheck) {
    const QString data = path("parcels.gpkg");
    testing::WriteGeopackageLayer(data, "parcels", {"POLYGON ((0 0,1 0,1 1,0 0))"});
    // The path names a real layer, but one in a GeoPackage, which has no geodatabase grid to check
    // against.
    const auto noClass = RunTarvik(
        {u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--grid-of"_s, data + u"/parcels"_s, data});
    ASSERT_TRUE(noClass.finished);
    EXPECT_EQ(noClass.exitCode, 2);
    EXPECT_TRUE(noClass.err.contains("no feature class of a file geodatabase"))
        << noClass.err.toStdString();
    // --worst lists features of the check, so alone it is refused as a wrong command, not silently
    // ignored.
    const auto worstAlone =
        RunTarvik({u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--worst"_s, u"3"_s, data});
    ASSERT_TRUE(worstAlone.finished);
    EXPECT_EQ(worstAlone.exitCode, 2);
    EXPECT_TRUE(worstAlone.err.contains("--worst goes with --check"))
        << worstAlone.err.toStdString();
}

}  // namespace
}  // namespace tarvik
