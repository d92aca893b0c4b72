// Listing folders by name alone and containers with GDAL; which items the
// dialog opens rather than picks.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/catalog/catalog_path.h"
#include "tests/import_catalog/catalog_test_support.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;
using testing::GdalFixtures;
using testing::SharedFixtures;

// The part of an Entry that the listing tests compare. The name is a std::string so that failures
// print it as text.
struct NameAndKind {
    std::string name;
    EntryKind kind;
    bool operator==(const NameAndKind&) const = default;
};

void PrintTo(const NameAndKind& item, std::ostream* out) {
    *out << item.name << ':';
    // Leaves the kind to the PrintTo overload for EntryKind.
    PrintTo(item.kind, out);
}

// Keeps the order of the entries, so comparing the result with a vector checks the sorting as well
// as the content.
std::vector<NameAndKind> NamesAndKinds(const std::vector<Entry>& entries) {
    std::vector<NameAndKind> items;
    for (const Entry& entry : entries) items.push_back({entry.name.toStdString(), entry.kind});
    return items;
}

// Creates the file or empties an existing one; the QFile destructor closes it, so the bytes are
// written by the time Touch returns. It returns void because ASSERT_TRUE needs that.
void Touch(const QDir& dir, const QString& name, const QByteArray& bytes = {}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(bytes);
}

TEST(ListFolder, KindsByNameFoldersFirstSidecarsHidden) {
    QTemporaryDir temp;
    const QDir dir(temp.path());
    // b.gdb is an empty folder: its ending is enough to make it a Container.
    for (const char* folder : {"Zeta", "alpha", "b.gdb"}) dir.mkdir(QString::fromUtf8(folder));
    // Empty files: their kinds can only come from their names.
    for (const char* file :
         {"a.shp",         "a.shx", "A.DBF",     "a.prj",      "a.cpg",      "a.sbn",
          "a.sbx",         "a.qix", "a.shp.xml", "lonely.dbf", "lonely.prj", "x.tif",
          "x.tif.aux.xml", "x.ovr", "Beta.GPKG", "README",     "notes.txt",  "s.sqlite",
          "l.lyrx",        "q.qlr", "m.lyr",     "p.geojson",  "c.csv"})
        Touch(dir, QString::fromUtf8(file));

    // Three folders and 23 files go in and 16 entries come out: eight side files of a.shp and two
    // of x.tif are hidden. A.DBF is among them although its case differs from a.shp.
    const std::vector<Entry> entries = ListFolder(temp.path());
    const std::vector<NameAndKind> expected = {
        {"alpha", EntryKind::Folder},
        {"b.gdb", EntryKind::Container},
        {"Zeta", EntryKind::Folder},
        {"a.shp", EntryKind::Layer},  // its .shx .dbf .prj .cpg .sbn .sbx .qix .shp.xml hidden
        {"Beta.GPKG", EntryKind::Container},
        {"c.csv", EntryKind::Layer},
        {"l.lyrx", EntryKind::LayerFile},
        {"lonely.dbf", EntryKind::Layer},  // a table: no shapefile beside it
        {"lonely.prj", EntryKind::File},
        {"m.lyr", EntryKind::LayerFile},
        {"notes.txt", EntryKind::File},
        {"p.geojson", EntryKind::Layer},
        {"q.qlr", EntryKind::LayerFile},
        {"README", EntryKind::File},
        {"s.sqlite", EntryKind::Container},
        {"x.tif", EntryKind::Raster},  // its .aux.xml and .ovr hidden
    };
    // Order counts here: folders and geodatabases come first, then files, each group sorted
    // without regard to case, so alpha precedes Zeta and README falls between q.qlr and s.sqlite.
    EXPECT_EQ(NamesAndKinds(entries), expected);
    for (const Entry& entry : entries) EXPECT_EQ(entry.catalogPath, dir.filePath(entry.name));
}

