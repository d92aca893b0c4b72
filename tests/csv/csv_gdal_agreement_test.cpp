// Our CSV extent against GDAL's scan of the same file, opened with the
// options Tarvik gives the driver: equal bit for bit where ours is Found,
// and left to GDAL wherever GDAL fails or might read the file another way.
#include <cpl_error.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "import/catalog/coordinate_columns.h"
#include "import/catalog/formats.h"
#include "import/catalog/value_ranges_scan.h"
#include "import/csv/csv_layer_extent.h"
#include "import/csv/csv_text_extent.h"
#include "import/geojson/padded_text.h"

namespace tarvik::csv {
namespace {

using Outcome = CsvTextExtent::Outcome;
namespace fs = std::filesystem;

// Taken from the catalog's entry for a .csv name, so that the test looks for the same column names
// as the program and follows when the catalog changes.
const catalog::CoordinateColumns& Columns() {
    return *catalog::FormatOfName(QStringLiteral("a.csv"), false)->columns;
}

// The same names in the form our reader takes: X columns, Y columns, then geometry text columns.
CsvColumnNames Names() {
    const catalog::CoordinateColumns& c = Columns();
    return {
        {c.x.begin(), c.x.end()}, {c.y.begin(), c.y.end()}, {c.geometry.begin(), c.geometry.end()}};
}

// The dataset owns the layer, so the pointer is good only while the dataset lives. Keep the whole
// struct as long as the layer is in use.
struct Opened {
    GDALDatasetUniquePtr dataset;
    OGRLayer* layer = nullptr;
};

// Opens a file as Tarvik has GDAL open it. The layer stays null when the open fails or the dataset
// does not have exactly one layer, and callers have to check for that.
Opened Open(const std::string& path) {
    // The initializer of a static local runs once, so the drivers are registered at the first call
    // and not again for the many files that follow.
    static const bool registered = (GDALAllRegister(), true);
    (void)registered;
    const std::vector<std::string> options = catalog::CoordinateOpenOptions(Columns());
    std::vector<const char*> list;
    // These pointers lead into the strings of options, which therefore must outlive the call to
    // GDALDataset::Open. GDAL finds the end of the list by the null pushed below.
    for (const std::string& option : options) list.push_back(option.c_str());
    list.push_back(nullptr);
    // With just this driver allowed, no other driver can claim the file and give an answer that
    // has nothing to do with the CSV one.
    const char* const drivers[] = {"CSV", nullptr};
    Opened opened;
    opened.dataset.reset(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, list.data()));
    if (opened.dataset && opened.dataset->GetLayerCount() == 1)
        opened.layer = opened.dataset->GetLayer(0);
    return opened;
}

void CountFailure(CPLErr severity, CPLErrorNum, const char*) {
    // Warnings rank below CE_Failure and do not count. The user data is the bool that was handed
    // over together with the handler.
    if (severity >= CE_Failure) *static_cast<bool*>(CPLGetErrorHandlerUserData()) = true;
}

// GDAL's answer. The extent and the ranges may be relied on only when both usable and found are
// set: the scan goes on merging after it has met something unusable.
struct GdalScan {
    bool usable = false;  // opened with one geometry field, read with no failure
    bool found = false;
    OGREnvelope extent;
    ZmRanges ranges;
};

// What Tarvik's scan of the layer through GDAL makes of the file: a
// failure, a geometry text GDAL cannot read or a non-finite value makes it
// unusable.
GdalScan ScanWithGdal(const std::string& path) {
    GdalScan scan;
    bool failed = false;
    // Installed before the open and removed after the block below has closed the dataset, so that
    // failures reported while opening, reading or closing all reach the flag.
    CPLPushErrorHandlerEx(CountFailure, &failed);
    {
        Opened opened = Open(path);
        // Without a geometry field there is nothing to compare, and usable keeps its false.
        if (opened.layer != nullptr && opened.layer->GetLayerDefn()->GetGeomFieldCount() > 0) {
            scan.usable = true;
            catalog::ValueRangesScan values;
            for (const auto& feature : *opened.layer) {
                const OGRGeometry* geometry = feature->GetGeometryRef();
                // A missing geometry has two causes that GDAL does not tell apart here: an empty
                // field, which is fine, and text it could not read. The raw fields decide: the row
                // ",1" keeps the scan usable, whereas "POINT (1 2" has text but no geometry and
                // spoils it.
                if (geometry == nullptr) {
                    for (int i = 0; i < feature->GetFieldCount(); ++i) {
                        if (catalog::IsGeometryColumn(Columns(),
                                                      feature->GetFieldDefnRef(i)->GetNameRef()) &&
                            feature->IsFieldSetAndNotNull(i) && *feature->GetFieldAsString(i))
                            scan.usable = false;
                    }
                    continue;
                }
                // An empty geometry has no coordinates, and its envelope must not be merged. A
                // file with nothing else is usable but not found, which matches NoGeometries.
                if (geometry->IsEmpty()) continue;
                OGREnvelope envelope;
                geometry->getEnvelope(&envelope);
                // The Z and M values are added last in this condition, so they are looked at only
                // when the box itself is finite; a false from add makes the scan unusable as well.
                if (!std::isfinite(envelope.MinX) || !std::isfinite(envelope.MinY) ||
                    !std::isfinite(envelope.MaxX) || !std::isfinite(envelope.MaxY) ||
                    !values.add(*geometry))
                    scan.usable = false;
                scan.extent.Merge(envelope);
                scan.found = true;
            }
            scan.ranges = values.ranges();
        }
    }
    CPLPopErrorHandler();
    // Done last, because a failure may be reported after the loop has set usable, even as late as
    // the close.
    if (failed) scan.usable = false;
    return scan;
}

// The file goes through GDAL's open first, as our reader takes the dataset and the layer and not a
// path. The callback returns true to let the read go on.
CsvTextExtent ReadOurs(const std::string& path) {
    Opened opened = Open(path);
    // A file that GDAL itself does not open as a single layer counts as left to GDAL.
    if (opened.layer == nullptr) return {Outcome::Inconsistent, {}, {}, {}};
    return ReadLayerCsvExtent(*opened.dataset, *opened.layer, Names(), [](double) { return true; });
}

// Comparing doubles with == would take 0.0 and -0.0 for equal. As integers they differ, which is
// what "bit for bit" asks for.
std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// Ours as the catalog gives it: nothing when no geometry stores the value.
std::optional<ValueRange> RangeOf(const ValueBounds& values) {
    // Without a stored value, min and max hold no answer and must not be compared.
    if (!values.any()) return std::nullopt;
    return ValueRange{values.min, values.max};
}

void ExpectSameRange(const std::optional<ValueRange>& ours, const std::optional<ValueRange>& gdal,
                     const std::string& path) {
    // Both have a value or neither has; the lines below dereference gdal after testing only ours,
    // and rely on this.
    ASSERT_EQ(ours.has_value(), gdal.has_value()) << path;
    if (!ours) return;
    EXPECT_EQ(Bits(ours->min), Bits(gdal->min)) << path;
    EXPECT_EQ(Bits(ours->max), Bits(gdal->max)) << path;
}

// Holds ours to GDAL's answer; returns ours.
CsvTextExtent ExpectAgreement(const std::string& path) {
    // Both sides read the file anew, each with its own open, so a test that has just changed the
    // file gets two answers about its present content.
    const CsvTextExtent ours = ReadOurs(path);
    const GdalScan gdal = ScanWithGdal(path);
    // An outcome other than Found and NoGeometries claims nothing about the file and is not
    // checked here. Tests that need the file to be read must therefore check the returned outcome
    // themselves.
    if (ours.outcome == Outcome::Found) {
        // Found is a promise that GDAL reads the file without a failure; equal numbers from a scan
        // that met one would not do.
        EXPECT_TRUE(gdal.usable && gdal.found) << path;
        EXPECT_EQ(Bits(ours.bounds.minX), Bits(gdal.extent.MinX)) << path;
        EXPECT_EQ(Bits(ours.bounds.minY), Bits(gdal.extent.MinY)) << path;
        EXPECT_EQ(Bits(ours.bounds.maxX), Bits(gdal.extent.MaxX)) << path;
        EXPECT_EQ(Bits(ours.bounds.maxY), Bits(gdal.extent.MaxY)) << path;
        ExpectSameRange(RangeOf(ours.z), gdal.ranges.z, path);
        ExpectSameRange(RangeOf(ours.m), gdal.ranges.m, path);
    } else if (ours.outcome == Outcome::NoGeometries) {
        EXPECT_TRUE(gdal.usable && !gdal.found) << path;
    }
    return ours;
}

// Gives a test a folder of its own under the system's temporary one and removes it afterwards. The
// name holds the process id and the test's name, so tests running side by side do not meet.
class CsvFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name of a parameterized test contains a slash, as in AgreesWithGdal/curve, so this
        // can be a nested path; create_directories makes the missing levels.
        folder_ = fs::temp_directory_path() /
                  ("tarvik_csv_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process with the same id may have left files here.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = (folder_ / name).string();
        // Binary mode keeps CR LF, lone CR and NUL bytes as the case spells them. The stream is a
        // temporary, closed at the end of the statement, so the file is complete before its path
        // is returned. An existing file is replaced.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

// ogr2ogr, for real; false when it failed.
bool RunOgr2ogr(const std::vector<std::string>& words) {
    QStringList arguments;
    for (const std::string& word : words) arguments << QString::fromStdString(word);
    QProcess ogr2ogr;
    ogr2ogr.start(QStringLiteral("ogr2ogr"), arguments);
    // Three things must hold: it started and ended within a minute, it did not crash, and it
    // reported success. If ogr2ogr is not installed, the first one fails.
    return ogr2ogr.waitForFinished(60000) && ogr2ogr.exitStatus() == QProcess::NormalExit &&
           ogr2ogr.exitCode() == 0;
}

struct TextCase {
    const char* name;
    // A view carries its length, which the nul_byte case needs: its text goes on after a NUL,
    // where a plain C string would end.
    std::string_view text;
    Outcome expected;
};

class CsvTexts : public CsvFiles, public ::testing::WithParamInterface<TextCase> {};

TEST_P(CsvTexts, AgreesWithGdal) {
    const TextCase& c = GetParam();
    const std::string file = write(std::string(c.name) + ".csv", std::string(c.text));
    // The expected outcome is pinned as well as the agreement. A reader that left every file to
    // GDAL would agree with it everywhere and be of no use.
    EXPECT_EQ(ExpectAgreement(file).outcome, c.expected);
}

using namespace std::string_view_literals;
constexpr Outcome kFound = Outcome::Found;
constexpr Outcome kNone = Outcome::NoGeometries;
// Not the same as a broken file: GDAL may well read it, but our reader does not vouch for reading
// it alike.
constexpr Outcome kLeft = Outcome::Inconsistent;

// In the first case the hole reaches beyond its shell, which ends at 10 10: the bounds are 0 to 30
// in X and -5 to 30 in Y, so a reader that looked at shells only would fail. The curve case is
// valid text that is nevertheless left to GDAL. When adding a case, use letters, digits and
// underscores in its name, since it becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Files, CsvTexts,
    ::testing::Values(
        TextCase{"polygon_hole_beyond_shell",
                 "WKT,id\n\"POLYGON ((0 0,10 0,10 10,0 0),(20 -5,30 20,30 30,20 -5))\",1\n",
                 kFound},
        TextCase{
            "every_plain_type",
            "WKT,id\n\"POINT (1 2)\",1\n\"LINESTRING (3 4,5 -6)\",2\n"
            "\"MULTIPOINT ((7 8),(9 10))\",3\n\"MULTIPOINT (11 12,13 14)\",4\n"
            "\"MULTILINESTRING ((0 0,1 1),(-40 2,3 3))\",5\n"
            "\"MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((50 50,60 50,60 60,50 50)))\",6\n"
            "\"GEOMETRYCOLLECTION (POINT (-70 1),GEOMETRYCOLLECTION (LINESTRING (1 1,2 90)))\",7\n",
            kFound},
        TextCase{"keywords_in_lower_case",
                 "WKT,id\n\"point (1 2)\",1\n\"Polygon ((0 0,1 0,1 1,0 0))\",2\n", kFound},
        TextCase{"spaces_between_tokens", "WKT,id\n\" POLYGON  ( ( 0 0 , 4 0 ,4 4, 0 0 ) ) \",1\n",
                 kFound},
        TextCase{"multipoint_of_both_forms", "WKT,id\n\"MULTIPOINT ((1 2),3 4)\",1\n", kLeft},
        TextCase{"keyword_against_parenthesis",
                 "WKT,id\n\"POINT(1 2)\",1\n\"LINESTRING(3 4,5 6)\",2\n", kFound},
        TextCase{"collection_with_empty_member",
                 "WKT,id\n\"GEOMETRYCOLLECTION (POINT EMPTY,POINT (1 2))\",1\n", kLeft},
        TextCase{"short_rings_and_lines",
                 "WKT,id\n\"POLYGON ((1 2))\",1\n\"LINESTRING (3 4)\",2\n"
                 "\"POLYGON ((0 0,5 0,5 5))\",3\n\"MULTIPOLYGON (((7 7,8 8)))\",4\n",
                 kFound},
        TextCase{"exponents_in_text", "WKT,id\n\"POINT (1e5 -2.5E-3)\",1\n\"POINT (3E+2 4)\",2\n",
                 kFound},
        TextCase{"text_after_geometry", "WKT,id\n\"POINT (1 2) POINT (3 4)\",1\n", kLeft},
        TextCase{"unquoted_point", "id,WKT\n1,POINT (1 2)\n2,POINT (3 4)\n", kFound},
        TextCase{"empty_fields_and_empty_geometries",
                 "WKT,id\n,1\n\"POINT EMPTY\",2\n\"POINT (5 6)\",3\n\"\",4\n", kFound},
        TextCase{"only_empty_geometries", "WKT,id\n\"POLYGON EMPTY\",1\n,2\n", kNone},
        TextCase{"header_only", "WKT,id\n", kNone},
        TextCase{"semicolons", "id;geom;name\n1;\"LINESTRING (1 2,3 4)\";a\n", kFound},
        TextCase{"tabs", "id\tthe_geom\n1\tPOINT (1 2)\n2\t\"POINT (3 4)\"\n", kFound},
        TextCase{"crlf_and_bom", "\xEF\xBB\xBFWKT,id\r\n\"POINT (1 2)\",1\r\n\"POINT (3 4)\",2\r\n",
                 kFound},
        TextCase{"no_final_line_end", "WKT,id\n\"POINT (1 2)\",1\n\"POINT (3 4)\",2", kFound},
        TextCase{"quoted_attributes_over_lines",
                 "WKT,note\n\"POINT (1 2)\",\"a,b\nc \"\"d\"\" e\"\n\"POINT (3 4)\",x\n", kFound},
        TextCase{"x_and_y_columns", "x,y,name\n1.5,2.5,a\n-3,\"4.25\",b\n,7,c\n", kFound},
        TextCase{"lon_and_lat_in_capitals", "ID,LON,LAT\n1,10.5,-20.25\n2,11,-21\n", kFound},
        TextCase{"y_missing", "x,y\n1,\n2,3\n", kFound},
        TextCase{"z_keyword", "WKT,id\n\"POINT Z (1 2 3)\",1\n", kFound},
        TextCase{"z_and_m_of_every_type",
                 "WKT,id\n\"LINESTRING ZM (1 2 3 4,5 6 -7 8.5)\",1\n"
                 "\"POLYGON Z ((0 0 1,1 0 2,1 1 30,0 0 1))\",2\n"
                 "\"MULTIPOINT Z ((1 2 -3),(4 5 6))\",3\n\"MULTIPOINT M (1 2 3,4 5 6)\",4\n"
                 "\"MULTILINESTRING Z ((1 1 1,2 2 2))\",5\n"
                 "\"MULTIPOLYGON M (((0 0 9,1 0 9,1 1 9,0 0 9)))\",6\n"
                 "\"GEOMETRYCOLLECTION Z (POINT Z (7 8 100),LINESTRING Z (0 0 1,1 1 2))\",7\n"
                 "\"point zm (1 2 3 4)\",8\n",
                 kFound},
        TextCase{"z_rows_among_plain_rows",
                 "WKT,id\n\"POINT (100 200)\",1\n\"POINT Z (1 2 3)\",2\n\"POINT M (5 6 7)\",3\n"
                 "\"POINT Z EMPTY\",4\n",
                 kFound},
        TextCase{"only_z_empty", "WKT,id\n\"POINT Z EMPTY\",1\n", kNone},
        TextCase{"implicit_z", "WKT,id\n\"POINT (1 2 3)\",1\n", kLeft},
        TextCase{"z_keyword_missing_value", "WKT,id\n\"POINT Z (1 2)\",1\n", kLeft},
        TextCase{"z_keyword_extra_value", "WKT,id\n\"POINT Z (1 2 3 4)\",1\n", kLeft},
        TextCase{"mixed_dimensions_in_a_line", "WKT,id\n\"LINESTRING (1 2,3 4 5)\",1\n", kLeft},
        TextCase{"z_member_of_plain_collection",
                 "WKT,id\n\"GEOMETRYCOLLECTION (POINT Z (1 2 3),POINT (4 5))\",1\n", kLeft},
        TextCase{"plain_member_of_z_collection",
                 "WKT,id\n\"GEOMETRYCOLLECTION Z (POINT (1 2 3))\",1\n", kLeft},
        TextCase{"z_nan", "WKT,id\n\"POINT Z (1 2 nan)\",1\n", kLeft},
        TextCase{"m_negative_zero", "WKT,id\n\"POINT M (1 2 -0)\",1\n", kLeft},
        TextCase{"measured", "WKT,id\n\"LINESTRING M (1 2 3,4 5 6)\",1\n", kFound},
        TextCase{"curve", "WKT,id\n\"CIRCULARSTRING (0 0,1 1,2 0)\",1\n", kLeft},
        TextCase{"nan_text", "WKT,id\n\"POINT (nan 2)\",1\n", kLeft},
        TextCase{"infinite_text", "x,y\ninf,2\n", kLeft},
        TextCase{"overflowing_number", "WKT,id\n\"POINT (1e999 2)\",1\n", kLeft},
        TextCase{"plus_sign", "WKT,id\n\"POINT (+1 2)\",1\n", kLeft},
        TextCase{"hexadecimal", "x,y\n0x10,2\n", kLeft},
        TextCase{"decimal_comma", "x;y\n\"1,5\";2\n", kLeft},
        TextCase{"number_with_junk", "WKT,id\n\"POINT (1.5abc 2)\",1\n", kLeft},
        TextCase{"number_beyond_gdal_token",
                 "WKT,id\n\"POINT (1 "
                 "00000000000000000000000000000000000000000000000000000000000000000002)\",1\n",
                 kLeft},
        TextCase{"negative_zero", "WKT,id\n\"POINT (-0 2)\",1\n\"POINT (0 3)\",2\n", kLeft},
        TextCase{"unreadable_text", "WKT,id\n\"POINT (1 2\",1\n", kLeft},
        TextCase{"unbalanced_quote", "WKT,id\n\"POINT (1 2),1\n\"POINT (3 4)\",2\n", kLeft},
        TextCase{"escaped_quote_after_geometry", "WKT,id\n\"POINT (1 2)\"\"x\",1\n", kLeft},
        TextCase{"quoted_geometry_last_without_line_end", "id,WKT\n1,\"POINT (1 2)\"", kFound},
        TextCase{"quote_inside_unquoted", "WKT,id\n\"POINT (1 2)\",a\"b\n", kLeft},
        TextCase{"fewer_fields", "WKT,id,name\n\"POINT (1 2)\",1\n", kFound},
        TextCase{"fewer_fields_than_the_geometry", "id,name,WKT\n1,a\n2,b,\"POINT (1 2)\"\n3\n",
                 kFound},
        TextCase{"more_fields", "WKT,id\n\"POINT (1 2)\",1,2\n", kLeft},
        TextCase{"empty_header_name", "x,y,\n1,2,a\n3,4\n", kFound},
        TextCase{"blank_line", "WKT,id\n\"POINT (1 2)\",1\n\n\"POINT (3 4)\",2\n", kLeft},
        TextCase{"lone_carriage_return", "WKT,id\r\"POINT (1 2)\",1\r", kLeft},
        TextCase{"nul_byte", "WKT,id\n\"POINT (1 2)\",1\n\"POINT (3 4)\",\0\n"sv, kLeft},
        TextCase{"text_and_coordinate_columns", "WKT,x,y\n\"POINT (1 2)\",3,4\n", kLeft},
        TextCase{"two_text_columns", "WKT,geom\n\"POINT (1 2)\",\"POINT (3 4)\"\n", kLeft},
        TextCase{"space_separated", "WKT id\nPOINT(1 2) 1\n", kLeft}),
    [](const auto& info) { return std::string(info.param.name); });

// A GeoJSON of every plain geometry type, nulls and empties among them.
constexpr const char* kSource = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"a, \"quoted\"\nline"},"geometry":{"type":"Polygon","coordinates":[[[-78.5,35.25],[-77.125,35.5],[-77.75,36.0625],[-78.5,35.25]],[[-78.0,35.5],[-77.9,35.6],[-77.95,35.7],[-78.0,35.5]]]}},
{"type":"Feature","properties":{"name":"b"},"geometry":{"type":"MultiPolygon","coordinates":[[[[-84.3219,34.9887],[-75.4601,36.5894],[-80.1,33.8823],[-84.3219,34.9887]]]]}},
{"type":"Feature","properties":{"name":"c"},"geometry":{"type":"LineString","coordinates":[[0.1,0.2],[1e-7,123456789.123456789]]}},
{"type":"Feature","properties":{"name":"d"},"geometry":null},
{"type":"Feature","properties":{"name":"e"},"geometry":{"type":"MultiPoint","coordinates":[[3.3,4.4],[-5.55,6.66]]}},
{"type":"Feature","properties":{"name":"f"},"geometry":{"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[9.87654321,-1.23456789]},{"type":"MultiLineString","coordinates":[[[1,2],[3,4]]]}]}}
]})";

