// The catalog dialog on a real PostGIS server: the Databases place, a
// connection's schemas, a schema's tables, details, the password prompt,
// and a connection that fails leaving the dialog as it was.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include "analysis/analysis_state.h"
#include "analysis/coordinate_system.h"
#include "analysis/extent_analysis.h"
#include "analysis/failure.h"
#include "analysis/number_text.h"
#include "import/commands/extent_commands.h"
#include "import/dialog/catalog_dialog.h"
#include "import/dialog/catalog_list_model.h"
#include "import/dialog/dialog_catalog_picker.h"
#include "import/postgis/postgis_connection.h"
#include "tests/import/catalog_dialog_driver.h"
#include "tests/postgis/password_spellings.h"
#include "tests/postgis/test_cluster.h"
#include "tests/support/modal_answer.h"
#include "tests/support/recording_controls.h"

namespace tarvik::import {
namespace {

using namespace Qt::Literals::StringLiterals;

// Drives the real dialog with mouse and key events against the PostGIS test cluster. Listings
// arrive later from a worker, so a test that navigates calls WaitForListing before it looks at the
// rows; OpenDatabases does that itself, Click and Enter do not. The helpers share no state and
// take the dialog from the test.
class PostgisDialogTest : public ::testing::Test {
  protected:
    // Called for its effect: it points libpq at the test cluster, so that service names such as
    // gis resolve in the tests below.
    void SetUp() override { testing::Cluster(); }

