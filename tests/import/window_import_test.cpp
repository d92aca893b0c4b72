// Import and Add through the real window, the real module and the real
// catalog dialog, answered through its location field.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <array>
#include <memory>

#include "analysis/number_text.h"
#include "tests/import/catalog_dialog_driver.h"
#include "tests/import/open_gdal_datasets.h"
#include "tests/support/gdal_fixtures.h"
#include "tests/support/modal_answer.h"
#include "tests/support/qt_printers.h"
#include "tests/support/special_files.h"
#include "tests/support/window_fixture.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;
using catalog::Extent;
using testing::GdalFixtures;
using testing::QueuedDialogs;

const QString kModuleFolder = QStringLiteral(TARVIK_IMPORT_MODULE_DIR);
// The class of the catalog dialog, which lives in the module.
constexpr char kCatalogDialog[] = "tarvik::import::CatalogDialog";
const QString kLayerFileTitle =
    u"Why would you want to select a layer file (only stores pointers to data)?\r\n"
    u"Please slect a file that stores spatial data!"_s;

class WindowImportTest : public testing::WindowFixture {
  protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        fixtures_ = new GdalFixtures(testing::MakeGdalFixtures(folder_->path()));
    }
    static void TearDownTestSuite() {
        delete fixtures_;
        delete folder_;
    }

    void SetUp() override { Open(std::make_unique<QueuedDialogs>(queues_), {kModuleFolder}); }

    // Each click releases everything it opened, also when it failed.
    void TearDown() override {
        EXPECT_EQ(testing::OpenGdalDatasets(), QStringList());
        WindowFixture::TearDown();
    }

    const GdalFixtures& fixtures() const { return *fixtures_; }

    // Clicks Import or Add; the catalog dialog gets `path` typed into its
    // location field and Enter, and then Select when `thenSelect`.
    // `thenSelect` given: that item of the list opened at `path`, then Select.
    void Pick(Control button, const QString& path, const QString& thenSelect = {}) {
        {
            testing::ModalAnswer<QDialog> answer(kCatalogDialog, [&](QDialog* dialog) {
                EXPECT_EQ(dialog->windowTitle(), u"Locate a Feature Layer"_s);
                EXPECT_EQ(dialog->parentWidget(), window_.get());
                testing::EnterLocation(dialog, path);
                if (thenSelect.isEmpty()) return;
                auto* items = dialog->findChild<QTreeView*>(u"items"_s);
                const QModelIndexList found = items->model()->match(
                    items->model()->index(0, 0), Qt::DisplayRole, thenSelect, 1, Qt::MatchExactly);
                ASSERT_EQ(found.size(), 1);
                items->setCurrentIndex(found.first());
                testing::ClickDialogButton(dialog, "select");
            });
            QTest::mouseClick(W(button), Qt::LeftButton);
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    std::array<QString, 4> Boxes() const {
        return {window_->text(Control::txtMinX), window_->text(Control::txtMaxX),
                window_->text(Control::txtMinY), window_->text(Control::txtMaxY)};
    }
    static std::array<QString, 4> BoxesOf(const Extent& extent) {
        return {NumberToText(extent.minX), NumberToText(extent.maxX), NumberToText(extent.minY),
                NumberToText(extent.maxY)};
    }
    QString Sources() const { return window_->analysisState().varSources; }

  private:
    static inline QTemporaryDir* folder_ = nullptr;
    static inline GdalFixtures* fixtures_ = nullptr;
};

TEST_F(WindowImportTest, ImportAShapefile) {
    Pick(Control::cmdImport, fixtures().shapefile);
    EXPECT_EQ(Boxes(), BoxesOf(testing::kShapefileExtent));
    EXPECT_EQ(Sources(), fixtures().shapefile);
    EXPECT_TRUE(queues_.messages.empty());
}

TEST_F(WindowImportTest, AddTwoGeopackageLayersThenApplyAndSave) {
    Pick(Control::cmdAdd, fixtures().geopackage + u"/parcels"_s);
    EXPECT_EQ(Boxes(), BoxesOf(testing::kParcelsExtent));
    Pick(Control::cmdAdd, fixtures().geopackage + u"/roads"_s);
    // The true extents, not the stale ones the GeoPackage header claims.
    EXPECT_EQ(Boxes(), BoxesOf(testing::kGeopackageExtent));
    const QString sources =
        fixtures().geopackage + u"/parcels, "_s + fixtures().geopackage + u"/roads"_s;
    EXPECT_EQ(Sources(), sources);
    EXPECT_TRUE(queues_.messages.empty());

    window_->setText(Control::cmbAccuracy, u"0.001"_s);
    QTest::mouseClick(window_->widget(Control::cmdApply), Qt::LeftButton);
    const QString report = fixtures().folder + u"/report.txt"_s;
    queues_.saveAnswers.push_back(report);
    QTest::mouseClick(window_->widget(Control::cmdSave), Qt::LeftButton);
    QFile saved(report);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(saved.readAll()).contains(sources));
}

