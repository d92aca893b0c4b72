// What a QGIS or Qt file dialog user reaches for in the catalog dialog: the
// type filter, hidden names, the keys and the tab order, and a details pane
// that shows only the rows that apply.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "import/dialog/catalog_dialog.h"
#include "import/dialog/catalog_list_model.h"
#include "tests/import/catalog_dialog_driver.h"
#include "tests/import/catalog_fixtures_test.h"
#include "tests/support/gdal_fixtures.h"
#include "tests/support/qt_printers.h"

namespace tarvik::import {
namespace {

using namespace Qt::Literals::StringLiterals;

class CatalogKeysTest : public testing::CatalogFixturesTest {
  protected:
    std::unique_ptr<CatalogDialog> Show(const QString& startFolder) {
        auto dialog = std::make_unique<CatalogDialog>(nullptr, startFolder);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }
    static QTreeView* Items(QWidget* dialog) { return dialog->findChild<QTreeView*>(u"items"_s); }
    static QStringList Names(const CatalogDialog& dialog) {
        QStringList names;
        for (int row = 0; row < dialog.model().rowCount(); ++row)
            names << dialog.model().entry(row).name;
        return names;
    }
    static void Select(CatalogDialog& dialog, const QString& name) {
        const int row = static_cast<int>(Names(dialog).indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        Items(&dialog)->setCurrentIndex(dialog.model().index(row, 0));
    }
    static void Touch(const QDir& dir, const QString& name) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }
};

// Three shapefiles among many text files, a hidden folder and a hidden
// shapefile: what the list shows under each filter.
TEST_F(CatalogKeysTest, TheTypeFilterAndCtrlHDecideWhatTheListShows) {
    QTemporaryDir temp;
    const QDir dir(temp.path());
    dir.mkdir(u"data"_s);
    dir.mkdir(u".cache"_s);
    for (const char* base : {"roads", "rivers", "towns"}) {
        for (const char* suffix : {".shp", ".shx", ".dbf", ".prj"})
            Touch(dir, QString::fromLatin1(base) + QString::fromLatin1(suffix));
    }
    Touch(dir, u".old.shp"_s);
    for (int i = 0; i < 300; ++i) Touch(dir, u"log%1.txt"_s.arg(i, 3, 10, QLatin1Char('0')));

    auto dialog = Show(temp.path());
    auto* types = dialog->findChild<QComboBox*>(u"types"_s);
    ASSERT_TRUE(types);
    EXPECT_EQ(types->currentText(), u"GIS datasets"_s);

    const auto withTexts = [](QStringList names) {
        for (int i = 0; i < 300; ++i) names << u"log%1.txt"_s.arg(i, 3, 10, QLatin1Char('0'));
        return names;
    };
    struct Step {
        const char* name;
        int type;    // 0 GIS datasets, 1 All files
        bool ctrlH;  // press Ctrl+H before looking
        QStringList expected;
    };
    const Step steps[] = {
        {"GisDatasets", 0, false, {u"data"_s, u"rivers.shp"_s, u"roads.shp"_s, u"towns.shp"_s}},
        {"HiddenShown",
         0,
         true,
         {u".cache"_s, u"data"_s, u".old.shp"_s, u"rivers.shp"_s, u"roads.shp"_s, u"towns.shp"_s}},
        {"AllFilesWithHidden", 1, false,
         withTexts({u".cache"_s, u"data"_s, u".old.shp"_s, u"rivers.shp"_s, u"roads.shp"_s,
                    u"towns.shp"_s})},
        {"AllFilesHiddenAgain", 1, true,
         withTexts({u"data"_s, u"rivers.shp"_s, u"roads.shp"_s, u"towns.shp"_s})},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        types->setCurrentIndex(step.type);
        if (step.ctrlH) QTest::keyClick(Items(dialog.get()), Qt::Key_H, Qt::ControlModifier);
        QStringList names = Names(*dialog);
        QStringList expected = step.expected;
        // Folders first; the rest by name, as the list sorts.
        EXPECT_EQ(names.size(), expected.size());
        names.sort(Qt::CaseInsensitive);
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(names, expected);
    }
}

// The order Tab walks: where the eye goes first, then the buttons that move
// around. Disabled buttons are in the chain and skipped only while disabled.
TEST_F(CatalogKeysTest, TabWalksLocationPlacesListDetailsSelectCancelThenTheRest) {
    auto dialog = Show(fixtures().folder);
    const QStringList expected = {u"location"_s, u"places"_s, u"items"_s, u"details"_s,
                                  u"select"_s,   u"cancel"_s, u"back"_s,  u"forward"_s,
                                  u"up"_s,       u"types"_s};
    QStringList chain;
    QWidget* widget = dialog->findChild<QLineEdit*>(u"location"_s);
    for (int step = 0; step < 200 && chain.size() < expected.size(); ++step) {
        if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName()) &&
            (widget->focusPolicy() & Qt::TabFocus)) {
            chain << widget->objectName();
        }
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(chain, expected);

