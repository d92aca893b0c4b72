// An inventory item read from one open of each of its files, its shapefiles'
// coordinate systems identified once per .prj text: the same rows as when
// every step opens the files itself, as the window's details pane and
// Import do.

#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <set>

#include "cli/inventory_command.h"
#include "import/catalog/gdal_open.h"
#include "import/catalog/sources_opened_once.h"
#include "import/gdal/gdal_guards.h"
#include "tests/support/gdal_fixtures.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;
using cli::InventoryRow;
using cli::WalkItem;

// A shapefile's .prj as GDAL writes one for the EPSG code.
QByteArray EsriText(int epsg) {
    OGRSpatialReference reference;
    reference.importFromEPSG(epsg);
    char* wkt = nullptr;
    const char* const options[] = {"FORMAT=WKT1_ESRI", nullptr};
    reference.exportToWkt(&wkt, options);
    const QByteArray text(wkt);
    CPLFree(wkt);
    return text;
}

constexpr char kUnknownDatum[] =
    R"(PROJCS["UTM_Zone_18N",GEOGCS["GCS_unknown",DATUM["D_unknown",)"
    R"(SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],)"
    R"(UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],)"
    R"(PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],)"
    R"(PARAMETER["Central_Meridian",-75.0],PARAMETER["Scale_Factor",0.9996],)"
    R"(PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]])";

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The fixtures' blocks.shp as `base` in `folder`, with `prj` as its .prj
// (none when null).
void CopyShapefile(const QDir& folder, const QString& base, const char* prj) {
    const QString shapefile = testing::SharedFixtures().shapefile;
    for (const char* part : {".shp", ".shx", ".dbf"}) {
        QString from = shapefile;
        from.replace(u".shp"_s, QString::fromLatin1(part));
        ASSERT_TRUE(QFile::copy(from, folder.filePath(base + QString::fromLatin1(part))));
    }
    if (prj != nullptr) Write(folder.filePath(base + u".prj"_s), prj);
}

QByteArray RowsOf(const WalkItem& item) { return cli::EncodeRows(cli::InventoryRowsOf(item)); }

QByteArray SharedRowsOf(const WalkItem& item) {
    const catalog::SourcesOpenedOnce once;
    return RowsOf(item);
}

// What reading rows cost on this thread.
struct Opens {
    std::size_t datasets = catalog::GdalOpensOnThread();
    std::size_t prjFiles = catalog::DiskOpensOnThread(".prj");
    std::size_t projDatabase = catalog::ProjDatabaseOpensOnThread();

    Opens since(const Opens& before) const {
        return {datasets - before.datasets, prjFiles - before.prjFiles,
                projDatabase - before.projDatabase};
    }
};

WalkItem ItemAt(const QString& path) {
    for (const WalkItem& item : cli::WalkFolder(QFileInfo(path).path())) {
        if (item.catalogPath == path) return item;
    }
    ADD_FAILURE() << "not walked: " << path.toStdString();
    return {};
}

class InventoryOpens : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    QDir dir() const { return QDir(folder_.path()); }
    QString path(const QString& name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
};

TEST_F(InventoryOpens, RowsAreThoseOfEveryStepOpeningItsOwn) {
    // Several shapefiles of each .prj text, so that later ones meet a text
    // already identified; a datum nobody defined, no .prj, a .prj GDAL
    // cannot read, a file that is no shapefile, and other formats.
    const QByteArray utm = EsriText(25832);
    const QByteArray geographic = EsriText(4326);
    for (int i = 0; i < 3; ++i) {
        CopyShapefile(dir(), u"utm_%1"_s.arg(i), utm.constData());
        CopyShapefile(dir(), u"geographic_%1"_s.arg(i), geographic.constData());
        CopyShapefile(dir(), u"unknown_datum_%1"_s.arg(i), kUnknownDatum);
    }
    CopyShapefile(dir(), u"no_system"_s, nullptr);
    CopyShapefile(dir(), u"bad_system"_s, "not a coordinate system");
    Write(path(u"broken.shp"_s), "not a shapefile\n");
    const testing::GdalFixtures& fixtures = testing::SharedFixtures();
    for (const QString& other : {fixtures.geopackage, fixtures.geojson, fixtures.csv}) {
        ASSERT_TRUE(QFile::copy(other, path(QFileInfo(other).fileName())));
    }

    const std::vector<WalkItem> items = cli::WalkFolder(folder_.path());
    ASSERT_GE(items.size(), 15u);
    std::map<QString, InventoryRow> byPath;
    for (const WalkItem& item : items) {
        SCOPED_TRACE(item.catalogPath.toStdString());
        const QByteArray shared = SharedRowsOf(item);
        EXPECT_EQ(shared, RowsOf(item));
        for (const InventoryRow& row : cli::DecodeRows(shared)) byPath.emplace(row.path, row);
    }
    // The folder holds what the comparison is about.
    ASSERT_EQ(byPath.count(path(u"unknown_datum_2.shp"_s)), 1u);
    EXPECT_TRUE(
        byPath.at(path(u"unknown_datum_2.shp"_s)).coordinateSystem.contains(u"unknown datum"))
        << byPath.at(path(u"unknown_datum_2.shp"_s)).coordinateSystem.toStdString();
    EXPECT_EQ(byPath.at(path(u"utm_2.shp"_s)).code, u"EPSG:25832"_s);
    EXPECT_EQ(byPath.at(path(u"geographic_2.shp"_s)).code, u"EPSG:4326"_s);
    for (const char* noSystem : {"no_system.shp", "bad_system.shp"}) {
        const InventoryRow& row = byPath.at(path(QString::fromLatin1(noSystem)));
        EXPECT_TRUE(row.read()) << noSystem << ": " << row.message.toStdString();
        EXPECT_TRUE(row.coordinateSystem.isEmpty()) << noSystem;
        EXPECT_TRUE(row.extent.has_value()) << noSystem;
    }
    EXPECT_FALSE(byPath.at(path(u"broken.shp"_s)).read());
    EXPECT_TRUE(byPath.at(path(u"city.gpkg/roads"_s)).read());
}