// Points and a null alone, because GDAL writes the X and Y columns of AS_XY and AS_YX for point
// geometries. The null becomes a row with empty coordinates, and the values range from 1e-5 to
// -2.5e6.
constexpr const char* kPoints = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"n":1},"geometry":{"type":"Point","coordinates":[-78.123456789012,35.987654321098]}},
{"type":"Feature","properties":{"n":2},"geometry":{"type":"Point","coordinates":[1e-5,-2.5e6]}},
{"type":"Feature","properties":{"n":3},"geometry":null}
]})";

// Text as GDAL's own writer lays it out: its number formatting, its quoting of the name that holds
// a comma, quotes and a line break, and its separators and line ends.
TEST_F(CsvFiles, WrittenByOgr2ogrAgree) {
    const std::string source = write("source.geojson", kSource);
    const std::string points = write("points.geojson", kPoints);
    struct Written {
        const char* name;
        std::string source;
        std::vector<std::string> options;
    };
    const Written written[] = {
        {"as_wkt", source, {"-lco", "GEOMETRY=AS_WKT"}},
        {"semicolon", source, {"-lco", "GEOMETRY=AS_WKT", "-lco", "SEPARATOR=SEMICOLON"}},
        {"tab", source, {"-lco", "GEOMETRY=AS_WKT", "-lco", "SEPARATOR=TAB"}},
        {"crlf_bom",
         source,
         {"-lco", "GEOMETRY=AS_WKT", "-lco", "LINEFORMAT=CRLF", "-lco", "WRITE_BOM=YES"}},
        {"as_xy", points, {"-lco", "GEOMETRY=AS_XY"}},
        {"as_yx", points, {"-lco", "GEOMETRY=AS_YX"}},
    };
    for (const Written& w : written) {
        SCOPED_TRACE(w.name);
        const std::string target = path(std::string(w.name) + ".csv");
        // ogr2ogr takes the target before the source. The layer creation options are added behind
        // both.
        std::vector<std::string> words{"-f", "CSV", target, w.source};
        words.insert(words.end(), w.options.begin(), w.options.end());
        ASSERT_TRUE(RunOgr2ogr(words));
        // Leaving the file to GDAL would satisfy ExpectAgreement, so Found is asked for: these
        // ordinary files must be read by us.
        EXPECT_EQ(ExpectAgreement(target).outcome, Outcome::Found);
    }
}

