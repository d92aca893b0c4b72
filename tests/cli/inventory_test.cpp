// tarvik inventory through the real program, over the catalog's fixtures
// and a folder that also holds a broken file, FIFOs and a name that is not
// UTF-8.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <thread>

#include "analysis/number_text.h"
#include "base/file_name_bytes.h"
#include "tests/cli/csv_records.h"
#include "tests/cli/json_shape.h"
#include "tests/cli/program_run.h"
#include "tests/support/gdal_fixtures.h"
#include "tests/support/special_files.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ParseCsv;
using testing::RunTarvik;

// The shortest text that reads back as the same double, as std::to_chars writes it.
QString Shortest(double value) {
    // The shortest form of a double needs at most 24 characters, as in -1.7976931348623157e+308,
    // so 32 leave room and the conversion cannot run out of space.
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), value);
    // to_chars writes no terminating zero, so the length has to come from the end pointer. It
    // takes the shorter of fixed and scientific notation: -1e10 becomes -1e+10, not -10000000000.
    return QString::fromLatin1(text, written.ptr - text);
}

// The order is that of the CSV's columns from kMinX and from kStoredMinX, so the list compares
// directly with four cells cut from a record by mid().
QStringList BoxesOf(const catalog::Extent& e) {
    return {Shortest(e.minX), Shortest(e.minY), Shortest(e.maxX), Shortest(e.maxY)};
}

// The columns of the CSV's records, by the header's names.
constexpr int kKind = 1, kFeatures = 4, kCode = 6, kMinX = 7, kStoredMinX = 15, kFinest = 20,
              kMessage = 21;
// One more than kMessage, the last column. A new column shifts the indices after it, and these
// constants have to follow the header that the first test spells out.
constexpr int kColumns = 22;

// A shapefile's files, copied under the base name `base` in `folder`.
void CopyShapefile(const QString& shapefile, const QDir& folder, const QString& base) {
    // The .prj goes along, so the copy keeps its coordinate system. The replacement acts on the
    // whole path, which must therefore hold .shp only as its extension.
    for (const char* part : {".shp", ".shx", ".dbf", ".prj"}) {
        QString from = shapefile;
        from.replace(u".shp"_s, QString::fromLatin1(part));
        QFile::copy(from, folder.filePath(base + QString::fromLatin1(part)));
    }
}

// How many processes that have not ended have `parent` as their parent.
int RunningChildrenOf(qint64 parent) {
    // A snapshot of direct children only, taken from Linux's /proc; grandchildren are not counted,
    // and the number can be out of date as soon as it is returned.
    int children = 0;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        // Not every directory here is a process, and a process may end between the listing and
        // this open; both are passed over.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // pid (name) state ppid ...: the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        // Counting from the last closing bracket keeps the fields in place whatever the name
        // holds: "4711 (a) b) S 4700 1" leaves "S 4700 1", so rest[0] is the state and rest[1] the
        // parent.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // State Z is a process that has ended but that its parent has not yet waited for; counted,
        // it would pass for one still at work. The size check covers a stat file that read as
        // empty, which splits into a single piece.
        if (rest.size() > 1 && rest[0] != "Z" && rest[1].toLongLong() == parent) ++children;
    }
    return children;
}

// QFile::copy would write the name through QFile::encodeName, which turns the
// Latin-1 byte into U+FFFD's UTF-8.
void CopyByName(const QString& from, const QByteArray& to) {
    // A failure at any step returns without a test failure of its own. It shows later, when the
    // CSV test looks for the row of the file under its Latin-1 name.
    QFile source(from);
    QFile target;
    if (!source.open(QIODevice::ReadOnly)) return;
    // The system call takes the name's bytes as they are, with no conversion from a QString in
    // between.
    const int descriptor = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // AutoCloseHandle hands the descriptor to the QFile, which closes it when it goes out of
    // scope; nothing else here may close it.
    if (descriptor < 0 || !target.open(descriptor, QIODevice::WriteOnly, QFile::AutoCloseHandle)) {
        return;
    }
    target.write(source.readAll());
}