    // The dialog has no parent, so the returned pointer owns it. The wait matters because key
    // events need an active window. It is an EXPECT since a fatal ASSERT cannot stand in a
    // function that returns a value.
    std::unique_ptr<CatalogDialog> Show() {
        auto dialog = std::make_unique<CatalogDialog>(nullptr, QDir::homePath(), QString());
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }
    // The listing comes from a worker; the window goes on meanwhile.
    static bool WaitForListing(const CatalogDialog& dialog) {
        // Runs the event loop until listing() is false, at most 15 seconds. The result says that a
        // listing ended, not that it succeeded: a refused connection gives true as well, and its
        // reason is in the status label.
        const bool done = QTest::qWaitFor([&] { return !dialog.listing(); }, 15000);
        // Handles events still queued when listing() turned false, before the caller looks at the
        // widgets.
        QCoreApplication::processEvents();
        return done;
    }
    // Names in row order, so a position in this list is also the row in the model; Row depends on
    // that.
    static QStringList Names(const CatalogDialog& dialog) {
        QStringList names;
        for (int row = 0; row < dialog.model().rowCount(); ++row)
            names << dialog.model().entry(row).name;
        return names;
    }
    // The first entry of that name. A name that is not listed gives row -1, and Click tests the
    // index before it uses it.
    static QModelIndex Row(const CatalogDialog& dialog, const QString& name) {
        return dialog.model().index(static_cast<int>(Names(dialog).indexOf(name)), 0);
    }
    static void Click(CatalogDialog& dialog, const QString& name) {
        auto* list = dialog.findChild<QTreeView*>(u"items"_s);
        const QModelIndex index = Row(dialog, name);
        // An ASSERT in a helper leaves the helper, not the test: the failure is recorded and the
        // test goes on with its next line.
        ASSERT_TRUE(index.isValid()) << name.toStdString();
        // visualRect is in the viewport's coordinates, so the click goes to the viewport and not
        // to the view around it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    // Selects the item, then Enter in the list.
    static void Enter(CatalogDialog& dialog, const QString& name) {
        // The click makes the item current, which is what Return then acts on. A connection or
        // schema starts a listing to wait for; a table is picked.
        Click(dialog, name);
        QTest::keyClick(dialog.findChild<QTreeView*>(u"items"_s), Qt::Key_Return);
    }
    static void OpenDatabases(CatalogDialog& dialog) {
        auto* places = dialog.findChild<QListWidget*>(u"places"_s);
        const QList<QListWidgetItem*> found = places->findItems(u"Databases"_s, Qt::MatchExactly);
        // Exactly one such place must exist, or front() below would be missing or ambiguous.
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(places->viewport(), Qt::LeftButton, {},
                          places->visualItemRect(found.front()).center());
        ASSERT_TRUE(WaitForListing(dialog));
    }
    // The name must be the object name of a QLabel in the dialog, as the pointer found is used
    // directly.
    static QString Label(const QWidget& dialog, const char* name) {
        return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    // The field's text follows the selection: after a click on a table it holds the table's path.
    // Tests of the place being listed read location().path.
    static QString Location(QWidget& dialog) { return testing::LocationField(&dialog)->text(); }
};

// Goes down from the places to a connection, a schema and a table, then up and back again,
// comparing both the rows and the path at the steps on the way.
TEST_F(PostgisDialogTest, BrowseAConnectionItsSchemasAndATableWithItsDetails) {
    auto dialog = Show();
    OpenDatabases(*dialog);
    EXPECT_TRUE(Names(*dialog).contains(u"gis"_s)) << Names(*dialog).join(u',').toStdString();
    // Nothing selected, the place itself is nothing to pick.
    EXPECT_FALSE(dialog->findChild<QPushButton*>(u"select"_s)->isEnabled());
    Enter(*dialog, u"gis"_s);
    ASSERT_TRUE(WaitForListing(*dialog));
    // Compared as a whole list, so the order counts and a further schema, such as one of the
    // server's own, would fail the test.
    EXPECT_EQ(Names(*dialog), (QStringList{u"public"_s, u"survey"_s}));
    EXPECT_EQ(Location(*dialog), u"PG:service=gis"_s);
    // Row gives column 0; the kind is read from the same row in another column.
    EXPECT_EQ(dialog->model().data(
                  Row(*dialog, u"survey"_s).siblingAtColumn(CatalogListModel::KindColumn),
                  Qt::DisplayRole),
              u"Schema"_s);
    Enter(*dialog, u"survey"_s);
    ASSERT_TRUE(WaitForListing(*dialog));
    // The table parcels is listed by name and part, as parcels(outline) and parcels(centre), and
    // each has a path of its own.
    EXPECT_TRUE(Names(*dialog).contains(u"parcels(outline)"_s));
    EXPECT_EQ(dialog->model().data(
                  Row(*dialog, u"parcels(outline)"_s).siblingAtColumn(CatalogListModel::KindColumn),
                  Qt::DisplayRole),
              u"Polygon feature class"_s);

    Click(*dialog, u"parcels(outline)"_s);
    // A click starts no listing but fills the details pane, which has its own wait.
    ASSERT_TRUE(testing::WaitForDetails(*dialog));
    EXPECT_EQ(Location(*dialog), u"PG:service=gis|survey.parcels(outline)"_s);
    // The details name the kind as the list does.
    EXPECT_EQ(Label(*dialog, "detailsKind"), u"Polygon feature class"_s);
    EXPECT_EQ(Label(*dialog, "detailsGeometryType"), u"Polygon"_s);
    EXPECT_EQ(Label(*dialog, "detailsCoordinateSystemCode"), u"EPSG:25832"_s);
    EXPECT_FALSE(Label(*dialog, "detailsExtent").isEmpty());

    // Backspace goes up to the connection, Back returns to the schema.
    QTest::keyClick(dialog->findChild<QTreeView*>(u"items"_s), Qt::Key_Backspace);
    ASSERT_TRUE(WaitForListing(*dialog));
    EXPECT_EQ(Names(*dialog), (QStringList{u"public"_s, u"survey"_s}));
    EXPECT_EQ(dialog->location().path, u"PG:service=gis"_s);
    // Alt+Left is sent to the location field, so Back has to work with the keys going there and
    // not just from the list.
    QTest::keyClick(testing::LocationField(dialog.get()), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(WaitForListing(*dialog));
    EXPECT_EQ(dialog->location().path, u"PG:service=gis|survey"_s);

    // Return on a table picks it instead of listing anything, so picked() is read without a wait.
    Enter(*dialog, u"parcels(centre)"_s);
    EXPECT_EQ(dialog->picked(), u"PG:service=gis|survey.parcels(centre)"_s);
}

// The second argument is the place to start in, the third the last pick's folder. They name
// different schemas here, so a mix-up of the two shows in the rows.
TEST_F(PostgisDialogTest, TheNextDialogStartsInTheSchemaOfTheLastPick) {
    // Home is shown until the schema's listing comes from the worker.
    CatalogDialog dialog(nullptr, u"PG:service=gis|survey"_s, u"PG:service=gis|public"_s);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_TRUE(WaitForListing(dialog));
    EXPECT_EQ(dialog.location().path, u"PG:service=gis|survey"_s);
    EXPECT_TRUE(Names(dialog).contains(u"parcels(outline)"_s));

    auto* places = dialog.findChild<QListWidget*>(u"places"_s);
    const QList<QListWidgetItem*> last = places->findItems(u"Last pick"_s, Qt::MatchExactly);
    ASSERT_EQ(last.size(), 1);
    QTest::mouseClick(places->viewport(), Qt::LeftButton, {},
                      places->visualItemRect(last.front()).center());
    ASSERT_TRUE(WaitForListing(dialog));
    // These are the rows of public, where survey was listed before: the click really went to the
    // third argument's schema.
    EXPECT_EQ(Names(dialog), (QStringList{u"roads"_s, u"sites"_s}));
}

// Starts from a listed schema rather than the home folder, so that a failure which cleared the
// rows or moved the location would be noticed.
TEST_F(PostgisDialogTest, AConnectionThatFailsLeavesTheDialogAsItWas) {
    auto dialog = Show();
    testing::EnterLocation(dialog.get(), u"PG:service=gis|survey"_s);
    ASSERT_TRUE(WaitForListing(*dialog));
    const QStringList shown = Names(*dialog);
    // Guards the comparison below: two empty lists would be equal too.
    ASSERT_TRUE(shown.contains(u"mixed"_s));
    // What is typed, and a part of the status text expected for it. The cases are a server that is
    // stopped, one that refuses, a database without PostGIS and a login that is rejected.
    const struct {
        QString typed;
        QString said;
    } faults[] = {
        {u"PG:service=stopped"_s, u"Cannot connect to PG:service=stopped: "_s},
        {u"PG:service=refused|public"_s, u"Connection refused"_s},
        {u"PG:service=plain"_s, u"has no PostGIS"_s},
        {u"PG:service=stranger"_s, u"password authentication failed"_s},
    };
    for (const auto& fault : faults) {
        testing::EnterLocation(dialog.get(), fault.typed);
        ASSERT_TRUE(WaitForListing(*dialog));
        EXPECT_TRUE(Label(*dialog, "status").contains(fault.said))
            << fault.typed.toStdString() << ": " << Label(*dialog, "status").toStdString();
        EXPECT_EQ(Names(*dialog), shown);
        EXPECT_EQ(dialog->location().path, u"PG:service=gis|survey"_s);
    }
    // The pane says why a table cannot be read.
    Click(*dialog, u"failing"_s);
    // The table is listed although it cannot be read; the server's error comes up when its details
    // are fetched.
    ASSERT_TRUE(testing::WaitForDetails(*dialog));
    EXPECT_TRUE(Label(*dialog, "detailsMessage").contains(u"division by zero"_s))
        << Label(*dialog, "detailsMessage").toStdString();
}

// Enters the same connection twice, with a wrong and then the right password, and afterwards types
// the password as part of a path.
TEST_F(PostgisDialogTest, TheServerAsksForAPasswordThatIsNeverShown) {
    auto dialog = Show();
    OpenDatabases(*dialog);
    // Kept to show that the refused login leaves the list of connections in place.
    const QStringList services = Names(*dialog);
    {
        // A wrong one first: refused, and asked again next time.
        testing::ModalAnswer<QInputDialog> answer([](QInputDialog* prompt) {
            QLineEdit* field = prompt->findChild<QLineEdit*>();
            // The echo mode hides the typed characters.
            EXPECT_EQ(field->echoMode(), QLineEdit::Password);
            QTest::keyClicks(field, u"guessed"_s);
            QTest::keyClick(field, Qt::Key_Return);
        });
        Enter(*dialog, u"asker"_s);
        // Both conditions are needed: listing() alone would not show that the prompt had come up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.answered() && !dialog->listing(); }));
    }
    EXPECT_TRUE(Label(*dialog, "status").contains(u"password authentication failed"_s))
        << Label(*dialog, "status").toStdString();
    EXPECT_EQ(Names(*dialog), services);
    {
        testing::ModalAnswer<QInputDialog> answer([](QInputDialog* prompt) {
            QLineEdit* field = prompt->findChild<QLineEdit*>();
            QTest::keyClicks(field, u"asked"_s);
            QTest::keyClick(field, Qt::Key_Return);
        });
        Enter(*dialog, u"asker"_s);
        // answered() also proves that the prompt came a second time, so the refused password was
        // not kept for the connection.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.answered() && !dialog->listing(); }));
    }
    EXPECT_EQ(Names(*dialog), (QStringList{u"public"_s, u"survey"_s}));

    // Typed into the location field, a password is taken out of the text.
    const QString typed = u"PG:host=127.0.0.1 port=%1 dbname=gis user=asker password=asked"_s.arg(
        testing::Cluster().port);
    testing::EnterLocation(dialog.get(), typed + u"|public"_s);
    ASSERT_TRUE(WaitForListing(*dialog));
    // The rows show that the password was used to connect before it was taken out of the text.
    EXPECT_EQ(Names(*dialog), (QStringList{u"roads"_s, u"sites"_s}));
    EXPECT_FALSE(Location(*dialog).contains(u"asked"_s)) << Location(*dialog).toStdString();
    EXPECT_FALSE(dialog->location().path.contains(u"asked"_s));
    Enter(*dialog, u"roads"_s);
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(dialog->picked());
    // Looks for the keyword itself, so an entry left behind with an empty value would fail as
    // well.
    EXPECT_FALSE(dialog->picked()->contains(u"password"_s));
}

// The schema of a typed table is listed first and the table is then looked up in it. A missing
// table leaves the schema listed with a message; an existing one is picked without a further key.
TEST_F(PostgisDialogTest, ATypedTableIsPickedOnceItsSchemaIsListed) {
    auto dialog = Show();
    // A connection of its own, so that no password of another test is known.
    const QString connection =
        u"PG:host=127.0.0.1 port=%1 dbname=gis user=asker application_name=typed"_s.arg(
            testing::Cluster().port);
    testing::EnterLocation(dialog.get(), connection + u"|public.nowhere"_s);
    {
        testing::ModalAnswer<QInputDialog> answer([](QInputDialog* prompt) {
            QLineEdit* field = prompt->findChild<QLineEdit*>();
            QTest::keyClicks(field, u"asked"_s);
            QTest::keyClick(field, Qt::Key_Return);
        });
        // The answer was set up after the path was entered, so the prompt has to open from the
        // event loop that runs here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.answered() && !dialog->listing(); }));
    }
    EXPECT_FALSE(dialog->picked());
    EXPECT_TRUE(Label(*dialog, "status").startsWith(u"There is nothing at "_s))
        << Label(*dialog, "status").toStdString();
    EXPECT_EQ(Names(*dialog), (QStringList{u"roads"_s, u"sites"_s}));

    // The password is known now; a table listed is picked.
    testing::EnterLocation(dialog.get(), connection + u"|public.sites"_s);
    // Waits for the pick itself, since the end of the listing is just a step on the way to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->picked().has_value(); }));
    EXPECT_EQ(dialog->picked(), connection + u"|public.sites"_s);
}

// What the user does in the dialog that Import or Add opens.
void TypeIntoNextDialog(const QString& typed) {
    // Static, because the dialog opens after this function has returned, inside cmdImport_Click or
    // cmdAdd_Click, and the answer must still exist then. For the same reason the lambda holds its
    // own copy of the text.
    static std::vector<std::unique_ptr<testing::ModalAnswer<QDialog>>> answers;
    answers.push_back(std::make_unique<testing::ModalAnswer<QDialog>>(
        "tarvik::import::CatalogDialog",
        [typed](QDialog* dialog) { testing::EnterLocation(dialog, typed); }));
}

// Expected extents come from the server's own ST_Extent, so the tests hold no coordinates that
// would have to follow the test data.
catalog::Extent ServerExtent(const QByteArray& sql) {
    return testing::ServerExtent(u"PG:service=gis"_s, sql);
}

// Three commands run on the same state, so their order matters: the import sets the coordinate
// system and the boxes, the add extends them, and the failing add must leave what both produced.
TEST_F(PostgisDialogTest, ImportAndAddATableAsAFileWithoutAPasswordInTheSources) {
    AnalysisState state;
    ExtentCoordinateSystem system;
    testing::RecordingControls controls;
    QString lastFolder;
    QString lastPickFolder;
    DialogCatalogPicker picker(nullptr, lastFolder, lastPickFolder);
    CatalogDatasetReader reader(nullptr);
    // Minimum x and y, then maximum x and y; shown below uses the same order, as the lists are
    // compared item by item.
    const auto boxes = [&] {
        return QStringList{controls.text(Control::txtMinX), controls.text(Control::txtMinY),
                           controls.text(Control::txtMaxX), controls.text(Control::txtMaxY)};
    };
    // Formats the server's numbers with NumberToText, so that the comparison is between texts like
    // those in the boxes.
    const auto shown = [](const catalog::Extent& e) {
        return QStringList{NumberToText(e.minX), NumberToText(e.minY), NumberToText(e.maxX),
                           NumberToText(e.maxY)};
    };

    // A password typed with the connection opens it and is found nowhere after.
    TypeIntoNextDialog(
        u"PG:host=127.0.0.1 port=%1 dbname=gis user=asker password=asked|public.roads"_s.arg(
            testing::Cluster().port));
    cmdImport_Click(state, system, controls, picker, reader);
    EXPECT_EQ(boxes(), shown(ServerExtent("SELECT ST_Extent(geom) FROM public.roads")))
        << controls.messages().size();
    EXPECT_EQ(system.system->authority, u"EPSG:25832"_s);
    EXPECT_TRUE(state.varSources.contains(u"|public.roads"_s)) << state.varSources.toStdString();
    EXPECT_FALSE(state.varSources.contains(u"asked"_s)) << state.varSources.toStdString();
    // The folder of the pick is the schema: public.roads leaves |public, and the password is gone
    // from the connection.
    EXPECT_EQ(lastPickFolder, u"PG:host=127.0.0.1 port=%1 dbname=gis user=asker|public"_s.arg(
                                  testing::Cluster().port));

    // Added in another system: asked, then transformed on the server.
    controls.answerNextMessage(MessageAnswer::Ok);
    TypeIntoNextDialog(u"PG:service=gis|public.sites"_s);
    cmdAdd_Click(state, system, controls, picker, reader);
    EXPECT_TRUE(controls.messages().back().text.contains(u"Reproject"_s))
        << controls.messages().back().text.toStdString();
    // The points of sites are transformed to 25832, the system the import set, before the extent
    // is taken. Transforming the finished box of sites could give other limits.
    EXPECT_EQ(boxes(), shown(ServerExtent(
                           "SELECT ST_Extent(g) FROM (SELECT geom FROM public.roads UNION ALL "
                           "SELECT ST_Transform(geom, 25832) FROM public.sites) AS u(g)")));
    EXPECT_TRUE(state.varSources.contains(u"PG:service=gis|public.sites"_s));

    // A table that fails to read leaves the boxes as they were.
    const QStringList before = boxes();
    TypeIntoNextDialog(u"PG:service=gis|survey.failing"_s);
    // The window's click handler shows the failure that reaches it.
    QString failure;
    // If nothing is thrown, failure stays empty and the check below fails.
    try {
        cmdAdd_Click(state, system, controls, picker, reader);
    } catch (const Failure& raised) {
        failure = raised.description();
    }
    EXPECT_TRUE(failure.contains(u"Cannot read PG:service=gis|survey.failing: division by zero"_s))
        << failure.toStdString();
    EXPECT_EQ(boxes(), before);
}

// Typed into the location field: a spelling libpq reads imports the table
// with the shown text as its source; one it cannot read says why in the
// status. Nothing of the window or the dialog holds the password after.
TEST_F(PostgisDialogTest, EverySpellingOfAPasswordStaysOutOfTheWindowAndTheReport) {
    // Asked once, as each spelling that connects imports this same table.
    const QStringList roads = [] {
        const catalog::Extent e = ServerExtent("SELECT ST_Extent(geom) FROM public.roads");
        return QStringList{NumberToText(e.minX), NumberToText(e.minY), NumberToText(e.maxX),
                           NumberToText(e.maxY)};
    }();
    for (const testing::PasswordSpelling& spelling : testing::PasswordSpellings()) {
        SCOPED_TRACE(spelling.name);
        // The state, controls and picker are made anew in each pass, so a piece of password found
        // belongs to the spelling named in the trace.
        if (spelling.connects) {
            AnalysisState state;
            ExtentCoordinateSystem system;
            testing::RecordingControls controls;
            QString lastFolder;
            QString lastPickFolder;
            DialogCatalogPicker picker(nullptr, lastFolder, lastPickFolder);
            CatalogDatasetReader reader(nullptr);
            TypeIntoNextDialog(spelling.typed);
            cmdImport_Click(state, system, controls, picker, reader);
            EXPECT_EQ(state.varSources, spelling.shown);
            EXPECT_EQ(
                (QStringList{controls.text(Control::txtMinX), controls.text(Control::txtMinY),
                             controls.text(Control::txtMaxX), controls.text(Control::txtMaxY)}),
                roads);
            controls.setText(Control::cmbAccuracy, u"0.001"_s);
            // The report text is checked below, so Apply has to run first, with the accuracy set
            // above.
            ASSERT_TRUE(cmdApply_Click(state, controls));
            EXPECT_TRUE(state.strAnalysis.contains(spelling.shown))
                << state.strAnalysis.toStdString();
            // Joins the report, the sources, the log of the controls and both remembered folders,
            // so one search covers them.
            const QStringList pieces =
                testing::PasswordPiecesIn(state.strAnalysis + state.varSources +
                                          controls.log().join(u'\n') + lastFolder + lastPickFolder);
            EXPECT_TRUE(pieces.isEmpty()) << pieces.join(u' ').toStdString();
            // What follows is for spellings that cannot connect.
            continue;
        }
        auto dialog = Show();
        testing::EnterLocation(dialog.get(), spelling.typed);
        ASSERT_TRUE(WaitForListing(*dialog));
        // A table's schema is listed first.
        EXPECT_TRUE(Label(*dialog, "status")
                        .startsWith(u"Cannot connect to "_s +
                                    catalog::SplitDatabasePath(spelling.shown).connection))
            << Label(*dialog, "status").toStdString();
        // Collects the field, the path and the text of each label, the status with its error
        // message included, since an error may quote what was typed.
        QString shown = Location(*dialog) + dialog->location().path;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) shown += label->text();
        const QStringList pieces = testing::PasswordPiecesIn(shown);
        EXPECT_TRUE(pieces.isEmpty()) << pieces.join(u' ').toStdString();
    }
}

// ReadExtent does not return until the read ends, so the click has to come from a timer that fires
// while it runs.
TEST_F(PostgisDialogTest, CancelInTheProgressDialogEndsTheScanOnTheServer) {
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // The owner is passed so that the progress dialog can be found among its children.
    CatalogDatasetReader reader(&owner);
    // Not started means not clicked yet: isValid() serves as the flag, and the same timer measures
    // the delay.
    QElapsedTimer sinceCancel;
    // Clicks Cancel once the dialog is up and the scan runs on the server.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* progress = owner.findChild<QProgressDialog*>();
        // The pointer is tested before isVisible(), and the question to the server comes last, so
        // it is asked just when a click could follow.
        if (sinceCancel.isValid() || progress == nullptr || !progress->isVisible() ||
            !testing::ScanRunning("ui_cancel"))
            return;
        // Started before the click, so the time taken to handle it counts too.
        sinceCancel.start();
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    });
    user.start(50);
    const std::optional<catalog::DatasetExtent> read =
        reader.ReadExtent(u"PG:service=big application_name=ui_cancel|public.points"_s, {});
    user.stop();
    EXPECT_FALSE(read);
    // Without a click the elapsed time below would mean nothing, so the test stops here.
    ASSERT_TRUE(sinceCancel.isValid()) << "the scan ended before Cancel was clicked";
    EXPECT_TRUE(QTest::qWaitFor([] { return !testing::ScanRunning("ui_cancel"); }, 1000));
    // Stricter than the wait above, which begins after ReadExtent has returned: if that took 400
    // ms from the click, the scan has less than 600 ms left to end.
    EXPECT_LT(sinceCancel.elapsed(), 1000);
}

}  // namespace
}  // namespace tarvik::import
