/*
 * Drives cmdApply_Click through a RecordingControls double and checks the AnalysisState and the
 * controls after it returns or throws. Window sets stale outputs first, so that a reset can be
 * told from a value that was right already. The cases follow a run forward: a stop at an invalid
 * input, buffers applied to the typed extent, a completed run with or without the warning, and
 * overflows that throw a Failure midway. Together they pin the order of effects: reset and header,
 * inputs and buffers, the extent lines, labels and the rest of the report, then the drawing. A run
 * that ends early keeps what the earlier steps wrote.
 */
#include "analysis/extent_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_state.h"
#include "analysis/failure.h"
#include "tests/support/recording_controls.h"

namespace tarvik {
namespace {

using testing::RecordingControls;

// This is the whole report when a run stops before the extent lines are written. The word Unknown
// has to match the varSources that Window sets.
const QString kHeader = QStringLiteral("Domain analysis on:  Unknown\r\n\r\n");
const QString kNotNumeric = QStringLiteral("Please enter a numeric value");

// A window after start-up, with the outputs of an earlier run standing.
struct Window {
    AnalysisState state;
    RecordingControls controls;

    // The outputs start opposite to what Apply's reset leaves: saving disabled, the warning shown,
    // a rectangle in the picture. A test that finds them changed knows that Apply did it.
    Window() {
        state.varSources = QStringLiteral("Unknown");
        // No run writes "old" as a domain bound or precision, so a label that still shows it was
        // not touched.
        for (Control label : {Control::lblPrecision, Control::lblMinXDomain, Control::lblMaxXDomain,
                              Control::lblMinYDomain, Control::lblMaxYDomain}) {
            controls.setCaption(label, QStringLiteral("old"));
        }
        controls.setEnabled(Control::cmdSave, false);
        controls.setVisible(Control::lblWarning, true);
        controls.drawRectangle({1, 1, 2, 2});
    }
    // Sets just the controls in the map; the others keep their text, so a test can add buffers to
    // an extent typed earlier.
    void type(std::map<Control, QString> texts) {
        for (const auto& [control, text] : texts) controls.setText(control, text);
    }
    // Takes both X bounds before both Y bounds, which is not the order in which Apply reads them;
    // see ReadOrder.
    void typeExtent(const char* minX, const char* maxX, const char* minY, const char* maxY,
                    const char* accuracy) {
        type({{Control::txtMinX, QString::fromLatin1(minX)},
              {Control::txtMaxX, QString::fromLatin1(maxX)},
              {Control::txtMinY, QString::fromLatin1(minY)},
              {Control::txtMaxY, QString::fromLatin1(maxY)},
              {Control::cmbAccuracy, QString::fromLatin1(accuracy)}});
    }
};

// The inputs in the order Apply reads them under a buffer mode.
std::vector<Control> ReadOrder(Control mode) {
    // Both minima come before both maxima, so with Minimum Y and Maximum X both invalid the
    // message is about Minimum Y. Under rbtNone the list ends at the accuracy.
    std::vector<Control> order{Control::txtMinX, Control::txtMinY, Control::txtMaxX,
                               Control::txtMaxY, Control::cmbAccuracy};
    if (mode == Control::rbtIsotropic) order.push_back(Control::txtIBuffer);
    if (mode == Control::rbtAnisotropic) {
        // East, North, West, South is the reading order; the report lists the same four buffers as
        // North, East, South, West.
        order.insert(order.end(), {Control::txtEBuffer, Control::txtNBuffer, Control::txtWBuffer,
                                   Control::txtSBuffer});
    }
    return order;
}

// Every input read before `field` holds "1"; `field` holds `typed`, or its
// placeholder where there is none.
struct StopCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    Control field;
    // nullopt leaves the box untouched, while an empty QString is set as text. The two are
    // separate cases, and both must end in the not-numeric message.
    std::optional<QString> typed;
    Control mode;
    QString text;
    const char* title;
};

// Stands above kStopCases because the table copies it during static initialization, which runs
// from top to bottom within one source file.
const QString kMustBeLarger = QStringLiteral("Accuracy must be larger than zero");

// Each invalid input stops the run at its own message.
const StopCase kStopCases[] = {
    {"nothing_typed", Control::txtMinX, std::nullopt, Control::rbtNone, kNotNumeric, "Minimum X"},
    {"min_y_letters", Control::txtMinY, QStringLiteral("abc"), Control::rbtNone, kNotNumeric,
     "Mininum Y"},
    {"max_x_missing", Control::txtMaxX, std::nullopt, Control::rbtNone, kNotNumeric, "Maximum X"},
    {"max_y_with_unit", Control::txtMaxY, QStringLiteral("12 m"), Control::rbtNone, kNotNumeric,
     "Maximum Y"},
    {"accuracy_placeholder", Control::cmbAccuracy, std::nullopt, Control::rbtNone, kNotNumeric,
     "Accuracy"},
    {"accuracy_zero", Control::cmbAccuracy, QStringLiteral("0"), Control::rbtNone, kMustBeLarger,
     "Accuracy"},
    {"accuracy_negative", Control::cmbAccuracy, QStringLiteral("-0.001"), Control::rbtNone,
     kMustBeLarger, "Accuracy"},
    {"isotropic_placeholder", Control::txtIBuffer, std::nullopt, Control::rbtIsotropic, kNotNumeric,
     "Isotropic Buffer"},
    {"east_letters", Control::txtEBuffer, QStringLiteral("abc"), Control::rbtAnisotropic,
     kNotNumeric, "East Buffer"},
    {"north_letters", Control::txtNBuffer, QStringLiteral("abc"), Control::rbtAnisotropic,
     kNotNumeric, "North Buffer"},
    {"west_placeholder", Control::txtWBuffer, std::nullopt, Control::rbtAnisotropic, kNotNumeric,
     "West Buffer"},
    {"south_empty", Control::txtSBuffer, QString(), Control::rbtAnisotropic, kNotNumeric,
     "South Buffer"},
};

// The plain TESTs below can share the name ApplyStop because the parameterized suite is registered
// as Cases/ApplyStop.
class ApplyStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(ApplyStop, ShowsOneMessageAndLeavesTheHeaderOnly) {
    const StopCase& c = GetParam();
    Window window;
    // Fills the fields up to the one under test with "1", which is numeric and also a valid
    // accuracy. For max_x_missing that is Minimum X and Minimum Y, so the run gets past both and
    // stops at Maximum X.
    for (Control earlier : ReadOrder(c.mode)) {
        if (earlier == c.field) break;
        window.controls.setText(earlier, QStringLiteral("1"));
    }
    if (c.typed) window.controls.setText(c.field, *c.typed);
    window.controls.select(c.mode);
    // Starts as true so that the check below proves that even a stopped run clears it.
    window.state.blnExtentLoaded = true;