// The folder is built once and shared by the tests of the suite, so they only read it. A test that
// needs other files makes a temporary folder of its own. Files in the shared folder fail on
// purpose, so an inventory of it ends with status 2, never 0.
class CliInventory : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The folder comes first because the fixtures are written into it. Both are plain
        // pointers, so that their lifetime ends in TearDownTestSuite and not at the program's
        // exit.
        folder_ = new QTemporaryDir;
        fixtures_ = new testing::GdalFixtures(testing::MakeGdalFixtures(folder_->path()));
        const QDir dir(folder_->path());
        // A shapefile that is no shapefile, a copy of the GeoJSON under a
        // Latin-1 name, and two FIFOs, one named like data.
        QFile broken(dir.filePath(u"broken.shp"_s));
        if (broken.open(QIODevice::WriteOnly)) broken.write("not a shapefile\n");
        broken.close();
        // Put together as bytes, because a lone 0xE9 is not valid UTF-8 and a QString could not
        // carry it through to the file name. The escape ends at the dot, which is no hexadecimal
        // digit.
        const QByteArray latin1 = EncodeFileName(dir.path()) + "/caf\xE9.geojson";
        CopyByName(fixtures_->geojson, latin1);
        // Opening a FIFO for reading blocks until somebody opens it for writing, so a walk that
        // opened either of these could hang. The .shp name tests a choice made by extension, the
        // bare name one made by content.
        testing::MakeFifo(dir.filePath(u"pipe.shp"_s));
        testing::MakeFifo(dir.filePath(u"pipe"_s));
    }
    // The reverse of the order of creation: the folder, whose removal deletes the files from disk,
    // goes last.
    static void TearDownTestSuite() {
        delete fixtures_;
        delete folder_;
    }
    // Valid only between SetUpTestSuite and TearDownTestSuite; outside them the pointer is null or
    // dangling.
    static const testing::GdalFixtures& fixtures() { return *fixtures_; }
    // Joins the name to the folder without looking whether such a file exists, so it also serves
    // for rows that must be absent.
    static QString Path(const char* name) { return folder_->filePath(QString::fromUtf8(name)); }

    static inline QTemporaryDir* folder_ = nullptr;
    static inline testing::GdalFixtures* fixtures_ = nullptr;
};

