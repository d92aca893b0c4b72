/*
 * Checks CalculateDomain, which takes the accuracy and the extent from the state and writes the
 * precision, the four domain bounds and, if the extent is too large, a warning to the window.
 * RecordingControls logs each call as a line of text, so comparing the log checks the values,
 * their format and their order at once. The DomainFault tests use numbers beyond the double range
 * and check how far the log had got when the Failure came.
 */
#include "analysis/domain_calculation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/analysis_state.h"
#include "analysis/failure.h"
#include "tests/support/recording_controls.h"

namespace tarvik {
namespace {

using testing::RecordingControls;

const QString kWarning = QStringLiteral(
    "Warning: Insufficient Domain Space! Change the accuracy or select a smaller extent.");

// Inputs and the exact label texts. The numbers go axis by axis, both X before both Y. Capacity is
// 2^31 * accuracy: at 0.0001 that is 214748.3648, so a width of 400000 brings the warning, while
// the bounds are still written as 500000 -/+ 107374.1824.
struct DomainCase {
    const char* name;
    double accuracy, minX, maxX, minY, maxY;
    const char *precision, *minXDomain, *maxXDomain, *minYDomain, *maxYDomain;
    bool warning;
};

// Bounds are centre -/+ 2^30 * accuracy, worked out by hand.
const DomainCase kDomainCases[] = {
    {"accuracy_0_001_extent_1000_by_500", 0.001, 0, 1000, 0, 500, "1000", "-1073241.824",
     "1074241.824", "-1073491.824", "1073991.824", false},
    // Capacity 214748.3648 is less than the width 400000.
    {"accuracy_0_0001_x_300000_to_700000", 0.0001, 300000, 700000, 0, 0, "10000", "392625.8176",
     "607374.1824", "-107374.1824", "107374.1824", true},
    {"width_equal_to_capacity_fits", 1, 0, 2147483648.0, 0, 0, "1", "0", "2147483648",
     "-1073741824", "1073741824", false},
    {"width_one_above_capacity", 1, 0, 2147483649.0, 0, 0, "1", "0.5", "2147483648.5",
     "-1073741824", "1073741824", true},
    // Capacity 2147.483648: 10 wide on X fits, 3000 on Y does not.
    {"accuracy_0_000001_3000_on_y", 0.000001, 0, 10, 0, 3000, "1000000", "-1068.741824",
     "1078.741824", "426.258176", "2573.741824", true},
    // A minimum above its maximum: the distance between them counts.
    {"minimum_above_maximum_too_far_apart", 1, 3e9, 0, 0, 0, "1", "426258176", "2573741824",
     "-1073741824", "1073741824", true},
    {"minimum_above_maximum_by_the_capacity_fits", 1, 0, 0, 2147483648.0, 0, "1", "-1073741824",
     "1073741824", "0", "2147483648", false},
};

class Domain : public ::testing::TestWithParam<DomainCase> {};

TEST_P(Domain, WritesPrecisionBoundsAndVerdict) {
    const DomainCase& c = GetParam();
    AnalysisState state;
    state.dblAccuracy = c.accuracy;
    state.dblMinX = c.minX;
    state.dblMaxX = c.maxX;
    state.dblMinY = c.minY;
    state.dblMaxY = c.maxY;
    RecordingControls controls;

    CalculateDomain(state, controls);

    EXPECT_EQ(state.dblPrecision, 1 / c.accuracy);
    // The labels are written with both minimums before both maximums, unlike the table, which goes
    // by axis.
    QStringList expected = {
        QStringLiteral("setCaption lblPrecision ") + QString::fromLatin1(c.precision),
        QStringLiteral("setCaption lblMinXDomain ") + QString::fromLatin1(c.minXDomain),
        QStringLiteral("setCaption lblMinYDomain ") + QString::fromLatin1(c.minYDomain),
        QStringLiteral("setCaption lblMaxXDomain ") + QString::fromLatin1(c.maxXDomain),
        QStringLiteral("setCaption lblMaxYDomain ") + QString::fromLatin1(c.maxYDomain),
    };
    // Without a warning the log must end after the five labels, because the whole list is
    // compared. With one, showing the label, disabling Save and setting the text follow in this
    // order.
    if (c.warning) {
        expected << QStringLiteral("show lblWarning") << QStringLiteral("disable cmdSave")
                 << QStringLiteral("setCaption lblWarning ") + kWarning;
    }
    EXPECT_EQ(controls.log(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Domain, ::testing::ValuesIn(kDomainCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 1 / 1e-320 is 1e320, above the largest double of about 1.8e308. The infinity is stored before
// the failure is raised, so after it the precision in the state is not usable.
TEST(DomainFault, PrecisionOverflowKeepsTheFaultyResultAndWritesNothing) {
    AnalysisState state;
    state.dblAccuracy = 1e-320;  // subnormal: 1 / accuracy is beyond the double range
    RecordingControls controls;
    try {
        CalculateDomain(state, controls);
        // Ends the test if the call returns normally; otherwise the check of the failure's number
        // would be skipped unnoticed.
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), failure_number::kOverflow);
    }
    EXPECT_TRUE(std::isinf(state.dblPrecision));
    EXPECT_TRUE(controls.log().isEmpty());
}

// The precision of 1E-308 is tiny but still a number, so its label is written. 2^30 / 1E-308 is
// about 1.07E+317, and that stops the run before the first bound.
TEST(DomainFault, HalfDomainOverflowStopsAfterThePrecisionLabel) {
    AnalysisState state;
    state.dblAccuracy = 1e308;  // precision 1E-308; 2^30 / precision overflows
    RecordingControls controls;
    EXPECT_THROW(CalculateDomain(state, controls), Failure);
    EXPECT_EQ(controls.log(), QStringList{QStringLiteral("setCaption lblPrecision 1E-308")});
}

// The centre of -1.5e308 and 1.5e308 is 0, so the bounds are an ordinary -/+ 1073741824. Only the
// width of 3e308 overflows, and it is needed first for the verdict.
TEST(DomainFault, WidthOverflowComesAfterAllBoundsAndBeforeTheVerdict) {
    AnalysisState state;
    state.dblAccuracy = 1;
    state.dblMinX = -1.5e308;
    state.dblMaxX = 1.5e308;  // the centre is 0, the width is beyond the range
    RecordingControls controls;
    EXPECT_THROW(CalculateDomain(state, controls), Failure);
    // The precision and four bounds, with the maximum Y last: everything up to the verdict was
    // written, and the warning stayed hidden.
    EXPECT_EQ(controls.log().size(), 5);
    EXPECT_EQ(controls.log().last(), QStringLiteral("setCaption lblMaxYDomain 1073741824"));
    EXPECT_FALSE(controls.visible(Control::lblWarning));
}

}  // namespace
}  // namespace tarvik
