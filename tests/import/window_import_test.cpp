// Import and Add through the real window, the real module and the real
// catalog dialog, answered through its location field.

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <array>
#include <cmath>
#include <memory>

#include "analysis/number_text.h"
#include "tests/import/catalog_dialog_driver.h"
#include "tests/import/open_gdal_datasets.h"
#include "tests/import/window_import_fixture.h"
#include "tests/support/datum_fixtures.h"
#include "tests/support/fixture_writing.h"
#include "tests/support/gdal_fixtures.h"
#include "tests/support/modal_answer.h"
#include "tests/support/qt_printers.h"
#include "tests/support/special_files.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;
using catalog::Extent;
using testing::GdalFixtures;
using testing::QueuedDialogs;
using testing::WindowImportTest;

// Drives the window with simulated clicks: a test picks data through Pick, then compares the
// extent boxes, the sources text, the coordinate system label and the messages shown. Answers to
// questions are queued in queues_ before the click that raises them, and messages pile up in
// queues_.messages, so an expected count covers the test so far unless the list was cleared. Two
// tables feed parameterised tests, one of unusable picks and one of datum transformations.
// Vertices and Ogr2ogrExtent give reference values obtained with GDAL and the ogr2ogr program,
// independently of the window.
const QString kLayerFileTitle =
    u"Why would you want to select a layer file (only stores pointers to data)?\r\n"
    u"Please slect a file that stores spatial data!"_s;

TEST_F(WindowImportTest, ImportAShapefile) {
    Pick(Control::cmdImport, fixtures().shapefile);
    // The comparison is of text, not of numbers: BoxesOf formats the expected extent with
    // NumberToText, so a box must show exactly those digits.
    EXPECT_EQ(Boxes(), BoxesOf(testing::kShapefileExtent));
    EXPECT_EQ(Sources(), fixtures().shapefile);
    EXPECT_TRUE(queues_.messages.empty());
}

TEST_F(WindowImportTest, AddTwoGeopackageLayersThenApplyAndSave) {
    // The layer is addressed as if it were a file inside a folder, so the typed location itself
    // leads to one layer and nothing has to be selected in the list.
    Pick(Control::cmdAdd, fixtures().geopackage + u"/parcels"_s);
    EXPECT_EQ(Boxes(), BoxesOf(testing::kParcelsExtent));
    Pick(Control::cmdAdd, fixtures().geopackage + u"/roads"_s);
    // The true extents, not the stale ones the GeoPackage header claims.
    EXPECT_EQ(Boxes(), BoxesOf(testing::kGeopackageExtent));
    // Sources are joined by a comma and a space in the order they were added. The saved report
    // must contain this same string.
    const QString sources =
        fixtures().geopackage + u"/parcels, "_s + fixtures().geopackage + u"/roads"_s;
    EXPECT_EQ(Sources(), sources);
    EXPECT_TRUE(queues_.messages.empty());

    window_->setText(Control::cmbAccuracy, u"0.001"_s);
    QTest::mouseClick(window_->widget(Control::cmdApply), Qt::LeftButton);
    const QString report = fixtures().folder + u"/report.txt"_s;
    // The answer has to be queued before the click on Save, and the report is opened right after
    // that click, so saving must be finished when mouseClick returns.
    queues_.saveAnswers.push_back(report);
    QTest::mouseClick(window_->widget(Control::cmdSave), Qt::LeftButton);
    QFile saved(report);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(saved.readAll()).contains(sources));
}

TEST_F(WindowImportTest, ImportAfterAddAsksBeforeOverwriting) {
    Pick(Control::cmdAdd, fixtures().geopackage + u"/parcels"_s);
    // Queued after the Add, for the Import. The single message expected below also proves that the
    // Add into an empty window asked nothing.
    queues_.answers.push_back(MessageAnswer::Ok);
    Pick(Control::cmdImport, fixtures().geojson);
    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(queues_.messages[0].title, u"Overwrite Warning"_s);
    // After Ok the new extent replaces the old one. A union with the parcels, as an Add would
    // give, fails here, and so does a source list that still names them.
    EXPECT_EQ(Boxes(), BoxesOf(testing::kGeojsonExtent));
    EXPECT_EQ(Sources(), fixtures().geojson);
}