TEST_F(CliInventory, CsvListsEveryDatasetAndEveryFailureOnItsLine) {
    // Declared before the run and alive until the test returns, so both FIFOs are watched for as
    // long as the program may touch them. The other tests that list the shared folder do the same.
    const testing::FifoWatchdog pipe(Path("pipe")), pipeShp(Path("pipe.shp"));
    const auto run = RunTarvik({u"inventory"_s, folder_->path()});
    ASSERT_TRUE(run.finished);
    // The truncated GeoPackage, the broken and the empty shapefile.
    EXPECT_EQ(run.exitCode, 2);
    const std::vector<QStringList> records = ParseCsv(QString::fromUtf8(run.out));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().join(u','),
              u"path,kind,format,geometry_type,features,coordinate_system,code,min_x,min_y,max_x,"
              u"max_y,min_z,max_z,min_m,max_m,stored_min_x,stored_min_y,stored_max_x,stored_max_y,"
              u"stored_extent_stale,finest_accuracy,message"_s);
    std::map<QString, QStringList> byPath;
    // Record 0 is the header. The rest are keyed by path, so the checks below do not depend on the
    // order of the rows.
    for (std::size_t i = 1; i < records.size(); ++i) {
        // Fatal, because the cells are read by fixed index from here on and a short record would
        // be read past its end.
        ASSERT_EQ(records[i].size(), kColumns) << records[i].join(u'|').toStdString();
        // emplace refuses a key that is already there, so a dataset listed twice fails here
        // instead of hiding behind its first row.
        EXPECT_TRUE(byPath.emplace(records[i][0], records[i]).second)
            << "twice: " << records[i][0].toStdString();
    }

    const testing::GdalFixtures& f = fixtures();
    struct Expected {
        QString path;
        catalog::Extent extent;
    };
    // A layer's path is its container's path, then the feature dataset if it has one, then the
    // layer's name. The extents are the true ones even where the file stores another. The byte
    // that is not UTF-8 appears as U+FFFD in the listed path.
    const Expected datasets[] = {
        {f.shapefile, testing::kShapefileExtent},
        {f.geopackage + u"/parcels"_s, testing::kParcelsExtent},
        {f.geopackage + u"/roads"_s, testing::kRoadsExtent},
        {f.fileGeodatabase + u"/Transport/roads"_s, testing::kFgdbRoadsExtent},
        {f.fileGeodatabase + u"/Transport/rails"_s, testing::kFgdbRailsExtent},
        {f.fileGeodatabase + u"/parks"_s, testing::kFgdbParksExtent},
        {f.geojson, testing::kGeojsonExtent},
        {folder_->path() + u"/caf\uFFFD.geojson"_s, testing::kGeojsonExtent},
        {f.geotiff, testing::kGeotiffExtent},
    };
    for (const Expected& dataset : datasets) {
        SCOPED_TRACE(dataset.path.toStdString());
        const auto found = byPath.find(dataset.path);
        ASSERT_NE(found, byPath.end());
        const QStringList& row = found->second;
        // Text is compared with text, so a coordinate printed with fewer or more digits than it
        // needs fails, even if it is close in value.
        EXPECT_EQ(row.mid(kMinX, 4), BoxesOf(dataset.extent));
        EXPECT_FALSE(row[kKind].isEmpty());
        EXPECT_TRUE(IsNumericText(row[kFinest])) << row[kFinest].toStdString();
        EXPECT_EQ(row[kMessage], QString());
    }
    // A shapefile's count is in its header: cheap.
    EXPECT_TRUE(IsNumericText(byPath.at(f.shapefile)[kFeatures]))
        << byPath.at(f.shapefile)[kFeatures].toStdString();
    EXPECT_EQ(byPath.at(f.geojson)[kCode], u"EPSG:4326"_s);
    // What gpkg_contents and a file geodatabase's header keep, beside the
    // true extent: made stale for the GeoPackage, right in the geodatabase.
    struct Stored {
        QString path;
        catalog::Extent extent;
        QString stale;
    };
    for (const Stored& stored :
         {Stored{f.geopackage + u"/parcels"_s, testing::kParcelsStaleExtent, u"true"_s},
          Stored{f.geopackage + u"/roads"_s, testing::kRoadsStaleExtent, u"true"_s},
          Stored{f.fileGeodatabase + u"/Transport/roads"_s, testing::kFgdbRoadsExtent,
                 u"false"_s}}) {
        SCOPED_TRACE(stored.path.toStdString());
        const QStringList& row = byPath.at(stored.path);
        // The stored box fills columns 15 to 18, and the flag that tells whether it is stale
        // follows at 15 + 4 = 19.
        EXPECT_EQ(row.mid(kStoredMinX, 4), BoxesOf(stored.extent));
        EXPECT_EQ(row[kStoredMinX + 4], stored.stale);
    }
    // Neither a shapefile nor a raster keeps one the inventory trusts.
    for (const QString& unstored : {f.shapefile, f.geotiff})
        EXPECT_EQ(byPath.at(unstored).mid(kStoredMinX, 5), QStringList(5, QString()));

    for (const QString& failing : {f.truncatedGeopackage, f.emptyShapefile, Path("broken.shp")}) {
        SCOPED_TRACE(failing.toStdString());
        const auto found = byPath.find(failing);
        ASSERT_NE(found, byPath.end());
        EXPECT_FALSE(found->second[kMessage].isEmpty());
        // From column 1, 22 - 2 = 20 cells: everything between the path at 0 and the message at
        // 21. A failed item must leave them empty, not half filled.
        EXPECT_EQ(found->second.mid(1, kColumns - 2), QStringList(kColumns - 2, QString()));
        // The same message on standard error.
        EXPECT_TRUE(QString::fromUtf8(run.err).contains(found->second[kMessage]));
    }
    // Tables and a grid without georeferencing: listed, and no failure.
    for (const QString& plain : {f.geopackage + u"/owners"_s, f.emptyGeopackage + u"/notes"_s,
                                 f.fileGeodatabase + u"/owners"_s, f.plainTiff}) {
        SCOPED_TRACE(plain.toStdString());
        const auto found = byPath.find(plain);
        ASSERT_NE(found, byPath.end());
        // Column 3 is geometry_type. These rows were read successfully, so the words stand there
        // and the message stays empty.
        EXPECT_EQ(found->second[3], u"no geometry"_s);
        // Columns 7 to 21, which is 21 - 7 + 1 = 15 cells: boxes, ranges, stale flag, accuracy and
        // message.
        EXPECT_EQ(found->second.mid(kMinX, kMessage - kMinX + 1),
                  QStringList(kMessage - kMinX + 1, QString()));
        EXPECT_FALSE(run.err.contains(plain.toUtf8()));
    }
    // No line for what holds no data: a text file, layer files, FIFOs.
    for (const QString& absent : {f.textFile, f.lyrx, f.qlr, Path("pipe"), Path("pipe.shp")}) {
        EXPECT_EQ(byPath.count(absent), 0u) << absent.toStdString();
    }
    // Not a terminal: no progress, only the failures' lines.
    const QList<QByteArray> errorLines = run.err.split('\n');
    for (const QByteArray& line : errorLines) {
        // Splitting at line ends leaves an empty piece after the last one, hence the allowance for
        // empty lines.
        EXPECT_TRUE(line.isEmpty() || line.startsWith("tarvik: ")) << line.toStdString();
    }
}

