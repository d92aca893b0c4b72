/*
 * Checks the GDAL layer creation options written for an analysis result and the grid origins those
 * options carry. Cases sit in tables, run in a loop under a trace name, and compare doubles and
 * strings exactly. Figures builds the analysis result that the option tests hand over, while the
 * origin and value range tests call the grid functions directly, so a wrong number shows there as
 * a number and not only inside a long string.
 */
#include "analysis/layer_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "analysis/analysis_figures.h"
#include "analysis/coordinate_system.h"

namespace tarvik {
namespace {

// The figures an Apply keeps, as far as the options read them.
AnalysisFigures Figures(const Bounds& bufferedExtent, double accuracy, double minXDomain,
                        double minYDomain, const AnalysisNotes& notes = {}) {
    AnalysisFigures figures;
    figures.bufferedExtent = bufferedExtent;
    figures.accuracy = accuracy;
    figures.precision = 1 / accuracy;
    // Only the two minima carry a value. The maxima stay 0, so a PlanarGrid that came to read them
    // would need real ones here.
    figures.domain = {minXDomain, minYDomain, 0, 0};
    figures.grid = PlanarGrid(bufferedExtent, figures.domain, accuracy, figures.precision);
    // A Z or M grid is set only for a range that is present, so plain XY data reach the options
    // without one.
    if (notes.ranges.z) figures.grid.z = ValueRangeGrid(*notes.ranges.z);
    if (notes.ranges.m) figures.grid.m = ValueRangeGrid(*notes.ranges.m);
    figures.notes = notes;
    return figures;
}

struct OriginCase {
    const char* name;
    double domainMin;
    double min;
    double max;
    double accuracy;
    // Empty when rounding down would push max beyond the 2^31 units, so that the domain's own
    // minimum has to stand.
    std::optional<double> origin;
};

// clang-format off
const OriginCase kOrigins[] = {
    // 650000 less 2^30 / 1000 already lies on the 0.001 grid: it stays.
    {"already_on_the_grid", -423741.824, 500000, 800000, 0.001, -423741.824},
    {"fraction_rounds_down", 311943.332006569, 400000, 500000, 0.001, 311943.332},
    {"negative_rounds_away_from_zero", -12.3456, 0, 10, 0.01, -12.35},
    {"coarse_accuracy", 1234.5, 2000, 3000, 1, 1234},
    {"accuracy_not_a_power_of_ten", 10.3, 11, 12, 0.25, 10.25},
    // The extent fills all 2^31 units at 1: one unit lower and max no longer fits.
    {"full_domain_keeps_its_minimum", 0.5, 0.5, 2147483648.5, 1, std::nullopt},
    {"tenth_decimal_grid", 0.123456789012, 0.15, 0.2, 1E-10, 0.1234567890},
};
// clang-format on

TEST(OriginOnAccuracyGrid, LiesOnTheGridAtOrBelowTheDomainsMinimum) {
    // The origin is the domain's minimum rounded down in units of the accuracy: -12.3456 at 0.01
    // is -1234.56 units, the floor is -1235, hence -12.35. Cutting toward zero would give -12.34,
    // which lies above the minimum.
    for (const OriginCase& row : kOrigins) {
        SCOPED_TRACE(row.name);
        const double precision = 1 / row.accuracy;
        const std::optional<double> origin =
            OriginOnAccuracyGrid(row.domainMin, row.min, row.max, row.accuracy, precision);
        // An assertion, since after a mismatch the comparison below could read an empty optional.
        ASSERT_EQ(origin.has_value(), row.origin.has_value());
        if (!origin) continue;
        // Hexfloat shows a difference in the last bits that default decimal output would hide.
        EXPECT_EQ(*origin, *row.origin) << std::hexfloat << *origin;
        EXPECT_LE(*origin, row.domainMin);
    }
}

// XYSCALE is 1 / accuracy and XYTOLERANCE ten times the accuracy. X and Y are rounded
// independently: in the row past 1E+15, X keeps -2000000000000500 because its extent fills the
// domain, while Y goes from -1073741823995 down to the next multiple of 1000, -1073741824000.
TEST(GdalLayerOptions, AddsTheToleranceAndPutsTheOriginOnTheAccuracysGrid) {
    struct Case {
        const char* name;
        Bounds extent;
        double accuracy, minXDomain, minYDomain;
        const char* options;
    };
    // clang-format off
    const Case cases[] = {
        {"utm_at_0_001", {500000, 4000000, 800000, 4200000}, 0.001, -423741.824, 3026258.176,
         "-lco XORIGIN=-423741.824 -lco YORIGIN=3026258.176 -lco XYSCALE=1000 -lco XYTOLERANCE=0.01"},
        {"fractions_cut_to_the_grid", {420000, 5000000, 421840.3932, 5000001}, 0.0001, 313455.631606569, 4892629.105175812,
         "-lco XORIGIN=313455.6316 -lco YORIGIN=4892629.1051 -lco XYSCALE=10000 -lco XYTOLERANCE=0.001"},
        {"degrees_at_1e_08", {-84.32385, 33.88199, -75.45698, 36.58965}, 1E-08, -90.6264616, 24.50122,
         "-lco XORIGIN=-90.6264616 -lco YORIGIN=24.50122 -lco XYSCALE=100000000 -lco XYTOLERANCE=1e-07"},
        // The domain's own minimum, written as its label writes it.
        {"full_domain_keeps_the_label", {0.5, 0, 2147483648.5, 10}, 1, 0.5, -1073741819,
         "-lco XORIGIN=0.5 -lco YORIGIN=-1073741819 -lco XYSCALE=1 -lco XYTOLERANCE=10"},
        // Min X above max X: the data lie between them, and at 0 the upper one would not fit.
        {"full_domain_the_wrong_way_round_keeps_the_label", {2147483648.5, 0, 0.5, 10}, 1, 0.5, -1073741819,
         "-lco XORIGIN=0.5 -lco YORIGIN=-1073741819 -lco XYSCALE=1 -lco XYTOLERANCE=10"},
        // Past 1E+15 the label writes an exponent where the grid's own origin has none.
        {"full_domain_past_1e15_keeps_the_label", {-2000000000000500, 0, -1997852516352500, 10}, 1000, -2000000000000500, -1073741823995,
         "-lco XORIGIN=-2.0000000000005E+15 -lco YORIGIN=-1073741824000 -lco XYSCALE=0.001 -lco XYTOLERANCE=10000"},
    };
    // clang-format on
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            GdalLayerOptions(Figures(row.extent, row.accuracy, row.minXDomain, row.minYDomain)),
            QString::fromLatin1(row.options));
    }
}

