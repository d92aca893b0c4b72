// tarvik inventory's columns through the real program, over a folder as a
// data keeper's folder holds it: an image without georeferencing and a
// georeferenced GeoTIFF, a CSV table and a GeoPackage attribute table, a
// weights file that a GDAL driver claims by its content, a broken shapefile,
// and a GeoPackage whose stored extents are right for some layers and stale
// for one.

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <charconv>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "tests/cli/csv_records.h"
#include "tests/cli/program_run.h"
#include "tests/support/gdal_fixtures.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ParseCsv;
using testing::RunTarvik;

// The order is part of the output. Record joins its parts in this order, and the JSON test finds
// its fields by these names, so a new column has to be added in all three places.
const QStringList kHeader{u"path"_s,
                          u"kind"_s,
                          u"format"_s,
                          u"geometry_type"_s,
                          u"features"_s,
                          u"coordinate_system"_s,
                          u"code"_s,
                          u"min_x"_s,
                          u"min_y"_s,
                          u"max_x"_s,
                          u"max_y"_s,
                          u"min_z"_s,
                          u"max_z"_s,
                          u"min_m"_s,
                          u"max_m"_s,
                          u"stored_min_x"_s,
                          u"stored_min_y"_s,
                          u"stored_max_x"_s,
                          u"stored_max_y"_s,
                          u"stored_extent_stale"_s,
                          u"finest_accuracy"_s,
                          u"message"_s};

// Written with GDAL, in EPSG:32632; gpkg_contents then made stale for "plots".
const catalog::Extent kWells{500000.5, 4000000.25, 500100.75, 4000200.5};
// The corners of the polygon that WriteGeopackage gives to "plots", so this is what reading the
// feature must yield.
const catalog::Extent kPlots{500010.0, 4000020.0, 500090.5, 4000180.25};
// The same numbers as in the UPDATE of gpkg_contents; the two have to change together.
const catalog::Extent kPlotsStored{500000.0, 4000000.0, 500050.0, 4000100.0};
const catalog::Extent kPipes{500020.0, 4000030.0, 500060.25, 4000070.0};

// Throws, because some helpers return a value and ASSERT can't be used in those. googletest
// reports the exception as a failure of the suite's set-up.
void Fail(const std::string& what) { throw std::runtime_error("fixture: " + what); }

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) Fail(Local(path));
}

// A logo: a grid of bytes with no geotransform and no system.
void WritePng(const QString& path) {
    // GDAL's PNG driver can't create an empty file to fill, it only copies an existing dataset, so
    // the pixels are first made in memory.
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDriver* png = GetGDALDriverManager()->GetDriverByName("PNG");
    if (memory == nullptr || png == nullptr) Fail("PNG drivers");
    GDALDatasetUniquePtr grid(memory->Create("", 4, 4, 1, GDT_Byte, nullptr));
    if (!grid) Fail("MEM grid");
    GDALDatasetUniquePtr file(
        png->CreateCopy(Local(path).c_str(), grid.get(), FALSE, nullptr, nullptr, nullptr));
    if (!file) Fail(Local(path));
}

// A null wkt gives a row without geometry, as the attribute table needs.
void AddFeature(OGRLayer& layer, const char* name, const char* wkt) {
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer.GetLayerDefn()));
    feature->SetField("name", name);
    if (wkt != nullptr) {
        OGRGeometry* geometry = nullptr;
        if (OGRGeometryFactory::createFromWkt(wkt, nullptr, &geometry) != OGRERR_NONE) Fail(wkt);
        // The feature takes over the geometry and frees it; SetGeometry would copy it and leave
        // this one to be deleted here.
        feature->SetGeometryDirectly(geometry);
    }
    if (layer.CreateFeature(feature.get()) != OGRERR_NONE) Fail(name);
}

// The reference is good only as long as the dataset is open, as the dataset owns the layer. The
// field is made here, before any feature, because AddFeature sets "name" on each one.
OGRLayer& NewLayer(GDALDataset& dataset, const char* name, OGRSpatialReference* srs,
                   OGRwkbGeometryType type) {
    OGRLayer* layer = dataset.CreateLayer(name, srs, type, nullptr);
    if (layer == nullptr) Fail(name);
    OGRFieldDefn field("name", OFTString);
    if (layer->CreateField(&field) != OGRERR_NONE) Fail(name);
    return *layer;
}