    cmdApply_Click(window.state, window.controls);

    // Must be an ASSERT: with no message recorded, the index below would be out of range.
    ASSERT_EQ(window.controls.messages().size(), 1u);
    EXPECT_EQ(window.controls.messages()[0],
              (RecordingControls::Message{c.text, QString::fromLatin1(c.title), MessageButtons::Ok,
                                          MessageIcon::None}));
    // The header is written before the first input is read, so it stands alone whichever field
    // stops the run.
    EXPECT_EQ(window.state.strAnalysis, kHeader);
    EXPECT_FALSE(window.state.blnExtentLoaded);
    EXPECT_FALSE(window.controls.visible(Control::lblWarning));
    EXPECT_TRUE(window.controls.enabled(Control::cmdSave));
    EXPECT_TRUE(window.controls.picture().empty());
    // The labels are written only once the domain is computed, so a stopped run still shows the
    // earlier run's values beside a cleared picture.
    for (Control label : {Control::lblPrecision, Control::lblMinXDomain, Control::lblMaxYDomain}) {
        EXPECT_EQ(window.controls.caption(label), QStringLiteral("old"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyStop, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Inputs go into the state one by one as they are read, and a stop does not roll them back.
TEST(ApplyStop, KeepsTheFieldsReadBeforeTheStop) {
    Window window;
    window.typeExtent("0", "100", "0", "50", "-0.001");
    cmdApply_Click(window.state, window.controls);
    EXPECT_EQ(window.state.dblMaxX, 100);
    // The accuracy is stored before it is compared with zero, so the rejected value stays in the
    // state.
    EXPECT_EQ(window.state.dblAccuracy, -0.001);

    // East is applied before North is found to hold letters.
    Window anisotropic;
    anisotropic.typeExtent("0", "100", "0", "50", "0.01");
    // West and South stay at their placeholders without causing a message of their own, because
    // the run ends at North.
    anisotropic.type(
        {{Control::txtEBuffer, QStringLiteral("2")}, {Control::txtNBuffer, QStringLiteral("abc")}});
    anisotropic.controls.select(Control::rbtAnisotropic);
    cmdApply_Click(anisotropic.state, anisotropic.controls);
    EXPECT_EQ(anisotropic.state.dblMaxX, 102);
    EXPECT_EQ(anisotropic.state.dblMaxY, 50);
}

TEST(ApplyStop, ResetsTheOutputsBeforeReadingAnything) {
    Window window;
    cmdApply_Click(window.state, window.controls);
    const QStringList& log = window.controls.log();
    // Window's constructor only shows the warning, so the first "hide lblWarning" in the log comes
    // from Apply.
    const qsizetype start = log.indexOf(QStringLiteral("hide lblWarning"));
    ASSERT_GE(start, 0);
    // Compares the log through to its end, so an extra logged action after the message would fail
    // as well as a changed order.
    EXPECT_EQ(log.mid(start),
              (QStringList{QStringLiteral("hide lblWarning"), QStringLiteral("enable cmdSave"),
                           QStringLiteral("clearPicture"),
                           QStringLiteral("messageBox Minimum X | ") + kNotNumeric}));
}

// Boxes that belong to another mode hold letters in some cases; a run that read them would stop
// with a message.
struct BufferCase {
    const char* name;
    Control mode;
    std::map<Control, QString> buffers;
    // The extent 0..100 x 0..50 after the buffer.
    double minX, maxX, minY, maxY;
};

class ApplyBuffer : public ::testing::TestWithParam<BufferCase> {};

// Apply twice: the buffer widens the typed extent, not the last result.
TEST_P(ApplyBuffer, MovesTheSidesOfTheTypedExtentOnce) {
    const BufferCase& c = GetParam();
    Window window;
    window.typeExtent("0", "100", "0", "50", "0.01");
    window.type(c.buffers);
    window.controls.select(c.mode);
    // A buffer added to the previous result would show in the second run: an isotropic 10 would
    // give a minimum of -20 instead of -10.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        cmdApply_Click(window.state, window.controls);
        EXPECT_TRUE(window.controls.messages().empty());
        // Exact comparison is right here, since the bounds are small whole numbers that a double
        // holds without rounding.
        EXPECT_EQ(window.state.dblMinX, c.minX);
        EXPECT_EQ(window.state.dblMaxX, c.maxX);
        EXPECT_EQ(window.state.dblMinY, c.minY);
        EXPECT_EQ(window.state.dblMaxY, c.maxY);
    }
    if (c.mode == Control::rbtNone) {
        EXPECT_FALSE(window.state.strAnalysis.contains(QStringLiteral("Buffer")));
    }
}

const QString kAbc = QStringLiteral("abc");

// The numbers in each case are min X, max X, min Y, max Y. The anisotropic case uses four
// different buffers so that swapped sides show: West 4 gives -4, East 2 gives 102, South 3 gives
// -3 and North 1 gives 51.
INSTANTIATE_TEST_SUITE_P(
    Modes, ApplyBuffer,
    ::testing::Values(BufferCase{"NoneReadsNoBufferBox",
                                 Control::rbtNone,
                                 {{Control::txtIBuffer, kAbc}, {Control::txtNBuffer, kAbc}},
                                 0,
                                 100,
                                 0,
                                 50},
                      BufferCase{"IsotropicWidensEverySide",
                                 Control::rbtIsotropic,
                                 {{Control::txtIBuffer, QStringLiteral("10")},
                                  {Control::txtNBuffer, kAbc}},
                                 -10,
                                 110,
                                 -10,
                                 60},
                      BufferCase{"AnisotropicMovesEachSide",
                                 Control::rbtAnisotropic,
                                 {{Control::txtNBuffer, QStringLiteral("1")},
                                  {Control::txtEBuffer, QStringLiteral("2")},
                                  {Control::txtSBuffer, QStringLiteral("3")},
                                  {Control::txtWBuffer, QStringLiteral("4")},
                                  {Control::txtIBuffer, kAbc}},
                                 -4,
                                 102,
                                 -3,
                                 51},
                      BufferCase{"NegativeBufferShrinks",
                                 Control::rbtIsotropic,
                                 {{Control::txtIBuffer, QStringLiteral("-10")}},
                                 10,
                                 90,
                                 10,
                                 40}),
    [](const auto& info) { return std::string(info.param.name); });

// 3000 / 0.000001 is 3E9 storage units, more than the 2^31 = 2147483648 that the domain spans.
// That is a warning and not a stop, so report and drawing must still be complete.
TEST(ApplyResult, TooWideExtentWarnsYetCompletesTheReportAndDrawing) {
    Window window;
    window.typeExtent("0", "3000", "0", "10", "0.000001");
    cmdApply_Click(window.state, window.controls);
    EXPECT_TRUE(window.controls.visible(Control::lblWarning));
    EXPECT_FALSE(window.controls.enabled(Control::cmdSave));
    EXPECT_TRUE(window.state.strAnalysis.endsWith(
        QStringLiteral("Precision: 1000000 for the provided Accuracy of 0.000001\r\n\r\n\r\n")));
    ASSERT_EQ(window.controls.picture().size(), 1u);
    EXPECT_GT(window.controls.picture()[0].width, 4290);
}

TEST(ApplyResult, SecondRunAfterAWarningStartsClean) {
    Window window;
    window.typeExtent("0", "3000", "0", "10", "0.000001");
    cmdApply_Click(window.state, window.controls);
    // 1000 / 0.001 is 1E6 units, which fits. One rectangle in the picture at the end shows that
    // the first run's drawing was cleared and not drawn over.
    window.typeExtent("0", "1000", "0", "500", "0.001");
    cmdApply_Click(window.state, window.controls);
    EXPECT_FALSE(window.controls.visible(Control::lblWarning));
    EXPECT_TRUE(window.controls.enabled(Control::cmdSave));
    ASSERT_EQ(window.controls.picture().size(), 1u);
}

// 1E-320 is a subnormal number: it is above zero and passes the accuracy check, but 1 / 1E-320
// exceeds the largest double.
TEST(ApplyFault, PrecisionOverflowLeavesTheLabelsOfThePreviousRun) {
    Window window;
    window.typeExtent("0", "1000", "0", "500", "1E-320");
    EXPECT_THROW(cmdApply_Click(window.state, window.controls), Failure);
    // The infinite precision is stored before the Failure is thrown, so the state keeps it.
    EXPECT_TRUE(std::isinf(window.state.dblPrecision));
    EXPECT_EQ(window.controls.caption(Control::lblPrecision), QStringLiteral("old"));
    EXPECT_EQ(window.controls.caption(Control::lblMinXDomain), QStringLiteral("old"));
    EXPECT_FALSE(window.controls.visible(Control::lblWarning));
    EXPECT_TRUE(window.controls.enabled(Control::cmdSave));
    // Header and extent, nothing after it.
    EXPECT_TRUE(window.state.strAnalysis.endsWith(QStringLiteral("  Max Y: 500\r\n\r\n")));
    EXPECT_FALSE(window.state.blnExtentLoaded);
}

// 1.7E308 + 1E308 is beyond the largest double, about 1.798E308, so moving the Maximum X side
// overflows.
TEST(ApplyFault, BufferOverflowStoresTheFaultyValueAndStopsBeforeTheReport) {
    Window window;
    window.typeExtent("0", "1.7E308", "0", "500", "0.001");
    window.type({{Control::txtIBuffer, QStringLiteral("1E308")}});
    window.controls.select(Control::rbtIsotropic);
    EXPECT_THROW(cmdApply_Click(window.state, window.controls), Failure);
    EXPECT_TRUE(std::isinf(window.state.dblMaxX));
    EXPECT_EQ(window.state.dblMaxY, 500);  // the next side was not reached
    // The extent lines are written after all sides have moved, so only the header is there.
    EXPECT_EQ(window.state.strAnalysis, kHeader);
}

TEST(ApplyFault, DiagramOverflowLeavesLabelsAndReportComplete) {
    // 2E15 storage units wide: the domain fits the labels, the rectangle no int.
    Window window;
    window.typeExtent("0", "2E15", "0", "10", "1");
    // EXPECT_THROW would check only the type; the catch block is needed to look at the failure's
    // number. FAIL ends the test if nothing is thrown.
    try {
        cmdApply_Click(window.state, window.controls);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), failure_number::kOverflow);
    }
    // The extent's centre is 1E15 and half the domain is 2^30 units of 1, so the bound is
    // 1000001073741824, shown with 15 significant digits.
    EXPECT_EQ(window.controls.caption(Control::lblMaxXDomain),
              QStringLiteral("1.00000107374182E+15"));
    EXPECT_TRUE(window.state.strAnalysis.endsWith(
        QStringLiteral("Precision: 1 for the provided Accuracy of 1\r\n\r\n\r\n")));
    // The warning is already set when the drawing fails, since 2E15 units are far more than 2^31.
    EXPECT_TRUE(window.controls.visible(Control::lblWarning));
    EXPECT_FALSE(window.controls.enabled(Control::cmdSave));
    EXPECT_TRUE(window.controls.picture().empty());
}

}  // namespace
}  // namespace tarvik
