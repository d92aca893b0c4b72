#include "layer_options.h"

#include <charconv>
#include <cmath>

#include "analysis_state.h"
#include "coordinate_system.h"
#include "domain_calculation.h"
#include "number_text.h"

namespace tarvik {
namespace {

// As many digits as it takes to read back as the same double.
QString RoundTripText(double value) {
    char buffer[32];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// Whole steps of the accuracy as a double. With a whole precision (1000 for
// 0.001) dividing rounds once, where multiplying by the accuracy's inexact
// double would round twice: 421840393 / 1000 is the double nearest 421840.393.
double StepsToDistance(double steps, double accuracy, double precision) {
    return std::floor(precision) == precision ? steps / precision : steps * accuracy;
}

// The origin for one axis: on the accuracy's grid where the extent allows,
// otherwise the domain's minimum as the label shows it.
QString OriginText(const QString& domainMinText, double min, double max, double accuracy,
                   double precision) {
    if (!IsNumericText(domainMinText)) return domainMinText;
    const std::optional<double> origin =
        OriginOnAccuracyGrid(TextToNumber(domainMinText), min, max, accuracy, precision);
    return origin ? RoundTripText(*origin) : domainMinText;
}

// "-t_srs EPSG:32618 ", or the system's WKT quoted for a shell when it has
// no code; nothing when no data were reprojected.
QString TargetSystemOption(const ExtentCoordinateSystem& extent) {
    if (extent.reprojectedFrom.empty() || !extent.system) return {};
    const CoordinateSystem& system = *extent.system;
    if (!system.authority.isEmpty()) return QStringLiteral("-t_srs %1 ").arg(system.authority);
    QString wkt = system.key;
    wkt.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return QStringLiteral("-t_srs '%1' ").arg(wkt);
}

// 10^exponent, exact for every exponent a double's range allows.
double PowerOfTen(int exponent) {
    return exponent >= 0 ? std::pow(10.0, exponent) : 1 / std::pow(10.0, -exponent);
}

// The geodatabase's default Z and M scale: 0.0001 units.
constexpr int kValueScaleExponent = 4;
// Below this no finite range needs a coarser scale.
constexpr int kCoarsestScaleExponent = -308;

QString ValueOptions(const char* axis, const ValueRange& range) {
    const ValueGrid grid = ValueRangeGrid(range);
    return QStringLiteral(" -lco %1ORIGIN=%2 -lco %1SCALE=%3 -lco %1TOLERANCE=%4")
        .arg(QLatin1String(axis), RoundTripText(grid.origin), RoundTripText(grid.scale),
             RoundTripText(grid.tolerance));
}

}  // namespace

ValueGrid ValueRangeGrid(const ValueRange& range) {
    // The range fits a scale when it fits from the origin on that scale's
    // grid, so that no value ever lies below the origin GDAL is given.
    const double centre = range.min / 2 + range.max / 2;
    for (int exponent = kValueScaleExponent;; --exponent) {
        const double scale = PowerOfTen(exponent);
        const double accuracy = PowerOfTen(-exponent);
        const double domainMin = centre - kHalfSpan * accuracy;
        const std::optional<double> origin =
            OriginOnAccuracyGrid(domainMin, range.min, range.max, accuracy, scale);
        if (origin || exponent == kCoarsestScaleExponent) {
            return {origin.value_or(range.min), scale, StepsToDistance(10, accuracy, scale)};
        }
    }
}

std::optional<double> OriginOnAccuracyGrid(double domainMin, double min, double max,
                                           double accuracy, double precision) {
    if (!(accuracy > 0) || !std::isfinite(precision) || !(precision > 0)) return std::nullopt;
    double steps = std::floor(domainMin * precision);
    if (!std::isfinite(steps)) return std::nullopt;
    // The product rounds either way by a part of a step: a minimum already on
    // the grid keeps its own step, and the origin never lies above it.
    if (StepsToDistance(steps + 1, accuracy, precision) <= domainMin) steps += 1;
    if (StepsToDistance(steps, accuracy, precision) > domainMin) steps -= 1;
    const double origin = StepsToDistance(steps, accuracy, precision);
    if (!(origin <= min) || !((max - origin) * precision <= kFullSpan)) return std::nullopt;
    return origin;
}

QString GdalLayerOptions(const AnalysisState& state, const ExtentCoordinateSystem& system,
                         const QString& minXDomain, const QString& minYDomain,
                         const QString& precision) {
    const double accuracy = state.dblAccuracy;
    const double scale = state.dblPrecision;
    const double tolerance = StepsToDistance(10, accuracy, scale);
    QString options =
        TargetSystemOption(system) +
        QStringLiteral("-lco XORIGIN=%1 -lco YORIGIN=%2 -lco XYSCALE=%3 -lco XYTOLERANCE=%4")
            .arg(OriginText(minXDomain, state.dblMinX, state.dblMaxX, accuracy, scale),
                 OriginText(minYDomain, state.dblMinY, state.dblMaxY, accuracy, scale), precision,
                 RoundTripText(tolerance));
    if (system.ranges.z) options += ValueOptions("Z", *system.ranges.z);
    if (system.ranges.m) options += ValueOptions("M", *system.ranges.m);
    return options;
}

}  // namespace tarvik