TEST_F(InventoryOpens, EachSourceIsOpenedOnceAndEachPrjTextIdentifiedOnce) {
    // A text that no other test reads, so that its first shapefile here is
    // the first of the process.
    const QByteArray text = EsriText(3035);
    for (int i = 0; i < 4; ++i) CopyShapefile(dir(), u"laea_%1"_s.arg(i), text.constData());
    const QString geopackage = path(u"city.gpkg"_s);
    ASSERT_TRUE(QFile::copy(testing::SharedFixtures().geopackage, geopackage));

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const WalkItem item = ItemAt(path(u"laea_%1.shp"_s.arg(i)));
        const Opens before;
        SharedRowsOf(item);
        const Opens shared = Opens().since(before);
        EXPECT_EQ(shared.datasets, 1u);
        // GDAL reads the text for the first shapefile only.
        EXPECT_EQ(shared.prjFiles, i == 0 ? 1u : 0u);
        if (i > 0) {
            EXPECT_EQ(shared.projDatabase, 0u);
        }
        // Each step on its own: the details, then Import.
        const Opens separateBefore;
        RowsOf(item);
        const Opens separate = Opens().since(separateBefore);
        EXPECT_EQ(separate.datasets, 2u);
        EXPECT_GE(separate.prjFiles, 2u);
    }

    // A GeoPackage of three layers: listed, each described and read, on one
    // open, which costs PROJ's database no more than any open of the file.
    const WalkItem container = ItemAt(geopackage);
    const Opens before;
    SharedRowsOf(container);
    const Opens shared = Opens().since(before);
    EXPECT_EQ(shared.datasets, 1u);
    const Opens openBefore;
    {
        catalog::GdalErrorCapture capture;
        const GDALDatasetUniquePtr once = catalog::OpenSource(geopackage, GDAL_OF_VECTOR, capture);
        ASSERT_NE(once, nullptr);
    }
    const Opens oneOpen = Opens().since(openBefore);
    EXPECT_EQ(shared.projDatabase, oneOpen.projDatabase);
    const Opens separateBefore;
    RowsOf(container);
    EXPECT_GT(Opens().since(separateBefore).datasets, 3u);
}

TEST_F(InventoryOpens, GeopackagesAfterTheFirstOpenNoProjDatabase) {
    // Copies of one GeoPackage: the same systems, so only a thread's first
    // read may need PROJ's database; a PROJ context made at each open of a
    // file (SpatiaLite's, when GDAL loads it) would open it again for each.
    constexpr int kCopies = 4;
    for (int i = 0; i < kCopies; ++i) {
        ASSERT_TRUE(
            QFile::copy(testing::SharedFixtures().geopackage, path(u"city_%1.gpkg"_s.arg(i))));
    }
    for (int i = 0; i < kCopies; ++i) {
        SCOPED_TRACE(i);
        const WalkItem item = ItemAt(path(u"city_%1.gpkg"_s.arg(i)));
        const Opens before;
        const QByteArray rows = SharedRowsOf(item);
        const Opens shared = Opens().since(before);
        EXPECT_EQ(shared.datasets, 1u);
        if (i > 0) {
            EXPECT_EQ(shared.projDatabase, 0u);
        }
        // Read, not refused: the spatial layers' rows have their extents.
        std::set<QString> withExtent;
        for (const InventoryRow& row : cli::DecodeRows(rows)) {
            if (row.extent) withExtent.insert(QFileInfo(row.path).fileName());
        }
        EXPECT_EQ(withExtent, (std::set<QString>{u"parcels"_s, u"roads"_s}));
    }
}

}  // namespace
}  // namespace tarvik
