#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "analysis/extent_analysis.h"
#include "analysis/failure.h"
#include "tests/support/isotropic_report.h"
#include "tests/support/modal_answer.h"
#include "tests/support/qt_printers.h"
#include "tests/support/queued_dialogs.h"
#include "tests/support/recording_controls.h"
#include "tests/support/window_fixture.h"
#include "tests/window/fake_import_module.h"
#include "window/form_handlers.h"
#include "window/frm_tarvik.h"

namespace tarvik {
namespace {

using testing::kFakeModuleDir;
using testing::QueuedDialogs;

QString Latin1(const char* text) { return QString::fromLatin1(text); }

// Builds the expected side of a comparison with the names that FocusName() gives; the order is
// kept, as it is the tab order under test.
QStringList Names(std::initializer_list<const char*> names) {
    QStringList list;
    for (const char* name : names) list << Latin1(name);
    return list;
}

// The dialogs write into queues_ and take their answers from it, so a test can read there what the
// user would have seen.
class WindowTest : public testing::WindowFixture {
  protected:
    void SetUp() override { Open(std::make_unique<QueuedDialogs>(queues_), {kFakeModuleDir}); }
};

TEST_F(WindowTest, FocusStartsOnThePictureAndTabFollowsTheTabOrder) {
    EXPECT_EQ(FocusName(), QStringLiteral("Picture1"));
    QStringList visited;
    // Eighteen stops make a full round: the last Tab must come back to Picture1, where the focus
    // started.
    for (int i = 0; i < 18; ++i) {
        Tab();
        visited << FocusName();
    }
    // Hidden buffer boxes are skipped, and Check Data until an Apply on
    // data; the three options are one stop.
    EXPECT_EQ(visited, Names({"cmdImport", "txtMinX", "txtMaxX", "txtMinY", "txtMaxY", "rbtNone",
                              "cmdApply", "cmdSave", "cmdClearAll", "cmdExit", "cmdAccuracy",
                              "cmdFinestFit", "cmdCoordinateSystem", "cmdUseGrid", "cmdAdd",
                              "cmdWhyAdd", "cmbAccuracy", "Picture1"}));
}

TEST_F(WindowTest, TabOrderTakesInTheVisibleBufferBoxes) {
    Click(Control::rbtAnisotropic);
    // Starts from the last extent box, so the first Tab reaches the option group, on its selected
    // button. The side boxes then follow as west, east, south, north.
    Click(Control::txtMaxY);
    QStringList visited;
    for (int i = 0; i < 6; ++i) {
        Tab();
        visited << FocusName();
    }
    EXPECT_EQ(visited, Names({"rbtAnisotropic", "txtWBuffer", "txtEBuffer", "txtSBuffer",
                              "txtNBuffer", "cmdApply"}));
}

TEST_F(WindowTest, TabIntoABoxKeepsItsPlaceholderAndAClickOnTheFocusedBoxClearsIt) {
    // The first Tab goes from the picture to cmdImport, the second to txtMinX.
    Tab();
    Tab();
    ASSERT_EQ(FocusName(), QStringLiteral("txtMinX"));
    EXPECT_EQ(Text(Control::txtMinX), QStringLiteral("Minimum X Value"));

    // The box already has the focus, so no focus change takes place here; the click itself has to
    // clear the placeholder.
    Click(Control::txtMinX);
    EXPECT_EQ(Text(Control::txtMinX), QString());
}

TEST_F(WindowTest, ClickClearsOnlyTheExactPlaceholder) {
    // The trailing blank makes this differ from the placeholder, so it counts as the user's own
    // text and must survive the click.
    Type(Control::txtMaxX, QStringLiteral("Maximum X Value "));
    Click(Control::txtMinY);
    Click(Control::txtMaxX);
    EXPECT_EQ(Text(Control::txtMaxX), QStringLiteral("Maximum X Value "));

    // A typed text equal to the placeholder is the placeholder.
    Type(Control::txtMaxX, QStringLiteral("Maximum X Value"));
    // Moves the focus away first, so that the next click enters the box again as in the case
    // above.
    Click(Control::txtMinY);
    Click(Control::txtMaxX);
    EXPECT_EQ(Text(Control::txtMaxX), QString());
}

TEST_F(WindowTest, EmptiedBoxGetsItsPlaceholderWhenTheFocusMovesToAnotherBox) {
    Click(Control::txtMinX);
    ASSERT_EQ(Text(Control::txtMinX), QString());

    Click(Control::txtMaxX);
    EXPECT_EQ(Text(Control::txtMinX), QStringLiteral("Minimum X Value"));
    EXPECT_EQ(Text(Control::txtMaxX), QString());

    // Blanks are not an empty text, so leaving the box puts no placeholder back.
    Type(Control::txtMaxX, QStringLiteral("   "));
    Tab();
    EXPECT_EQ(Text(Control::txtMaxX), QStringLiteral("   "));
}

// The Add button reports to the stand-in module what txtMinX held when the
// click reached it.
TEST_F(WindowTest, EmptiedBoxIsRestoredBeforeTheClickedButtonActs) {
    Click(Control::txtMinX);
    ASSERT_EQ(Text(Control::txtMinX), QString());

    // The focus leaves txtMinX during this click. Its placeholder must be back before the button's
    // handler runs, or the module would report an empty box.
    Click(Control::cmdAdd);

    EXPECT_EQ(FocusName(), QStringLiteral("cmdAdd"));
    EXPECT_TRUE(
        window_->analysisState().varSources.endsWith(QStringLiteral("txtMinX 'Minimum X Value'")))
        << window_->analysisState().varSources.toStdString();
}

TEST_F(WindowTest, FocusTakenByAnotherWindowRestoresNothing) {
    Click(Control::txtMinX);
    ASSERT_EQ(FocusName(), QStringLiteral("txtMinX"));

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // The box lost the focus because the window became inactive, not because the user went to
    // another control, so it stays empty, ready for typing on return.
    EXPECT_EQ(Text(Control::txtMinX), QString());

    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    EXPECT_EQ(FocusName(), QStringLiteral("txtMinX"));
    EXPECT_EQ(Text(Control::txtMinX), QString());
}

TEST_F(WindowTest, AccuracyKeepsItsPlaceholderOnClickAndGetsItBackWhenLeftEmpty) {
    // Unlike the text boxes, the accuracy box keeps its placeholder when clicked.
    Click(Control::cmbAccuracy);
    EXPECT_EQ(FocusName(), QStringLiteral("cmbAccuracy"));
    EXPECT_EQ(Text(Control::cmbAccuracy), QStringLiteral("Accuracy Value"));

    Type(Control::cmbAccuracy, QString());
    // Opening the list moves the focus into the popup, not to another control.
    Combo()->showPopup();
    EXPECT_EQ(Text(Control::cmbAccuracy), QString());
    Combo()->hidePopup();

    // Now the focus really goes to another control, and the placeholder comes back.
    Click(Control::txtMinY);
    EXPECT_EQ(Text(Control::cmbAccuracy), QStringLiteral("Accuracy Value"));
}

TEST_F(WindowTest, PickingAnAccuracyFromTheListReplacesTheText) {
    Combo()->showPopup();
    QAbstractItemView* list = Combo()->view();
    // Row 3 is the fourth item, counted from 0. Its rectangle is in the coordinates of the list's
    // viewport, so the click goes there and not to the list itself.
    const QRect item = list->visualRect(list->model()->index(3, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(Text(Control::cmbAccuracy), QStringLiteral("0.001"));
    EXPECT_EQ(Combo()->count(), 7);
}

// The list neither completes what is typed nor takes it in.
TEST_F(WindowTest, TypedAccuracyStaysAsTyped) {
    // "0.0" is the beginning of list entries such as 0.001, so a completing combo box would extend
    // it.
    Type(Control::cmbAccuracy, QStringLiteral("0.0"));
    Click(Control::txtMinX);
    EXPECT_EQ(Text(Control::cmbAccuracy), QStringLiteral("0.0"));

    Type(Control::cmbAccuracy, QStringLiteral("0.5"));
    // By default Return adds the typed text to an editable combo box's list; the count must stay
    // at 7 instead of growing to 8.
    QTest::keyClick(Combo()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Text(Control::cmbAccuracy), QStringLiteral("0.5"));
    EXPECT_EQ(Combo()->count(), 7);
}

TEST_F(WindowTest, BufferModesShowTheirBoxesAndHiddenBoxesKeepTheirText) {
    // The four boxes of the anisotropic mode, which must be shown and hidden together.
    const Control sides[] = {Control::txtNBuffer, Control::txtSBuffer, Control::txtEBuffer,
                             Control::txtWBuffer};
    Click(Control::rbtIsotropic);
    EXPECT_TRUE(W(Control::txtIBuffer)->isVisible());
    for (Control side : sides) EXPECT_FALSE(W(side)->isVisible());
    Type(Control::txtIBuffer, QStringLiteral("10"));

    Click(Control::rbtAnisotropic);
    EXPECT_FALSE(W(Control::txtIBuffer)->isVisible());
    for (Control side : sides) EXPECT_TRUE(W(side)->isVisible());

    // Going back to the first mode shows the text typed before, so hiding a box does not reset it.
    Click(Control::rbtIsotropic);
    EXPECT_EQ(Text(Control::txtIBuffer), QStringLiteral("10"));

    Click(Control::rbtNone);
    EXPECT_FALSE(W(Control::txtIBuffer)->isVisible());
    for (Control side : sides) EXPECT_FALSE(W(side)->isVisible());
}

TEST_F(WindowTest, ClearAllKeepsTheModeAndItsBoxesAndResetsHiddenBoxes) {
    Click(Control::rbtIsotropic);
    Type(Control::txtIBuffer, QStringLiteral("10"));
    // Hides txtIBuffer while it holds "10", so that Clear All meets a hidden box with a typed
    // text.
    Click(Control::rbtAnisotropic);
    Type(Control::txtNBuffer, QStringLiteral("1"));
    Type(Control::txtMinX, QStringLiteral("7"));

    Click(Control::cmdClearAll);

    EXPECT_TRUE(window_->isSelected(Control::rbtAnisotropic));
    EXPECT_TRUE(W(Control::txtNBuffer)->isVisible());
    EXPECT_EQ(Text(Control::txtNBuffer), QStringLiteral("Buffer extent to the North"));
    EXPECT_EQ(Text(Control::txtIBuffer), QStringLiteral("Buffer extent in distance units"));
    EXPECT_EQ(Text(Control::txtMinX), QStringLiteral("Minimum X Value"));
    EXPECT_EQ(Combo()->count(), 7);
    // Clear All asks for no confirmation and reports nothing.
    EXPECT_TRUE(queues_.messages.empty());
}

TEST_F(WindowTest, ApplyThroughTheWidgetsGivesTheReportAndTheBounds) {
    Click(Control::rbtIsotropic);
    Type(Control::txtIBuffer, QStringLiteral("10"));
    // The buffer of 10 widens the extent equally on both sides, so its centre stays at (500, 250).
    // At a precision of 1 / 0.001 = 1000 the domain reaches 2^30 / 1000 = 1073741.824 each way:
    // the minimum x is 500 - 1073741.824 = -1073241.824 and the maximum y 250 + 1073741.824 =
    // 1073991.824.
    TypeExtent("0", "1000", "0", "500", "0.001");

    Click(Control::cmdApply);

    EXPECT_TRUE(queues_.messages.empty());
    EXPECT_EQ(window_->analysisState().strAnalysis,
              testing::IsotropicReport(testing::kTypedExtentReport));
    EXPECT_EQ(window_->caption(Control::lblPrecision), QStringLiteral("1000"));
    EXPECT_EQ(window_->caption(Control::lblMinXDomain), QStringLiteral("-1073241.824"));
    EXPECT_EQ(window_->caption(Control::lblMaxYDomain), QStringLiteral("1073991.824"));
    EXPECT_FALSE(W(Control::lblWarning)->isVisible());
    EXPECT_TRUE(W(Control::cmdSave)->isEnabled());
}

TEST_F(WindowTest, TooWideExtentShowsTheWarningAndSaveCannotBeClicked) {
    // With an accuracy of 1 the width is 2^31 + 1 units, one more than the domain holds. The
    // 2147483648 typed further down is exactly 2^31 and still fits.
    TypeExtent("0", "2147483649", "0", "1", "1");

    Click(Control::cmdApply);

    EXPECT_TRUE(W(Control::lblWarning)->isVisible());
    EXPECT_EQ(window_->caption(Control::lblWarning),
              QStringLiteral("Warning: Insufficient Domain Space! Change the accuracy or select a "
                             "smaller extent."));
    EXPECT_FALSE(W(Control::cmdSave)->isEnabled());
    // A click on the disabled button must not get as far as asking for a file name; saveFilters
    // would have an entry if it had.
    Click(Control::cmdSave);
    EXPECT_TRUE(queues_.saveFilters.empty());

    // The next Apply that fits takes the warning away.
    Type(Control::txtMaxX, QStringLiteral("2147483648"));
    Click(Control::cmdApply);
    EXPECT_FALSE(W(Control::lblWarning)->isVisible());
    EXPECT_TRUE(W(Control::cmdSave)->isEnabled());
}

TEST_F(WindowTest, SaveAppendsTheReportToTheChosenFile) {
    QTemporaryDir folder;
    const QString fileName = QDir(folder.path()).filePath(QStringLiteral("analysis.txt"));
    queues_.saveAnswers.push_back(fileName);
    Click(Control::cmdApply);  // stops at the first box: the report is its header

    Click(Control::cmdSave);

    ASSERT_EQ(queues_.saveFilters.size(), 1u);
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The header line, written before the first box was checked, is all that the report holds;
    // Save adds the last line end.
    EXPECT_EQ(file.readAll(), QByteArray("Domain analysis on:  Unknown\r\n\r\n\r\n"));
    // One message comes from the Apply that stopped, the other from Save's confirmation.
    ASSERT_EQ(queues_.messages.size(), 2u);
    EXPECT_EQ(queues_.messages.back().text, QStringLiteral("Your parameters have been saved."));
}

TEST_F(WindowTest, FailureInAHandlerIsShownOnceAndTheWindowStaysUsable) {
    // 1E-320 is still above zero as a double, but its reciprocal, 1E320, is beyond the largest
    // one, about 1.8E308.
    TypeExtent("0", "1000", "0", "500", "1E-320");
    // The failure that the analysis itself raises for these inputs.
    testing::RecordingControls fake;
    for (Control input : {Control::txtMinX, Control::txtMaxX, Control::txtMinY, Control::txtMaxY,
                          Control::cmbAccuracy}) {
        // The same texts as in the window, so the handler called directly meets the same inputs as
        // the click does later.
        fake.setText(input, Text(input));
    }
    AnalysisState fakeState;
    QString expected;
    try {
        // Runs the handler without a window, where the Failure reaches this test instead of a
        // message box. Its description is what the window has to show.
        cmdApply_Click(fakeState, fake);
    } catch (const Failure& failure) {
        expected = failure.description();
    }
    // Stays empty if the handler did not throw; the comparison below would then have no real text
    // to look for.
    ASSERT_FALSE(expected.isEmpty());

    Click(Control::cmdApply);

    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(queues_.messages[0].text, expected);
    EXPECT_EQ(queues_.messages[0].title, QStringLiteral("Tarvik"));
    EXPECT_EQ(queues_.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(queues_.messages[0].icon, MessageIcon::Error);

    // The count must remain at 1: a valid Apply after the failure adds no message and gives its
    // figures.
    Type(Control::cmbAccuracy, QStringLiteral("0.001"));
    Click(Control::cmdApply);
    EXPECT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(window_->caption(Control::lblPrecision), QStringLiteral("1000"));
}

// Picture1 as shown: the black columns and rows that cross its middle.
struct Crossings {
    // The x positions of black pixels along the middle row, which are the left and right sides of
    // the outline; rows holds the y positions along the middle column.
    std::set<int> columns;
    std::set<int> rows;
    // Covers the whole inside, not just the two middle lines, so it also notices drawing that does
    // not cross them.
    bool allWhiteInside = true;
};

Crossings Inspect(QWidget* picture) {
    const QImage image = picture->grab().toImage();
    Crossings found;
    // The picture has a border of 2 pixels and 286 pixels inside, so the middle is at 2 + 143 =
    // 145 and the loops run from 2 to 287.
    const int middle = 2 + 143;
    for (int i = 2; i < 2 + 286; ++i) {
        if (image.pixel(i, middle) == qRgb(0, 0, 0)) found.columns.insert(i);
        if (image.pixel(middle, i) == qRgb(0, 0, 0)) found.rows.insert(i);
        for (int j = 2; j < 2 + 286; ++j) {
            if (image.pixel(i, j) != qRgb(255, 255, 255)) found.allWhiteInside = false;
        }
    }
    return found;
}

TEST_F(WindowTest, DiagramShowsTheExtentUntilClearAllOrTheNextApply) {
    TypeExtent("0", "1000000", "0", "1000000", "0.001");
    Click(Control::cmdApply);

    // Sides at 1146 and 1146 + 1998 twips from the inner origin, 2 px in.
    const int first = 2 + static_cast<int>(1146 / 15.0);
    // Dividing by 15 twips per pixel and cutting off the fraction gives 2 + 76 = 78 for the first
    // side and 2 + 209 = 211 for this one. The 1998 twips are the extent's share of the domain:
    // 1,000,000 / 2,147,483.648 of 286 * 15 = 4290 twips. The 1146 in front of them are half of
    // what is left over.
    const int last = 2 + static_cast<int>((1146 + 1998) / 15.0);
    Crossings shown = Inspect(W(Control::Picture1));
    EXPECT_EQ(shown.columns, (std::set<int>{first, last}));
    EXPECT_EQ(shown.rows, (std::set<int>{first, last}));

    Click(Control::cmdClearAll);
    EXPECT_TRUE(Inspect(W(Control::Picture1)).allWhiteInside);

    TypeExtent("0", "1000000", "0", "1000000", "0.001");
    Click(Control::cmdApply);
    ASSERT_FALSE(Inspect(W(Control::Picture1)).allWhiteInside);
    // Makes Apply stop at an input. The earlier diagram must be gone even though no new one is
    // drawn.
    Type(Control::txtMinY, QStringLiteral("abc"));
    Click(Control::cmdApply);
    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(queues_.messages[0].title, QStringLiteral("Mininum Y"));
    EXPECT_TRUE(Inspect(W(Control::Picture1)).allWhiteInside);
}

TEST_F(WindowTest, ImportAndAddReachTheModuleWhichIsCreatedOnce) {
    Click(Control::cmdImport);
    const QString afterImport = window_->analysisState().varSources;
    EXPECT_TRUE(afterImport.startsWith(QStringLiteral("Import by frmTarvik after ")))
        << afterImport.toStdString();
    // The module writes into the window's own boxes, and this value can be read back from there.
    EXPECT_EQ(Text(Control::txtMinX), QStringLiteral("-5"));

    Click(Control::cmdAdd);
    const QString afterAdd = window_->analysisState().varSources;
    EXPECT_TRUE(afterAdd.startsWith(QStringLiteral("Add by frmTarvik after ")));
    // Cutting "Add" and "Import" off the front leaves " by frmTarvik after" and the count up to
    // the first comma, which must be the same after both clicks.
    EXPECT_TRUE(window_->analysisState().blnExtentLoaded);
    // The factory count did not move between the two clicks.
    EXPECT_EQ(afterAdd.section(QLatin1Char(','), 0, 0).mid(3),
              afterImport.section(QLatin1Char(','), 0, 0).mid(6));
}

// The event loop that the program runs ends when Exit is clicked.
TEST_F(WindowTest, ExitEndsTheProgramAtOnce) {
    Click(Control::cmdApply);  // an unsaved report asks nothing
    queues_.messages.clear();
    // Declared before the timer, which is destroyed first, so the callback's reference to it
    // remains valid.
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        // Ends the loop with status 1, so that an Exit that does nothing fails the check on exec()
        // after five seconds instead of hanging the run.
        QApplication::exit(1);
    });
    watchdog.start(5000);
    // Queued so that the click happens once exec() is running; a request to quit made before the
    // loop starts would have no effect on it.
    QTimer::singleShot(0, [this] { Click(Control::cmdExit); });

    EXPECT_EQ(QApplication::exec(), 0);

    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(queues_.messages.empty());
}

class WindowWithoutModule : public WindowTest {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without a window.
        ASSERT_TRUE(emptyFolder_.isValid());
        Open(std::make_unique<QueuedDialogs>(queues_), {emptyFolder_.path()});
    }
    QTemporaryDir emptyFolder_;
};

TEST_F(WindowWithoutModule, ImportAndAddShowTheLoadErrorAndTheWindowStaysUsable) {
    Click(Control::cmdImport);
    Click(Control::cmdAdd);

    // One message per click: the second attempt reports its failure again instead of staying
    // silent after the first.
    ASSERT_EQ(queues_.messages.size(), 2u);
    for (const QueuedDialogs::Message& message : queues_.messages) {
        EXPECT_EQ(message.title, QStringLiteral("Tarvik"));
        EXPECT_EQ(message.icon, MessageIcon::Error);
        // The folder's name in the text tells the user where the module was looked for.
        EXPECT_TRUE(message.text.contains(emptyFolder_.path())) << message.text.toStdString();
    }
    EXPECT_EQ(window_->analysisState().varSources, QStringLiteral("Unknown"));

    // Stops at the first box with an ordinary input message, which shows that the handlers still
    // run after the failed loads.
    Click(Control::cmdApply);
    ASSERT_EQ(queues_.messages.size(), 3u);
    EXPECT_EQ(queues_.messages.back().title, QStringLiteral("Minimum X"));
}

// Opened without a dialogs object, the window shows Qt's own boxes. A test has to have an answer
// ready before it triggers one, or the call that opens the box does not return.
class RealDialogs : public WindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(emptyFolder_.isValid());
        Open(nullptr, {emptyFolder_.path()});
    }
    QTemporaryDir emptyFolder_;
};