TEST(ListFolder, TypesByNameWithSizesAndTimes) {
    QTemporaryDir temp;
    const QDir dir(temp.path());
    dir.mkdir(u"sub"_s);
    dir.mkdir(u"b.gdb"_s);
    // Different sizes make the sum telling: 100 bytes here and 7 in the .shx must appear as 107 on
    // the one entry a.shp.
    Touch(dir, u"a.shp"_s, QByteArray(100, 'x'));
    Touch(dir, u"a.shx"_s, QByteArray(7, 'x'));
    Touch(dir, u"lonely.dbf"_s, QByteArray(3, 'x'));
    for (const char* name :
         {"c.gpkg", "s.sqlite", "p.geojson", "j.json", "c.csv", "x.tif", "l.lyrx", "README"})
        Touch(dir, QString::fromUtf8(name), "1234");
    // A time long past, set on the .shp alone; its .shx keeps the time of its creation.
    const QDateTime past(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        QFile file(dir.filePath(u"a.shp"_s));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time is set after the last write, which would otherwise replace it, and the block
        // closes the file before the folder is listed.
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }

    std::vector<std::pair<std::string, ItemType>> types;
    for (const Entry& entry : ListFolder(temp.path())) {
        types.emplace_back(entry.name.toStdString(), entry.type);
        // listedFirst marks the plain folder and the geodatabase folder alike, and no file, not
        // even the containers c.gpkg and s.sqlite.
        EXPECT_EQ(entry.listedFirst, entry.name == u"sub" || entry.name == u"b.gdb");
        EXPECT_TRUE(entry.modified.isValid()) << entry.name.toStdString();
        if (entry.name == u"a.shp") {
            EXPECT_EQ(entry.size, 100 + 7);  // the .shp and its side files
            // The old time has to come back although the .shx is newer: sizes are summed over the
            // side files, but the time is that of the .shp.
            EXPECT_EQ(entry.modified.toLocalTime(), past);
        } else if (entry.listedFirst) {
            // Folders report no size, which differs from a size of 0.
            EXPECT_EQ(entry.size, std::nullopt);
        } else {
            // lonely.dbf was written with 3 bytes; each of the other files holds the four bytes
            // "1234".
            EXPECT_EQ(entry.size, entry.name == u"lonely.dbf" ? 3 : 4);
        }
    }
    // Types are finer than kinds: c.gpkg and s.sqlite are both containers, yet they are told apart
    // as GeoPackage and OtherContainer. Both .geojson and .json count as GeoJson.
    const std::vector<std::pair<std::string, ItemType>> expected = {
        {"b.gdb", ItemType::FileGeodatabase},   {"sub", ItemType::Folder},
        {"a.shp", ItemType::Shapefile},         {"c.csv", ItemType::OtherLayer},
        {"c.gpkg", ItemType::GeoPackage},       {"j.json", ItemType::GeoJson},
        {"l.lyrx", ItemType::LayerFile},        {"lonely.dbf", ItemType::Table},
        {"p.geojson", ItemType::GeoJson},       {"README", ItemType::File},
        {"s.sqlite", ItemType::OtherContainer}, {"x.tif", ItemType::Raster},
    };
    EXPECT_EQ(types, expected);
}

TEST(ListFolder, TenThousandFilesListedWithoutOpeningAny) {
    QTemporaryDir temp;
    const QDir dir(temp.path());
    constexpr int kFiles = 10000;
    // The number is padded to five digits, so 42 gives f00042.shp and the order of names equals
    // the order of numbers. The content is no shapefile, so a listing that opened the files could
    // not call them layers.
    for (int i = 0; i < kFiles; ++i)
        Touch(dir, QStringLiteral("f%1.shp").arg(i, 5, 10, QLatin1Char('0')),
              "not a shapefile at all");

    const std::vector<Entry> entries = ListFolder(temp.path());
    // ASSERT, because front() and back() below need a list that is not empty.
    ASSERT_EQ(entries.size(), std::size_t(kFiles));
    EXPECT_EQ(entries.front().name, u"f00000.shp");
    EXPECT_EQ(entries.back().name, u"f09999.shp");
    // GDAL would have rejected every one of them.
    for (const Entry& entry : entries) ASSERT_EQ(entry.kind, EntryKind::Layer);
}

TEST(ListFolder, MissingFolderRaises) {
    // A path below the fixture folder that does not exist; the message must repeat it in full.
    const QString missing = SharedFixtures().folder + QStringLiteral("/no such folder");
    try {
        ListFolder(missing);
        // Reached only if ListFolder returns. FAIL records the failure and leaves the test without
        // entering the catch block.
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(
            failure.description(),
            QStringLiteral("Cannot read %1: there is no such folder; check the path").arg(missing));
    }
}