// North Carolina's counties, as Debian's r-cran-sf ships them.
TEST_F(CsvFiles, RealCountiesAgree) {
    const std::string nc = "/usr/lib/R/site-library/sf/shape/nc.shp";
    // The skip ends the test on systems without that package, instead of failing it.
    if (!fs::exists(nc)) GTEST_SKIP() << nc << " comes with Debian's r-cran-sf";
    const std::string target = path("nc.csv");
    ASSERT_TRUE(RunOgr2ogr({"-f", "CSV", "-lco", "GEOMETRY=AS_WKT", target, nc}));
    EXPECT_EQ(ExpectAgreement(target).outcome, Outcome::Found);
}

// Many records, some of them quoted over several lines with separators and
// quotes inside, so that the parts of a parallel read begin inside quotes.
std::string ManyRecords(int count, std::uint64_t seed) {
    // A fixed seed gives the same text at each run with one standard library. The distributions
    // are not specified to the bit, so another library may produce other records; nothing here may
    // depend on a particular one.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> coordinate(-1e6, 1e6);
    // Numbers get 0 to 12 decimals. Of the ten kinds, 0 to 5 give polygons, 6 and 7 points, 8 and
    // 9 multilinestrings.
    std::uniform_int_distribution<int> digits(0, 12), kind(0, 9);
    std::ostringstream text;
    text << "WKT,id,note\n";
    auto number = [&] {
        // The longest number, such as -1000000.000000000000, takes 21 characters, so the buffer
        // has room to spare.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", digits(random), coordinate(random));
        // With no decimals, -0.3 is printed as "-0". Any text made up of just minus, zeros and
        // point is replaced by "1", plain zeros included.
        std::string s = buffer;
        // A negative zero is left to GDAL; these files are to be read.
        return s.find_first_not_of("-0.") == std::string::npos ? std::string("1") : s;
    };
    for (int i = 0; i < count; ++i) {
        const int k = kind(random);
        text << '"';
        if (k < 6) {
            // Kept for the end of the ring: the last vertex repeats the very text of the first, so
            // the ring is closed without any rounding.
            const std::string x = number(), y = number();
            text << "POLYGON ((" << x << ' ' << y;
            for (int v = 0; v < 5; ++v) text << ',' << number() << ' ' << number();
            text << ',' << x << ' ' << y << "))";
        } else if (k < 8) {
            text << "POINT (" << number() << ' ' << number() << ')';
        } else {
            text << "MULTILINESTRING ((" << number() << ' ' << number() << ',' << number() << ' '
                 << number() << "))";
        }
        text << "\"," << i << ',';
        // Every seventh record, beginning with the first, has a note over three lines. It holds a
        // comma, a semicolon and doubled quotes, and the three quotes at its end are one doubled
        // quote followed by the closing one.
        if (i % 7 == 0)
            text << "\"line one, \"\"quoted\"\"\nline two;\n\"\"\"";
        else
            text << "plain";
        text << '\n';
    }
    return text.str();
}