    // And with the keyboard: from the location, Tab reaches the places, the
    // list and the details in that order.
    testing::LocationField(dialog.get())->setFocus();
    QStringList tabbed;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        tabbed << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(tabbed, QStringList({u"places"_s, u"items"_s, u"details"_s}));
}

TEST_F(CatalogKeysTest, CtrlLTakesTheFocusToTheLocationWithItsTextSelected) {
    auto dialog = Show(fixtures().folder);
    Items(dialog.get())->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Items(dialog.get())->hasFocus(); }, 2000));
    QTest::keyClick(Items(dialog.get()), Qt::Key_L, Qt::ControlModifier);
    QLineEdit* location = testing::LocationField(dialog.get());
    EXPECT_TRUE(location->hasFocus());
    EXPECT_EQ(location->selectedText(), location->text());
    EXPECT_FALSE(location->text().isEmpty());
}

TEST_F(CatalogKeysTest, UpSelectsTheFolderItCameFrom) {
    auto dialog = Show(fixtures().plainFolder);
    QTest::keyClick(Items(dialog.get()), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(testing::LocationField(dialog.get())->text(), fixtures().folder);
    const QModelIndex current = Items(dialog.get())->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(dialog->model().entry(current.row()).catalogPath, fixtures().plainFolder);
    // Enter goes back in.
    QTest::keyClick(Items(dialog.get()), Qt::Key_Return);
    EXPECT_EQ(testing::LocationField(dialog.get())->text(), fixtures().plainFolder);
}

// A long path of a place is elided in the middle, in the list's width, never
// cut at its end or scrolled to; its tooltip holds it whole.
TEST_F(CatalogKeysTest, APlaceWithALongPathFitsTheListAndItsTooltipHoldsThePath) {
    QTemporaryDir temp;
    const QString deep = temp.path() + u"/a folder with a name far longer than the list is wide"_s +
                         u"/and another one below it, to make the path end differently"_s;
    ASSERT_TRUE(QDir().mkpath(deep));
    auto dialog = std::make_unique<CatalogDialog>(nullptr, fixtures().folder, deep);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    auto* places = dialog->findChild<QListWidget*>(u"places"_s);
    ASSERT_TRUE(places);
    EXPECT_EQ(places->textElideMode(), Qt::ElideMiddle);
    QListWidgetItem* last = places->item(places->count() - 1);
    EXPECT_EQ(last->toolTip(), deep);
    for (int row = 0; row < places->count(); ++row) {
        SCOPED_TRACE(places->item(row)->text().toStdString());
        EXPECT_EQ(places->visualItemRect(places->item(row)).width(), places->viewport()->width());
    }
    EXPECT_FALSE(places->horizontalScrollBar()->isVisible());
}

// At a large font the details overfill the pane: it scrolls up and down,
// never sideways, so that no value is cut off.
TEST_F(CatalogKeysTest, TheDetailsScrollAtALargeFont) {
    auto dialog = std::make_unique<CatalogDialog>(nullptr, fixtures().folder);
    QFont large = dialog->font();
    large.setPointSize(24);
    dialog->setFont(large);
    dialog->resize(900, 320);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    Select(*dialog, QFileInfo(fixtures().geotiff).fileName());
    ASSERT_TRUE(testing::WaitForDetails(*dialog));
    QCoreApplication::processEvents();
    auto* pane = dialog->findChild<QScrollArea*>(u"details"_s);
    ASSERT_TRUE(pane);
    EXPECT_GT(pane->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(pane->horizontalScrollBar()->isVisible());
    // Every value fits the pane's width.
    for (QLabel* label : pane->widget()->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(dialog.get())) continue;
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_LE(label->geometry().right(), pane->viewport()->width());
    }
}

struct DetailsCase {
    const char* name;
    QString testing::GdalFixtures::*item;
    QString below;  // inside that item
    // The rows shown, by their labels' object names, and the kind they read:
    // the inventory's, or inside a container the list's, which tells the
    // geometry.
    QStringList shown;
    QString kind;
    QString listKind;  // the list's Kind column
};

const DetailsCase kDetails[] = {
    {"Shapefile",
     &testing::GdalFixtures::shapefile,
     {},
     {u"detailsKind"_s, u"detailsFormat"_s, u"detailsGeometryType"_s, u"detailsFeatureCount"_s,
      u"detailsCoordinateSystem"_s, u"detailsCoordinateSystemCode"_s, u"detailsUnit"_s,
      u"detailsExtent"_s},
     u"Shapefile layer"_s,
     u"Shapefile"_s},
    {"Raster",
     &testing::GdalFixtures::geotiff,
     {},
     {u"detailsKind"_s, u"detailsFormat"_s, u"detailsCoordinateSystem"_s,
      u"detailsCoordinateSystemCode"_s, u"detailsUnit"_s, u"detailsGridSize"_s,
      u"detailsCellSize"_s, u"detailsExtent"_s},
     u"GeoTIFF raster"_s,
     u"Raster"_s},
    // No coordinate system: said so, rather than a row that is missing.
    {"CsvWithoutCoordinateSystem",
     &testing::GdalFixtures::csv,
     {},
     {u"detailsKind"_s, u"detailsFormat"_s, u"detailsGeometryType"_s, u"detailsFeatureCount"_s,
      u"detailsCoordinateSystem"_s},
     u"CSV layer"_s,
     u"Vector layer"_s},
    {"FeatureClassInAGeoPackage",
     &testing::GdalFixtures::geopackage,
     u"parcels"_s,
     {u"detailsKind"_s, u"detailsFormat"_s, u"detailsGeometryType"_s, u"detailsFeatureCount"_s,
      u"detailsCoordinateSystem"_s, u"detailsCoordinateSystemCode"_s, u"detailsUnit"_s,
      u"detailsExtent"_s},
     u"Polygon feature class"_s,
     u"Polygon feature class"_s},
    // Its header's extent, said to be the file's own, and its grid.
    {"FeatureClassInAFileGeodatabase",
     &testing::GdalFixtures::fileGeodatabase,
     u"parks"_s,
     {u"detailsKind"_s, u"detailsFormat"_s, u"detailsGeometryType"_s, u"detailsFeatureCount"_s,
      u"detailsCoordinateSystem"_s, u"detailsCoordinateSystemCode"_s, u"detailsUnit"_s,
      u"detailsExtent"_s, u"detailsStorageOrigin"_s, u"detailsStorageResolution"_s,
      u"detailsStorageZ"_s, u"detailsStorageM"_s, u"detailsStorageHighPrecision"_s},
     u"Polygon feature class"_s,
     u"Polygon feature class"_s},
};

// Rows that do not apply are hidden, and the Kind row says what the list says.
TEST_F(CatalogKeysTest, TheDetailsShowTheRowsThatApplyAndTheKind) {
    for (const DetailsCase& row : kDetails) {
        SCOPED_TRACE(row.name);
        const QString item = fixtures().*row.item;
        auto dialog = Show(QFileInfo(item).path());
        if (!row.below.isEmpty()) testing::EnterLocation(dialog.get(), item);
        Select(*dialog, row.below.isEmpty() ? QFileInfo(item).fileName() : row.below);
        ASSERT_TRUE(testing::WaitForDetails(*dialog));
        QStringList shown;
        for (QLabel* label : dialog->findChild<QWidget*>(u"details"_s)->findChildren<QLabel*>()) {
            if (label->objectName().startsWith(u"details") && label->isVisibleTo(dialog.get()))
                shown << label->objectName();
        }
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(dialog->findChild<QLabel*>(u"detailsKind"_s)->text(), row.kind);
        const int listRow = Items(dialog.get())->currentIndex().row();
        EXPECT_EQ(
            dialog->model()
                .data(dialog->model().index(listRow, CatalogListModel::KindColumn), Qt::DisplayRole)
                .toString(),
            row.listKind);
        if (row.item == &testing::GdalFixtures::fileGeodatabase) {
            EXPECT_TRUE(dialog->findChild<QLabel*>(u"detailsExtent"_s)
                            ->text()
                            .endsWith(u"\n(as stored in the file)"_s));
        }
        if (row.item == &testing::GdalFixtures::csv) {
            EXPECT_EQ(dialog->findChild<QLabel*>(u"detailsCoordinateSystem"_s)->text(),
                      u"unknown"_s);
        }
    }
}

}  // namespace
}  // namespace tarvik::import