TEST(GdalLayerOptions, BeginWithTheTargetSystemWhenDataWereReprojected) {
    const CoordinateSystem utm{QStringLiteral("WGS 84 / UTM zone 18N"),
                               QStringLiteral("EPSG:32618"), QStringLiteral("metre"), 0,
                               QStringLiteral("PROJCRS[...]")};
    // The empty second string leaves this system without a code. The apostrophe in its WKT
    // exercises the quoting: inside single quotes it must close the quote, add an escaped one and
    // open the quote again.
    const CoordinateSystem local{QStringLiteral("Local"),
                                 {},
                                 QStringLiteral("metre"),
                                 0,
                                 QStringLiteral("ENGCRS[\"Bob's grid\"]")};
    const CoordinateSystem nad27{QStringLiteral("NAD27"), QStringLiteral("EPSG:4267"),
                                 QStringLiteral("degree"), 0.0174532925199433, QStringLiteral("k")};
    const QString grid = QStringLiteral(
        "-lco XORIGIN=-1073736.824 -lco YORIGIN=-1073736.824 -lco XYSCALE=1000 "
        "-lco XYTOLERANCE=0.01");
    const auto options = [&](const AnalysisNotes& notes) {
        return GdalLayerOptions(Figures({0, 0, 10, 10}, 0.001, -1073736.824, -1073736.824, notes));
    };
    // A target system alone adds nothing. The -t_srs part appears once a reprojected system is
    // listed, and it names the target, not NAD27.
    EXPECT_EQ(options({utm, {}, {}, {}}), grid);
    EXPECT_EQ(options({utm, {nad27}, {}, {}}), QStringLiteral("-t_srs EPSG:32618 ") + grid);
    // No code: the WKT, quoted for a shell.
    EXPECT_EQ(options({local, {nad27}, {}, {}}),
              QStringLiteral("-t_srs 'ENGCRS[\"Bob'\\''s grid\"]' ") + grid);
}

