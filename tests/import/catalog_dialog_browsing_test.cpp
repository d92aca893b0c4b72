// What a file dialog gives and the catalog dialog gives too: sortable
// columns, completion, keys for Up, Back and Forward, places, details read
// without blocking, and a name for every control.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <memory>

#include "import/dialog/catalog_dialog.h"
#include "import/dialog/catalog_list_model.h"
#include "import/dialog/dialog_catalog_picker.h"
#include "tests/import/catalog_dialog_driver.h"
#include "tests/import/catalog_fixtures_test.h"
#include "tests/import/open_gdal_datasets.h"
#include "tests/support/gdal_fixtures.h"
#include "tests/support/modal_answer.h"
#include "tests/support/qt_printers.h"

namespace tarvik::import {
namespace {

using namespace Qt::Literals::StringLiterals;
using catalog::EntryKind;
using testing::GdalFixtures;

// Fixture for driving a shown CatalogDialog with real mouse and key events. Show opens the dialog,
// Names lists the model's rows in their current order, and Click and DoubleClick turn an entry's
// name into a row through Names, then into a point in the list's viewport. Since every lookup goes
// through the model at the time of the call, the helpers keep working after a sort or a change of
// folder. The catalog files come from the base fixture.
class CatalogBrowsingTest : public testing::CatalogFixturesTest {
  protected:
    // The returned dialog belongs to the test, has no parent and closes when the pointer is reset
    // or goes out of scope. An empty `lastPickFolder` stands for no earlier pick.
    std::unique_ptr<CatalogDialog> Show(const QString& startFolder,
                                        const QString& lastPickFolder = {}) {
        auto dialog = std::make_unique<CatalogDialog>(nullptr, startFolder, lastPickFolder);
        dialog->show();
        // Focus checks and key events need the active window, so this waits for it. EXPECT rather
        // than ASSERT, because a fatal assertion cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }
    static QTreeView* Items(QWidget* dialog) { return dialog->findChild<QTreeView*>(u"items"_s); }
    static QToolButton* Button(QWidget* dialog, const QString& name) {
        return dialog->findChild<QToolButton*>(name);
    }
    // The position of a name in the result is its row in the model, which Click and DoubleClick
    // rely on. The order is the one the current sorting gives.
    static QStringList Names(const CatalogDialog& dialog) {
        QStringList names;
        for (int row = 0; row < dialog.model().rowCount(); ++row)
            names << dialog.model().entry(row).name;
        return names;
    }
    // Selects an entry as a user would; with Qt::ControlModifier it toggles the entry instead. It
    // returns void so that ASSERT_GE can be used, and a failed assertion leaves only this helper,
    // not the calling test.
    static void Click(CatalogDialog& dialog, const QString& name,
                      Qt::KeyboardModifiers modifiers = {}) {
        QTreeView* list = Items(&dialog);
        const int row = static_cast<int>(Names(dialog).indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        const QModelIndex index = dialog.model().index(row, 0);
        // A row outside the visible part would have its rectangle outside the viewport, and the
        // click would miss it.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                          list->visualRect(index).center());
    }
    // Opens an entry. The row must already be in view, as nothing scrolls to it here.
    static void DoubleClick(CatalogDialog& dialog, const QString& name) {
        QTreeView* list = Items(&dialog);
        const int row = static_cast<int>(Names(dialog).indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        // Taken before any click, because opening the entry replaces the rows that the rectangle
        // is worked out from.
        const QPoint centre = list->visualRect(dialog.model().index(row, 0)).center();
        // The view counts a double click only on the item that was pressed before it, so a plain
        // click goes first.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    }
    // Clicks the middle of a column's header, away from the edges where a press would resize the
    // section. A section that starts at 100 and is 80 wide is clicked at x = 140.
    static void ClickHeader(QWidget* dialog, int column) {
        QHeaderView* header = Items(dialog)->header();
        const QPoint centre(
            header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    }
    // The text a details label shows now. `name` must be the object name of a QLabel in the
    // dialog, because the label is used without a check.
    static QString Detail(const QWidget& dialog, const char* name) {
        return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
};

// ---- columns and sorting ----------------------------------------------------

void Write(const QDir& dir, const QString& name, int bytes, const QDateTime& modified) {
    // Creates a file of exactly `bytes` bytes with a set modification time, so that the size and
    // time columns have known orders. The time can only be set while the file is open, hence
    // before `file` goes out of scope.
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
    ASSERT_TRUE(file.flush());  // else closing writes again and the time is now
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Clicks through the columns in turn, each step starting from the sorting the last one left, so
// the order of the steps matters. After each click it checks both the order of the rows and that
// the selection is still on the same file.
TEST_F(CatalogBrowsingTest, HeaderClicksSortFoldersStayFirstAndTheSelectionFollows) {
    QTemporaryDir temp;
    const QDir dir(temp.path());
    // x first: by time as by name, whatever the clock's grain.
    dir.mkdir(u"x"_s);
    dir.mkdir(u"y"_s);
    // A fixed day in the past, from which the three files get times one, two and three days later.
    const QDateTime day(QDate(2020, 5, 1), QTime(12, 0));
    // Each column orders these three differently from the others and from their names.
    Write(dir, u"a.lyrx"_s, 30, day.addDays(2));  // Layer file
    Write(dir, u"b.csv"_s, 10, day.addDays(1));   // Vector layer
    Write(dir, u"c.tif"_s, 20, day.addDays(3));   // Raster

    // One header click and the names expected from top to bottom after it.
    struct Step {
        int column;
        QStringList expected;
    };
    using M = CatalogListModel;
    // A first click on a column sorts it ascending, a second one in a row descending. By size the
    // files go b (10), c (20), a (30), and the second click turns this into a, c, b. The folders
    // swap too, y before x, but stay above the files. By time the order is b, a, c, and by kind
    // Layer file, Raster, Vector layer, which is a, c, b.
    const Step steps[] = {
        {M::SizeColumn, {u"x"_s, u"y"_s, u"b.csv"_s, u"c.tif"_s, u"a.lyrx"_s}},
        {M::SizeColumn, {u"y"_s, u"x"_s, u"a.lyrx"_s, u"c.tif"_s, u"b.csv"_s}},  // descending
        {M::ModifiedColumn, {u"x"_s, u"y"_s, u"b.csv"_s, u"a.lyrx"_s, u"c.tif"_s}},
        {M::KindColumn, {u"x"_s, u"y"_s, u"a.lyrx"_s, u"c.tif"_s, u"b.csv"_s}},
        {M::NameColumn, {u"x"_s, u"y"_s, u"a.lyrx"_s, u"b.csv"_s, u"c.tif"_s}},
    };
    auto dialog = Show(temp.path());
    QHeaderView* header = Items(dialog.get())->header();
    EXPECT_EQ(header->count(), 4);
    QStringList titles;
    for (int column = 0; column < header->count(); ++column)
        titles << dialog->model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(titles, QStringList({u"Name"_s, u"Kind"_s, u"Size"_s, u"Modified"_s}));
    // Before any header click the list is in ascending name order, the same as after the last
    // step.
    EXPECT_EQ(Names(*dialog), steps[4].expected);

    // c.tif starts in row 4, counted from 0, and moves to rows 3, 3, 4, 3 and 4 over the steps. A
    // selection that stuck to its row number would end up on another file.
    Click(*dialog, u"c.tif"_s);
    for (const Step& step : steps) {
        ClickHeader(dialog.get(), step.column);
        EXPECT_EQ(Names(*dialog), step.expected) << "column " << step.column;
        const QModelIndexList selected = Items(dialog.get())->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(dialog->model().entry(selected.first().row()).name, u"c.tif"_s);
    }

    // The order holds for the next folder and the way back.
    ClickHeader(dialog.get(), M::SizeColumn);
    // Folder x is empty, so the order can only be seen after going back. The last click was the
    // first on Size after Name, hence ascending, as in the first step.
    DoubleClick(*dialog, u"x"_s);
    ASSERT_EQ(dialog->location().path, dir.filePath(u"x"_s));
    QTest::mouseClick(Button(dialog.get(), u"back"_s), Qt::LeftButton);
    EXPECT_EQ(Names(*dialog), steps[0].expected);
}

// Checks the cells' text through the model, first in a folder and then inside a GeoPackage, where
// the kind describes each layer and not a file format.
TEST_F(CatalogBrowsingTest, KindSizeAndModifiedColumnsShowTheListing) {
    auto dialog = Show(fixtures().folder);
    const QStringList names = Names(*dialog);
    // Finds the row by name, so the checks do not depend on the sort order. `names` holds the
    // folder's rows and is valid only until the location changes.
    const auto cell = [&](const QString& name, int column) {
        return dialog->model()
            .index(static_cast<int>(names.indexOf(name)), column)
            .data(Qt::DisplayRole)
            .toString();
    };
    EXPECT_EQ(cell(u"blocks.shp"_s, CatalogListModel::KindColumn), u"Shapefile"_s);
    EXPECT_EQ(cell(u"wells.geojson"_s, CatalogListModel::KindColumn), u"GeoJSON"_s);
    EXPECT_EQ(cell(u"city.gpkg"_s, CatalogListModel::KindColumn), u"GeoPackage"_s);
    EXPECT_EQ(cell(u"city.gdb"_s, CatalogListModel::KindColumn), u"File geodatabase"_s);
    // Only checked for having some text, so the test does not depend on how sizes and times are
    // written. The geodatabase is a folder on disk, and its size cell stays empty.
    EXPECT_FALSE(cell(u"blocks.shp"_s, CatalogListModel::SizeColumn).isEmpty());
    EXPECT_FALSE(cell(u"blocks.shp"_s, CatalogListModel::ModifiedColumn).isEmpty());
    EXPECT_EQ(cell(u"city.gdb"_s, CatalogListModel::SizeColumn), QString());

    testing::EnterLocation(dialog.get(), fixtures().geopackage);
    // The model now holds the layers of the GeoPackage, so the rows must be looked up in a fresh
    // list of names.
    const QStringList layers = Names(*dialog);
    const auto layerKind = [&](const QString& name) {
        return dialog->model()
            .index(static_cast<int>(layers.indexOf(name)), CatalogListModel::KindColumn)
            .data(Qt::DisplayRole)
            .toString();
    };
    EXPECT_EQ(layerKind(u"parcels"_s), u"Polygon feature class"_s);
    EXPECT_EQ(layerKind(u"roads"_s), u"Line feature class"_s);
    // A layer without geometry is listed as a table, next to the feature classes.
    EXPECT_EQ(layerKind(u"owners"_s), u"Table"_s);
}

// ---- completion ----------------------------------------------------------------

TEST_F(CatalogBrowsingTest, CompletionOffersTheTypedFoldersNames) {
    // `typed` replaces the whole text of the location field, and `offered` is the full list of
    // completions in order. An empty list also means that no popup may show.
    struct Case {
        const char* name;
        QString typed;
        QStringList offered;
    };
    const QString folder = fixtures().folder;
    // Completions take the form of what was typed: an absolute path gets absolute paths, and "ci"
    // gets bare names from the shown folder. Inside the geodatabase folder nothing is offered, and
    // "bl" gives the shapefile alone without the files that belong to it.
    const Case cases[] = {
        {"Absolute", folder + u"/ci"_s, {folder + u"/city.gdb"_s, folder + u"/city.gpkg"_s}},
        {"RelativeToTheShownFolder", u"ci"_s, {u"city.gdb"_s, u"city.gpkg"_s}},
        {"FolderNames", folder + u"/plain f"_s, {folder + u"/plain folder"_s}},
        {"NothingInsideAGeodatabaseFolder", folder + u"/city.gdb/a"_s, {}},
        {"DatasetsNotTheirSideFiles", folder + u"/bl"_s, {folder + u"/blocks.shp"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so that no typed text or open popup carries over from the
        // one before.
        auto dialog = Show(folder);
        QLineEdit* location = testing::LocationField(dialog.get());
        // The field already holds the shown path. With all of it selected, the first key replaces
        // it instead of adding to it.
        location->selectAll();
        // Typed key by key because a QLineEdit starts its completer on edits by the user, not on
        // setText.
        QTest::keyClicks(location, c.typed);
        QCompleter* completer = location->completer();
        ASSERT_NE(completer, nullptr);
        QStringList offered;
        // setCurrentRow returns false once the row is past the last completion, which ends the
        // loop. With no completions it ends at once and `offered` stays empty.
        for (int row = 0; completer->setCurrentRow(row); ++row)
            offered << completer->currentCompletion();
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(completer->popup()->isVisible(), !c.offered.isEmpty());
    }
}

// The typed path lacks the last letter of "city.gpkg", so the dialog can reach the GeoPackage only
// by taking the completion.
TEST_F(CatalogBrowsingTest, EnterWithTheCompletionsUpStillOpensTheTypedPath) {
    auto dialog = Show(fixtures().folder);
    QLineEdit* location = testing::LocationField(dialog.get());
    location->selectAll();
    QTest::keyClicks(location, fixtures().folder + u"/city.gpk"_s);
    QAbstractItemView* popup = location->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    // Down picks the one completion, and Enter goes there, as a typed Enter does.
    QTest::keyClick(popup, Qt::Key_Down);
    // Both keys go to the popup, which has the keyboard while it is open. One Enter has to take
    // the completion, close the popup and open the location.
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(dialog->location().path, fixtures().geopackage);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(Names(*dialog).contains(u"parcels"_s));
}

// ---- keys, Back and Forward ---------------------------------------------------

TEST_F(CatalogBrowsingTest, BackspaceInTheListAndAltUpGoUp) {
    // Starts two levels below the fixture folder, at a feature dataset in the geodatabase, so that
    // there are enough levels for each way of going up.
    auto dialog = Show(fixtures().fileGeodatabase + u"/Transport"_s);
    testing::EnterLocation(dialog.get(), fixtures().fileGeodatabase + u"/Transport"_s);
    ASSERT_EQ(dialog->location().kind, EntryKind::FeatureDataset);
    QTreeView* list = Items(dialog.get());
    Click(*dialog, u"roads"_s);
    // Backspace means Up only in the list, so the click must have moved the focus there first.
    ASSERT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(dialog->location().path, fixtures().fileGeodatabase);
    EXPECT_EQ(dialog->location().kind, EntryKind::Container);

    // In the location field Backspace edits the text; Alt+Up goes up.
    QLineEdit* location = testing::LocationField(dialog.get());
    QTest::mouseClick(location, Qt::LeftButton);
    // Puts the cursor at the end without selecting, since the mouse click may have set it anywhere
    // in the text. Backspace then removes exactly the last character.
    location->end(false);
    QTest::keyClick(location, Qt::Key_Backspace);
    EXPECT_EQ(dialog->location().path, fixtures().fileGeodatabase);
    // The text is one character shorter while the dialog still shows the geodatabase: editing
    // alone does not navigate.
    EXPECT_EQ(location->text(), fixtures().fileGeodatabase.chopped(1));
    QTest::keyClick(location, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(dialog->location().path, fixtures().folder);
    QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(dialog->location().path, QFileInfo(fixtures().folder).absolutePath());
}

// Walks one history through a table of steps. Each step starts where the one before ended, so none
// can be moved or left out without changing those after it.
TEST_F(CatalogBrowsingTest, BackAndForwardWalkTheVisits) {
    auto dialog = Show(fixtures().folder);
    QToolButton* back = Button(dialog.get(), u"back"_s);
    QToolButton* forward = Button(dialog.get(), u"forward"_s);
    QLineEdit* location = testing::LocationField(dialog.get());
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());

    const QString gdb = fixtures().fileGeodatabase;
    // The two double clicks make the history folder, city.gdb, Transport, with Transport as the
    // current visit.
    DoubleClick(*dialog, u"city.gdb"_s);
    DoubleClick(*dialog, u"Transport"_s);
    ASSERT_EQ(dialog->location().path, gdb + u"/Transport"_s);

    struct Step {
        const char* how;
        std::function<void()> act;
        QString path;
        bool backEnabled, forwardEnabled;
    };
    // After Back, Back, Forward and Forward the walk is at Transport again, and one more Alt+Right
    // changes nothing. Up adds a fourth visit: folder, gdb, Transport, gdb. Two Backs lead to the
    // second entry, and the new place then replaces all that follows it: folder, gdb, plain
    // folder. Back from there is gdb, with the plain folder ahead.
    const Step steps[] = {
        {"Back", [&] { QTest::mouseClick(back, Qt::LeftButton); }, gdb, true, true},
        {"Alt+Left", [&] { QTest::keyClick(location, Qt::Key_Left, Qt::AltModifier); },
         fixtures().folder, false, true},
        {"Forward", [&] { QTest::mouseClick(forward, Qt::LeftButton); }, gdb, true, true},
        {"Alt+Right", [&] { QTest::keyClick(location, Qt::Key_Right, Qt::AltModifier); },
         gdb + u"/Transport"_s, true, false},
        {"Alt+Right at the end", [&] { QTest::keyClick(location, Qt::Key_Right, Qt::AltModifier); },
         gdb + u"/Transport"_s, true, false},
        {"Up is a visit", [&] { QTest::mouseClick(Button(dialog.get(), u"up"_s), Qt::LeftButton); },
         gdb, true, false},
        {"Back from Up", [&] { QTest::mouseClick(back, Qt::LeftButton); }, gdb + u"/Transport"_s,
         true, true},
        {"Back twice", [&] { QTest::mouseClick(back, Qt::LeftButton); }, gdb, true, true},
        // Going somewhere new drops what lay ahead.
        {"New place", [&] { testing::EnterLocation(dialog.get(), fixtures().plainFolder); },
         fixtures().plainFolder, true, false},
        {"Back to where it branched", [&] { QTest::mouseClick(back, Qt::LeftButton); }, gdb, true,
         true},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(dialog->location().path, step.path) << step.how;
        // The text in the location field must follow every move, also those made with the buttons.
        EXPECT_EQ(location->text(), step.path) << step.how;
        EXPECT_EQ(back->isEnabled(), step.backEnabled) << step.how;
        EXPECT_EQ(forward->isEnabled(), step.forwardEnabled) << step.how;
    }
}

// ---- places ----------------------------------------------------------------------

TEST_F(CatalogBrowsingTest, PlacesOpenHomeTheRootAndTheLastPick) {
    // The second folder is the one of the last pick, and it is what makes the "Last pick" place
    // appear.
    auto dialog = Show(fixtures().folder, fixtures().plainFolder);
    auto* places = dialog->findChild<QListWidget*>(u"places"_s);
    ASSERT_NE(places, nullptr);
    // Requires exactly one place with the label, so a duplicate fails as well as a missing one.
    // The assertion leaves only the lambda.
    const auto clickPlace = [&](const QString& label) {
        const QList<QListWidgetItem*> found = places->findItems(label, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << label.toStdString();
        QTest::mouseClick(places->viewport(), Qt::LeftButton, {},
                          places->visualItemRect(found.first()).center());
    };
    clickPlace(u"Last pick"_s);
    EXPECT_EQ(dialog->location().path, fixtures().plainFolder);
    clickPlace(u"Home"_s);
    EXPECT_EQ(dialog->location().path, QDir::homePath());
    clickPlace(u"File system"_s);
    EXPECT_EQ(dialog->location().path, QDir::rootPath());
    // Opening a place counts as a visit like any other: Back from the root returns to Home, the
    // place opened just before.
    QTest::mouseClick(Button(dialog.get(), u"back"_s), Qt::LeftButton);
    EXPECT_EQ(dialog->location().path, QDir::homePath());

    // Without a last pick folder the entry is left out altogether.
    auto noPickYet = Show(fixtures().folder);
    EXPECT_TRUE(noPickYet->findChild<QListWidget*>(u"places"_s)
                    ->findItems(u"Last pick"_s, Qt::MatchExactly)
                    .isEmpty());
}

// Runs the picker twice, first with a pick and then with a cancel, and follows `lastPickFolder`
// through both. The picker writes to this variable, so it must outlive the picker.
TEST_F(CatalogBrowsingTest, TheNextDialogOffersTheFolderOfTheLastPick) {
    QString lastFolder = fixtures().plainFolder;
    QString lastPickFolder;
    DialogCatalogPicker picker(nullptr, lastFolder, lastPickFolder);
    {
        // Typed while standing elsewhere: the pick's own folder counts.
        testing::ModalAnswer<CatalogDialog> pick([&](CatalogDialog* modal) {
            testing::EnterLocation(modal, fixtures().geopackage + u"/parcels"_s);
        });
        ASSERT_EQ(picker.DoModalOpen(), fixtures().geopackage + u"/parcels"_s);
    }
    // The folder that holds the GeoPackage file, neither the GeoPackage itself nor the plain
    // folder the dialog started in.
    EXPECT_EQ(lastPickFolder, fixtures().folder);
    QStringList offered;
    {
        testing::ModalAnswer<CatalogDialog> look([&](CatalogDialog* modal) {
            auto* places = modal->findChild<QListWidget*>(u"places"_s);
            // The label is the same for every pick; the folder it leads to is kept in the item's
            // user role.
            for (QListWidgetItem* item : places->findItems(u"Last pick"_s, Qt::MatchExactly))
                offered << item->data(Qt::UserRole).toString();
            testing::ClickDialogButton(modal, "cancel");
        });
        EXPECT_EQ(picker.DoModalOpen(), std::nullopt);
    }
    EXPECT_EQ(offered, QStringList{fixtures().folder});
    EXPECT_EQ(lastPickFolder, fixtures().folder);  // a cancel picks nothing
}

// ---- details -----------------------------------------------------------------------

TEST_F(CatalogBrowsingTest, DetailsAreReadWhileTheDialogGoesOn) {
    // Follows one slow read through its three ends: shown when done, dropped when the selection is
    // gone, and left behind by a closed dialog.
    QTemporaryDir temp;
    const QString big = temp.filePath(u"big.geojson"_s);
    testing::MakePointsGeojson(big, 20000, testing::kGeojsonExtent);
    // This file is only there to be selected in between; its details are not checked.
    QFile::copy(fixtures().shapefile, temp.filePath(u"blocks.shp"_s));

    auto dialog = Show(temp.path());
    Click(*dialog, u"big.geojson"_s);
    // The click returns before the file is read.
    EXPECT_EQ(Detail(*dialog, "detailsMessage"), u"Reading..."_s);
    // While the message stands, the details fields are blank.
    EXPECT_EQ(Detail(*dialog, "detailsKind"), QString());
    ASSERT_TRUE(testing::WaitForDetails(*dialog));
    EXPECT_EQ(Detail(*dialog, "detailsKind"), u"GeoJSON layer"_s);
    EXPECT_EQ(Detail(*dialog, "detailsGeometryType"), u"Point"_s);
    EXPECT_EQ(Detail(*dialog, "detailsFeatureCount"), u"20000"_s);
    EXPECT_EQ(Detail(*dialog, "detailsMessage"), QString());

    // Unselected before its details come: they are dropped.
    Click(*dialog, u"blocks.shp"_s);
    Click(*dialog, u"big.geojson"_s);
    // Ctrl+click on the selected row takes it out of the selection, so nothing is selected while
    // the reads are still to finish.
    Click(*dialog, u"big.geojson"_s, Qt::ControlModifier);
    ASSERT_TRUE(Items(dialog.get())->selectionModel()->selectedRows().isEmpty());
    // Waits until the reading is over, so a late result would have had its chance to fill the
    // labels. The message must be blank too, with no "Reading..." left behind.
    ASSERT_TRUE(testing::WaitForDetails(*dialog));
    for (const char* label : {"detailsKind", "detailsFeatureCount", "detailsMessage"})
        EXPECT_EQ(Detail(*dialog, label), QString()) << label;

    // Closed while reading: the read ends on its own and nothing is left open.
    Click(*dialog, u"big.geojson"_s);
    dialog.reset();
    // Waits for the reader to go idle before it asks GDAL for open datasets, since the read may
    // outlast the dialog.
    EXPECT_EQ(testing::OpenGdalDatasetsOnceIdle(), QStringList());
}

// Reads a raster first and a vector layer after it in the same dialog, so fields that only a
// raster fills must also be cleared again.
TEST_F(CatalogBrowsingTest, DetailsShowTheCodeTheUnitTheGridAndAStoredExtent) {
    auto dialog = Show(fixtures().folder);
    Click(*dialog, u"dem.tif"_s);
    ASSERT_TRUE(testing::WaitForDetails(*dialog));
    // The kind as the inventory names it; the list says only "Raster".
    EXPECT_EQ(Detail(*dialog, "detailsKind"), u"GeoTIFF raster"_s);
    EXPECT_EQ(Detail(*dialog, "detailsCoordinateSystemCode"), u"EPSG:32632"_s);
    EXPECT_EQ(Detail(*dialog, "detailsUnit"), u"metre"_s);
    EXPECT_EQ(Detail(*dialog, "detailsGridSize"),
              u"%1 by %2 cells"_s.arg(testing::kGeotiffColumns).arg(testing::kGeotiffRows));
    EXPECT_TRUE(Detail(*dialog, "detailsCellSize").endsWith(u" metre"_s))
        << Detail(*dialog, "detailsCellSize").toStdString();
    // The note about a stored extent belongs only to extents taken from the file's own record, as
    // for the layer below.
    EXPECT_FALSE(Detail(*dialog, "detailsExtent").contains(u"stored"_s));

    testing::EnterLocation(dialog.get(), fixtures().geopackage);
    Click(*dialog, u"parcels"_s);
    ASSERT_TRUE(testing::WaitForDetails(*dialog));
    // Inside a container the list's kind tells the geometry.
    EXPECT_EQ(Detail(*dialog, "detailsKind"), u"Polygon feature class"_s);
    EXPECT_TRUE(Detail(*dialog, "detailsExtent").endsWith(u"\n(as stored in the file)"_s))
        << Detail(*dialog, "detailsExtent").toStdString();
    // Blank again although the raster filled it just before: a vector layer has no grid.
    EXPECT_EQ(Detail(*dialog, "detailsGridSize"), QString());
}

// ---- accessible names ----------------------------------------------------------

// A screen reader hears a label as its name: the message or the value it
// shows, never a fixed word in its place.
TEST_F(CatalogBrowsingTest, EveryControlHasANameAndEveryLabelReadsWhatItShows) {
    auto dialog = Show(fixtures().folder);
    // The path does not exist, so the dialog has a message to show, and the list stays on the
    // folder, where the next click finds the shapefile.
    testing::EnterLocation(dialog.get(), fixtures().folder + u"/missing"_s);
    Click(*dialog, u"blocks.shp"_s);
    ASSERT_TRUE(testing::WaitForDetails(*dialog));
    // Counted so that the test cannot pass by finding nothing to check. Nine labels are the status
    // and a caption and a value for four rows: 1 + 2 * 4.
    int controls = 0;
    int labels = 0;
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        // Asks whether the widget would show with the dialog, which passes over hidden ones such
        // as rows this dataset does not fill.
        if (!widget->isVisibleTo(dialog.get())) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        const QString name = accessible->text(QAccessible::Name);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            ++labels;
            EXPECT_EQ(name, label->text()) << widget->objectName().toStdString();
            continue;
        }
        // Buttons, line edits and item views need a name. A QHeaderView is an item view too but
        // only a part of the list, and the completer's popup belongs to the location field, so
        // both are left out.
        const bool control =
            qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
            (qobject_cast<QAbstractItemView*>(widget) && !qobject_cast<QHeaderView*>(widget) &&
             widget != testing::LocationField(dialog.get())->completer()->popup());
        if (!control) continue;
        ++controls;
        EXPECT_FALSE(name.isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    }
    // Location, Back, Forward, Up, places, items, Select, Cancel.
    EXPECT_GE(controls, 8);
    // The status, and a caption and a value for each row a shapefile fills.
    EXPECT_GE(labels, 9);
}

}  // namespace
}  // namespace tarvik::import