// fixture is a pointer to a member of GdalFixtures, so this table can be built without the
// fixtures; the path is looked up when the case runs. inner names a place inside the container and
// is empty for its root.
struct ContainerCase {
    const char* name;
    QString GdalFixtures::*fixture;
    const char* inner;
    std::vector<NameAndKind> expected;
};

void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.name; }

// Feature datasets come before layers, so Transport precedes owners. The geodatabase root does not
// list rails and roads, which appear only under Transport. A table without geometry, such as
// owners, has the kind Layer.
const ContainerCase kContainerCases[] = {
    {"GeopackageLayersAndTable",
     &GdalFixtures::geopackage,
     "",
     {{"owners", EntryKind::Layer}, {"parcels", EntryKind::Layer}, {"roads", EntryKind::Layer}}},
    {"FgdbRootFeatureDatasetsFirst",
     &GdalFixtures::fileGeodatabase,
     "",
     {{"Transport", EntryKind::FeatureDataset},
      {"owners", EntryKind::Layer},
      {"parks", EntryKind::Layer}}},
    {"FgdbFeatureDataset",
     &GdalFixtures::fileGeodatabase,
     "Transport",
     {{"rails", EntryKind::Layer}, {"roads", EntryKind::Layer}}},
};

class ListContainerTest : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(ListContainerTest, ItemsWithCatalogPaths) {
    const ContainerCase& c = GetParam();
    QString path = SharedFixtures().*c.fixture;
    // An empty inner would leave a trailing slash, so it is skipped; otherwise the path becomes,
    // say, <geodatabase>/Transport.
    if (*c.inner) path += u'/' + QString::fromUtf8(c.inner);

    const std::vector<Entry> entries = ListContainer(path);
    EXPECT_EQ(NamesAndKinds(entries), c.expected);
    // Each entry's path is the listed path, a slash and the name, so it can be passed on to open
    // or read that item.
    for (const Entry& entry : entries) EXPECT_EQ(entry.catalogPath, path + u'/' + entry.name);
}