TEST_F(CsvFiles, ManyRecordsOnAllThreadsAgree) {
    const std::string text = ManyRecords(60000, 1);
    // The text must be big enough to be split; with a single part the comparison of threads below
    // would prove nothing.
    ASSERT_GT(text.size(), std::size_t(4) << 20);  // several parts
    const std::string file = write("many.csv", text);
    EXPECT_EQ(ExpectAgreement(file).outcome, Outcome::Found);

    // The same bounds on one thread and on many.
    const std::optional<CsvHeader> header = ReadCsvHeader(text);
    ASSERT_TRUE(header);
    const std::optional<CsvGeometryColumns> columns = FindGeometryColumns(*header, Names());
    ASSERT_TRUE(columns);
    const auto all = [](double) { return true; };
    // Reads from text without a file, so text has to stay alive and unchanged while memory is in
    // use.
    PaddedText memory(text.data(), text.size());
    // The last argument is the number of threads. Header and columns are found once and serve both
    // reads, so the division of the work is the one difference between them.
    const CsvTextExtent one = ReadCsvRecords(memory, *header, *columns, 0, all, 1);
    const CsvTextExtent many = ReadCsvRecords(memory, *header, *columns, 0, all, 16);
    ASSERT_EQ(one.outcome, Outcome::Found);
    ASSERT_EQ(many.outcome, Outcome::Found);
    EXPECT_EQ(Bits(one.bounds.minX), Bits(many.bounds.minX));
    EXPECT_EQ(Bits(one.bounds.maxY), Bits(many.bounds.maxY));
}

