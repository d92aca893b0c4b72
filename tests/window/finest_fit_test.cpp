/*
 * Drives the Finest Fit button through the real window and checks both outcomes: it writes the
 * finest accuracy at which the buffered extent fits the 2^31-unit domain and applies it, or it
 * shows one message and leaves the last analysis alone. Rows of two tables are typed in by one
 * shared fixture, and the results are read back from the labels, the accuracy box and the analysis
 * state. A snapshot of the outputs, taken before or after a click, is what later steps are
 * compared with. Two tests without rows cover an arithmetic fault and the button's place.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "tests/window/analysis_window.h"

namespace tarvik {
namespace {

using testing::AnalysisWindowTest;

enum class Mode { None, Isotropic, Anisotropic };

// A row that gives {} gets no buffer: the mode stays None and the strings below are not read.
struct Buffers {
    Mode mode = Mode::None;
    const char* isotropic = "";
    // East, north, west, south: the order in which Apply reads them.
    const char* sides[4] = {"", "", "", ""};
};

// One row serves either table. Initialisation is by position, so a refused row must still give
// nullptr for accuracy and precision, and a fitting row for message and title. For example 0 to
// 300000 needs 0.001, where the domain spans 2147483.648; at 0.0001 it spans only 214748.3648.
struct Case {
    const char* name;
    const char* minX;
    const char* maxX;
    const char* minY;
    const char* maxY;
    Buffers buffers;
    // A fitting row: the accuracy written and the precision shown.
    const char* accuracy;
    // The reciprocal of the accuracy, in plain digits even where the accuracy has an exponent:
    // 1E-08 shows as 100000000.
    const char* precision;
    // A refused row: the one message box.
    const char* message;
    // Also decides the icon expected: "Finest Fit" marks an extent that fits nowhere, while the
    // other titles name the input that is not numeric.
    const char* title;
};

// GoogleTest prints a row's name through this when a test fails, instead of dumping the bytes of
// the struct.
std::ostream& operator<<(std::ostream& out, const Case& row) { return out << row.name; }

// The two aliases below give this one fixture two suite names, so that each table is bound to its
// own tests.
class FinestFit : public AnalysisWindowTest, public ::testing::WithParamInterface<Case> {
  protected:
    void TypeCase(const Case& row) {
        // No accuracy is passed, so the accuracy box keeps what it held: the placeholder in the
        // fitting test, 0.01 in the refusing one.
        TypeExtent(row.minX, row.maxX, row.minY, row.maxY);
        const Buffers& buffers = row.buffers;
        if (buffers.mode == Mode::Isotropic) {
            // The option comes first because it is what shows the buffer box, and typing begins
            // with a click in that box.
            Click(Control::rbtIsotropic);
            Type(Control::txtIBuffer, QString::fromLatin1(buffers.isotropic));
        }
        if (buffers.mode == Mode::Anisotropic) {
            Click(Control::rbtAnisotropic);
            // Must stay in the order of Buffers::sides, since the two are paired by index: {"1",
            // "1", "1", "south"} puts "south" in the south box.
            const Control sides[] = {Control::txtEBuffer, Control::txtNBuffer, Control::txtWBuffer,
                                     Control::txtSBuffer};
            for (int i = 0; i < 4; ++i) Type(sides[i], QString::fromLatin1(buffers.sides[i]));
        }
    }

    QString Caption(Control control) const { return window_->caption(control); }
    // Joins the five result labels and the analysis text, so that one comparison tells whether any
    // of them changed.
    QStringList Outputs() const {
        QStringList outputs;
        for (Control label :
             {Control::lblMinXDomain, Control::lblMinYDomain, Control::lblMaxXDomain,
              Control::lblMaxYDomain, Control::lblPrecision}) {
            outputs << Caption(label);
        }
        return outputs << window_->analysisState().strAnalysis;
    }
};

using FinestFitFits = FinestFit;
using FinestFitRefuses = FinestFit;

// clang-format off
const Case kFitting[] = {
    {"fits_only_at_1", "0", "1000000000", "0", "10", {}, "1", "1", nullptr, nullptr},
    {"whole_domain_fits_at_1", "0", "2147483648", "0", "10", {}, "1", "1", nullptr, nullptr},
    {"utm_extent_fits_at_0_001", "500000", "800000", "4000000", "4200000", {}, "0.001", "1000", nullptr, nullptr},
    {"height_decides", "0", "10", "0", "300000", {}, "0.001", "1000", nullptr, nullptr},
    // The list's finest fits, so powers of ten go on: 2^31 * 1E-08 is 21.47, 2^31 * 1E-09 only 2.15.
    {"small_extent_goes_past_the_list", "0", "10", "0", "5", {}, "1E-08", "100000000", nullptr, nullptr},
    {"degrees_of_north_carolina", "-84.32385", "-75.45698", "33.88199", "36.58965", {}, "1E-08", "100000000", nullptr, nullptr},
    // Fits down to 1E-12, but doubles near 1E6 are 1.16E-10 apart: a step must be at least twice that.
    {"stops_at_what_doubles_resolve", "1000000", "1000000.001", "0", "0.001", {}, "1E-09", "1000000000", nullptr, nullptr},
    {"list_finest_just_too_fine_stays", "0", "2147.48", "0", "10", {}, "0.000001", "1000000", nullptr, nullptr},
    // 200,000 fits at 0.0001; the buffer makes it 220,000.
    {"isotropic_buffer_counts", "0", "200000", "0", "100000", {Mode::Isotropic, "10000"}, "0.001", "1000", nullptr, nullptr},
    {"east_buffer_counts", "0", "214000", "0", "10", {Mode::Anisotropic, "", {"1000", "0", "0", "0"}}, "0.001", "1000", nullptr, nullptr},
    // 3,000,000 between the bounds, the wrong way round: 2,147,483 fit at 0.001.
    {"minimum_above_maximum_counts_across", "0", "1000", "3000000", "0", {}, "0.01", "100", nullptr, nullptr},
    // 200,000 to -199,000 after the buffer: 399,000 across.
    {"buffer_turning_it_inside_out_counts_across", "0", "1000", "0", "1000", {Mode::Isotropic, "-200000"}, "0.001", "1000", nullptr, nullptr},
};
// clang-format on

TEST_P(FinestFitFits, WritesTheFinestFittingAccuracyAndAppliesIt) {
    const Case& row = GetParam();
    TypeCase(row);
    // The accuracy box still shows its placeholder: Finest Fit does not read it.
    ASSERT_EQ(window_->text(Control::cmbAccuracy), QStringLiteral("Accuracy Value"));
    Click(Control::cmdFinestFit);

    EXPECT_TRUE(queues_.messages.empty());
    // Compared as text, so the spelling counts too: 0.00000001 would fail where 1E-08 is expected.
    EXPECT_EQ(window_->text(Control::cmbAccuracy), QString::fromLatin1(row.accuracy));
    EXPECT_EQ(Caption(Control::lblPrecision), QString::fromLatin1(row.precision));
    EXPECT_FALSE(W(Control::lblWarning)->isVisible());
    // Apply has not been clicked yet, so Save can be enabled only through Finest Fit's own
    // analysis.
    EXPECT_TRUE(W(Control::cmdSave)->isEnabled());
    EXPECT_EQ(window_->analysisState().dblAccuracy, QString::fromLatin1(row.accuracy).toDouble());

    // Everything is as if the user had typed the accuracy and clicked Apply.
    const QStringList afterFinestFit = Outputs();
    Click(Control::cmdApply);
    EXPECT_TRUE(queues_.messages.empty());
    EXPECT_EQ(Outputs(), afterFinestFit);
}

// The row's name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Extents, FinestFitFits, ::testing::ValuesIn(kFitting),
                         [](const auto& info) { return std::string(info.param.name); });

// clang-format off
const Case kRefused[] = {
    {"too_wide", "0", "3000000000", "0", "10", {}, nullptr, nullptr,
     "The extent does not fit even at accuracy 1: it needs 3000000000 storage units across, and the domain holds 2147483648.", "Finest Fit"},
    {"too_high", "0", "10", "-2000000000", "2000000000", {}, nullptr, nullptr,
     "The extent does not fit even at accuracy 1: it needs 4000000000 storage units across, and the domain holds 2147483648.", "Finest Fit"},
    {"buffer_makes_it_too_wide", "0", "2147483648", "0", "10", {Mode::Isotropic, "1"}, nullptr, nullptr,
     "The extent does not fit even at accuracy 1: it needs 2147483650 storage units across, and the domain holds 2147483648.", "Finest Fit"},
    {"too_wide_the_wrong_way_round", "3000000000", "0", "0", "10", {}, nullptr, nullptr,
     "The extent does not fit even at accuracy 1: it needs 3000000000 storage units across, and the domain holds 2147483648.", "Finest Fit"},
    // Its width is beyond the range of doubles: no fault, it fits no accuracy.
    {"wider_than_any_double", "-1E308", "1E308", "0", "10", {}, nullptr, nullptr,
     "The extent does not fit even at accuracy 1: it needs more than 1.79769313486231E+308 storage units across, and the domain holds 2147483648.", "Finest Fit"},
    {"minimum_x_not_numeric", "abc", "10", "0", "10", {}, nullptr, nullptr, "Please enter a numeric value", "Minimum X"},
    {"maximum_y_with_a_unit", "0", "10", "0", "12 m", {}, nullptr, nullptr, "Please enter a numeric value", "Maximum Y"},
    {"isotropic_buffer_not_numeric", "0", "10", "0", "10", {Mode::Isotropic, "x"}, nullptr, nullptr, "Please enter a numeric value", "Isotropic Buffer"},
    {"south_buffer_not_numeric", "0", "10", "0", "10", {Mode::Anisotropic, "", {"1", "1", "1", "south"}}, nullptr, nullptr, "Please enter a numeric value", "South Buffer"},
};
// clang-format on

TEST_P(FinestFitRefuses, SaysWhyAndChangesNothing) {
    const Case& row = GetParam();
    // A finished analysis and a loaded extent that a refusal must leave alone.
    TypeExtent("0", "100", "0", "100");
    Type(Control::cmbAccuracy, QStringLiteral("0.01"));
    Click(Control::cmdApply);
    Click(Control::cmdAdd);
    ASSERT_TRUE(window_->analysisState().blnExtentLoaded);
    ASSERT_TRUE(queues_.messages.empty());
    // Taken before the row is typed, so neither the typing nor the refused click may alter the
    // results.
    const QStringList before = Outputs();
    // Rows such as the one with minimum X 3000000000 would show here if a refusal stored what it
    // had read.
    const double minXBefore = window_->analysisState().dblMinX;

    TypeCase(row);
    Click(Control::cmdFinestFit);

    // Stops the test here when no box came up, as front() needs a message in the queue.
    ASSERT_EQ(queues_.messages.size(), 1u);
    const auto& message = queues_.messages.front();
    // QByteArray compares the characters; == on two plain char pointers would compare addresses.
    const bool fitsNowhere = QByteArray(row.title) == "Finest Fit";
    EXPECT_EQ(message.text, QString::fromLatin1(row.message));
    EXPECT_EQ(message.title, QString::fromLatin1(row.title));
    EXPECT_EQ(message.buttons, MessageButtons::Ok);
    EXPECT_EQ(message.icon, fitsNowhere ? MessageIcon::Information : MessageIcon::None);
    EXPECT_EQ(window_->text(Control::cmbAccuracy), QStringLiteral("0.01"));
    EXPECT_EQ(Outputs(), before);
    EXPECT_EQ(window_->analysisState().dblMinX, minXBefore);
    EXPECT_TRUE(window_->analysisState().blnExtentLoaded);
}

INSTANTIATE_TEST_SUITE_P(Extents, FinestFitRefuses, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// A fault while reading the buffer is shown like Apply's and changes nothing.
TEST_F(FinestFitFits, OverflowingBufferFaultChangesNothing) {
    // Without a row, as a TEST_F, so GetParam() must not be called here.
    TypeExtent("0", "100", "0", "100");
    Type(Control::cmbAccuracy, QStringLiteral("0.01"));
    Click(Control::cmdApply);
    const QStringList before = Outputs();
    Click(Control::rbtIsotropic);
    Type(Control::txtIBuffer, QStringLiteral("1E308"));
    // Each number is a valid double, but 1.7E308 + 1E308 passes the largest one, about 1.797E308.
    // The fault is thus in adding the buffer, unlike the refused row whose bounds are finite and
    // only their width is too large.
    Type(Control::txtMaxX, QStringLiteral("1.7E308"));
    Click(Control::cmdFinestFit);

    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(queues_.messages.front().icon, MessageIcon::Error);
    EXPECT_EQ(window_->text(Control::cmbAccuracy), QStringLiteral("0.01"));
    EXPECT_EQ(Outputs(), before);
}

TEST_F(FinestFitFits, ButtonSitsRightOfAccuracyHelpAndFollowsItInTheTabOrder) {
    auto* button = qobject_cast<QPushButton*>(W(Control::cmdFinestFit));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Finest Fit"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Use the finest accuracy that fits the extent"));
    const QRect help = W(Control::cmdAccuracy)->geometry();
    // QRect's right() is left + width - 1, so a button that starts directly at the other's edge
    // still passes.
    EXPECT_GT(button->geometry().left(), help.right());
    EXPECT_EQ(button->geometry().top(), help.top());
    EXPECT_EQ(button->geometry().size(), help.size());
    // The chain holds widgets whether or not they take the focus, so nothing at all may stand
    // between the two.
    EXPECT_EQ(W(Control::cmdAccuracy)->nextInFocusChain(), button);
}

}  // namespace
}  // namespace tarvik