INSTANTIATE_TEST_SUITE_P(Containers, ListContainerTest, ::testing::ValuesIn(kContainerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The icon and Kind column of each item: by geometry inside containers.
TEST(ListContainer, LayersTellTheirGeometryAndTablesHaveNone) {
    // The same addressing as ContainerCase, but with the type in place of the kind.
    struct Case {
        QString GdalFixtures::*fixture;
        const char* inner;
        std::vector<std::pair<std::string, ItemType>> expected;
    };
    // owners has the kind Layer but the type Table here, as it has no geometry. The last case
    // lists a single GeoJSON file, which yields its one layer, wells.
    const Case cases[] = {
        {&GdalFixtures::geopackage,
         "",
         {{"owners", ItemType::Table},
          {"parcels", ItemType::PolygonFeatureClass},
          {"roads", ItemType::LineFeatureClass}}},
        {&GdalFixtures::fileGeodatabase,
         "",
         {{"Transport", ItemType::FeatureDataset},
          {"owners", ItemType::Table},
          {"parks", ItemType::PolygonFeatureClass}}},
        {&GdalFixtures::fileGeodatabase,
         "Transport",
         {{"rails", ItemType::LineFeatureClass}, {"roads", ItemType::LineFeatureClass}}},
        {&GdalFixtures::geojson, "", {{"wells", ItemType::PointFeatureClass}}},
    };
    for (const Case& c : cases) {
        QString path = SharedFixtures().*c.fixture;
        if (*c.inner) path += u'/' + QString::fromUtf8(c.inner);
        std::vector<std::pair<std::string, ItemType>> types;
        for (const Entry& entry : ListContainer(path)) {
            types.emplace_back(entry.name.toStdString(), entry.type);
            // Inside a container just the feature datasets are listed first. Size and time stay
            // unset, since they describe files on disk, not the items within one.
            EXPECT_EQ(entry.listedFirst, entry.kind == EntryKind::FeatureDataset);
            EXPECT_EQ(entry.size, std::nullopt);
            EXPECT_FALSE(entry.modified.isValid());
        }
        EXPECT_EQ(types, c.expected) << path.toStdString();
    }
}

// The ending of the message is the database library's own text; the catalog puts "Cannot read" and
// the path before it.
TEST(ListContainer, TruncatedGeopackageRaisesGdalMessage) {
    const QString path = SharedFixtures().truncatedGeopackage;
    try {
        ListContainer(path);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.description(),
                  QStringLiteral("Cannot read %1: database disk image is malformed").arg(path));
    }
}

// suffix is joined to the fixture's path as it stands and therefore brings its own slash.
struct BrowsableCase {
    const char* name;
    QString GdalFixtures::*fixture;
    const char* suffix;  // appended to the fixture's path
    bool browsable;
};

void PrintTo(const BrowsableCase& c, std::ostream* out) { *out << c.name; }

// What holds further items opens: folders, geodatabases, feature datasets, GeoPackages. A layer is
// picked, whether it is a file or lies inside a container. A trailing slash changes nothing, and a
// path that does not exist gives false instead of a failure.
const BrowsableCase kBrowsableCases[] = {
    {"PlainFolder", &GdalFixtures::plainFolder, "", true},
    {"FileGeodatabase", &GdalFixtures::fileGeodatabase, "", true},
    {"FileGeodatabaseWithTrailingSlash", &GdalFixtures::fileGeodatabase, "/", true},
    {"FeatureDataset", &GdalFixtures::fileGeodatabase, "/Transport", true},
    {"FeatureClassInFeatureDataset", &GdalFixtures::fileGeodatabase, "/Transport/roads", false},
    {"RootFeatureClass", &GdalFixtures::fileGeodatabase, "/parks", false},
    {"Geopackage", &GdalFixtures::geopackage, "", true},
    {"GeopackageLayer", &GdalFixtures::geopackage, "/parcels", false},
    {"Shapefile", &GdalFixtures::shapefile, "", false},
    {"LayerFile", &GdalFixtures::lyrx, "", false},
    {"Raster", &GdalFixtures::geotiff, "", false},
    {"Missing", &GdalFixtures::folder, "/missing", false},
};

class BrowsableTest : public ::testing::TestWithParam<BrowsableCase> {};

TEST_P(BrowsableTest, OpensOrPicks) {
    const BrowsableCase& c = GetParam();
    const QString path = SharedFixtures().*c.fixture + QString::fromUtf8(c.suffix);
    EXPECT_EQ(IsBrowsable(path), c.browsable) << path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Items, BrowsableTest, ::testing::ValuesIn(kBrowsableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// path and source are both relative to the fixture folder; inner is what remains below the source.
struct SplitCase {
    const char* name;
    const char* path;  // below the fixture folder
    const char* source;
    const char* inner;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

// For city.gpkg/a/b the source ends at the existing file city.gpkg, and the rest, slash included,
// is one item name: a/b. A geodatabase is a folder on disk, yet the split stops there too.
// Trailing slashes belong to neither part.
const SplitCase kSplitCases[] = {
    {"FeatureClassInFeatureDataset", "city.gdb/Transport/roads", "city.gdb", "Transport/roads"},
    {"GeopackageLayer", "city.gpkg/parcels", "city.gpkg", "parcels"},
    {"LayerNameWithSlash", "city.gpkg/a/b", "city.gpkg", "a/b"},
    {"ExistingFileIsItsOwnSource", "city.gpkg", "city.gpkg", ""},
    {"TrailingSlashesDropped", "city.gdb//", "city.gdb", ""},
    {"NothingBelowAPlainFolderIsInside", "plain folder/x.gpkg/parcels",
     "plain folder/x.gpkg/parcels", ""},
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SourceIsLongestExistingFileOrGeodatabase) {
    const SplitCase& c = GetParam();
    const QDir dir(SharedFixtures().folder);
    // dir.filePath puts the fixture folder in front, so both the input and the expected source are
    // full paths.
    const SourceItem parts = SplitCatalogPath(dir.filePath(QString::fromUtf8(c.path)));
    EXPECT_EQ(parts.source, dir.filePath(QString::fromUtf8(c.source)));
    EXPECT_EQ(parts.item, QString::fromUtf8(c.inner));
}

INSTANTIATE_TEST_SUITE_P(Paths, SplitTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik::catalog