void WriteGeopackage(const QString& path) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    if (driver == nullptr) Fail("GPKG driver");
    OGRSpatialReference srs;
    // Fixes the order as X then Y, whatever order the authority gives the axes.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (srs.importFromEPSG(32632) != OGRERR_NONE) Fail("EPSG:32632");
    {
        // The block closes the dataset at its end, which writes out the layers and their extents.
        // The stale header can be set only after that, or closing could write over it.
        GDALDatasetUniquePtr dataset(
            driver->Create(Local(path).c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        if (!dataset) Fail(Local(path));
        OGRLayer& wells = NewLayer(*dataset, "wells", &srs, wkbPoint);
        // Neither well alone has the extent: the north one gives both maxima and the south one
        // both minima.
        AddFeature(wells, "north", "POINT (500100.75 4000200.5)");
        AddFeature(wells, "south", "POINT (500000.5 4000000.25)");
        OGRLayer& plots = NewLayer(*dataset, "plots", &srs, wkbPolygon);
        AddFeature(plots, "plot",
                   "POLYGON ((500010 4000020, 500090.5 4000020, 500090.5 4000180.25, "
                   "500010 4000180.25, 500010 4000020))");
        OGRLayer& pipes = NewLayer(*dataset, "pipes", &srs, wkbLineStringZM);
        // Z runs from 12.5 to 20.75 and M from 0 to 100.5. The M of 0 is there on purpose: it must
        // appear as 0 in min_m and not as an empty field.
        AddFeature(pipes, "main",
                   "LINESTRING ZM (500020 4000030 12.5 0, 500060.25 4000070 20.75 100.5)");
        // No geometry type and no system, so the columns for them and for the extents must stay
        // empty.
        OGRLayer& owners = NewLayer(*dataset, "owners", nullptr, wkbNone);
        AddFeature(owners, "Jane Roe", nullptr);
        AddFeature(owners, "John Doe", nullptr);
    }
    // A writer that moved the plot and left the header as it was.
    GDALDatasetUniquePtr dataset(
        GDALDataset::Open(Local(path).c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    if (!dataset) Fail("reopen " + Local(path));
    // An UPDATE returns no result set even when it succeeds, so the null pointer says nothing and
    // the last error has to be asked. That error stays set until it is reset, so an older one
    // would otherwise be taken for a failure of this statement.
    CPLErrorReset();
    OGRLayer* result = dataset->ExecuteSQL(
        "UPDATE gpkg_contents SET min_x = 500000, min_y = 4000000, max_x = 500050, "
        "max_y = 4000100 WHERE table_name = 'plots'",
        nullptr, nullptr);
    if (result != nullptr) dataset->ReleaseResultSet(result);
    if (CPLGetLastErrorType() >= CE_Failure) Fail("UPDATE gpkg_contents");
}

// The shortest text that reads back as the same double, as std::to_chars writes it.
QString Shortest(double value) {
    // The longest such text of a double has 24 characters, so 32 suffice. to_chars writes no final
    // zero, hence the length in the next call. It picks the shorter of plain and exponent form:
    // 4000000 becomes 4e+06 and 500000 becomes 5e+05, while 500050 stays as it is.
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), value);
    return QString::fromLatin1(text, written.ptr - text);
}

// In the order of the header: both minima first, then both maxima.
QStringList Sides(const catalog::Extent& e) {
    return {Shortest(e.minX), Shortest(e.minY), Shortest(e.maxX), Shortest(e.maxY)};
}

// Empty fields still take their places, four for an extent and two for a range, so that later
// columns do not shift.
const QStringList kNoSides(4, QString());
const QStringList kNoRange(2, QString());

// A record from its parts, in the header's order.
QStringList Record(const QString& path, const QString& kind, const QString& format,
                   const QString& geometry, const QString& features, const QString& system,
                   const QString& code, const QStringList& extent, const QStringList& z,
                   const QStringList& m, const QStringList& stored, const QString& stale,
                   const QString& finest, const QString& message = QString()) {
    // 7 fields, then 4 of the extent, 2 of Z, 2 of M, 4 of the stored extent and the last 3 make
    // the 22 of the header.
    return QStringList{path, kind, format, geometry, features, system, code} + extent + z + m +
           stored + QStringList{stale, finest, message};
}

// What `tarvik analyze --finest` picks for the dataset, in the shortest text.
QString FinestOf(const QString& dataset) {
    // The expected value comes from the program's other command, so the test shows that inventory
    // and analyze agree, not that the accuracy itself is right.
    const auto run = RunTarvik({u"analyze"_s, u"--finest"_s, u"--format"_s, u"json"_s, dataset});
    // A text that no number can equal, so a failed run shows up in the comparison of the records
    // instead of passing as an empty field.
    if (!run.finished || run.exitCode != 0) return u"(analyze failed)"_s;
    return Shortest(QJsonDocument::fromJson(run.out).object().value(u"accuracy"_s).toDouble());
}

class CliInventoryColumns : public ::testing::Test {
  protected:
    // Runs once for all tests of the suite, which is possible because they only read the folder.
    // The test that needs other contents copies files into a folder of its own.
    static void SetUpTestSuite() {
        GDALAllRegister();
        folder_ = new QTemporaryDir;
        const QDir dir(folder_->path());
        WritePng(dir.filePath(u"logo.png"_s));
        QFile::copy(testing::SharedFixtures().geotiff, dir.filePath(u"dem.tif"_s));
        WriteFile(dir.filePath(u"table.csv"_s), "name,value\r\nfirst,1\r\nsecond,2.5\r\n");
        // A spatial weights file: GDAL's XYZ driver claims its lines of numbers.
        WriteFile(dir.filePath(u"columbus.gal"_s), "49\n1 2\n2 3\n2 3\n1 3 4\n3 4\n1 2 4 5\n");
        WriteGeopackage(dir.filePath(u"survey.gpkg"_s));
        // The name promises a shapefile and the content does not keep it, which makes this the one
        // dataset whose reading fails.
        WriteFile(dir.filePath(u"broken.shp"_s), "not a shapefile\n");
    }
    // The folder is held by a pointer so that it is removed here, and not at the end of the
    // process.
    static void TearDownTestSuite() { delete folder_; }
    static QString Path(const QString& name) { return folder_->filePath(name); }

    // Every record but those of the broken shapefile, as they must read.
    static std::vector<QStringList> ReadableRecords() {
        const QString geopackage = Path(u"survey.gpkg"_s);
        const QString utm = u"WGS 84 / UTM zone 32N"_s, epsg = u"EPSG:32632"_s;
        const QString layer = u"GeoPackage layer"_s, gpkg = u"GeoPackage"_s;
        // The records come in the order of their paths, with the layers of the GeoPackage by name,
        // as CsvRecordsAreExact compares them by position. The GeoTIFF has an extent but no
        // geometry type, while the image without georeferencing is reported as having no geometry.
        // Only the GeoPackage layers have a stored extent and with it a stale flag.
        return {
            Record(Path(u"dem.tif"_s), u"GeoTIFF raster"_s, u"GeoTIFF"_s, {}, {}, utm, epsg,
                   Sides(testing::kGeotiffExtent), kNoRange, kNoRange, kNoSides, {},
                   FinestOf(Path(u"dem.tif"_s))),
            Record(Path(u"logo.png"_s), u"PNG raster"_s, u"Portable Network Graphics"_s,
                   u"no geometry"_s, {}, {}, {}, kNoSides, kNoRange, kNoRange, kNoSides, {}, {}),
            Record(geopackage + u"/owners"_s, layer, gpkg, u"no geometry"_s, u"2"_s, {}, {},
                   kNoSides, kNoRange, kNoRange, kNoSides, {}, {}),
            Record(geopackage + u"/pipes"_s, layer, gpkg, u"3D Measured Line String"_s, u"1"_s, utm,
                   epsg, Sides(kPipes), {u"12.5"_s, u"20.75"_s}, {u"0"_s, u"100.5"_s},
                   Sides(kPipes), u"false"_s, FinestOf(geopackage + u"/pipes"_s)),
            Record(geopackage + u"/plots"_s, layer, gpkg, u"Polygon"_s, u"1"_s, utm, epsg,
                   Sides(kPlots), kNoRange, kNoRange, Sides(kPlotsStored), u"true"_s,
                   FinestOf(geopackage + u"/plots"_s)),
            Record(geopackage + u"/wells"_s, layer, gpkg, u"Point"_s, u"2"_s, utm, epsg,
                   Sides(kWells), kNoRange, kNoRange, Sides(kWells), u"false"_s,
                   FinestOf(geopackage + u"/wells"_s)),
            Record(Path(u"table.csv"_s), u"CSV layer"_s, u"Comma Separated Value (.csv)"_s,
                   u"no geometry"_s, u"2"_s, {}, {}, kNoSides, kNoRange, kNoRange, kNoSides, {},
                   {}),
        };
    }

    static inline QTemporaryDir* folder_ = nullptr;
};

TEST_F(CliInventoryColumns, CsvRecordsAreExact) {
    const auto run = RunTarvik({u"inventory"_s, folder_->path()});
    ASSERT_TRUE(run.finished);
    // The broken shapefile, and nothing else, fails: exit 2 with its message.
    EXPECT_EQ(run.exitCode, 2);
    const std::vector<QStringList> records = ParseCsv(QString::fromUtf8(run.out));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front(), kHeader);
    // The header, the broken shapefile and the seven readable records.
    ASSERT_EQ(records.size(), 9u) << run.out.toStdString();
    // broken.shp sorts before the other names, so it is the first record after the header.
    const QStringList& broken = records[1];
    ASSERT_EQ(broken.size(), kHeader.size());
    EXPECT_EQ(broken[0], Path(u"broken.shp"_s));
    // Between the path and the message lie 20 fields, and all of them must be empty: a dataset
    // that can't be read reports nothing that was half found.
    EXPECT_EQ(broken.mid(1, kHeader.size() - 2), QStringList(kHeader.size() - 2, QString()));
    // The window's message when it is picked there.
    EXPECT_EQ(broken.back(),
              Path(u"broken.shp"_s) + u": Try a different datatype!: Exception on datatype"_s);
    // The same message goes to standard error with the program's name before it, and nothing else
    // does.
    EXPECT_EQ(run.err, "tarvik: " + broken.back().toUtf8() + "\n");

    const std::vector<QStringList> expected = ReadableRecords();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i][0].toStdString());
        // The offset of 2 steps over the header and the broken shapefile.
        EXPECT_EQ(records[i + 2], expected[i]);
    }
    // The weights file is no data: no line, no complaint.
    EXPECT_FALSE(run.out.contains("columbus.gal"));
}

