/*
 * Runs RunApply on a recorded window and checks the figures it leaves in the AnalysisState. The
 * Apply helper types one set of inputs into a fresh window, and the parameterised test then
 * compares the figures with a row worked out by hand. Two plain tests cover runs that do not
 * finish: one fails after the domain is known and keeps its figures, the other stops at a bad
 * input and must leave none. The PrintTo overloads make failed comparisons readable.
 */
#include "analysis/analysis_figures.h"

#include <gtest/gtest.h>

#include <numbers>
#include <optional>
#include <ostream>

#include "analysis/analysis_state.h"
#include "analysis/coordinate_system.h"
#include "analysis/extent_analysis.h"
#include "analysis/failure.h"
#include "tests/support/recording_controls.h"

namespace tarvik {

// gtest finds PrintTo through the namespace of the argument's type. These overloads therefore
// stand in tarvik itself; inside the unnamed namespace below, that lookup would miss them and
// gtest would fall back on its default output.
void PrintTo(const Bounds& b, std::ostream* out) {
    *out << "{" << b.minX << ", " << b.minY << ", " << b.maxX << ", " << b.maxY << "}";
}
void PrintTo(const AxisFit& fit, std::ostream* out) {
    *out << "{x " << fit.x << ", y " << fit.y << "}";
}
void PrintTo(const BufferDistances& b, std::ostream* out) {
    *out << "{mode " << static_cast<int>(b.mode) << ", north " << b.north << ", east " << b.east
         << ", south " << b.south << ", west " << b.west << "}";
}
void PrintTo(const ValueGrid& grid, std::ostream* out) {
    *out << "{origin " << grid.origin << ", scale " << grid.scale << ", tolerance "
         << grid.tolerance << "}";
}

namespace {

using namespace Qt::Literals::StringLiterals;
using testing::RecordingControls;

// 2^30 steps of each accuracy: half the domain's side.
constexpr double kHalfAt0001 = 1073741.824;   // 1073741824 * 0.001
constexpr double kHalfAt001 = 10737418.24;    // 1073741824 * 0.01
constexpr double kHalfAt00001 = 107374.1824;  // 1073741824 * 0.0001

// The fourth value is the size of the unit in radians. The constant has to be defined above
// kFiguresCases, which copies it: objects in one source file are initialised in the order of their
// definitions.
const CoordinateSystem kWgs84{u"WGS 84"_s, u"EPSG:4326"_s, u"degree"_s, std::numbers::pi / 180,
                              u"key"_s};

// What the user enters, kept as text so that each case also runs the reading of the boxes. A row
// that ends after the accuracy has no buffer: the mode stays rbtNone and the buffer texts stay
// null.
struct Typed {
    const char* minX;
    const char* minY;
    const char* maxX;
    const char* maxY;
    const char* accuracy;
    Control mode = Control::rbtNone;
    // Isotropic: the first; anisotropic: north, east, south, west.
    const char* buffers[4] = {};
};

// Apply on a window that holds `typed`, planned in `system`.
void Apply(AnalysisState& state, const Typed& typed, const ExtentCoordinateSystem& system = {}) {
    state.varSources = u"Unknown"_s;
    RecordingControls controls;
    const auto type = [&](Control control, const char* text) {
        controls.setText(control, QString::fromLatin1(text));
    };
    type(Control::txtMinX, typed.minX);
    type(Control::txtMinY, typed.minY);
    type(Control::txtMaxX, typed.maxX);
    type(Control::txtMaxY, typed.maxY);
    type(Control::cmbAccuracy, typed.accuracy);
    controls.select(typed.mode);
    // Only the boxes that belong to the chosen mode get text. With rbtNone neither branch runs, so
    // the null buffer texts are never used.
    if (typed.mode == Control::rbtIsotropic) type(Control::txtIBuffer, typed.buffers[0]);
    if (typed.mode == Control::rbtAnisotropic) {
        type(Control::txtNBuffer, typed.buffers[0]);
        type(Control::txtEBuffer, typed.buffers[1]);
        type(Control::txtSBuffer, typed.buffers[2]);
        type(Control::txtWBuffer, typed.buffers[3]);
    }
    ApplyRecord record;
    RunApply(state, system, controls, record);
}

// One window and the figures expected from it. In the first row a buffer of 10 widens X from
// 0..1000 to -10..1010; the centre stays 500, and the domain runs from 500 - 1073741.824 to 500 +
// 1073741.824.
struct FiguresCase {
    const char* name;
    Typed typed;
    ExtentCoordinateSystem system;
    // The distances go north, east, south, west, while Bounds goes minX, minY, maxX, maxY, so the
    // two orders do not line up. With 1, 2, 3, 4 on 0..100 by 0..50, west gives minX -4, south
    // minY -3, east maxX 102 and north maxY 51, which puts the centre at 49, 24.
    BufferDistances buffer;
    Bounds bufferedExtent;
    // Steps per unit, the inverse of the accuracy: 0.001 gives 1000.
    double precision;
    Bounds domain;
    // The verdict for each axis against 2^31 steps, the width of the domain; the next field holds
    // the verdict against 2^53 steps.
    AxisFit fitsDomain;
    AxisFit fitsHighPrecision;
    StorageGrid grid;
    QStringList noteLines;
};

// Each domain bound is the buffered extent's centre -/+ 2^30 steps.
const FiguresCase kFiguresCases[] = {
    {"fits_with_an_isotropic_buffer",
     {"0", "0", "1000", "500", "0.001", Control::rbtIsotropic, {"10"}},
     {},
     {BufferMode::Isotropic, 10, 10, 10, 10},
     {0 - 10, 0 - 10, 1000 + 10, 500 + 10},
     1000,
     {500 - kHalfAt0001, 250 - kHalfAt0001, 500 + kHalfAt0001, 250 + kHalfAt0001},
     {true, true},
     {true, true},
     // The domain's minimum already lies on the 0.001 steps; ten steps of tolerance.
     {500 - kHalfAt0001, 250 - kHalfAt0001, true, true, 1000, 10 * 0.001, {}, {}},
     {}},
    {"anisotropic_buffer_north_1_east_2_south_3_west_4",
     {"0", "0", "100", "50", "0.01", Control::rbtAnisotropic, {"1", "2", "3", "4"}},
     {},
     {BufferMode::Anisotropic, 1, 2, 3, 4},
     {0 - 4, 0 - 3, 100 + 2, 50 + 1},
     100,
     {49 - kHalfAt001, 24 - kHalfAt001, 49 + kHalfAt001, 24 + kHalfAt001},
     {true, true},
     {true, true},
     {49 - kHalfAt001, 24 - kHalfAt001, true, true, 100, 0.1, {}, {}},
     {}},
    // 400000 wide against 2^31 * 0.0001 = 214748.3648, but within
    // 2^53 * 0.0001 = 900719925474.0992.
    {"too_wide_for_2_31_steps_not_for_2_53",
     {"300000", "0", "700000", "0", "0.0001"},
     {},
     {},
     {300000, 0, 700000, 0},
     10000,
     {500000 - kHalfAt00001, 0 - kHalfAt00001, 500000 + kHalfAt00001, 0 + kHalfAt00001},
     {false, true},
     {true, true},
     // X: (700000 - 392625.8176) * 10000 steps from any origin at or below
     // the domain's minimum exceed 2^31, so the minimum itself stays.
     {500000 - kHalfAt00001, 0 - kHalfAt00001, false, true, 10000, 0.001, {}, {}},
     {u"A high-precision geodatabase holds it: 2^53 units per axis"_s}},
    {"z_and_m_in_degrees",
     {"0", "0", "10", "10", "0.001"},
     {true, kWgs84, false, {}, {}, {ValueRange{-150000, 8000}, ValueRange{0, 1.23456789}}},
     {},
     {0, 0, 10, 10},
     1000,
     {5 - kHalfAt0001, 5 - kHalfAt0001, 5 + kHalfAt0001, 5 + kHalfAt0001},
     {true, true},
     {true, true},
     {5 - kHalfAt0001, 5 - kHalfAt0001, true, true, 1000, 0.01,
      // Z: centre (-150000 + 8000) / 2 = -71000, less 2^30 steps of 0.0001.
      ValueGrid{-71000 - kHalfAt00001, 10000, 0.001},
      // M: centre 0.617283945 less 107374.1824 is -107373.565116055, down
      // to its step of 0.0001.
      ValueGrid{-107373.5652, 10000, 0.001}},
     {u"0.001 degree is about 111 m at the equator"_s}},
};

// Shows a row by its name in gtest's output. It stands in the unnamed namespace because
// FiguresCase does, and that is where gtest's lookup goes.
void PrintTo(const FiguresCase& c, std::ostream* out) { *out << c.name; }

// The plain tests further down use the same suite name. That works because the parameterised ones
// are registered with the prefix of their instantiation, as Cases/Figures, so the two kinds never
// share a suite.
class Figures : public ::testing::TestWithParam<FiguresCase> {};

TEST_P(Figures, HoldWhatApplyReadAndWorkedOut) {
    const FiguresCase& c = GetParam();
    AnalysisState state;
    Apply(state, c.typed, c.system);

    // This has to be an ASSERT: the next line dereferences the figures, and an EXPECT would carry
    // on with nothing there.
    ASSERT_TRUE(state.figures);
    const AnalysisFigures& figures = *state.figures;
    // The extent as typed, before the buffer. The expected numbers come from the same texts and
    // are compared without a rounding allowance.
    EXPECT_EQ(figures.extentRead, (Bounds{QString::fromLatin1(c.typed.minX).toDouble(),
                                          QString::fromLatin1(c.typed.minY).toDouble(),
                                          QString::fromLatin1(c.typed.maxX).toDouble(),
                                          QString::fromLatin1(c.typed.maxY).toDouble()}));
    EXPECT_EQ(figures.buffer, c.buffer);
    EXPECT_EQ(figures.accuracy, QString::fromLatin1(c.typed.accuracy).toDouble());
    EXPECT_EQ(figures.bufferedExtent, c.bufferedExtent);
    EXPECT_EQ(figures.precision, c.precision);
    EXPECT_EQ(figures.domain, c.domain);
    EXPECT_EQ(figures.fitsDomain, c.fitsDomain);
    EXPECT_EQ(figures.fits(), c.fitsDomain.both());
    EXPECT_EQ(figures.fitsHighPrecision, c.fitsHighPrecision);
    // The grid is compared field by field, so a failure names the field that differs; there is no
    // PrintTo for StorageGrid here.
    EXPECT_EQ(figures.grid.xOrigin, c.grid.xOrigin);
    EXPECT_EQ(figures.grid.yOrigin, c.grid.yOrigin);
    EXPECT_EQ(figures.grid.xOriginOnSteps, c.grid.xOriginOnSteps);
    EXPECT_EQ(figures.grid.yOriginOnSteps, c.grid.yOriginOnSteps);
    EXPECT_EQ(figures.grid.xyScale, c.grid.xyScale);
    EXPECT_EQ(figures.grid.xyTolerance, c.grid.xyTolerance);
    // Z and M are empty in the rows whose system gives no value ranges, so these lines also check
    // that no grid is made up for them.
    EXPECT_EQ(figures.grid.z, c.grid.z);
    EXPECT_EQ(figures.grid.m, c.grid.m);
    EXPECT_EQ(figures.notes.system, c.system.system);
    EXPECT_EQ(figures.notes.ranges, c.system.ranges);
    EXPECT_EQ(figures.notes.lines, c.noteLines);
}

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Figures, ::testing::ValuesIn(kFiguresCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows lie on either side of the limit of 9007199254740.992: a width of 9007199254740.99 is
// just below it and 9007199254741 is 0.008 above it. The other axis is 1 wide and fits both
// limits, which shows that the axes are judged separately.
TEST(Figures, SayWhether2To53StepsHoldAnExtentEvenWhenItsDiagramOverflows) {
    // 2^53 * 0.001 is 9007199254740.992 units of distance; the diagram of
    // either extent is far beyond a 32-bit size.
    struct Case {
        const char* name;
        Typed typed;
        AxisFit fitsDomain;
        AxisFit fitsHighPrecision;
        const char* note;
    };
    const Case cases[] = {
        {"x_just_within_2_53",
         {"0", "0", "9007199254740.99", "1", "0.001"},
         {false, true},
         {true, true},
         "A high-precision geodatabase holds it: 2^53 units per axis"},
        {"y_just_beyond_2_53",
         {"0", "0", "1", "9007199254741", "0.001"},
         {true, false},
         {true, false},
         "Not even a high-precision geodatabase holds it: 2^53 units per axis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisState state;
        // The state is declared outside the try block, so what the run stored before it failed can
        // still be checked. An exception of another type is not caught and fails the test.
        try {
            Apply(state, c.typed);
        } catch (const Failure&) {
            // The diagram's overflow ends the run after the domain is known.
        }
        ASSERT_TRUE(state.figures);
        EXPECT_EQ(state.figures->fitsDomain, c.fitsDomain);
        EXPECT_EQ(state.figures->fitsHighPrecision, c.fitsHighPrecision);
        EXPECT_EQ(state.figures->notes.lines, QStringList{QString::fromLatin1(c.note)});
    }
}

// Uses one state and one window for two runs, which the Apply helper cannot do because it makes a
// new window each time. The first run fills the figures, and the second must clear them.
TEST(Figures, AreEmptyAfterAnApplyThatStopsAtAnInput) {
    AnalysisState state;
    RecordingControls controls;
    // Only the first element spells out std::pair; its type is then used for the other braced
    // elements.
    for (const auto& [box, text] : {std::pair{Control::txtMinX, "0"},
                                    {Control::txtMinY, "0"},
                                    {Control::txtMaxX, "10"},
                                    {Control::txtMaxY, "10"},
                                    {Control::cmbAccuracy, "0.001"}}) {
        controls.setText(box, QString::fromLatin1(text));
    }
    ApplyRecord record;
    RunApply(state, {}, controls, record);
    // Without this check the test could pass on figures that were never filled in the first place.
    ASSERT_TRUE(state.figures);

    // Only the accuracy changes, to a text that is no number. The bounds from the first run are
    // still in their boxes, so the accuracy is what stops the second run.
    controls.setText(Control::cmbAccuracy, u"abc"_s);
    RunApply(state, {}, controls, record);

    EXPECT_FALSE(record.ranToEnd);
    EXPECT_FALSE(state.figures);
}

}  // namespace
}  // namespace tarvik