// A copy of the box's properties, since the box itself is gone by the time the test compares them.
struct MessageBoxSeen {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
    Qt::WindowModality modality;
};

// Keeps what the box shows, then presses `button`.
std::function<void(QMessageBox*)> SeeAndPress(QMessageBox::StandardButton button,
                                              MessageBoxSeen& seen) {
    // The button is captured by value, but seen by reference, so the caller's object must outlive
    // the returned function.
    return [button, &seen](QMessageBox* box) {
        // Read before the press, which closes the box.
        seen = {box->windowTitle(), box->text(), box->standardButtons(), box->icon(),
                box->windowModality()};
        testing::Press(box, button);
    };
}

TEST_F(RealDialogs, HelpButtonShowsAModalBoxWithCleanLineBreaks) {
    MessageBoxSeen seen;
    {
        // The inner block ends the answer's lifetime before the checks start.
        testing::ModalAnswer<QMessageBox> answer(SeeAndPress(QMessageBox::Ok, seen));
        Click(Control::cmdWhyAdd);
    }

    EXPECT_EQ(seen.title, QStringLiteral("Why Add?"));
    // The source text has \r\n line ends; the box must show the same words with \n alone.
    EXPECT_EQ(seen.text, WhyAddHelpText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_FALSE(seen.text.contains(QLatin1Char('\r')));
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_NE(seen.modality, Qt::NonModal);
}

TEST_F(RealDialogs, TwoLineTitleShowsOnOneLineAndCancelIsAnswered) {
    MessageBoxSeen seen;
    // Starts as the other answer, so that Cancel can only come from messageBox().
    MessageAnswer answer = MessageAnswer::Ok;
    {
        testing::ModalAnswer<QMessageBox> cancel(SeeAndPress(QMessageBox::Cancel, seen));
        answer = window_->messageBox(QStringLiteral("<b>layer</b>\r\ntext"),
                                     QStringLiteral("Why?\r\nPlease slect!"),
                                     MessageButtons::OkCancel, MessageIcon::Information);
    }

    EXPECT_EQ(answer, MessageAnswer::Cancel);
    // The line break in the title becomes one space, while the text keeps its break as \n.
    EXPECT_EQ(seen.title, QStringLiteral("Why? Please slect!"));
    EXPECT_EQ(seen.text, QStringLiteral("<b>layer</b>\ntext"));
    EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(seen.icon, QMessageBox::Information);
}

TEST_F(RealDialogs, FailedModuleLoadShowsAnErrorBox) {
    MessageBoxSeen seen;
    {
        testing::ModalAnswer<QMessageBox> answer(SeeAndPress(QMessageBox::Ok, seen));
        Click(Control::cmdImport);
    }

    EXPECT_EQ(seen.title, QStringLiteral("Tarvik"));
    // Critical is the icon that MessageIcon::Error turns into in a real box.
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(seen.text.contains(emptyFolder_.path())) << seen.text.toStdString();
}

TEST_F(RealDialogs, SaveDialogTakesTheNameAsTypedAndAppends) {
    QTemporaryDir folder;
    // A name without a suffix: a dialog that added .txt would write to another file and leave this
    // one as it was.
    const QString typed = QDir(folder.path()).filePath(QStringLiteral("analysis"));
    {
        QFile existing(typed);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("before\r\n");
    }
    QStringList filters;
    // Starts as true, so the check below also fails if the file dialog was not seen.
    bool asksBeforeOverwriting = true;
    MessageBoxSeen confirmation;
    {
        testing::ModalAnswer<QFileDialog> save([&](QFileDialog* dialog) {
            filters = dialog->nameFilters();
            asksBeforeOverwriting = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            testing::EnterFileName(dialog, typed);
        });
        // One click opens two dialogs in turn, the file dialog and then the confirmation, so both
        // answers must be in place beforehand.
        testing::ModalAnswer<QMessageBox> saved(SeeAndPress(QMessageBox::Ok, confirmation));
        Click(Control::cmdSave);
    }

    EXPECT_EQ(filters, QStringList{QStringLiteral("Text Files (*.txt)")});
    EXPECT_FALSE(asksBeforeOverwriting);
    EXPECT_EQ(confirmation.title, QStringLiteral("Saved"));
    QFile file(typed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Nothing has been applied, so the report is empty and Save adds just a line end after the old
    // content.
    EXPECT_EQ(file.readAll(), QByteArray("before\r\n\r\n"));
    EXPECT_FALSE(QFile::exists(typed + QStringLiteral(".txt")));
}

// Each file dialog opens where the last file of this run was chosen, in
// either of them; the first in the working folder, whatever Qt kept from an
// earlier run.
TEST_F(RealDialogs, SaveDialogsOpenInTheFolderLastUsedInThisRun) {
    QTemporaryDir reports;
    QTemporaryDir images;
    QTemporaryDir earlier;
    ASSERT_TRUE(reports.isValid() && images.isValid() && earlier.isValid());
    {
        // Where Qt's file dialog last was before the window: as it restores
        // the folder of an earlier run from its own settings file.
        testing::ModalAnswer<QFileDialog> elsewhere([&](QFileDialog* dialog) {
            testing::EnterFileName(dialog, QDir(earlier.path()).filePath(QStringLiteral("x")));
        });
        QFileDialog::getSaveFileName(nullptr);
        ASSERT_TRUE(elsewhere.answered());
    }
    TypeExtent("0", "1000", "0", "500", "0.001");
    // Without a completed Apply the diagram entry would be disabled and trigger() would do
    // nothing.
    Click(Control::cmdApply);
    QAction* saveDiagram = nullptr;
    // Found by its text among the window's actions, so the diagram can be saved without opening
    // the menu.
    for (QAction* action : window_->findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("Save Diagram As...")) saveDiagram = action;
    }
    ASSERT_TRUE(saveDiagram && saveDiagram->isEnabled());

    struct Step {
        const char* name;
        std::function<void()> open;
        QString expectedFolder;
        QString chosen;  // empty: cancelled
    };
    // The rows depend on one another: a row expects the folder that the last uncancelled row
    // before it chose. The first expects the working folder, although Qt's dialog was last in
    // earlier.
    const Step steps[] = {
        {"first save", [&] { Click(Control::cmdSave); }, QDir::currentPath(),
         QDir(reports.path()).filePath(QStringLiteral("analysis.txt"))},
        {"diagram after the save", [&] { saveDiagram->trigger(); }, reports.path(),
         QDir(images.path()).filePath(QStringLiteral("diagram.png"))},
        {"save after the diagram", [&] { Click(Control::cmdSave); }, images.path(), QString()},
        {"cancelled changes nothing", [&] { saveDiagram->trigger(); }, images.path(), QString()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QString shownFolder;
        MessageBoxSeen confirmation;
        {
            testing::ModalAnswer<QFileDialog> save([&](QFileDialog* dialog) {
                // Noted before an answer is given, since choosing a file may move the dialog to
                // another folder.
                shownFolder = dialog->directory().absolutePath();
                if (step.chosen.isEmpty()) {
                    dialog->reject();
                } else {
                    testing::EnterFileName(dialog, step.chosen);
                }
            });
            // Only the text report is followed by a confirmation box, so an answer for one is set
            // up just for the .txt name. It has to exist before step.open(), which returns after
            // the dialogs are closed.
            std::optional<testing::ModalAnswer<QMessageBox>> saved;
            if (step.chosen.endsWith(QStringLiteral(".txt"))) {
                saved.emplace(SeeAndPress(QMessageBox::Ok, confirmation));
            }
            step.open();
            EXPECT_TRUE(save.answered());
        }
        EXPECT_EQ(shownFolder, QDir(step.expectedFolder).absolutePath());
        if (!step.chosen.isEmpty()) {
            // A confirmed name must have led to a file; otherwise the next row could find the
            // right folder although nothing was saved.
            EXPECT_TRUE(QFile::exists(step.chosen));
        }
    }
}

}  // namespace
}  // namespace tarvik