struct GridCase {
    const char* name;
    ValueRange range;
    double origin;
    double scale;
    double tolerance;
};

// clang-format off
const GridCase kGrids[] = {
    // GDAL's default origin of -100000 cannot encode these.
    {"deep_z_at_the_default_scale", {-150000, 8000}, -178374.1824, 10000, 0.001},
    {"nine_decimals_of_m", {0, 1.23456789}, -107373.5652, 10000, 0.001},
    {"one_value", {5, 5}, -107369.1824, 10000, 0.001},
    // 10^10 units at 10000: the next power of ten down holds 10^9.
    {"too_wide_for_10000", {0, 1000000}, -573741.824, 1000, 0.01},
    {"wider_than_whole_units", {-1E12, 1E12}, -1073741824000, 0.001, 10000},
};
// clang-format on

TEST(ValueRangeGrid, TakesTheDefaultScaleOrTheFinestThatHoldsTheRange) {
    // The origin lies 2^30 units below the middle of the range, floored to the grid: for -150000
    // to 8000 that is -71000 - 107374.1824 = -178374.1824. The tolerance is ten units, 10 / scale.
    for (const GridCase& row : kGrids) {
        SCOPED_TRACE(row.name);
        const ValueGrid grid = ValueRangeGrid(row.range);
        EXPECT_EQ(grid.origin, row.origin) << std::hexfloat << grid.origin;
        EXPECT_EQ(grid.scale, row.scale);
        EXPECT_EQ(grid.tolerance, row.tolerance);
        // Both ends must be encodable from the origin. In the first row 8000 lies (8000 +
        // 178374.1824) * 10000 = 1863741824 units up, below 2^31.
        EXPECT_LE(grid.origin, row.range.min);
        EXPECT_LE((row.range.max - grid.origin) * grid.scale, 2147483648.0);
    }
}

TEST(GdalLayerOptions, GivesZAndMTheirOwnGridOnlyWhenTheDataHaveThem) {
    const QString xy = QStringLiteral(
        "-lco XORIGIN=-1073241.824 -lco YORIGIN=-1073241.824 -lco XYSCALE=1000 "
        "-lco XYTOLERANCE=0.01");
    // The Z and M parts begin with a space, so they join onto xy in each combination.
    const QString z =
        QStringLiteral(" -lco ZORIGIN=-178374.1824 -lco ZSCALE=10000 -lco ZTOLERANCE=0.001");
    const QString m =
        QStringLiteral(" -lco MORIGIN=-107373.5652 -lco MSCALE=10000 -lco MTOLERANCE=0.001");
    const ValueRange zRange{-150000, 8000};
    const ValueRange mRange{0, 1.23456789};
    struct Case {
        const char* name;
        ZmRanges ranges;
        QString options;
    };
    const Case cases[] = {
        {"neither", {}, xy},
        {"z", {zRange, std::nullopt}, xy + z},
        {"m", {std::nullopt, mRange}, xy + m},
        {"both", {zRange, mRange}, xy + z + m},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        AnalysisNotes notes;
        notes.ranges = row.ranges;
        EXPECT_EQ(
            GdalLayerOptions(Figures({0, 0, 1000, 1000}, 0.001, -1073241.824, -1073241.824, notes)),
            row.options);
    }
}

}  // namespace
}  // namespace tarvik