// Z and M rows in the middle and at the end, a record of many windows, and
// quoted fields of several lines, so that windows and parts end inside
// them.
std::string EdgeRecords() {
    std::string text = ManyRecords(1500, 5);
    // The lowest Z of the file, -4000.5, sits here in the middle, and the highest, 7, in the last
    // record. The right range comes out only if the results of separate parts are merged.
    text += "\"POINT Z (1 2 -4000.5)\",1500,\"a\nb\"\n";
    // Three thousand vertices from "1 -1" to "3000 -3000" make a record of about 30 kilobytes,
    // several times the largest window of 4096 bytes that the test uses.
    text += "\"LINESTRING (";
    for (int i = 1; i <= 3000; ++i)
        text += (i > 1 ? "," : "") + std::to_string(i) + " -" + std::to_string(i);
    text += ")\",1501,\"\"\"quoted\"\"\n\n\"\n";
    // The second batch comes with its own header line, which has to go, or it would stand as a
    // record in the middle of the file.
    text += ManyRecords(1500, 6).substr(std::string("WKT,id,note\n").size());
    // The M values are 4 and -8, found in this record alone, so they are lost if the last part is
    // not read to its end.
    text += "\"LINESTRING ZM (1 2 3 4,5 6 7 -8)\",1502,x\n";
    return text;
}