TEST_F(CliInventory, FinestAccuracyIsFinestFits) {
    // The line's accuracy is the one analyze --finest picks for the dataset.
    const testing::FifoWatchdog pipe(Path("pipe")), pipeShp(Path("pipe.shp"));
    const auto inventory = RunTarvik({u"inventory"_s, u"--format"_s, u"json"_s, folder_->path()});
    ASSERT_TRUE(inventory.finished);
    const QJsonArray rows = QJsonDocument::fromJson(inventory.out).array();
    // Counts the comparisons made, since a dataset missing from the rows would otherwise skip the
    // inner check and let the test pass.
    int compared = 0;
    for (const QString& dataset :
         {fixtures().shapefile, fixtures().geojson, fixtures().geopackage + u"/roads"_s}) {
        const auto analysis =
            RunTarvik({u"analyze"_s, u"--finest"_s, u"--format"_s, u"json"_s, dataset});
        ASSERT_TRUE(analysis.finished);
        const double finest =
            QJsonDocument::fromJson(analysis.out).object().value(u"accuracy"_s).toDouble();
        for (const QJsonValue& row : rows) {
            if (row.toObject().value(u"path"_s).toString() != dataset) continue;
            // Compared exactly, without a tolerance: both programs' runs must print the same
            // accuracy, not merely a near one.
            EXPECT_EQ(row.toObject().value(u"finestAccuracy"_s).toDouble(), finest)
                << dataset.toStdString();
            ++compared;
        }
    }
    EXPECT_EQ(compared, 3);
}

