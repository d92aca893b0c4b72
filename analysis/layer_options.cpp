#include "layer_options.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>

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

// An origin on the accuracy's steps exactly; the domain's minimum as the
// label shows it.
QString OriginText(double origin, bool onSteps) {
    return onSteps ? RoundTripText(origin) : NumberToText(origin);
}

// "-t_srs EPSG:32618 ", or the system's WKT quoted for a shell when it has
// no code; nothing when no data were reprojected.
QString TargetSystemOption(const AnalysisNotes& notes) {
    if (notes.reprojectedFrom.empty() || !notes.system) return {};
    const CoordinateSystem& system = *notes.system;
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

void AddValueOptions(std::vector<LayerCreationOption>& options, const char* axis,
                     const ValueGrid& grid) {
    const QString prefix = QLatin1String(axis);
    options.push_back({prefix + QStringLiteral("ORIGIN"), RoundTripText(grid.origin)});
    options.push_back({prefix + QStringLiteral("SCALE"), RoundTripText(grid.scale)});
    options.push_back({prefix + QStringLiteral("TOLERANCE"), RoundTripText(grid.tolerance)});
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

StorageGrid PlanarGrid(const Bounds& bufferedExtent, const Bounds& domain, double accuracy,
                       double precision) {
    StorageGrid grid;
    // The data lie between each axis's two bounds, whichever is the lower.
    const std::optional<double> xOrigin = OriginOnAccuracyGrid(
        domain.minX, std::min(bufferedExtent.minX, bufferedExtent.maxX),
        std::max(bufferedExtent.minX, bufferedExtent.maxX), accuracy, precision);
    const std::optional<double> yOrigin = OriginOnAccuracyGrid(
        domain.minY, std::min(bufferedExtent.minY, bufferedExtent.maxY),
        std::max(bufferedExtent.minY, bufferedExtent.maxY), accuracy, precision);
    grid.xOrigin = xOrigin.value_or(domain.minX);
    grid.yOrigin = yOrigin.value_or(domain.minY);
    grid.xOriginOnSteps = xOrigin.has_value();
    grid.yOriginOnSteps = yOrigin.has_value();
    grid.xyScale = precision;
    grid.xyTolerance = StepsToDistance(10, accuracy, precision);
    return grid;
}

std::vector<LayerCreationOption> GdalLayerCreationOptions(const AnalysisFigures& figures) {
    const StorageGrid& grid = figures.grid;
    std::vector<LayerCreationOption> options{
        {QStringLiteral("XORIGIN"), OriginText(grid.xOrigin, grid.xOriginOnSteps)},
        {QStringLiteral("YORIGIN"), OriginText(grid.yOrigin, grid.yOriginOnSteps)},
        {QStringLiteral("XYSCALE"), NumberToText(grid.xyScale)},
        {QStringLiteral("XYTOLERANCE"), RoundTripText(grid.xyTolerance)},
    };
    if (grid.z) AddValueOptions(options, "Z", *grid.z);
    if (grid.m) AddValueOptions(options, "M", *grid.m);
    return options;
}

QString GdalLayerOptions(const AnalysisFigures& figures) {
    QStringList options;
    for (const LayerCreationOption& option : GdalLayerCreationOptions(figures)) {
        options << QStringLiteral("-lco %1=%2").arg(option.name, option.value);
    }
    return TargetSystemOption(figures.notes) + options.join(u' ');
}

}  // namespace tarvik