TEST_F(WindowImportTest, ImportAfterAddAsksBeforeOverwriting) {
    Pick(Control::cmdAdd, fixtures().geopackage + u"/parcels"_s);
    queues_.answers.push_back(MessageAnswer::Ok);
    Pick(Control::cmdImport, fixtures().geojson);
    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(queues_.messages[0].title, u"Overwrite Warning"_s);
    EXPECT_EQ(Boxes(), BoxesOf(testing::kGeojsonExtent));
    EXPECT_EQ(Sources(), fixtures().geojson);
}

TEST_F(WindowImportTest, AddTheFeatureDatasetOfAFileGeodatabase) {
    // Listed in its geodatabase, a feature dataset is selected and picked whole.
    Pick(Control::cmdAdd, fixtures().fileGeodatabase, u"Transport"_s);
    EXPECT_EQ(Boxes(), BoxesOf(testing::kTransportExtent));
    EXPECT_EQ(Sources(), fixtures().fileGeodatabase + u"/Transport"_s);
}

struct WrongPickCase {
    const char* name;
    QString GdalFixtures::*file;
    QString relative;  // below that file
    QString text;
    QString title;
    MessageIcon icon;
};

void PrintTo(const WrongPickCase& c, std::ostream* out) { *out << c.name; }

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
    // The fixed description first, then what it means and what to do.
    {"TableWithoutExtentFails", &GdalFixtures::fileGeodatabase, u"/owners"_s,
     u"Exception on dataset\r\n\r\nThe item picked holds no spatial extent: it is a table or "
     u"another dataset without geometry. Pick a feature class, a feature dataset or a raster."_s,
     u"Tarvik"_s, MessageIcon::Error},
};

class WrongPick : public WindowImportTest, public ::testing::WithParamInterface<WrongPickCase> {};