TEST_F(CliInventory, JsonHasEveryMemberOfItsType) {
    const testing::FifoWatchdog pipe(Path("pipe")), pipeShp(Path("pipe.shp"));
    const auto run = RunTarvik({u"inventory"_s, u"--format=json"_s, folder_->path()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    ASSERT_TRUE(document.isArray());
    bool sawRead = false, sawFailed = false;
    for (const QJsonValue& value : document.array()) {
        ASSERT_TRUE(value.isObject());
        const QJsonObject row = value.toObject();
        // A null message marks a row that was read. If the member were absent, its value would be
        // undefined, not null, and the row would fall to the last branch and fail there.
        const bool read = row.value(u"message"_s).isNull();
        SCOPED_TRACE(row.value(u"path"_s).toString().toStdString());
        if (read && row.value(u"geometryType"_s) == u"no geometry"_s) {
            EXPECT_TRUE(row.value(u"extent"_s).isNull());
            EXPECT_TRUE(row.value(u"finestAccuracy"_s).isNull());
        } else if (read) {
            // Set only for rows with geometry, so a listing of nothing but plain tables does not
            // satisfy the check after the loop.
            sawRead = true;
            testing::ExpectBounds(row.value(u"extent"_s));
            EXPECT_TRUE(row.value(u"finestAccuracy"_s).isDouble());
            EXPECT_TRUE(row.value(u"kind"_s).isString());
        } else {
            sawFailed = true;
            EXPECT_TRUE(row.value(u"message"_s).isString());
            EXPECT_TRUE(row.value(u"extent"_s).isNull());
            EXPECT_TRUE(row.value(u"finestAccuracy"_s).isNull());
        }
        // An absent member is undefined, which is neither a string nor null, so this also demands
        // that the member exists.
        const auto stringOrNull = [](const QJsonValue& v) { return v.isString() || v.isNull(); };
        // Guards against members nobody checks. The CSV's 22 columns make 14 members because each
        // box of four becomes one object and so does each pair for z and m: 22 - 3 - 3 - 1 - 1.
        EXPECT_EQ(row.size(), 14) << row.keys().join(u',').toStdString();
        EXPECT_TRUE(row.value(u"path"_s).isString());
        EXPECT_TRUE(stringOrNull(row.value(u"kind"_s)));
        EXPECT_TRUE(row.value(u"features"_s).isDouble() || row.value(u"features"_s).isNull());
        EXPECT_TRUE(stringOrNull(row.value(u"coordinateSystem"_s)));
        EXPECT_TRUE(stringOrNull(row.value(u"code"_s)));
        EXPECT_TRUE(stringOrNull(row.value(u"format"_s)));
        EXPECT_TRUE(stringOrNull(row.value(u"geometryType"_s)));
        for (const char16_t* member : {u"z", u"m", u"storedExtent"}) {
            const QJsonValue value = row.value(QString::fromUtf16(member));
            EXPECT_TRUE(value.isObject() || value.isNull())
                << QString::fromUtf16(member).toStdString();
        }
        const QJsonValue stale = row.value(u"storedExtentStale"_s);
        EXPECT_TRUE(stale.isBool() || stale.isNull());
    }
    // Without these two an empty array, or one of a single sort of row, would pass the loop
    // unchecked.
    EXPECT_TRUE(sawRead);
    EXPECT_TRUE(sawFailed);
}

// The three statuses in turn: 0 when all is read and fits, 1 when a dataset was read but no
// accuracy fits it, 2 when something could not be read, here the folder itself.
TEST_F(CliInventory, ExitStatusOfAFolder) {
    const QTemporaryDir good;
    QFile::copy(fixtures().shapefile, good.filePath(u"a.shp"_s));
    for (const char* part : {".shx", ".dbf", ".prj"}) {
        QString from = fixtures().shapefile;
        from.replace(u".shp"_s, QString::fromLatin1(part));
        QFile::copy(from, good.filePath(u"a"_s + QString::fromLatin1(part)));
    }
    const auto fits = RunTarvik({u"inventory"_s, good.path()});
    ASSERT_TRUE(fits.finished);
    EXPECT_EQ(fits.exitCode, 0) << fits.err.toStdString();
    EXPECT_EQ(ParseCsv(QString::fromUtf8(fits.out)).size(), 2u);

    // 2E10 units across fit no accuracy: its line has no accuracy, and the
    // status says so.
    const QTemporaryDir wide;
    QFile points(wide.filePath(u"wide.geojson"_s));
    ASSERT_TRUE(points.open(QIODevice::WriteOnly));
    points.write(R"({"type": "FeatureCollection", "features": [{"type": "Feature",
        "properties": {}, "geometry": {"type": "MultiPoint",
        "coordinates": [[-1e10, 0], [1e10, 1]]}}]})");
    // Closing writes out what QFile still buffers; the program is another process and sees only
    // what has reached the file.
    points.close();
    const auto tooWide = RunTarvik({u"inventory"_s, wide.path()});
    ASSERT_TRUE(tooWide.finished);
    EXPECT_EQ(tooWide.exitCode, 1) << tooWide.err.toStdString();
    const std::vector<QStringList> wideRows = ParseCsv(QString::fromUtf8(tooWide.out));
    ASSERT_EQ(wideRows.size(), 2u);
    EXPECT_EQ(wideRows[1].mid(kMinX, 4), (QStringList{u"-1e+10"_s, u"0"_s, u"1e+10"_s, u"1"_s}));
    // No accuracy is a result, not a failure to read: the extent is there and the message is
    // empty, and only the status differs from a normal row.
    EXPECT_EQ(wideRows[1][kFinest], QString());
    EXPECT_EQ(wideRows[1][kMessage], QString());

    const auto missing = RunTarvik({u"inventory"_s, good.filePath(u"none"_s)});
    ASSERT_TRUE(missing.finished);
    EXPECT_EQ(missing.exitCode, 2);
    // Not even the header is printed when the folder cannot be listed.
    EXPECT_EQ(missing.out, QByteArray());
    EXPECT_TRUE(missing.err.startsWith("tarvik: ")) << missing.err.toStdString();
    EXPECT_TRUE(missing.err.contains("/none")) << missing.err.toStdString();
}