TEST_F(WindowImportTest, AddTheFeatureDatasetOfAFileGeodatabase) {
    // Listed in its geodatabase, a feature dataset is selected and picked whole.
    Pick(Control::cmdAdd, fixtures().fileGeodatabase, u"Transport"_s);
    EXPECT_EQ(Boxes(), BoxesOf(testing::kTransportExtent));
    EXPECT_EQ(Sources(), fixtures().fileGeodatabase + u"/Transport"_s);
}

// One unusable pick and the message it must raise. `text` may hold %1, which the test replaces
// with the full path that was picked.
struct WrongPickCase {
    const char* name;
    // A pointer to member, so the table can name a fixture file without needing the fixtures to be
    // built when the table is initialised.
    QString GdalFixtures::*file;
    QString relative;  // below that file
    QString text;
    QString title;
    MessageIcon icon;
};

// GoogleTest finds this function by argument-dependent lookup and prints the row's name in a
// failure instead of the bytes of the struct.
void PrintTo(const WrongPickCase& c, std::ostream* out) { *out << c.name; }

// Uses kLayerFileTitle, which must stay defined above it: objects initialised at run time within
// one source file are initialised in the order of their definitions.
const WrongPickCase kWrongPicks[] = {
    {"LayerFileGetsTheNotice",
     &GdalFixtures::lyrx,
     {},
     QString::fromUtf8(testing::kLyrxLayerText),
     kLayerFileTitle,
     MessageIcon::Information},
    {"TextFileIsTheWrongDatatype",
     &GdalFixtures::textFile,
     {},
     u"Exception on datatype"_s,
     u"Try a different datatype!"_s,
     MessageIcon::Error},
    // The fixed description first, then the item (%1) and why, and what to do.
    {"TableWithoutExtentFails", &GdalFixtures::fileGeodatabase, u"/owners"_s,
     u"Exception on dataset\r\n\r\n%1 holds no spatial extent: it is a table or another "
     u"dataset without geometry.\r\n\r\nPick a feature class, a feature dataset or a raster."_s,
     u"Tarvik"_s, MessageIcon::Error},
};

class WrongPick : public WindowImportTest, public ::testing::WithParamInterface<WrongPickCase> {};

TEST_P(WrongPick, ShowsItsMessageChangesNothingAndLeavesTheWindowUsable) {
    const WrongPickCase& c = GetParam();
    // The member pointer is applied before the addition, so this is the fixture's path followed by
    // `relative`. The row for the table gives the geodatabase's path plus "/owners"; the other two
    // rows add nothing.
    const QString picked = fixtures().*c.file + c.relative;
    Pick(Control::cmdImport, picked);
    ASSERT_EQ(queues_.messages.size(), 1u);
    // replace() changes the string it is called on, so it works on a copy of the row's text. Texts
    // without %1 pass through unchanged.
    EXPECT_EQ(queues_.messages[0].text, QString(c.text).replace(u"%1"_s, picked));
    EXPECT_EQ(queues_.messages[0].title, c.title);
    EXPECT_EQ(queues_.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(queues_.messages[0].icon, c.icon);
    // These are the texts the boxes hold while no extent has been read. The parentheses around the
    // array are needed because the preprocessor would take the commas inside the braces as
    // separators of macro arguments.
    EXPECT_EQ(Boxes(), (std::array{u"Minimum X Value"_s, u"Maximum X Value"_s, u"Minimum Y Value"_s,
                                   u"Maximum Y Value"_s}));
    EXPECT_EQ(Sources(), u"Unknown"_s);

    Pick(Control::cmdImport, fixtures().shapefile);
    EXPECT_EQ(Boxes(), BoxesOf(testing::kShapefileExtent));
}

// Opening a FIFO for reading waits for a writer: for good, unless refused.
TEST_F(WindowImportTest, ATypedFifoIsRefusedWithoutFreezingTheWindow) {
    // Declared outside the loop so that it outlives both pipes and their watchdogs.
    const QTemporaryDir folder;
    // A name GDAL would open, and one Identify would read as a layer file.
    for (const QString& name : {u"pipe.geojson"_s, u"pipe.lyrx"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString fifo = folder.filePath(name);
        testing::MakeFifo(fifo);
        // Must exist before Pick touches the pipe and last until fired() has been asked, so it is
        // created anew for each name.
        const testing::FifoWatchdog watchdog(fifo);
        // Without this the message from the first name would still be in the list, and the count
        // of one would fail for the second.
        queues_.messages.clear();
        Pick(Control::cmdImport, fifo);
        EXPECT_FALSE(watchdog.fired()) << "the window blocked opening the FIFO";
        ASSERT_EQ(queues_.messages.size(), 1u);
        // The reason, then what to do.
        EXPECT_TRUE(queues_.messages[0].text.startsWith(
            fifo + u" is not a file or folder that holds data\r\n\r\n"_s))
            << queues_.messages[0].text.toStdString();
        EXPECT_TRUE(queues_.messages[0].text.endsWith(u"or pick another dataset."_s));
        EXPECT_EQ(queues_.messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(Boxes(), (std::array{u"Minimum X Value"_s, u"Maximum X Value"_s,
                                       u"Minimum Y Value"_s, u"Maximum Y Value"_s}));
    }
    Pick(Control::cmdImport, fixtures().shapefile);
    EXPECT_EQ(Boxes(), BoxesOf(testing::kShapefileExtent));
}

// GoogleTest accepts only letters, digits and underscores in these generated names and needs them
// to be unique, so the `name` of a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(WindowImport, WrongPick, ::testing::ValuesIn(kWrongPicks),
                         [](const auto& info) { return std::string(info.param.name); });

// The label that tells the extent's coordinate system, through real clicks.
class WindowSystemLabel : public WindowImportTest {
  protected:
    QString Label() const { return window_->caption(Control::lblCoordinateSystem); }
    // Import and Add go through Pick, which first sets up the answer to the catalog dialog. A test
    // that clicks a button opening another dialog has to set up that answer itself, as the one for
    // the system dialog does.
    void Click(Control button) { QTest::mouseClick(W(button), Qt::LeftButton); }
};

// The label gives the system's name, its code in brackets and then the unit. The questions use the
// same name and code but leave out the unit.
const QString kEtrs32 = u"ETRS89 / UTM zone 32N (EPSG:25832), metre"_s;
const QString kWgs84 = u"WGS 84 (EPSG:4326), degree"_s;
const QString kSystemsTitle = u"Coordinate Systems Differ"_s;

TEST_F(WindowSystemLabel, ProjectedGeographicAndNoSystemAfterImport) {
    EXPECT_EQ(Label(), QString());
    Pick(Control::cmdImport, fixtures().shapefile);
    EXPECT_EQ(Label(), kEtrs32);
    Pick(Control::cmdImport, fixtures().geojson);
    EXPECT_EQ(Label(), kWgs84);
    Pick(Control::cmdImport, fixtures().csv);
    EXPECT_EQ(Label(), u"no coordinate system"_s);
    // Checked once for the three imports: an Import after an Import takes over the new system
    // without asking, even though the systems differ.
    EXPECT_TRUE(queues_.messages.empty());
    // Typed values leave it alone.
    window_->setText(Control::txtMinX, u"-121"_s);
    EXPECT_EQ(Label(), u"no coordinate system"_s);
}

TEST_F(WindowSystemLabel, AddOfTheSameSystemKeepsItAnotherAsksFirst) {
    Pick(Control::cmdImport, fixtures().geopackage + u"/parcels"_s);
    Pick(Control::cmdAdd, fixtures().geopackage + u"/roads"_s);
    EXPECT_TRUE(queues_.messages.empty());
    EXPECT_EQ(Label(), u"WGS 84 / UTM zone 32N (EPSG:32632), metre"_s);
    EXPECT_EQ(Boxes(), BoxesOf(testing::kGeopackageExtent));

    // Cancel must leave everything as it was, so the boxes and the label are compared below with
    // the values they had before this Add.
    queues_.answers.push_back(MessageAnswer::Cancel);
    Pick(Control::cmdAdd, fixtures().shapefile);
    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(queues_.messages[0].title, kSystemsTitle);
    // The question names the planned system, the file with its own system, and the operation with
    // its accuracy. The last two come from PROJ, so this text depends on the PROJ database in use.
    EXPECT_EQ(queues_.messages[0].text,
              u"The extent is planned in WGS 84 / UTM zone 32N (EPSG:32632), but "_s +
                  fixtures().shapefile +
                  u" is in ETRS89 / UTM zone 32N (EPSG:25832).\r\n"
                  u"PROJ transforms it by Inverse of UTM zone 32N + ETRS89 to WGS 84 (1) + UTM "
                  u"zone 32N, accurate to 1 m\r\n"
                  u"Reproject it into WGS 84 / UTM zone 32N (EPSG:32632)? Its extent is then that "
                  u"of every vertex transformed."_s);
    EXPECT_EQ(queues_.messages[0].buttons, MessageButtons::ReprojectCancel);
    EXPECT_EQ(queues_.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(Boxes(), BoxesOf(testing::kGeopackageExtent));
    EXPECT_EQ(Label(), u"WGS 84 / UTM zone 32N (EPSG:32632), metre"_s);

    // Ok is the answer that stands for Reproject when the buttons are ReprojectCancel.
    queues_.answers.push_back(MessageAnswer::Ok);
    Pick(Control::cmdAdd, fixtures().shapefile);
    // The cancelled question is still in the list, so the second Add brings the count to two.
    EXPECT_EQ(queues_.messages.size(), 2u);
    EXPECT_EQ(Label(),
              u"WGS 84 / UTM zone 32N (EPSG:32632), metre, reprojected from ETRS89 / UTM "
              u"zone 32N (EPSG:25832)\nTransformed by Inverse of UTM zone 32N + ETRS89 to WGS "
              u"84 (1) + UTM zone 32N, accurate to 1 m"_s);
    // Just the end is compared because the two GeoPackage layers come before the shapefile in the
    // list.
    EXPECT_TRUE(Sources().endsWith(fixtures().shapefile));

    Click(Control::cmdClearAll);
    EXPECT_EQ(Label(), QString());
}

TEST_F(WindowSystemLabel, ApplyAddsTheGroundSizeOfAnAngularAccuracyOnly) {
    Pick(Control::cmdImport, fixtures().geojson);
    window_->setText(Control::cmbAccuracy, u"0.001"_s);
    Click(Control::cmdApply);
    // One degree along the equator is about 111.3 km, so 0.001 degree is about 111 m.
    EXPECT_EQ(Label(), kWgs84 + u"\n0.001 degree is about 111 m at the equator"_s);
    const QString report = window_->analysisState().strAnalysis;
    // The ground size is a hint in the label and must not get into the report text.
    EXPECT_FALSE(report.contains(u"equator"_s));

    // A buffer past the poles and the antimeridian is said, and stops nothing.
    Click(Control::rbtIsotropic);
    // A buffer of 200 degrees leaves the valid range wherever the data lie: even a southern edge
    // at latitude 90 would move to -110, below -90.
    window_->setText(Control::txtIBuffer, u"200"_s);
    Click(Control::cmdApply);
    EXPECT_TRUE(queues_.messages.empty());
    EXPECT_EQ(Label(),
              kWgs84 +
                  u"\n0.001 degree is about 111 m at the equator"
                  u"\nThe buffered extent leaves longitudes -180..180 and latitudes -90..90"_s);
    // Turns the buffer off again so that the Apply after the next import runs without it.
    Click(Control::rbtNone);

    Pick(Control::cmdImport, fixtures().shapefile);
    Click(Control::cmdApply);
    // The system is now in metres, so Apply has no angle to convert and adds no line to the label.
    EXPECT_EQ(Label(), kEtrs32);
    EXPECT_TRUE(queues_.messages.empty());
}

// New data make the figures on screen belong to the previous inputs, with
// the boxes and the system changed; only the next Apply makes them current.
TEST_F(WindowSystemLabel, ImportAndAddAfterApplyMarkTheFiguresAsThePreviousInputs) {
    // isVisible() is also false while a parent widget is hidden, so these checks depend on the
    // window itself being shown.
    const auto stale = [this] { return W(Control::lblStale)->isVisible(); };
    Pick(Control::cmdImport, fixtures().shapefile);
    window_->setText(Control::cmbAccuracy, u"0.001"_s);
    Click(Control::cmdApply);
    // A message from Apply could mean that no figures were calculated, and the checks of the stale
    // note below would then prove nothing.
    ASSERT_TRUE(queues_.messages.empty());
    EXPECT_FALSE(stale());

    Pick(Control::cmdImport, fixtures().geojson);
    EXPECT_TRUE(stale());
    EXPECT_EQ(window_->caption(Control::lblStale),
              u"These figures belong to the previous inputs: click Apply to update them."_s);
    Click(Control::cmdApply);
    EXPECT_FALSE(stale());

    // The same data again changes no box and no system: nothing is stale.
    Pick(Control::cmdAdd, fixtures().geojson);
    EXPECT_FALSE(stale());
    Pick(Control::cmdAdd, fixtures().csv);
    EXPECT_TRUE(stale());
    // Clear All takes the note away without another Apply.
    Click(Control::cmdClearAll);
    EXPECT_FALSE(stale());
}

// Every vertex of a layer (the first one when no name is given) as GDAL
// reads it back.
std::vector<std::pair<double, double>> Vertices(const QString& dataset, const char* layerName) {
    // Stays empty when the dataset cannot be opened, the layer is missing or it holds no polygons,
    // so a caller has to check the result before trusting a loop over it.
    std::vector<std::pair<double, double>> vertices;
    // Owns the dataset, and with it the layer and its features, so it must live until the loop
    // over the features has ended. It closes the file on return.
    GDALDatasetUniquePtr opened(
        GDALDataset::Open(testing::LocalPath(dataset).c_str(), GDAL_OF_VECTOR));
    OGRLayer* layer = !opened     ? nullptr
                      : layerName ? opened->GetLayerByName(layerName)
                                  : opened->GetLayer(0);
    if (layer == nullptr) return vertices;
    const auto addPolygon = [&](const OGRPolygon& polygon) {
        // Holes are left out: they lie inside the outer ring and cannot widen the extent. An empty
        // polygon has no outer ring, hence the null check in the loop.
        const OGRLinearRing* ring = polygon.getExteriorRing();
        for (int i = 0; ring && i < ring->getNumPoints(); ++i)
            vertices.emplace_back(ring->getX(i), ring->getY(i));
    };
    for (const auto& feature : *layer) {
        const OGRGeometry* geometry = feature->GetGeometryRef();
        // A feature may come without a geometry; it adds no vertices.
        if (geometry == nullptr) continue;
        // The geodatabase writes every polygon as a multipolygon.
        if (wkbFlatten(geometry->getGeometryType()) == wkbPolygon) {
            addPolygon(*geometry->toPolygon());
        } else if (wkbFlatten(geometry->getGeometryType()) == wkbMultiPolygon) {
            for (const OGRPolygon* polygon : *geometry->toMultiPolygon()) addPolygon(*polygon);
        }
    }
    return vertices;
}

// The extent of what ogr2ogr writes of `source` in `system`.
Extent Ogr2ogrExtent(const QString& source, const char* system, const QString& folder) {
    // The file name is fixed, so a second call with the same folder would meet the output of the
    // first.
    const QString output = folder + u"/reference.fgb"_s;
    QProcess ogr2ogr;
    ogr2ogr.start(u"ogr2ogr"_s, {u"-f"_s, u"FlatGeobuf"_s, u"-t_srs"_s, QString::fromLatin1(system),
                                 output, source});
    // waitForFinished also returns false when the program could not be started. The default Extent
    // returned here is what the caller's ASSERT_LT on minX and maxX is meant to stop.
    if (!ogr2ogr.waitForFinished(30000) || ogr2ogr.exitCode() != 0) return {};
    OGREnvelope extent;
    for (const auto& [x, y] : Vertices(output, nullptr)) extent.Merge(x, y);
    // Extent takes both minimums first and then both maximums, unlike the boxes, which go minimum
    // X, maximum X, minimum Y, maximum Y.
    return {extent.MinX, extent.MinY, extent.MaxX, extent.MaxY};
}

// Both rows add the same counties; what differs is the system of the tracts imported before them,
// and with it the operation PROJ picks.
struct DatumCase {
    const char* name;
    QString testing::DatumFixtures::*tracts;  // imported first
    const char* planned;                      // how the question and the panel name its system
    const char* operation;                    // how they name what PROJ ran on the counties
};

// clang-format off
const DatumCase kDatumCases[] = {
    {"into_epsg_32618_the_datum_is_shifted", &testing::DatumFixtures::utmTracts,
     "WGS 84 / UTM zone 18N (EPSG:32618)",
     "NAD27 to WGS 84 (4) + UTM zone 18N, accurate to 10 m"},
    {"into_an_unknown_datum_none_is", &testing::DatumFixtures::unknownDatumTracts,
     "UTM zone 18N on an unknown datum (ellipsoid WGS84)",
     "Ballpark geographic offset from NAD27 to WGS 84 + UTM zone 18N: no datum shift: errors of "
     "tens of metres possible"},
};
// clang-format on

class WindowDatumShift : public WindowSystemLabel,
                         public ::testing::WithParamInterface<DatumCase> {};

// NAD27 counties added to tracts in UTM 18N: the question names the
// transformation before anything is read in, the panel keeps it after Apply.
TEST_P(WindowDatumShift, TheQuestionAndThePanelNameTheTransformation) {
    const DatumCase& row = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The returned struct holds paths below `folder`, which deletes its contents when destroyed
    // and so has to outlive their use.
    const testing::DatumFixtures datum = testing::MakeDatumFixtures(folder.path());
    const QString& tracts = datum.*row.tracts;
    const QString planned = QString::fromUtf8(row.planned);
    const QString operation = QString::fromUtf8(row.operation);

    Pick(Control::cmdImport, tracts);
    queues_.answers.push_back(MessageAnswer::Ok);
    Pick(Control::cmdAdd, datum.counties);
    ASSERT_EQ(queues_.messages.size(), 1u);
    // For the first row this begins "The extent is planned in WGS 84 / UTM zone 18N (EPSG:32618),
    // but", then names the counties file and its system. The second row's system has no code, so
    // its name stands alone.
    EXPECT_EQ(queues_.messages[0].text,
              u"The extent is planned in "_s + planned + u", but "_s + datum.counties +
                  u" is in NAD27 (EPSG:4267).\r\nPROJ transforms it by "_s + operation +
                  u"\r\nReproject it into "_s + planned +
                  u"? Its extent is then that of every vertex transformed."_s);
    const QString caption =
        planned + u", metre, reprojected from NAD27 (EPSG:4267)\nTransformed by "_s + operation;
    EXPECT_EQ(Label(), caption);

    window_->setText(Control::cmbAccuracy, u"0.001"_s);
    Click(Control::cmdApply);
    // Comparing just the start allows Apply to put further lines below the caption, while the
    // named transformation must remain.
    EXPECT_TRUE(Label().startsWith(caption)) << Label().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Systems, WindowDatumShift, ::testing::ValuesIn(kDatumCases),
                         [](const auto& info) { return std::string(info.param.name); });

// North Carolina's size in NAD27 added to tracts in UTM 18N: Reproject
// gives the counties as ogr2ogr writes them in UTM 18N, and the copied
// options write both layers into one feature dataset on the domain's grid.
TEST_F(WindowSystemLabel, AddInAnotherSystemIsReprojectedAndBothLayersFitOneFeatureDataset) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString tracts = folder.filePath(u"tracts.shp"_s);
    const QString counties = folder.filePath(u"counties.shp"_s);
    testing::WriteWktLayer("ESRI Shapefile", tracts, "EPSG:32618",
                           {testing::EllipseWkt(586500.25, 4509000.5, 3500, 3000, 90)});
    testing::WriteWktLayer("ESRI Shapefile", counties, "EPSG:4267",
                           {testing::EllipseWkt(-79.9, 35.2, 4.4, 1.35, 360)});

    // The tracts go first because the first import sets the planned system, into which the
    // counties are then transformed.
    Pick(Control::cmdImport, tracts);
    queues_.answers.push_back(MessageAnswer::Ok);
    Pick(Control::cmdAdd, counties);
    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(queues_.messages[0].title, kSystemsTitle);
    EXPECT_EQ(queues_.messages[0].buttons, MessageButtons::ReprojectCancel);
    EXPECT_EQ(
        Label(),
        u"WGS 84 / UTM zone 18N (EPSG:32618), metre, reprojected from NAD27 "
        u"(EPSG:4267)\nTransformed by NAD27 to WGS 84 (4) + UTM zone 18N, accurate to 10 m"_s);
    const Extent reference = Ogr2ogrExtent(counties, "EPSG:32618", folder.path());
    // Stops the test when ogr2ogr failed or wrote no vertices, since the expected boxes would
    // otherwise be built from a meaningless extent.
    ASSERT_LT(reference.minX, reference.maxX);
    OGREnvelope both;
    // Two opposite corners are enough to merge a whole extent; the vertices of the tracts, already
    // in UTM 18N, are merged one by one.
    both.Merge(reference.minX, reference.minY);
    both.Merge(reference.maxX, reference.maxY);
    for (const auto& [x, y] : Vertices(tracts, nullptr)) both.Merge(x, y);
    EXPECT_EQ(Boxes(), BoxesOf({both.MinX, both.MinY, both.MaxX, both.MaxY}));

    Click(Control::cmdFinestFit);
    // Still one message, the question from the Add: Finest Fit must not have raised another.
    ASSERT_EQ(queues_.messages.size(), 1u);
    QMenu* menu = nullptr;
    // Sent to the native window, not to the label, because Qt derives the context menu event from
    // a right click at that level; a click sent straight to a widget delivers the mouse events
    // alone. The label's point is therefore mapped to window coordinates.
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                      W(Control::lblPrecision)->mapTo(window_.get(), QPoint(5, 5)));
    // The menu is still open when the click returns, so it can be fetched here as the active
    // popup.
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    for (QAction* action : menu->actions()) {
        if (action->text() == u"Copy GDAL Layer Options"_s) action->trigger();
    }
    // trigger() runs the action without closing the menu, and an open popup would catch the clicks
    // that follow.
    menu->close();
    const QString options = QGuiApplication::clipboard()->text();
    // Confirms that the menu item really filled the clipboard. The text begins with the target
    // system, so it also makes ogr2ogr reproject the counties below.
    ASSERT_TRUE(options.startsWith(u"-t_srs EPSG:32618 -lco XORIGIN="_s)) << options.toStdString();

    const QString gdb = folder.filePath(u"planned.gdb"_s);
    for (const QString& layer : {tracts, counties}) {
        QProcess ogr2ogr;
        QStringList arguments{u"-f"_s, u"OpenFileGDB"_s};
        // The tracts create the geodatabase; the counties need -update to be written into the
        // existing one.
        if (layer == counties) arguments << u"-update"_s;
        // The copied text is split at spaces into separate arguments, so no option value may
        // contain one. -nln fixes the layer names "tracts" and "counties", by which they are read
        // back below.
        arguments << gdb << layer << u"-nln"_s << QFileInfo(layer).baseName() << options.split(u' ')
                  << u"-lco"_s << u"FEATURE_DATASET=fd"_s;
        ogr2ogr.start(u"ogr2ogr"_s, arguments);
        ASSERT_TRUE(ogr2ogr.waitForFinished(30000));
        EXPECT_EQ(ogr2ogr.exitCode(), 0) << ogr2ogr.readAllStandardError().toStdString();
    }
    const QStringList words = options.split(u' ');
    const auto option = [&](const QString& name) {
        // The equals sign is part of the match, so a name that merely begins the same does not
        // count. For XORIGIN, seven characters long, the value starts at index 8.
        for (const QString& word : words)
            if (word.startsWith(name + u'=')) return TextToNumber(word.mid(name.size() + 1));
        // A missing option gives NaN, which fails each comparison below instead of letting the
        // test pass unnoticed.
        return std::nan("");
    };
    const double originX = option(u"XORIGIN"_s), originY = option(u"YORIGIN"_s);
    const double scale = option(u"XYSCALE"_s);
    for (const char* layer : {"tracts", "counties"}) {
        SCOPED_TRACE(layer);
        const auto vertices = Vertices(gdb, layer);
        ASSERT_FALSE(vertices.empty());
        for (const auto& [x, y] : vertices) {
            for (const auto& [value, origin] : {std::pair{x, originX}, std::pair{y, originY}}) {
                // Counts the grid steps from the origin to the coordinate. With an origin of
                // 500000 and a scale of 1000, the value 500000.25 lies 250 steps away. A negative
                // result would lie before the origin, and the upper bound is 2 to the power of 31.
                const double steps = (value - origin) * scale;
                EXPECT_GE(steps, 0);
                EXPECT_LE(steps, 2147483648.0);
                // A vertex on the grid gives a whole number of steps; the tolerance of a
                // thousandth of a step absorbs floating-point error. 250.0004 passes, 250.4 does
                // not.
                EXPECT_NEAR(steps, std::round(steps), 1e-3) << value;
            }
        }
    }
}

TEST_F(WindowSystemLabel, APickedSystemIsShownKeptAndForgottenByClearAll) {
    {
        // Set up before the click that opens the dialog, as in Pick. The class is given by name,
        // and the braces end the answer's life before the label is checked.
        testing::ModalAnswer<QDialog> answer("tarvik::import::SystemDialog", [](QDialog* dialog) {
            auto* search = dialog->findChild<QLineEdit*>(u"search"_s);
            // Selecting what the field already holds makes the typed code replace it instead of
            // being added to it.
            search->selectAll();
            QTest::keyClicks(search, u"EPSG:32618"_s);
            QTest::keyClick(search, Qt::Key_Return);
        });
        Click(Control::cmdCoordinateSystem);
    }
    EXPECT_EQ(Label(), u"WGS 84 / UTM zone 18N (EPSG:32618), metre"_s);
    EXPECT_TRUE(window_->coordinateSystem().chosen);
    // Data in another system are asked about and read into it.
    queues_.answers.push_back(MessageAnswer::Cancel);
    // Here even the first Import asks, because a picked system counts as the planned one; without
    // a pick, an Import simply takes over the system of its data.
    Pick(Control::cmdImport, fixtures().geojson);
    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(queues_.messages[0].title, kSystemsTitle);
    Click(Control::cmdClearAll);
    EXPECT_EQ(Label(), QString());
    // Both the flag and the system itself must be reset.
    EXPECT_FALSE(window_->coordinateSystem().chosen);
    EXPECT_FALSE(window_->coordinateSystem().system);
}

}  // namespace
}  // namespace tarvik