TEST_P(WrongPick, ShowsItsMessageChangesNothingAndLeavesTheWindowUsable) {
    const WrongPickCase& c = GetParam();
    Pick(Control::cmdImport, fixtures().*c.file + c.relative);
    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(queues_.messages[0].text, c.text);
    EXPECT_EQ(queues_.messages[0].title, c.title);
    EXPECT_EQ(queues_.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(queues_.messages[0].icon, c.icon);
    EXPECT_EQ(Boxes(), (std::array{u"Minimum X Value"_s, u"Maximum X Value"_s, u"Minimum Y Value"_s,
                                   u"Maximum Y Value"_s}));
    EXPECT_EQ(Sources(), u"Unknown"_s);

    Pick(Control::cmdImport, fixtures().shapefile);
    EXPECT_EQ(Boxes(), BoxesOf(testing::kShapefileExtent));
}

// Opening a FIFO for reading waits for a writer: for good, unless refused.
TEST_F(WindowImportTest, ATypedFifoIsRefusedWithoutFreezingTheWindow) {
    const QTemporaryDir folder;
    // A name GDAL would open, and one Identify would read as a layer file.
    for (const QString& name : {u"pipe.geojson"_s, u"pipe.lyrx"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString fifo = folder.filePath(name);
        testing::MakeFifo(fifo);
        const testing::FifoWatchdog watchdog(fifo);
        queues_.messages.clear();
        Pick(Control::cmdImport, fifo);
        EXPECT_FALSE(watchdog.fired()) << "the window blocked opening the FIFO";
        ASSERT_EQ(queues_.messages.size(), 1u);
        EXPECT_EQ(queues_.messages[0].text, fifo + u" is not a file or folder that holds data"_s);
        EXPECT_EQ(queues_.messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(Boxes(), (std::array{u"Minimum X Value"_s, u"Maximum X Value"_s,
                                       u"Minimum Y Value"_s, u"Maximum Y Value"_s}));
    }
    Pick(Control::cmdImport, fixtures().shapefile);
    EXPECT_EQ(Boxes(), BoxesOf(testing::kShapefileExtent));
}

INSTANTIATE_TEST_SUITE_P(WindowImport, WrongPick, ::testing::ValuesIn(kWrongPicks),
                         [](const auto& info) { return std::string(info.param.name); });

// The label that tells the extent's coordinate system, through real clicks.
class WindowSystemLabel : public WindowImportTest {
  protected:
    QString Label() const { return window_->caption(Control::lblCoordinateSystem); }
    void Click(Control button) { QTest::mouseClick(W(button), Qt::LeftButton); }
};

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

    queues_.answers.push_back(MessageAnswer::Cancel);
    Pick(Control::cmdAdd, fixtures().shapefile);
    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(queues_.messages[0].title, kSystemsTitle);
    EXPECT_EQ(queues_.messages[0].text,
              u"The extent is in WGS 84 / UTM zone 32N (EPSG:32632), but "_s +
                  fixtures().shapefile +
                  u" is in ETRS89 / UTM zone 32N (EPSG:25832).\r\n"
                  u"Adding it mixes two coordinate systems into one extent."_s);
    EXPECT_EQ(queues_.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(queues_.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(Boxes(), BoxesOf(testing::kGeopackageExtent));
    EXPECT_EQ(Label(), u"WGS 84 / UTM zone 32N (EPSG:32632), metre"_s);

    queues_.answers.push_back(MessageAnswer::Ok);
    Pick(Control::cmdAdd, fixtures().shapefile);
    EXPECT_EQ(queues_.messages.size(), 2u);
    EXPECT_EQ(Label(), u"mixed coordinate systems"_s);
    EXPECT_TRUE(Sources().endsWith(fixtures().shapefile));

    Click(Control::cmdClearAll);
    EXPECT_EQ(Label(), QString());
}

TEST_F(WindowSystemLabel, ApplyAddsTheGroundSizeOfAnAngularAccuracyOnly) {
    Pick(Control::cmdImport, fixtures().geojson);
    window_->setText(Control::cmbAccuracy, u"0.001"_s);
    Click(Control::cmdApply);
    EXPECT_EQ(Label(), kWgs84 + u"\n0.001 degree is about 111 m at the equator"_s);
    const QString report = window_->analysisState().strAnalysis;
    EXPECT_FALSE(report.contains(u"equator"_s));

    // A buffer past the poles and the antimeridian is said, and stops nothing.
    Click(Control::rbtIsotropic);
    window_->setText(Control::txtIBuffer, u"200"_s);
    Click(Control::cmdApply);
    EXPECT_TRUE(queues_.messages.empty());
    EXPECT_EQ(Label(),
              kWgs84 +
                  u"\n0.001 degree is about 111 m at the equator"
                  u"\nThe buffered extent leaves longitudes -180..180 and latitudes -90..90"_s);
    Click(Control::rbtNone);

    Pick(Control::cmdImport, fixtures().shapefile);
    Click(Control::cmdApply);
    EXPECT_EQ(Label(), kEtrs32);
    EXPECT_TRUE(queues_.messages.empty());
}

// New data make the figures on screen belong to the previous inputs, with
// the boxes and the system changed; only the next Apply makes them current.
TEST_F(WindowSystemLabel, ImportAndAddAfterApplyMarkTheFiguresAsThePreviousInputs) {
    const auto stale = [this] { return W(Control::lblStale)->isVisible(); };
    Pick(Control::cmdImport, fixtures().shapefile);
    window_->setText(Control::cmbAccuracy, u"0.001"_s);
    Click(Control::cmdApply);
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
    Click(Control::cmdClearAll);
    EXPECT_FALSE(stale());
}

}  // namespace
}  // namespace tarvik