TEST_F(CliInventory, ManyEmptyFilesAmongDatasetsAndALinkLoop) {
    // 20,000 files that hold no data, a shapefile and a GeoJSON under a name
    // of no format in their midst (GDAL knows it by its content), a GeoJSON
    // after them and a link back to the folder itself.
    const QTemporaryDir many;
    const QDir dir(many.path());
    for (int i = 0; i < 20000; ++i) {
        // Opening for writing creates the file, and each pass closes it again, so the descriptors
        // do not pile up. Padding to five digits, as in e00042.txt, makes order by name the same
        // as order by number and puts the datasets below truly in the middle.
        QFile empty(dir.filePath(u"e%1.txt"_s.arg(i, 5, 10, QChar(u'0'))));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    CopyShapefile(fixtures().shapefile, dir, u"e10000a"_s);
    QFile::copy(fixtures().geojson, dir.filePath(u"e15000.data"_s));
    QFile::copy(fixtures().geojson, dir.filePath(u"zz.geojson"_s));
    // The target is relative to the link's own place, so it leads back to this folder. A walk that
    // followed it would meet the same files again under ever longer paths.
    ASSERT_EQ(::symlink(".", dir.filePath(u"e05000loop"_s).toLocal8Bit().constData()), 0);

    const auto run = RunTarvik({u"inventory"_s, many.path()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QByteArray());
    const std::vector<QStringList> records = ParseCsv(QString::fromUtf8(run.out));
    // The header and three datasets. The records are then checked by position, so this test,
    // unlike the first, also fixes the order of the rows by name.
    ASSERT_EQ(records.size(), 4u) << run.out.left(2000).toStdString();
    EXPECT_EQ(records[0].first(), u"path"_s);
    EXPECT_EQ(records[1][0], dir.filePath(u"e10000a.shp"_s));
    EXPECT_EQ(records[1].mid(kMinX, 4), BoxesOf(testing::kShapefileExtent));
    EXPECT_EQ(records[2][0], dir.filePath(u"e15000.data"_s));
    EXPECT_EQ(records[2].mid(kMinX, 4), BoxesOf(testing::kGeojsonExtent));
    EXPECT_EQ(records[3][0], dir.filePath(u"zz.geojson"_s));
    EXPECT_EQ(records[3].mid(kMinX, 4), BoxesOf(testing::kGeojsonExtent));
}

TEST_F(CliInventory, RowsComeWhileLaterItemsAreStillRead) {
    // Broken shapefiles under a long folder name: their failure lines, handed
    // from the readers to the printing process, far outgrow every pipe
    // between them, so a reader is still alive when the first line is out
    // unless the lines are held back until all is read.
    const QTemporaryDir top;
    const QDir dir(top.filePath(QString(200, u'x')));
    ASSERT_TRUE(dir.mkpath(u"."_s));
    // hardware_concurrency may return 0 when the number is unknown.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t rowBytes = static_cast<std::size_t>(dir.path().size()) * 2;
    // The total grows with the cores, as more readers mean more pipes to fill. With 8 cores and a
    // folder path of 220 characters a row is reckoned at 440 bytes, and 10 * 65536 * 2 / 440 gives
    // 2978 files.
    const std::size_t count = (cores + 2) * 65536 * 2 / rowBytes;
    for (std::size_t i = 0; i < count; ++i) {
        QFile broken(dir.filePath(u"b%1.shp"_s.arg(i, 6, 10, QChar(u'0'))));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a shapefile\n");
    }

    // Run directly and not through RunTarvik, because the test has to look at the process while it
    // is still running.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TARVIK_PROGRAM), {u"inventory"_s, top.path()});
    ASSERT_TRUE(process.waitForStarted(60000));
    // Only what waitForReadyRead takes is read: the rest waits in the pipe.
    QList<QByteArray> lines;
    while (lines.size() < 2) {
        // Lines already buffered are taken before waiting: waitForReadyRead waits for new data and
        // would not report what has arrived earlier.
        if (process.canReadLine()) {
            lines << process.readLine();
            continue;
        }
        // Also left when the program ends early or stays silent; the number of lines is then below
        // two, which the assertion further down catches.
        if (!process.waitForReadyRead(60000)) break;
    }
    // Must come before waitForFinished, which goes on taking the output and so lets the blocked
    // readers run to their end.
    const int readers = RunningChildrenOf(process.processId());
    const bool finished = process.waitForFinished(120000);
    // Ends a program that hangs before the assertions below can leave the test.
    if (!finished) process.kill();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("path,kind,format,")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(dir.filePath(u"b000000.shp,"_s).toUtf8()))
        << lines[1].toStdString();
    // A child still alive after the first row means that rows are passed on as they come. Had they
    // been held back until the end, no reader would be left.
    EXPECT_GT(readers, 0);
    ASSERT_TRUE(finished);
    EXPECT_EQ(process.exitCode(), 2);
    const QByteArray rest = process.readAllStandardOutput();
    // The header and the first row were taken above, so one row fewer than there are files
    // remains: 2977 of 2978.
    EXPECT_EQ(static_cast<std::size_t>(rest.count("\r\n")), count - 1);
    // Numbering starts at 0 and the padding must match that of the files: for 2978 files the last
    // is b002977.shp.
    const QByteArray last = dir.filePath(u"b%1.shp,"_s.arg(count - 1, 6, 10, QChar(u'0'))).toUtf8();
    // The line end in front ties the match to the start of a row, so the same path inside a
    // message does not count.
    EXPECT_TRUE(rest.contains("\r\n" + last)) << last.toStdString();
}

}  // namespace
}  // namespace tarvik