TEST_F(CliInventoryColumns, FilesWithoutGeometryLeaveTheStatusAlone) {
    const QTemporaryDir clean;
    // Everything but the broken shapefile and the weights file, so that a status other than 0
    // could come only from data that is fine but has no geometry or no system.
    for (const QString& name : {u"logo.png"_s, u"dem.tif"_s, u"table.csv"_s, u"survey.gpkg"_s})
        ASSERT_TRUE(QFile::copy(Path(name), clean.filePath(name)));
    const auto run = RunTarvik({u"inventory"_s, clean.path()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QByteArray());
    // The header and seven records, four of them the layers of the one GeoPackage.
    EXPECT_EQ(ParseCsv(QString::fromUtf8(run.out)).size(), 8u);
}

// Each JSON member against the CSV field of the same row: the same text, or
// null for an empty field; the same double, exactly, for a number.
TEST_F(CliInventoryColumns, JsonAgreesWithTheCsvExactly) {
    const auto csv = RunTarvik({u"inventory"_s, folder_->path()});
    const auto json = RunTarvik({u"inventory"_s, u"--format"_s, u"json"_s, folder_->path()});
    ASSERT_TRUE(csv.finished && json.finished);
    // The broken shapefile is in the folder, so both runs fail alike; the format must not change
    // the status.
    EXPECT_EQ(json.exitCode, csv.exitCode);
    const std::vector<QStringList> records = ParseCsv(QString::fromUtf8(csv.out));
    QJsonParseError error;
    const QJsonArray rows = QJsonDocument::fromJson(json.out, &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // The CSV has a header that the JSON lacks. Row i of the JSON is therefore record i + 1, which
    // the loop below relies on.
    ASSERT_EQ(static_cast<std::size_t>(rows.size()) + 1, records.size());

    enum class Type { Text, Number, Flag };
    // Pairs a CSV column with its place in the JSON. The four sides of an extent and the two ends
    // of a range are flat in the CSV and nested in the JSON, so object names the member that holds
    // them.
    struct Member {
        const char16_t* csv;
        const char16_t* object;  // null: a member of the row itself
        const char16_t* json;
        Type type;
    };
    const Member members[] = {
        {u"path", nullptr, u"path", Type::Text},
        {u"kind", nullptr, u"kind", Type::Text},
        {u"format", nullptr, u"format", Type::Text},
        {u"geometry_type", nullptr, u"geometryType", Type::Text},
        {u"features", nullptr, u"features", Type::Number},
        {u"coordinate_system", nullptr, u"coordinateSystem", Type::Text},
        {u"code", nullptr, u"code", Type::Text},
        {u"min_x", u"extent", u"minX", Type::Number},
        {u"min_y", u"extent", u"minY", Type::Number},
        {u"max_x", u"extent", u"maxX", Type::Number},
        {u"max_y", u"extent", u"maxY", Type::Number},
        {u"min_z", u"z", u"min", Type::Number},
        {u"max_z", u"z", u"max", Type::Number},
        {u"min_m", u"m", u"min", Type::Number},
        {u"max_m", u"m", u"max", Type::Number},
        {u"stored_min_x", u"storedExtent", u"minX", Type::Number},
        {u"stored_min_y", u"storedExtent", u"minY", Type::Number},
        {u"stored_max_x", u"storedExtent", u"maxX", Type::Number},
        {u"stored_max_y", u"storedExtent", u"maxY", Type::Number},
        {u"stored_extent_stale", nullptr, u"storedExtentStale", Type::Flag},
        {u"finest_accuracy", nullptr, u"finestAccuracy", Type::Number},
        {u"message", nullptr, u"message", Type::Text},
    };
    // Keeps the table complete: a column added to the header without an entry here fails at once.
    ASSERT_EQ(std::size(members), static_cast<std::size_t>(kHeader.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList& record = records[static_cast<std::size_t>(i) + 1];
        const QJsonObject row = rows[i].toObject();
        SCOPED_TRACE(record[0].toStdString());
        // 22 columns become 14 members, because the extent and the stored extent fold 4 columns
        // into one each, and Z and M fold 2 each: 22 - 3 - 3 - 1 - 1.
        EXPECT_EQ(row.size(), 14);
        for (const Member& member : members) {
            const QString name = QString::fromUtf16(member.csv);
            SCOPED_TRACE(name.toStdString());
            const QString field = record[kHeader.indexOf(name)];
            QJsonValue value =
                row.value(QString::fromUtf16(member.object ? member.object : member.json));
            // When the whole extent or range is null there is nothing to step into, and the null
            // itself stands for each of its empty columns.
            if (member.object && !value.isNull())
                value = value.toObject().value(QString::fromUtf16(member.json));
            if (field.isEmpty()) {
                // A member left out of the row reads as undefined, which is not null, so the JSON
                // has to name the member even when it has no value.
                EXPECT_TRUE(value.isNull());
                continue;
            }
            switch (member.type) {
                case Type::Text:
                    EXPECT_EQ(value.toString(), field);
                    break;
                case Type::Flag:
                    // Checked first because toBool gives false for anything that is not a flag,
                    // which would agree with a field of "false".
                    ASSERT_TRUE(value.isBool());
                    EXPECT_EQ(value.toBool() ? u"true"_s : u"false"_s, field);
                    break;
                case Type::Number: {
                    ASSERT_TRUE(value.isDouble());
                    const std::string text = field.toStdString();
                    double parsed = 0;
                    // Reads independently of the locale, and the end pointer shows whether the
                    // whole field was a number: "12.5x" would stop before the x and fail.
                    const auto read =
                        std::from_chars(text.data(), text.data() + text.size(), parsed);
                    ASSERT_EQ(read.ptr, text.data() + text.size()) << text;
                    // Equality without a tolerance, since both outputs should hold enough digits
                    // to give back the very same double.
                    EXPECT_EQ(value.toDouble(), parsed) << text;
                    break;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarvik
