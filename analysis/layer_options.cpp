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

}  // namespace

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
    return TargetSystemOption(system) +
           QStringLiteral("-lco XORIGIN=%1 -lco YORIGIN=%2 -lco XYSCALE=%3 -lco XYTOLERANCE=%4")
               .arg(OriginText(minXDomain, state.dblMinX, state.dblMaxX, accuracy, scale),
                    OriginText(minYDomain, state.dblMinY, state.dblMaxY, accuracy, scale),
                    precision, RoundTripText(tolerance));
}

}  // namespace tarvik