// Read with pread in windows and parts far smaller than a record, on one
// thread and on several: the bits of the read with the default windows, and
// a refused record still refused.
TEST_F(CsvFiles, WindowAndPartEdgesAgree) {
    const std::string readable = EdgeRecords();
    // The curve is the very last record. A read that stopped early or dropped the outcome of its
    // last part would wrongly answer Found.
    const std::string refused = readable + "\"CIRCULARSTRING (0 0,1 1,2 0)\",1503,y\n";
    const auto all = [](double) { return true; };
    for (const auto& [name, text] : {std::pair{"readable", readable}, {"refused", refused}}) {
        SCOPED_TRACE(name);
        const std::string file = write(std::string(name) + ".csv", text);
        // The reference for the reads below: the default windows, already held to GDAL's answer.
        const CsvTextExtent whole = ExpectAgreement(file);
        ASSERT_EQ(whole.outcome, text == readable ? Outcome::Found : Outcome::Inconsistent);
        if (text == readable) {
            // Without any Z and M in the file, the comparison of their ranges below would compare
            // values that were never set.
            ASSERT_TRUE(whole.z.any());
            ASSERT_TRUE(whole.m.any());
        }
        const std::optional<CsvHeader> header = ReadCsvHeader(text);
        ASSERT_TRUE(header);
        const std::optional<CsvGeometryColumns> columns = FindGeometryColumns(*header, Names());
        ASSERT_TRUE(columns);
        // The odd sizes matter: windows of 61 bytes and parts of 7 keep shifting against the
        // records, so edges fall inside numbers, keywords, doubled quotes and line ends. Parts of
        // 7 bytes are shorter than any record, so many of them contain no start of a record.
        for (const std::size_t block : {16, 61, 4096}) {
            for (const std::size_t partBytes : {7, 1000, 1 << 16}) {
                for (const unsigned threads : {1u, 4u}) {
                    SCOPED_TRACE(::testing::Message() << "block " << block << ", parts of "
                                                      << partBytes << ", threads " << threads);
                    PaddedText windows(file, 0, block);
                    ASSERT_TRUE(windows.isOpen());
                    const CsvTextExtent read =
                        ReadCsvRecords(windows, *header, *columns, 0, all, threads, partBytes);
                    ASSERT_EQ(read.outcome, whole.outcome);
                    // A refused file has no bounds to compare; the equal outcome is the whole
                    // result.
                    if (read.outcome != Outcome::Found) continue;
                    // Same order as in expected below, since the loop compares by index: 0 to 3
                    // are the bounds, 4 and 5 Z, 6 and 7 M.
                    const double ours[] = {read.bounds.minX, read.bounds.minY, read.bounds.maxX,
                                           read.bounds.maxY, read.z.min,       read.z.max,
                                           read.m.min,       read.m.max};
                    const double expected[] = {
                        whole.bounds.minX, whole.bounds.minY, whole.bounds.maxX, whole.bounds.maxY,
                        whole.z.min,       whole.z.max,       whole.m.min,       whole.m.max};
                    for (int i = 0; i < 8; ++i) EXPECT_EQ(Bits(ours[i]), Bits(expected[i])) << i;
                }
            }
        }
    }
}

