// The analysis JSON of real runs against the schema that is installed for
// other programs, checked by python3-jsonschema; and the members a script
// takes apart: the sources one by one, the layer options by name.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/cli/program_run.h"
#include "tests/support/fixture_writing.h"
#include "tests/support/gdal_fixtures.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::RunTarvik;

// Every way `json` breaks the schema, one a line; empty when it keeps it.
QString SchemaErrors(const QByteArray& json) {
    // Prints one line for each error, the path to the member joined by slashes, then a colon and
    // the message, a form the tests below match by its start. The schema itself is checked first;
    // if that raises, Python ends with a traceback and a nonzero code, which also comes back as an
    // error text.
    static const char* const kValidate =
        "import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "errors = [f\"{'/'.join(map(str, e.absolute_path))}: {e.message}\"\n"
        "          for e in "
        "jsonschema.Draft202012Validator(schema).iter_errors(json.load(sys.stdin))]\n"
        "print('\\n'.join(errors))\n"
        "sys.exit(1 if errors else 0)\n";
    QProcess python;
    python.start(QStringLiteral(TARVIK_PYTHON3),
                 {u"-c"_s, QString::fromLatin1(kValidate), QStringLiteral(TARVIK_ANALYSIS_SCHEMA)});
    if (!python.waitForStarted(10000)) return u"python3 did not start"_s;
    python.write(json);
    // The script reads its input up to the end, so without closing the channel it would wait until
    // the time limit.
    python.closeWriteChannel();
    if (!python.waitForFinished(30000)) {
        python.kill();
        // Waits for the killed process to be gone, so that the QProcess is not destroyed while it
        // still runs.
        python.waitForFinished(5000);
        return u"python3 did not end"_s;
    }
    // Both streams, since the schema errors are printed to the one and Python's own failures, such
    // as a missing module, go to the other.
    const QString said =
        QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
    if (python.exitStatus() != QProcess::NormalExit) return u"python3 crashed: "_s + said;
    // Empty means that the schema is kept, so a failing exit that printed nothing still has to
    // return some text.
    return python.exitCode() == 0 ? QString() : said.isEmpty() ? u"invalid"_s : said;
}

class CliAnalysisSchema : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // One folder for the whole suite, made before the first call of Path, which reads it. The
        // tests only read the two datasets in it, so they can share them in any order.
        folder_ = new QTemporaryDir;
        // Two layers in one system, one of a name that a joined list of
        // sources could not tell apart.
        testing::WriteWktLayer("GPKG", Path("roads, north.gpkg"), "EPSG:32618",
                               {"LINESTRING (583000 4506000, 584000 4507000)"});
        testing::WriteWktLayer(
            "GPKG", Path("wells.gpkg"), "EPSG:32618",
            {"POINT ZM (583500 4506000 -150000 0.5)", "POINT ZM (590000 4512000 8000 1.5)"});
    }
    // Deleting the object also removes the folder and the datasets in it.
    static void TearDownTestSuite() { delete folder_; }
    static QString Path(const char* name) { return folder_->filePath(QString::fromUtf8(name)); }

    static inline QTemporaryDir* folder_ = nullptr;
};

