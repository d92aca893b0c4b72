// The one-line summary and the grid's limits, from the numbers alone.

#include <gtest/gtest.h>

#include "check/check_summary.h"

namespace tarvik::check {
namespace {

// Holds the one-line summary to exact texts, and the tally and the grid limits behind it to
// numbers worked out by hand. The summary rows are written straight into a CheckSummary, with no
// geometry involved, so they pin the wording alone: singular and plural, and which clauses are
// left out. The tally test adds made-up feature checks to two tallies and merges them, and the
// grid test snaps single values just at and just past the top of the domain.
struct SummaryCase {
    const char* name;
    const char* featureClass;  // empty: the accuracy's grid
    long long features;
    long long invalid;
    long long collapsed;
    long long beyondRounding;
    long long moved;
    long long outsideFeatures;
    long long outsideVertices;
    long long refused;
    const char* expected;
};

// gtest finds this through the type's namespace and uses it to print the parameter of a test.
// Without it the struct would be shown as raw bytes.
void PrintTo(const SummaryCase& row, std::ostream* out) { *out << row.name; }

// The numbers follow the order of the struct: features, invalid, collapsed, beyond rounding,
// moved, outside features, outside vertices, refused. The first clause that counts features also
// carries the total, as in "3 of 100 features", and later clauses give a bare number. Moved
// features are mentioned only when nothing worse is: the first row has 20 of them and its text is
// silent about them.
constexpr SummaryCase kSummaries[] = {
    {"the_example", "", 100, 3, 1, 0, 20, 0, 0, 0,
     "At 0.001: 3 of 100 features become invalid, 1 collapses, every vertex inside the domain"},
    {"one_each", "", 1, 1, 0, 0, 0, 0, 0, 0,
     "At 0.001: 1 of 1 feature becomes invalid, every vertex inside the domain"},
    {"collapses_and_changes", "", 50, 0, 2, 1, 0, 0, 0, 0,
     "At 0.001: 2 of 50 features collapse, 1 changes its area or length beyond rounding, every "
     "vertex inside the domain"},
    {"only_moved", "", 100, 0, 0, 0, 40, 0, 0, 0,
     "At 0.001: 40 of 100 features have vertices moved, none beyond rounding, every vertex "
     "inside the domain"},
    {"one_moved", "", 100, 0, 0, 0, 1, 0, 0, 0,
     "At 0.001: 1 of 100 features has vertices moved, none beyond rounding, every vertex inside "
     "the domain"},
    {"nothing_moves", "", 100, 0, 0, 0, 0, 0, 0, 0,
     "At 0.001: no vertex of 100 features moves, every vertex inside the domain"},
    {"nothing_moves_in_one", "", 1, 0, 0, 0, 0, 0, 0, 0,
     "At 0.001: no vertex of the feature moves, every vertex inside the domain"},
    {"outside_and_refused", "roads", 10, 0, 0, 0, 4, 2, 7, 1,
     "On the grid of roads: 4 of 10 features have vertices moved, none beyond rounding, 7 "
     "vertices outside the domain in 2 features, 1 of which GDAL refuses"},
    {"one_vertex_outside", "roads", 10, 0, 0, 0, 0, 1, 1, 0,
     "On the grid of roads: 1 vertex outside the domain in 1 of 10 features"},
    {"all_refused", "roads", 10, 0, 0, 0, 0, 3, 3, 3,
     "On the grid of roads: 3 vertices outside the domain in 3 of 10 features, all of which "
     "GDAL refuses"},
    {"no_features", "", 0, 0, 0, 0, 0, 0, 0, 0, "At 0.001: no features to check"},
};

class SummaryLineTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryLineTest, SaysWhatTheNumbersSay) {
    const SummaryCase& row = GetParam();
    CheckSummary summary;
    summary.accuracyText = QStringLiteral("0.001");
    summary.featureClass = QString::fromUtf8(row.featureClass);
    summary.features = row.features;
    summary.byOutcome[std::size_t(Outcome::BecomesInvalid)] = row.invalid;
    summary.byOutcome[std::size_t(Outcome::Collapses)] = row.collapsed;
    summary.byOutcome[std::size_t(Outcome::ChangedBeyondRounding)] = row.beyondRounding;
    summary.byOutcome[std::size_t(Outcome::Moved)] = row.moved;
    summary.byOutcome[std::size_t(Outcome::OutsideDomain)] = row.outsideFeatures;
    // Made up to fit the outcomes, three vertices for a moved feature and one for each worse one:
    // 20 * 3 + 3 + 1 + 0 = 64 in the first row. What the text depends on is whether anything
    // moved, so rows without such features must get 0 here.
    summary.movedVertices = row.moved * 3 + row.invalid + row.collapsed + row.beyondRounding;
    summary.outsideVertices = row.outsideVertices;
    summary.refusedFeatures = row.refused;
    EXPECT_EQ(SummaryLine(summary).toStdString(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Summaries, SummaryLineTest, ::testing::ValuesIn(kSummaries),
                         [](const auto& info) { return std::string(info.param.name); });

// The worst list keeps the worst whatever order the features come in, and
// a merge of two tallies gives the totals of one.
TEST(CheckTallyTest, KeepsTheWorstAndMergesTotals) {
    // Each tally keeps two features, fewer than the first one is given, so something has to be
    // dropped both while adding and while merging.
    CheckGrid grid;
    grid.accuracyText = QStringLiteral("1");
    CheckTally first(grid, 2);
    CheckTally second(grid, 2);
    // Four vertices each, so five features make 20, and one moved vertex unless the feature is
    // unchanged, so four in all. With a single moved vertex, the largest displacement and the sum
    // are the same number.
    const auto feature = [](Outcome outcome, double displacement) {
        FeatureCheck check;
        check.outcome = outcome;
        check.vertices = 4;
        check.movedVertices = outcome == Outcome::Unchanged ? 0 : 1;
        check.maxDisplacement = check.sumDisplacement = displacement;
        return check;
    };
    first.add(QStringLiteral("a"), 1, feature(Outcome::Moved, 0.4));
    first.add(QStringLiteral("a"), 2, feature(Outcome::Collapses, 0.1));
    first.add(QStringLiteral("a"), 3, feature(Outcome::Moved, 0.2));
    second.add(QStringLiteral("b"), 7, feature(Outcome::BecomesInvalid, 0.3));
    second.add(QStringLiteral("b"), 8, feature(Outcome::Unchanged, 0));
    // The second tally is given up to the merge and not used again.
    first.merge(std::move(second));
    const CheckSummary summary = std::move(first).summary();
    EXPECT_EQ(summary.features, 5);
    EXPECT_EQ(summary.vertices, 20);
    EXPECT_EQ(summary.movedVertices, 4);
    EXPECT_DOUBLE_EQ(summary.maxDisplacement, 0.4);
    // The mean is taken over the moved vertices, not all 20: 1.0 / 4 = 0.25.
    EXPECT_DOUBLE_EQ(summary.meanDisplacement(), (0.4 + 0.1 + 0.2 + 0.3) / 4);
    EXPECT_EQ(summary.count(Outcome::Moved), 2);
    ASSERT_EQ(summary.worst.size(), 2u);
    // The outcome ranks before the displacement. The collapse at 0.1 comes first, then the invalid
    // feature at 0.3 from the other tally, and the plain move at 0.4 drops out although it is the
    // largest.
    EXPECT_EQ(summary.worst[0].featureId, 2);
    EXPECT_EQ(summary.worst[1].dataset, QStringLiteral("b"));
    EXPECT_EQ(summary.worst[1].featureId, 7);
}

// An old class without high precision ends at 2^31 steps, a new one at 2^53.
TEST(CheckGridTest, TheTopOfTheDomainFollowsHighPrecision) {
    CheckGrid grid;
    // 1000 steps to a unit put the old top at 2^31 / 1000 = 2147483.648, which still fits;
    // 2147483.649 is one step more. With high precision the top is 2^53 / 1000 =
    // 9007199254740.992, and 9007199254741.0 lies 8 steps above it.
    grid.x = grid.y = AxisGrid{0, 1000, 0.01};
    grid.highPrecision = false;
    EXPECT_FALSE(SnapVertexValue(2147483.648, Axis::X, grid).pastTop);
    EXPECT_TRUE(SnapVertexValue(2147483.649, Axis::X, grid).pastTop);
    // Being past the top and being refused are separate answers: this value is outside the domain
    // and still not refused.
    EXPECT_FALSE(SnapVertexValue(2147483.649, Axis::X, grid).refused);
    grid.highPrecision = true;
    EXPECT_FALSE(SnapVertexValue(2147483.649, Axis::X, grid).pastTop);
    EXPECT_TRUE(SnapVertexValue(9007199254741.0, Axis::X, grid).pastTop);
}

}  // namespace
}  // namespace tarvik::check