// A file cut short or grown after its size was taken is never a fault nor
// an extent of bytes that are no longer, or not all, the file's: it goes to
// GDAL's scan, which reads it as it now is.
TEST_F(CsvFiles, FileChangedDuringReadGoesToGdal) {
    const std::string text = ManyRecords(20000, 6);
    const std::string file = write("changing.csv", text);
    const std::optional<CsvHeader> header = ReadCsvHeader(text);
    ASSERT_TRUE(header);
    const std::optional<CsvGeometryColumns> columns = FindGeometryColumns(*header, Names());
    ASSERT_TRUE(columns);
    {
        // Cut between the size check, at the open, and the reads.
        PaddedText opened(file, 0, 4096);
        ASSERT_TRUE(opened.isOpen());
        // The reader already holds the file open with the size it had. Two thirds of those bytes
        // are now gone, and the reads must notice instead of taking the rest for the whole.
        ASSERT_EQ(::truncate(file.c_str(), off_t(text.size() / 3)), 0);
        EXPECT_EQ(ReadCsvRecords(
                      opened, *header, *columns, 0, [](double) { return true; }, 4)
                      .outcome,
                  Outcome::Inconsistent);
    }
    // A fresh look at the file as it now is. A cut inside a record may leave it to GDAL, so no
    // particular outcome is asked for.
    ExpectAgreement(file);

    // Cut or grown at the first progress report of the layer's read.
    for (const bool grow : {false, true}) {
        SCOPED_TRACE(grow ? "grown" : "cut");
        // Puts the full text back, as the file was cut above and is changed again in each pass.
        write("changing.csv", text);
        Opened opened = Open(file);
        ASSERT_NE(opened.layer, nullptr);
        // The file is changed at the first report only; later reports must not cut or append
        // again.
        bool changed = false;
        const CsvTextExtent read =
            ReadLayerCsvExtent(*opened.dataset, *opened.layer, Names(), [&](double) {
                if (!changed) {
                    changed = true;
                    // The appended point lies at 5e7, far outside the other coordinates, which
                    // stay within 1e6. An extent of the old bytes would therefore be plainly wrong
                    // for the file as it now is.
                    if (grow)
                        std::ofstream(file, std::ios::binary | std::ios::app)
                            << "\"POINT (5e7 5e7)\",0,x\n";
                    else
                        EXPECT_EQ(::truncate(file.c_str(), off_t(text.size() / 2)), 0);
                }
                // The read is told to go on, so the outcome below comes from the changed file and
                // not from a cancel.
                return true;
            });
        // Shows that a report did come; otherwise the file would have been left alone and the next
        // check would be about an unchanged one.
        EXPECT_TRUE(changed);
        EXPECT_EQ(read.outcome, Outcome::Inconsistent);
        ExpectAgreement(file);
    }
}

