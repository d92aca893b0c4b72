/*
 * Drives the catalog dialog over a folder of GDAL fixtures and checks where it stands, what it
 * picks and what its status and details say. Most tests show it without exec(), send typed text,
 * clicks or keys to child widgets found by objectName, then read location(), picked() and the
 * labels. Moves are checked straight after the event, while details come from a worker thread and
 * are read only after WaitForDetails. The picker test runs the dialog modally instead, three times
 * in a row, to follow the remembered folder from one run to the next. The last test needs no
 * dialog and compares the list model's icons.
 */
#include "import/dialog/catalog_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <memory>
#include <optional>

#include "analysis/number_text.h"
#include "import/dialog/catalog_list_model.h"
#include "import/dialog/dialog_catalog_picker.h"
#include "tests/import/catalog_dialog_driver.h"
#include "tests/import/catalog_fixtures_test.h"
#include "tests/import/open_gdal_datasets.h"
#include "tests/support/gdal_fixtures.h"
#include "tests/support/modal_answer.h"
#include "tests/support/qt_printers.h"
#include "tests/support/special_files.h"

namespace tarvik::import {
namespace {

using namespace Qt::Literals::StringLiterals;
using catalog::EntryKind;
using catalog::ItemType;
using testing::GdalFixtures;

class CatalogDialogTest : public testing::CatalogFixturesTest {
  protected:
    // A dialog shown without exec(), so the test can drive it step by step.
    std::unique_ptr<CatalogDialog> Show(const QString& startFolder) {
        auto dialog = std::make_unique<CatalogDialog>(nullptr, startFolder);
        dialog->show();
        // Clicks are aimed with visualRect(), so the window has to be laid out and on screen
        // before a test uses the mouse.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    static QLineEdit* Location(QWidget* dialog) { return testing::LocationField(dialog); }
    static void Enter(QWidget* dialog, const QString& typed) {
        testing::EnterLocation(dialog, typed);
    }
    static QStringList Names(const CatalogDialog& dialog) {
        QStringList names;
        for (int row = 0; row < dialog.model().rowCount(); ++row) {
            names << dialog.model().entry(row).name;
        }
        return names;
    }
    // An unknown name is reported with the names that are listed, which shows at once whether the
    // folder or the name was wrong. ADD_FAILURE does not end the test, so the caller goes on with
    // an invalid index.
    static QModelIndex Row(const CatalogDialog& dialog, const QString& name) {
        for (int row = 0; row < dialog.model().rowCount(); ++row) {
            if (dialog.model().entry(row).name == name) return dialog.model().index(row, 0);
        }
        ADD_FAILURE() << "no item " << name.toStdString() << " in "
                      << Names(dialog).join(u", "_s).toStdString();
        return {};
    }
    static void Click(CatalogDialog& dialog, const QString& name) {
        auto* list = dialog.findChild<QTreeView*>(u"items"_s);
        const QModelIndex index = Row(dialog, name);
        // A row outside the visible part has no point in the viewport to click on, so it is
        // brought into view before its rectangle is asked for.
        list->scrollTo(index);
        // Item views take mouse events on their viewport, and visualRect() is in the viewport's
        // coordinates. The index is in column 0, so the click lands on the name.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    static void DoubleClick(CatalogDialog& dialog, const QString& name) {
        auto* list = dialog.findChild<QTreeView*>(u"items"_s);
        const QModelIndex index = Row(dialog, name);
        list->scrollTo(index);
        const QPoint centre = list->visualRect(index).center();
        // QAbstractItemView accepts a double click only on the item that was pressed last and
        // otherwise treats it as a plain press, so a single click at the same point goes first.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    }
    // The name must be the objectName of a QLabel in the dialog, as the result of findChild is
    // used unchecked.
    static QString Detail(const QWidget& dialog, const char* name) {
        return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    static QString Status(const QWidget& dialog) { return Detail(dialog, "status"); }
    // The details are read on a worker thread; the pane fills when they come.
    static bool WaitForDetails(const CatalogDialog& dialog) {
        return testing::WaitForDetails(dialog);
    }
};

// ---- the location field ----------------------------------------------------

struct EnterCase {
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    QString typed;  // relative to the fixtures folder, where the dialog stands
    // Either the dialog moves there ...
    std::optional<EntryKind> openedKind;
    // A subset: the test looks for each of these among the listed names and ignores other items.
    // An empty list checks nothing.
    QStringList someItems;
    // ... or it picks the item at the typed path, or it stays with a message.
    bool picks;
};

// googletest finds this by argument type and prints the case's name; without it, a failure would
// show the struct as raw bytes.
void PrintTo(const EnterCase& c, std::ostream* out) { *out << c.name; }

// Each row takes one of three branches: openedKind set means the dialog moves, picks means it
// closes with a result, neither means it stays with a message. One level can change the outcome:
// city.gdb/Transport is a feature dataset and opens, while city.gdb/Transport/rails is a layer in
// it and is picked.
const EnterCase kEnterCases[] = {
    {"PlainFolderWithABlankOpens", u"plain folder"_s, EntryKind::Folder, {}, false},
    {"GeopackageOpens",
     u"city.gpkg"_s,
     EntryKind::Container,
     {u"parcels"_s, u"roads"_s, u"owners"_s},
     false},
    {"FileGeodatabaseOpensAsContainer",
     u"city.gdb"_s,
     EntryKind::Container,
     {u"Transport"_s, u"owners"_s, u"parks"_s},
     false},
    {"FeatureDatasetOpens",
     u"city.gdb/Transport"_s,
     EntryKind::FeatureDataset,
     {u"roads"_s, u"rails"_s},
     false},
    {"LayerInContainerIsPicked", u"city.gpkg/parcels"_s, {}, {}, true},
    {"LayerInFeatureDatasetIsPicked", u"city.gdb/Transport/rails"_s, {}, {}, true},
    {"ShapefileIsPicked", u"blocks.shp"_s, {}, {}, true},
    {"TextFileIsPicked", u"notes.txt"_s, {}, {}, true},
    {"MissingFileStays", u"nowhere/missing.shp"_s, {}, {}, false},
    {"MissingLayerInContainerStays", u"city.gpkg/rivers"_s, {}, {}, false},
};

class EnterInLocation : public CatalogDialogTest,
                        public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterInLocation, OpensPicksOrExplains) {
    const EnterCase& c = GetParam();
    auto dialog = Show(fixtures().folder);
    // Must exist before the path is entered, since a pick emits accepted() during the key press
    // and a later spy would miss it.
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    Enter(dialog.get(), At(c.typed));

    if (c.openedKind) {
        EXPECT_EQ(dialog->location().path, At(c.typed));
        EXPECT_EQ(dialog->location().kind, *c.openedKind);
        const QStringList names = Names(*dialog);
        for (const QString& item : c.someItems)
            EXPECT_TRUE(names.contains(item)) << names.join(u", "_s).toStdString();
        EXPECT_TRUE(dialog->isVisible());
        // A move that works leaves no message in the status.
        EXPECT_EQ(Status(*dialog), QString());
    } else if (c.picks) {
        EXPECT_EQ(accepted.count(), 1);
        EXPECT_EQ(dialog->picked(), At(c.typed));
    } else {
        EXPECT_EQ(accepted.count(), 0);
        EXPECT_TRUE(dialog->isVisible());
        // A path that leads nowhere must not move the dialog, not even to the part of it that
        // exists: city.gpkg/rivers leaves it in the fixtures folder, not in city.gpkg.
        EXPECT_EQ(dialog->location().path, fixtures().folder);
        EXPECT_TRUE(Status(*dialog).contains(At(c.typed))) << Status(*dialog).toStdString();
        // And what to do about it.
        EXPECT_TRUE(
            Status(*dialog).endsWith(u". Check the name, or pick the item from the list."_s))
            << Status(*dialog).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(CatalogDialog, EnterInLocation, ::testing::ValuesIn(kEnterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO named like a container is opened as one on Enter: it must be
// refused before GDAL waits on it for a writer.
TEST_F(CatalogDialogTest, ATypedFifoIsRefusedInTheStatusWithoutBlocking) {
    const QTemporaryDir folder;
    const QString fifo = folder.filePath(u"pipe.gpkg"_s);
    testing::MakeFifo(fifo);
    // Set up before the dialog exists, so that it covers every open the dialog may try; fired() is
    // asked only after both paths were entered.
    const testing::FifoWatchdog watchdog(fifo);
    auto dialog = Show(folder.path());
    // The second path treats the FIFO as a container with a layer in it. The message is the same
    // for both, because it names the FIFO and not the typed text.
    for (const QString& typed : {fifo, fifo + u"/parcels"_s}) {
        SCOPED_TRACE(typed.toStdString());
        Enter(dialog.get(), typed);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(Status(*dialog), fifo + u" is not a file or folder that holds data"_s);
    }
    EXPECT_FALSE(watchdog.fired()) << "the dialog blocked opening the FIFO";
}

// The steps build on each other: "Transport" is found only because the step before moved into
// city.gdb, so a relative path is resolved against the current location and not the start folder.
TEST_F(CatalogDialogTest, RelativeAndHomePathsAreResolved) {
    auto dialog = Show(fixtures().folder);
    Enter(dialog.get(), u"city.gdb"_s);
    EXPECT_EQ(dialog->location().path, fixtures().fileGeodatabase);
    Enter(dialog.get(), u"Transport"_s);
    EXPECT_EQ(dialog->location().path, fixtures().fileGeodatabase + u"/Transport"_s);
    Enter(dialog.get(), u"~"_s);
    EXPECT_EQ(dialog->location().path, QDir::homePath());
}

// ---- moving with the mouse and Up -------------------------------------------

TEST_F(CatalogDialogTest, DoubleClickOpensAndUpGoesBack) {
    auto dialog = Show(fixtures().folder);
    auto* up = dialog->findChild<QToolButton*>(u"up"_s);

    DoubleClick(*dialog, u"city.gdb"_s);
    EXPECT_EQ(dialog->location().path, fixtures().fileGeodatabase);
    DoubleClick(*dialog, u"Transport"_s);
    EXPECT_EQ(dialog->location().path, fixtures().fileGeodatabase + u"/Transport"_s);
    EXPECT_EQ(dialog->location().kind, EntryKind::FeatureDataset);
    // The folder to remember stays the one that holds the geodatabase.
    EXPECT_EQ(dialog->folder(), fixtures().folder);

    // Up retraces the way one level at a time: from the feature dataset to its geodatabase, to the
    // folder that holds it, and then to that folder's parent, above where the dialog started.
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(dialog->location().path, fixtures().fileGeodatabase);
    EXPECT_EQ(dialog->location().kind, EntryKind::Container);
    // The list has to be filled again as well, not only the location changed.
    EXPECT_TRUE(Names(*dialog).contains(u"Transport"_s));
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(dialog->location().path, fixtures().folder);
    EXPECT_EQ(dialog->location().kind, EntryKind::Folder);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(dialog->location().path, QFileInfo(fixtures().folder).absolutePath());
    EXPECT_EQ(Location(dialog.get())->text(), dialog->location().path);
}

TEST_F(CatalogDialogTest, EnterInTheListOpensAContainerWithoutPickingIt) {
    auto dialog = Show(fixtures().folder);
    Click(*dialog, u"city.gpkg"_s);
    // Sent to the list, as if it had the focus. The visible dialog and the empty picked() below
    // show that the key did not also accept the dialog.
    QTest::keyClick(dialog->findChild<QTreeView*>(u"items"_s), Qt::Key_Return);
    EXPECT_EQ(dialog->location().path, fixtures().geopackage);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->picked(), std::nullopt);
}

TEST_F(CatalogDialogTest, UpIsDisabledAtTheRoot) {
    auto dialog = Show(QDir::rootPath());
    EXPECT_FALSE(dialog->findChild<QToolButton*>(u"up"_s)->isEnabled());
}

TEST_F(CatalogDialogTest, DoubleClickOnALayerPicksIt) {
    auto dialog = Show(fixtures().geopackage);  // not a folder: falls back to home
    EXPECT_EQ(dialog->location().path, QDir::homePath());
    // The start folder has to be a plain folder, so the geopackage is reached by typing its path.
    Enter(dialog.get(), fixtures().geopackage);
    DoubleClick(*dialog, u"roads"_s);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->picked(), fixtures().geopackage + u"/roads"_s);
}

// ---- selection, details and Select ------------------------------------------

TEST_F(CatalogDialogTest, SelectionFillsTheDetailsAndTheLocation) {
    auto dialog = Show(fixtures().folder);
    Click(*dialog, u"blocks.shp"_s);
    EXPECT_EQ(Location(dialog.get())->text(), fixtures().shapefile);
    ASSERT_TRUE(WaitForDetails(*dialog));
    EXPECT_FALSE(Detail(*dialog, "detailsKind").isEmpty());
    EXPECT_FALSE(Detail(*dialog, "detailsFormat").isEmpty());
    EXPECT_FALSE(Detail(*dialog, "detailsGeometryType").isEmpty());
    EXPECT_FALSE(Detail(*dialog, "detailsFeatureCount").isEmpty());
    // The expected text comes from NumberToText, so the check does not depend on how a number is
    // written. Only the smallest x is looked for.
    EXPECT_TRUE(
        Detail(*dialog, "detailsExtent").contains(NumberToText(testing::kShapefileExtent.minX)))
        << Detail(*dialog, "detailsExtent").toStdString();
    EXPECT_EQ(Detail(*dialog, "detailsMessage"), QString());

    // A broken file: its failure in the pane, nothing left of the item before.
    Click(*dialog, u"truncated.gpkg"_s);
    ASSERT_TRUE(WaitForDetails(*dialog));
    // Message and values exclude each other: blocks.shp had values and an empty message, this file
    // has a message and empty values.
    EXPECT_FALSE(Detail(*dialog, "detailsMessage").isEmpty());
    EXPECT_EQ(Detail(*dialog, "detailsExtent"), QString());
    EXPECT_EQ(Detail(*dialog, "detailsFeatureCount"), QString());
}

TEST_F(CatalogDialogTest, SelectPicksTheSelectionOnly) {
    auto dialog = Show(fixtures().folder);
    auto* select = dialog->findChild<QPushButton*>(u"select"_s);
    EXPECT_EQ(select->text(), u"Select"_s);
    // A plain folder with nothing selected offers nothing to pick.
    EXPECT_FALSE(select->isEnabled());

    // Nor does a container or feature dataset: it is picked where it is listed.
    Enter(dialog.get(), fixtures().fileGeodatabase + u"/Transport"_s);
    EXPECT_FALSE(select->isEnabled());
    Enter(dialog.get(), fixtures().fileGeodatabase);
    EXPECT_FALSE(select->isEnabled());
    // The same dataset that could not be picked from inside can be picked here, as a selected row
    // of its geodatabase.
    Click(*dialog, u"Transport"_s);
    ASSERT_TRUE(select->isEnabled());
    QTest::mouseClick(select, Qt::LeftButton);
    EXPECT_EQ(dialog->picked(), fixtures().fileGeodatabase + u"/Transport"_s);

    // A new dialog, because the first one was accepted and closed by its pick.
    auto again = Show(fixtures().folder);
    Click(*again, u"wells.geojson"_s);
    QTest::mouseClick(again->findChild<QPushButton*>(u"select"_s), Qt::LeftButton);
    EXPECT_EQ(again->picked(), fixtures().geojson);
}

// ---- the real dialog, modal, through the picker ------------------------------

TEST_F(CatalogDialogTest, PickerStartsAtHomeThenWhereTheLastDialogWasLeft) {
    // Points HOME, which QDir::homePath() reads on Unix, at the fixtures for the length of this
    // test. The destructor puts the old value back, which matters because other tests in this
    // process compare against the real home folder.
    struct HomeAt {
        explicit HomeAt(const QString& folder) : saved(qgetenv("HOME")) {
            qputenv("HOME", QFile::encodeName(folder));
        }
        ~HomeAt() { qputenv("HOME", saved); }
        QByteArray saved;
    } home(fixtures().folder);
    QString lastFolder;
    QString lastPickFolder;
    // The picker writes the last folder back into lastFolder, which is how one run hands it to the
    // next, so the string must outlive the picker.
    DialogCatalogPicker picker(nullptr, lastFolder, lastPickFolder);

    QString openedAt;
    QString focused;
    {
        // DoModalOpen() returns only when the dialog closes, so the answer is set up before the
        // call and its callback runs while the dialog is open. Each callback has to end by closing
        // the dialog. The block limits each answer to one run.
        testing::ModalAnswer<CatalogDialog> cancel([&](CatalogDialog* modal) {
            EXPECT_EQ(modal->windowTitle(), u"Locate a Feature Layer"_s);
            openedAt = Location(modal)->text();
            // focusWidget() is null until one of the application's windows is active, so the wait
            // comes before the focus is read.
            EXPECT_TRUE(QTest::qWaitForWindowActive(modal));
            if (QWidget* widget = QApplication::focusWidget()) focused = widget->objectName();
            // Into a feature dataset, then Cancel: the folder of its geodatabase is kept.
            Enter(modal, fixtures().fileGeodatabase + u"/Transport"_s);
            testing::ClickDialogButton(modal, "cancel");
        });
        EXPECT_EQ(picker.DoModalOpen(), std::nullopt);
    }
    EXPECT_EQ(openedAt, fixtures().folder);
    EXPECT_EQ(focused, u"location"_s);
    // The remembered folder is the one on disk that holds city.gdb, although the dialog was left
    // two levels deeper, in Transport.
    EXPECT_EQ(lastFolder, fixtures().folder);

    {
        testing::ModalAnswer<CatalogDialog> escape([&](CatalogDialog* modal) {
            openedAt = Location(modal)->text();
            Enter(modal, fixtures().plainFolder);
            // Escape goes to the dialog itself and, like Cancel, gives no pick but still keeps the
            // folder.
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        EXPECT_EQ(picker.DoModalOpen(), std::nullopt);
    }
    EXPECT_EQ(lastFolder, fixtures().plainFolder);

    {
        testing::ModalAnswer<CatalogDialog> pick([&](CatalogDialog* modal) {
            openedAt = Location(modal)->text();
            // No button is needed: entering a layer's path picks it and closes the dialog, which
            // ends the modal call.
            Enter(modal, fixtures().geopackage + u"/parcels"_s);
        });
        EXPECT_EQ(picker.DoModalOpen(), fixtures().geopackage + u"/parcels"_s);
    }
    // The third run opens where Escape left the second, so a cancelled dialog counts for the next
    // start too.
    EXPECT_EQ(openedAt, fixtures().plainFolder);
}

// ---- icons -----------------------------------------------------------------

TEST(CatalogListModelIcons, EachTypeHasItsOwnIcon) {
    std::vector<QImage> images;
    // Relies on the ItemType values running without gaps from 0 to File as the last one; a type
    // added after File would not be checked.
    for (int type = 0; type <= static_cast<int>(ItemType::File); ++type) {
        const QIcon icon = CatalogListModel::IconFor(static_cast<ItemType>(type));
        ASSERT_FALSE(icon.isNull()) << type;
        // Compared as drawn pixels, since QIcon has no equality operator and two separate icons
        // could still look the same.
        images.push_back(icon.pixmap(16, 16).toImage());
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Starting at i + 1 compares each pair once and no image with itself: for three images, 0
        // with 1, 0 with 2 and 1 with 2.
        for (std::size_t j = i + 1; j < images.size(); ++j) {
            EXPECT_NE(images[i], images[j]) << "types " << i << " and " << j;
        }
    }
}

}  // namespace
}  // namespace tarvik::import
