/*
 * Runs the window's event handlers in two ways: as free functions given a RecordingControls that
 * logs their effects, and through a WindowFixture window driven by clicks, typing and tabs. A
 * direct test sets up control texts or state, calls the handler, then compares the recorded
 * controls, log and messages with expected values. The window tests walk one shared table of
 * documented placeholders, so that each input is held to its own row. Parameterized suites take
 * their cases from tables whose name field becomes part of the test name.
 */
#include "window/form_handlers.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/documented_placeholders.h"
#include "tests/support/qt_printers.h"
#include "tests/support/recording_controls.h"
#include "tests/support/window_fixture.h"

namespace tarvik {
namespace {

using testing::RecordingControls;

// Builds the list that a log is compared with as a whole, so that a missing, extra or reordered
// entry fails the test.
QStringList Strings(std::initializer_list<const char*> lines) {
    QStringList list;
    for (const char* line : lines) list << QString::fromUtf8(line);
    return list;
}

TEST(FormLoad, SetsSourcesClearsFlagAndFillsTheAccuracyListOnly) {
    AnalysisState state;
    // Starts as true so that the check below proves a reset by Form_Load rather than a default
    // value.
    state.blnExtentLoaded = true;
    RecordingControls controls;

    Form_Load(state, controls);

    EXPECT_EQ(state.varSources, QStringLiteral("Unknown"));
    EXPECT_FALSE(state.blnExtentLoaded);
    // The order counts too: the list runs from the coarsest accuracy, 1, down to 0.000001, and a
    // text or selection logged beside these seven entries would fail.
    EXPECT_EQ(controls.log(), Strings({
                                  "addItem cmbAccuracy 1",
                                  "addItem cmbAccuracy 0.1",
                                  "addItem cmbAccuracy 0.01",
                                  "addItem cmbAccuracy 0.001",
                                  "addItem cmbAccuracy 0.0001",
                                  "addItem cmbAccuracy 0.00001",
                                  "addItem cmbAccuracy 0.000001",
                              }));
    // Filling the list chooses nothing: the accuracy in the state is still 0 and the report still
    // empty.
    EXPECT_EQ(state.strAnalysis, QString());
    EXPECT_EQ(state.dblAccuracy, 0);
}

class PlaceholdersOnTheWindow : public testing::WindowFixture {
  protected:
    // A buffer box is shown by its mode, so that a user can reach it.
    void ShowBox(Control input) {
        // For an input that is not a buffer box neither branch clicks, and the mode stays as the
        // previous input left it.
        if (input == Control::txtIBuffer) Click(Control::rbtIsotropic);
        for (Control side :
             {Control::txtNBuffer, Control::txtSBuffer, Control::txtEBuffer, Control::txtWBuffer}) {
            if (input == side) Click(Control::rbtAnisotropic);
        }
    }
};

// Each input shows its own placeholder from the start, loses it to a click
// (the accuracy box keeps it) and gets it back, never a neighbour's, when
// the focus leaves it empty.
TEST_F(PlaceholdersOnTheWindow, EachInputShowsClearsAndGetsBackItsOwnPlaceholder) {
    // This pass is finished before the first click, so it sees the texts the window starts with;
    // the second loop changes modes, focus and texts.
    for (const testing::DocumentedPlaceholder& input : testing::kDocumentedPlaceholders) {
        EXPECT_EQ(Text(input.control), QString::fromUtf8(input.text))
            << ControlName(input.control).toStdString();
    }
    for (const testing::DocumentedPlaceholder& input : testing::kDocumentedPlaceholders) {
        SCOPED_TRACE(ControlName(input.control).toStdString());
        const QString placeholder = QString::fromUtf8(input.text);
        ShowBox(input.control);

        Click(input.control);
        // The click leaves the accuracy text in place, so the box is emptied by typing instead.
        // Both paths then meet with an empty box, which the restore after Tab depends on.
        if (input.control == Control::cmbAccuracy) {
            EXPECT_EQ(Text(input.control), placeholder);
            Type(input.control, QString());
        }
        EXPECT_EQ(Text(input.control), QString());

        // Tab takes the focus away from the input, and that loss of focus brings the text back. A
        // click or an empty text alone does not.
        Tab();
        EXPECT_EQ(Text(input.control), placeholder);
    }
}

// Every input, shown or hidden by the buffer mode, gets its placeholder back.
TEST_F(PlaceholdersOnTheWindow, ClearAllGivesEveryInputItsPlaceholderBack) {
    for (const testing::DocumentedPlaceholder& input : testing::kDocumentedPlaceholders) {
        // The mode is switched before typing because a hidden box cannot be reached. The boxes of
        // the earlier mode keep their 12.5 while hidden, so the clear has to reach them as well.
        ShowBox(input.control);
        Type(input.control, QStringLiteral("12.5"));
    }
    // Guards the setup: the walk must end in a mode that hides the isotropic box, or the test
    // would no longer cover a hidden input. A table reordered to end with txtIBuffer would stop
    // here.
    ASSERT_FALSE(W(Control::txtIBuffer)->isVisible());

    Click(Control::cmdClearAll);

    for (const testing::DocumentedPlaceholder& input : testing::kDocumentedPlaceholders) {
        EXPECT_EQ(Text(input.control), QString::fromUtf8(input.text))
            << ControlName(input.control).toStdString();
    }
}

// The click rule compares with the box's own placeholder, not with the set of known ones. "Minimum
// Y Value" in the Minimum X box therefore counts as text to keep.
TEST(Placeholders, ClickOnABoxShowingAnotherBoxsPlaceholderKeepsIt) {
    RecordingControls controls;
    controls.setText(Control::txtMinX, QStringLiteral("Minimum Y Value"));
    TextBox_Click(controls, Control::txtMinX);
    EXPECT_EQ(controls.text(Control::txtMinX), QStringLiteral("Minimum Y Value"));
}

// One row of the rule: the text before, the event, and the text expected after it. Equal texts
// before and after also mean that the handler must not write.
struct PlaceholderCase {
    const char* name;
    const char* before;
    bool click;  // else the focus is lost
    const char* after;
};

class PlaceholderRule : public ::testing::TestWithParam<PlaceholderCase> {};

TEST_P(PlaceholderRule, OnMinimumX) {
    const PlaceholderCase& row = GetParam();
    RecordingControls controls;
    controls.setText(Control::txtMinX, QString::fromUtf8(row.before));
    // Setting the text may itself be logged, so the count is taken after the setup and only later
    // entries are charged to the handler.
    const qsizetype setUpEffects = controls.log().size();

    if (row.click) {
        TextBox_Click(controls, Control::txtMinX);
    } else {
        Input_LostFocus(controls, Control::txtMinX);
    }

    EXPECT_EQ(controls.text(Control::txtMinX), QString::fromUtf8(row.after));
    // A rule that does not apply writes nothing at all.
    if (QString::fromUtf8(row.before) == QString::fromUtf8(row.after)) {
        // The text check alone cannot tell a skipped write from writing the same text again; the
        // unchanged log size can.
        EXPECT_EQ(controls.log().size(), setUpEffects);
    }
}

// The match is exact: another case or one extra blank at either end makes the text the user's own.
// Losing the focus restores the placeholder only for a text of length zero, so three blanks stay.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlaceholderRule,
    ::testing::Values(
        PlaceholderCase{"ClickClearsExactPlaceholder", "Minimum X Value", true, ""},
        PlaceholderCase{"ClickKeepsOtherCase", "minimum x value", true, "minimum x value"},
        PlaceholderCase{"ClickKeepsTrailingBlank", "Minimum X Value ", true, "Minimum X Value "},
        PlaceholderCase{"ClickKeepsLeadingBlank", " Minimum X Value", true, " Minimum X Value"},
        PlaceholderCase{"ClickKeepsTypedNumber", "12.5", true, "12.5"},
        PlaceholderCase{"ClickOnEmptyBoxKeepsItEmpty", "", true, ""},
        PlaceholderCase{"LostFocusRestoresEmptyBox", "", false, "Minimum X Value"},
        PlaceholderCase{"LostFocusKeepsBlanksOnly", "   ", false, "   "},
        PlaceholderCase{"LostFocusKeepsTypedNumber", "12.5", false, "12.5"},
        PlaceholderCase{"LostFocusKeepsPlaceholder", "Minimum X Value", false, "Minimum X Value"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pairs a mode's handler with the visibility it must leave. One flag serves the four side boxes,
// which are shown or hidden together.
struct BufferModeCase {
    const char* name;
    void (*handler)(Controls&);
    bool isotropicShown;
    bool sidesShown;
};

class BufferMode : public ::testing::TestWithParam<BufferModeCase> {};

// From either other mode, each mode ends with its own boxes shown, the
// others hidden, and every box's text kept.
TEST_P(BufferMode, ShowsItsBoxesHidesTheOthersAndKeepsTheirText) {
    const BufferModeCase& row = GetParam();
    const Control sides[] = {Control::txtNBuffer, Control::txtSBuffer, Control::txtEBuffer,
                             Control::txtWBuffer};
    // Each row runs twice, on fresh controls, so the three handlers give six transitions. Two of
    // them repeat a mode, such as Isotropic after Isotropic, and must change nothing that is
    // checked here.
    for (void (*before)(Controls&) : {&rbtIsotropic_Click, &rbtAnisotropic_Click}) {
        RecordingControls controls;
        // The texts are set before the first switch, so they must survive both it and the handler
        // under test, whether their box is shown or hidden at the time.
        controls.setText(Control::txtIBuffer, QStringLiteral("10"));
        controls.setText(Control::txtNBuffer, QStringLiteral("2"));
        before(controls);

        row.handler(controls);

        EXPECT_EQ(controls.visible(Control::txtIBuffer), row.isotropicShown);
        for (Control side : sides) EXPECT_EQ(controls.visible(side), row.sidesShown);
        EXPECT_EQ(controls.text(Control::txtIBuffer), QStringLiteral("10"));
        EXPECT_EQ(controls.text(Control::txtNBuffer), QStringLiteral("2"));
        EXPECT_TRUE(controls.messages().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BufferMode,
    ::testing::Values(BufferModeCase{"None", &rbtNone_Click, false, false},
                      BufferModeCase{"Isotropic", &rbtIsotropic_Click, true, false},
                      BufferModeCase{"Anisotropic", &rbtAnisotropic_Click, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClearAll, ResetsInputsOutputsAndState) {
    AnalysisState state;
    // The values that must be reset start away from their cleared state, so that a forgotten reset
    // shows up.
    state.dblMinX = -10;
    state.dblMinY = -20;
    state.dblMaxX = 30;
    state.dblMaxY = 40;
    state.dblAccuracy = 0.001;
    state.dblPrecision = 1000;
    state.strAnalysis = QStringLiteral("Domain analysis on:  a.shp\r\n\r\n");
    state.varSources = QStringLiteral("a.shp, b.shp");
    state.blnExtentLoaded = true;
    RecordingControls controls;
    controls.select(Control::rbtAnisotropic);
    // Called besides selecting the button, so that the side boxes are already visible and the
    // checks at the end can tell that the clear left them so.
    rbtAnisotropic_Click(controls);
    controls.setText(Control::txtMinX, QStringLiteral("5"));
    controls.setText(Control::txtNBuffer, QStringLiteral("1"));
    controls.setText(Control::txtIBuffer, QStringLiteral("2"));
    controls.setCaption(Control::lblPrecision, QStringLiteral("1000"));
    // The look of a run that did not fit: the warning shown, Save disabled and a rectangle drawn.
    // The clear has to undo each of them.
    controls.setVisible(Control::lblWarning, true);
    controls.setEnabled(Control::cmdSave, false);
    controls.drawRectangle(DiagramRect{1146, 1146, 1998, 1998});

    cmdClearAll_Click(state, controls);

    for (const auto& [input, placeholder] : testing::kDocumentedPlaceholders) {
        EXPECT_EQ(controls.text(input), QString::fromUtf8(placeholder))
            << ControlName(input).toStdString();
    }
    for (Control output : {Control::lblMinXDomain, Control::lblMinYDomain, Control::lblMaxXDomain,
                           Control::lblMaxYDomain, Control::lblPrecision, Control::lblWarning}) {
        EXPECT_EQ(controls.caption(output), QString()) << ControlName(output).toStdString();
    }
    // Hiding the warning and emptying its caption are separate effects, so both are checked.
    EXPECT_FALSE(controls.visible(Control::lblWarning));
    EXPECT_TRUE(controls.enabled(Control::cmdSave));
    EXPECT_TRUE(controls.picture().empty());
    EXPECT_EQ(state.dblMinX, 0);
    EXPECT_EQ(state.dblMinY, 0);
    EXPECT_EQ(state.dblMaxX, 0);
    EXPECT_EQ(state.dblMaxY, 0);
    EXPECT_EQ(state.strAnalysis, QString());
    // The sources return to the text that Form_Load sets, not to an empty string.
    EXPECT_EQ(state.varSources, QStringLiteral("Unknown"));
    EXPECT_FALSE(state.blnExtentLoaded);
    // Kept: the accuracy of the last run and the buffer mode's boxes.
    EXPECT_EQ(state.dblAccuracy, 0.001);
    // The precision belongs to the kept accuracy, 1 / 0.001 = 1000. Only its label is emptied, so
    // the state and the window differ after a clear.
    EXPECT_EQ(state.dblPrecision, 1000);
    EXPECT_TRUE(controls.visible(Control::txtNBuffer));
    EXPECT_FALSE(controls.visible(Control::txtIBuffer));
    EXPECT_TRUE(controls.messages().empty());
}

// The adjacent literals form one string that HelpMessage compares byte for byte, so the \r\n line
// ends and the blank after "For example:" are part of the expected text.
const char kAccuracyHelp[] =
    "Accuracy lets you define the number of decimal places that will be stored (the rest will "
    "be lost)\r\n"
    "\r\n"
    "For example: \r\n"
    " Current value in distance units: 12.425478\r\n"
    " Set accuracy to: 0.001\r\n"
    " The database will store: 12.425\r\n"
    "\r\n"
    "Hint: Try to select a meaningful accuracy based on the accuracy of your source data.\r\n"
    "\r\n"
    "For example: \r\n"
    " The known accuracy of a point is +- 1mm\r\n"
    " The data is stored as: 12.425478m\r\n"
    " Set the accuracy to: 0.0001 to avoid rounding errors\r\n"
    " The database will store: 12.4254m";

// A break between literals is not a line break: "finally " and "click apply." are shown on one
// line, and the blank at the end of the first literal keeps the words apart.
const char kWhyAddHelp[] =
    "The Add button allows you to add another feature class to the extent.\r\n"
    "The extent will be reevaluated so that it includes all feature classes.\r\n"
    "\r\n"
    "This feature is mostly used to calculate the domain extent for a feature dataset\r\n"
    "(i.e., container for one or more feature classes).\r\n"
    "\r\n"
    "Add all feature classes first, then specify a buffer and an accuracy value, and finally "
    "click apply.\r\n"
    "Please make sure that all feature classes are in the same projection system.";

struct HelpCase {
    const char* name;
    void (*handler)(Controls&);
    const char* text;
    const char* title;
};

class HelpMessage : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpMessage, ShowsItsFixedTextWithOkAndNoIcon) {
    const HelpCase& row = GetParam();
    RecordingControls controls;

    row.handler(controls);

    // Stops the test when no message came, because front() on an empty list is undefined.
    ASSERT_EQ(controls.messages().size(), 1u);
    const RecordingControls::Message& message = controls.messages().front();
    EXPECT_EQ(message.text.toUtf8(), QByteArray(row.text));
    EXPECT_EQ(message.title, QString::fromUtf8(row.title));
    EXPECT_EQ(message.buttons, MessageButtons::Ok);
    EXPECT_EQ(message.icon, MessageIcon::None);
    // The message is the one effect allowed: a handler that also changed a control would add a
    // second log entry.
    EXPECT_EQ(controls.log().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HelpMessage,
    ::testing::Values(HelpCase{"Accuracy", &cmdAccuracy_Click, kAccuracyHelp, "Accuracy?"},
                      HelpCase{"WhyAdd", &cmdWhyAdd_Click, kWhyAddHelp, "Why Add?"}),
    [](const auto& info) { return std::string(info.param.name); });

// Message boxes are logged too, so a log with this single entry shows that no question came before
// the unload.
TEST(Exit, UnloadsTheWindowWithoutAsking) {
    RecordingControls controls;
    cmdExit_Click(controls);
    EXPECT_TRUE(controls.unloaded());
    EXPECT_EQ(controls.log(), Strings({"unloadWindow"}));
}

}  // namespace
}  // namespace tarvik