TEST_F(CliAnalysisSchema, RealOutputsKeepTheSchema) {
    const testing::GdalFixtures& f = testing::SharedFixtures();
    struct Case {
        const char* name;
        QStringList arguments;  // after "analyze --format=json"
        int exitCode;
    };
    // The rows vary what the JSON has to describe: typed and read extents, one or several
    // datasets, reprojection, Z and M, and a system without a code. The one that does not fit ends
    // with exit code 1 and must still print JSON that keeps the schema.
    const Case cases[] = {
        {"typed extent, anisotropic buffer",
         {u"--extent"_s, u"0,0,100,50"_s, u"--buffer-nesw"_s, u"1,2,3,4"_s, u"--accuracy"_s,
          u"0.01"_s},
         0},
        {"geographic dataset, isotropic buffer",
         {u"--finest"_s, u"--buffer"_s, u"0.25"_s, f.geojson},
         0},
        {"reprojected datasets", {u"--finest"_s, u"--reproject"_s, f.shapefile, f.geojson}, 0},
        {"Z and M", {u"--accuracy"_s, u"0.001"_s, Path("wells.gpkg")}, 0},
        {"does not fit",
         {u"--accuracy"_s, u"0.000001"_s, u"--extent"_s, u"0,0,100000,100000"_s},
         1},
        {"typed definition without a code",
         {u"--accuracy"_s, u"0.001"_s, u"--extent"_s, u"0,0,10,10"_s, u"--system"_s,
          u"+proj=tmerc +lat_0=0 +lon_0=14.5 +k=0.999 +x_0=500000 +ellps=bessel +units=m"_s},
         0},
        {"two datasets", {u"--finest"_s, Path("roads, north.gpkg"), Path("wells.gpkg")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunTarvik(QStringList{u"analyze"_s, u"--format=json"_s} + c.arguments);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(SchemaErrors(run.out), QString()) << run.out.toStdString();

        // Each -lco of the line, by name, with the line's own text.
        const QJsonObject analysis = QJsonDocument::fromJson(run.out).object();
        const QString line = analysis.value(u"gdalLayerOptions"_s).toString();
        const QJsonObject byName = analysis.value(u"gdalLayerOptionsByName"_s).toObject();
        // Takes a name of capital letters and a value up to the next space, so "-lco XYSCALE=1"
        // gives XYSCALE and 1.
        static const QRegularExpression kCreationOption(u"-lco ([A-Z]+)=(\\S+)"_s);
        qsizetype options = 0;
        for (const QRegularExpressionMatch& match : kCreationOption.globalMatch(line)) {
            ++options;
            // A member that is missing or is not a string reads as an empty text here and fails,
            // because the pattern asks for at least one character of value.
            EXPECT_EQ(byName.value(match.captured(1)).toString(), match.captured(2))
                << match.captured(1).toStdString();
        }
        // Without a lower bound, a line in which the pattern finds nothing would pass together
        // with an empty object. The equal sizes below then rule out members that the line does not
        // have.
        EXPECT_GE(options, 4);
        EXPECT_EQ(byName.size(), options) << line.toStdString();
    }
}

TEST_F(CliAnalysisSchema, SourcesAreTheCatalogPathsOneByOne) {
    const QString roads = Path("roads, north.gpkg");
    const QString wells = Path("wells.gpkg");
    const auto run = RunTarvik({u"analyze"_s, u"--finest"_s, u"--format=json"_s, roads, wells});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject analysis = QJsonDocument::fromJson(run.out).object();
    // Compares the order as well as the paths. Joined by commas, these two would read as three
    // sources, because one name has a comma of its own.
    EXPECT_EQ(analysis.value(u"sources"_s).toArray(), (QJsonArray{roads, wells}));
    // A typed extent was read from no data.
    const auto typed =
        RunTarvik({u"analyze"_s, u"--finest"_s, u"--format=json"_s, u"--extent"_s, u"0,0,10,10"_s});
    ASSERT_TRUE(typed.finished);
    // The member must be present and empty: a missing one gives an undefined value, which is not
    // equal to an empty array.
    EXPECT_EQ(QJsonDocument::fromJson(typed.out).object().value(u"sources"_s), QJsonArray());
}

TEST_F(CliAnalysisSchema, TheSystemIsWrittenAsGdalinfoWritesIt) {
    const QString dem = testing::SharedFixtures().geotiff;
    QProcess gdalinfo;
    gdalinfo.start(u"gdalinfo"_s, {u"-json"_s, dem});
    ASSERT_TRUE(gdalinfo.waitForFinished(30000));
    ASSERT_EQ(gdalinfo.exitCode(), 0);
    const QJsonObject expected = QJsonDocument::fromJson(gdalinfo.readAllStandardOutput())
                                     .object()
                                     .value(u"coordinateSystem"_s)
                                     .toObject();
    // Without this, a gdalinfo that reported no system would give an empty text, and an empty one
    // from the program would match it.
    ASSERT_FALSE(expected.value(u"wkt"_s).toString().isEmpty());
    const auto run = RunTarvik({u"analyze"_s, u"--finest"_s, u"--format=json"_s, dem});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject system =
        QJsonDocument::fromJson(run.out).object().value(u"coordinateSystem"_s).toObject();
    EXPECT_EQ(system.value(u"wkt2"_s).toString(), expected.value(u"wkt"_s).toString());
    // Newer gdalinfo also gives PROJJSON; where it does, it is the same.
    if (expected.contains(u"projjson"_s)) {
        EXPECT_EQ(system.value(u"projjson"_s), expected.value(u"projjson"_s));
    }
    // Checked whether or not gdalinfo gave PROJJSON, so the program's own is held to the raster's
    // code, as a number, in either case.
    EXPECT_EQ(system.value(u"projjson"_s).toObject().value(u"id"_s).toObject().value(u"code"_s),
              QJsonValue(32632));
}

TEST_F(CliAnalysisSchema, TheSchemaRefusesWhatAScriptCouldNotRead) {
    const auto run = RunTarvik(
        {u"analyze"_s, u"--finest"_s, u"--format=json"_s, testing::SharedFixtures().geojson});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0);
    const QJsonObject good = QJsonDocument::fromJson(run.out).object();
    // The unchanged output has to be without errors first, so that an error found below comes from
    // the one member that was changed.
    ASSERT_EQ(SchemaErrors(run.out), QString());
    struct Case {
        const char* name;
        QString member;
        QJsonValue value;
        QString path;  // where the error is said to be
    };
    // The path is where the validator places the error. A wrong type is reported at the value
    // itself, so the number is found at gdalLayerOptionsByName/XORIGIN, while a missing bound has
    // no place of its own and is reported at the domain that lacks it.
    const Case cases[] = {
        {"sources joined into one text", u"sources"_s, u"a.shp, b.shp"_s, u"sources"_s},
        {"a bound missing", u"domain"_s, QJsonObject{{u"minX"_s, 0}}, u"domain"_s},
        {"a layer option as a number", u"gdalLayerOptionsByName"_s,
         QJsonObject{{u"XORIGIN"_s, 1},
                     {u"YORIGIN"_s, u"1"_s},
                     {u"XYSCALE"_s, u"1"_s},
                     {u"XYTOLERANCE"_s, u"1"_s}},
         u"gdalLayerOptionsByName/XORIGIN"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case; inserting into it leaves the good object as it was for the next
        // one.
        QJsonObject broken = good;
        broken.insert(c.member, c.value);
        const QString errors = SchemaErrors(QJsonDocument(broken).toJson());
        // Looks at the first error only. The colon makes the whole path match, not just the
        // beginning of a longer one.
        EXPECT_TRUE(errors.startsWith(c.path + u':')) << errors.toStdString();
    }
    QJsonObject withoutWkt = good;
    QJsonObject system = withoutWkt.value(u"coordinateSystem"_s).toObject();
    system.remove(u"wkt2"_s);
    // The nested object was taken out as a copy, so removing its member has no effect on the outer
    // one until it is put back.
    withoutWkt.insert(u"coordinateSystem"_s, system);
    EXPECT_FALSE(SchemaErrors(QJsonDocument(withoutWkt).toJson()).isEmpty());
}

}  // namespace
}  // namespace tarvik