// Cut, unbalanced, given bad numbers, NaN or a line beyond GDAL's limit:
// never an extent GDAL would not give.
TEST_F(CsvFiles, MutatedFilesAgreeOrGoToGdal) {
    const std::string text = ManyRecords(12000, 2);
    std::mt19937_64 random(3);
    // Position 20 is past the header line, which takes 12 characters, so cuts and extra quotes
    // always leave the column names whole.
    std::uniform_int_distribution<std::size_t> at(20, text.size() - 1);
    struct Mutation {
        std::string name;
        std::string text;
        // True when the file must be refused. A cut leaves this open: it may fall at the end of a
        // record and leave a readable file, and then agreement with GDAL is all that is asked.
        bool leftToGdal;
    };
    std::vector<Mutation> mutations;
    for (int i = 0; i < 6; ++i)
        mutations.push_back({"cut_" + std::to_string(i), text.substr(0, at(random)), false});
    for (int i = 0; i < 3; ++i) {
        std::string quoted = text;
        // The generated text has an even number of quotes. One more makes it odd, so wherever it
        // lands some quote has no partner, and the file must be refused.
        quoted.insert(at(random), "\"");
        mutations.push_back({"extra_quote_" + std::to_string(i), quoted, true});
    }
    // "POLYGON ((" is 10 characters long, so this is the start of the first polygon's first X.
    const std::size_t number = text.find("POLYGON ((") + 10;
    for (const char* bad : {"nan", "1e999", "1..5", "- 1", "0x1"}) {
        std::string changed = text;
        // Replaces the number up to the space before its Y, which leaves the rest of the record as
        // it was: "POLYGON ((nan" and then the old Y.
        changed.replace(number, changed.find(' ', number) - number, bad);
        mutations.push_back({std::string("number_") + bad, changed, true});
    }
    std::string huge = text;
    // The search starts halfway through the text, so there are ordinary records both before and
    // after the long one.
    huge.insert(text.find('\n', text.size() / 2) + 1,
                "\"POINT (1 2)\",0,\"" + std::string(10'500'000, 'x') + "\"\n");
    mutations.push_back({"huge_line", huge, true});
    for (std::size_t i = 0; i < mutations.size(); ++i) {
        SCOPED_TRACE(mutations[i].name);
        // Files are numbered, since a mutation's name may hold a space or a point, as "number_- 1"
        // and "number_1..5" do.
        const std::string file = write("mutated_" + std::to_string(i) + ".csv", mutations[i].text);
        const CsvTextExtent ours = ExpectAgreement(file);
        if (mutations[i].leftToGdal) {
            EXPECT_EQ(ours.outcome, Outcome::Inconsistent);
        }
    }
}

TEST(CsvRead, ReportsProgressAndHearsCancel) {
    const std::string text = ManyRecords(30000, 4);
    const std::optional<CsvHeader> header = ReadCsvHeader(text);
    ASSERT_TRUE(header);
    const std::optional<CsvGeometryColumns> columns = FindGeometryColumns(*header, Names());
    ASSERT_TRUE(columns);
    std::vector<double> shares;
    PaddedText memory(text.data(), text.size());
    // The callback adds to shares without a lock, so it relies on reports coming one at a time,
    // even when several threads read.
    const CsvTextExtent read = ReadCsvRecords(memory, *header, *columns, 0, [&](double share) {
        shares.push_back(share);
        return true;
    });
    EXPECT_EQ(read.outcome, Outcome::Found);
    ASSERT_FALSE(shares.empty());
    // Shares may repeat but must not go back; with the checks of the first and the last below,
    // they stay between 0 and 1.
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GE(shares.front(), 0.0);
    // Compared exactly: the final report has to be 1.0 itself and not a sum that comes close to
    // it.
    EXPECT_EQ(shares.back(), 1.0);

    // Cancel at the first report: the read may be that fast.
    const CsvTextExtent cancelled =
        ReadCsvRecords(memory, *header, *columns, 0, [](double) { return false; });
    // Cancelled is kept apart from Inconsistent, so a caller can tell a user's wish to stop from a
    // file that needs GDAL.
    EXPECT_EQ(cancelled.outcome, Outcome::Cancelled);
}

// A FIFO in the file's place and a URL are never opened for reading: the
// first is not waited on, the second never reaches the network.
TEST_F(CsvFiles, NoPipeOrNetworkIsRead) {
    // Nobody writes to this pipe. A plain blocking open for reading would wait for a writer, so
    // the reader has to recognise the pipe without such an open.
    const std::string fifo = path("pipe.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PaddedText(fifo, 0).isOpen());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Names under .invalid are reserved and never resolve, so the test contacts no real host even
    // if the check fails.
    EXPECT_FALSE(PaddedText(std::string("https://example.invalid/roads.csv"), 0).isOpen());

    // GDAL's virtual files stay GDAL's.
    const std::string memory = "/vsimem/tarvik_csv_agreement.csv";
    const std::string text = "WKT,id\n\"POINT (1 2)\",1\n";
    // GDAL uses the bytes of text in place: FALSE keeps the ownership here, so text must live
    // until the unlink below. Closing the handle leaves the file in place under its name.
    VSIFCloseL(VSIFileFromMemBuffer(memory.c_str(),
                                    reinterpret_cast<GByte*>(const_cast<char*>(text.data())),
                                    text.size(), FALSE));
    // The content is as plain as in the cases that are Found on disk, so the refusal is due to
    // where the file lives.
    EXPECT_EQ(ReadOurs(memory).outcome, Outcome::Inconsistent);
    VSIUnlink(memory.c_str());
}

// A file of column types beside the text may make any column the geometry.
TEST_F(CsvFiles, ColumnTypesFileGoesToGdal) {
    // The same text would be Found on its own; the .csvt file with the same base name, which GDAL
    // reads for the column types, makes the difference.
    const std::string file = write("typed.csv", "WKT,id\n\"POINT (1 2)\",1\n");
    write("typed.csvt", "WKT,Integer\n");
    EXPECT_EQ(ExpectAgreement(file).outcome, Outcome::Inconsistent);
}

}  // namespace
}  // namespace tarvik::csv
